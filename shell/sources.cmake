# The sources of this folder's libraries, for the native build and the web build (hosts/web).
set(brenix_shell_sources start_up.cpp login.cpp desktop.cpp program.cpp)
