# The sources of this folder's libraries, for the native build and the web build (hosts/web).
set(brenix_fonttext_sources font_text.cpp)
