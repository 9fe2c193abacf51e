# The sources of this folder's libraries, for the native build and the web build (hosts/web).
set(brenix_account_file_sources account_file.cpp)
set(brenix_accounts_sources accounts.cpp)
