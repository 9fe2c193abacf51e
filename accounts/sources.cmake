# The sources of this folder's libraries, for the native build and the web build (hosts/web).
set(brenix_account_file_sources password_hash.cpp account_line.cpp account_reader.cpp account_writer.cpp
                                account_lock.cpp)
set(brenix_accounts_sources accounts.cpp)
