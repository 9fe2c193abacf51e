# The sources of this folder's libraries, for the native build and the web build (hosts/web).
set(brenix_mouse_sources mouse_code_table.cpp mouse.cpp)
