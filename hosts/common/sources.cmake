# The sources of this folder's library, for the native build and the web build (hosts/web).
set(brenix_host_common_sources pointer_arrow.cpp shown_frame.cpp)
