# The sources of this folder's libraries, for the native build and the web build (hosts/web).
set(brenix_accounts_sources accounts.cpp account_file.cpp)
