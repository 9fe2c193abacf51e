# The sources of this folder's library, for the native build and the web build (hosts/web).
set(brenix_machine_sources display.cpp keyboard.cpp screen_text.cpp cpu.cpp mouse_driver.cpp)
