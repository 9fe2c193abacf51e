# The sources of this folder's library, for the native build and the web build (hosts/web).
set(brenix_base_sources cp437.cpp result.cpp local_clock.cpp atomic_file.cpp secret.cpp escape_text.cpp
                        process_setup.cpp line_typing.cpp)
