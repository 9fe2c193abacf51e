# The sources of this folder's libraries, for the native build and the web build (hosts/web).
set(brenix_base_sources cp437.cpp result.cpp local_clock.cpp atomic_file.cpp secret.cpp escape_text.cpp
                        process_setup.cpp)
set(brenix_platform_sources display.cpp keyboard.cpp screen_text.cpp cpu.cpp mouse_driver.cpp pointer_arrow.cpp)
