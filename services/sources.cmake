# The sources of this folder's libraries, for the native build and the web build (hosts/web).
set(brenix_services_sources
    run_time.cpp
    error_report.cpp
    report_key_wait.cpp
    int16.cpp
    graphics.cpp
    console.cpp
    read_line.cpp
    clock.cpp
    record_file.cpp
    data_items.cpp
    call_absolute.cpp)
