# The sources' own date, for every file that carries a date or a time: SOURCE_DATE_EPOCH where it is
# set, else the time of the last commit of SOURCE_DIR, else the start of 2026. It is put into the
# environment, where string(TIMESTAMP) and cpack's Debian generator read it, so that two builds of the
# same sources make the same files. Included with SOURCE_DIR set; sets SOURCE_DATE_EPOCH.
set(SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    execute_process(
        COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
        OUTPUT_VARIABLE SOURCE_DATE_EPOCH
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status
        ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        set(SOURCE_DATE_EPOCH 1767225600)
    endif()
endif()
set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})
