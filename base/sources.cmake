# The sources of this folder's library, for the native build and the web build (hosts/web). Where the
# browser's file system differs, its own source is chosen here.
set(brenix_base_sources cp437.cpp result.cpp local_clock.cpp atomic_file.cpp secret.cpp escape_text.cpp
                        process_setup.cpp line_typing.cpp file_kind.cpp)
if(EMSCRIPTEN)
    list(APPEND brenix_base_sources file_lock_browser.cpp umask_browser.cpp)
else()
    list(APPEND brenix_base_sources file_lock.cpp umask.cpp)
endif()
