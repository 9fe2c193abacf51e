# Writes the files that carry the release date: the AppStream metainfo and the Debian changelog
# (gzipped as Debian wants it). The date is the sources' own, so that two builds of the same sources
# make the same files (source_date.cmake). A file is replaced only when its text changes.
# Run with -DSOURCE_DIR=... -DOUT=folder -DGZIP=... -DPROJECT_VERSION=... -DBRENIX_APP_ID=...
# -DBRENIX_MAINTAINER=... -DBRENIX_UPSTREAM_URL=... -DBRENIX_SCREENSHOTS_URL=...
# -DPROGRAMS=a,b,... -P release_files.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
string(TIMESTAMP BRENIX_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP BRENIX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(BRENIX_PROVIDED "")
string(REPLACE "," ";" programs "${PROGRAMS}")
foreach(program IN LISTS programs)
    string(APPEND BRENIX_PROVIDED "    <binary>${program}</binary>\n")
endforeach()

set(here ${CMAKE_CURRENT_LIST_DIR})
configure_file(${here}/brenix.metainfo.xml.in ${OUT}/${BRENIX_APP_ID}.metainfo.xml @ONLY)
configure_file(${here}/changelog.in ${OUT}/changelog @ONLY)
# -n: no name or time in the gzip header, which would make each build's file differ.
if(NOT EXISTS ${OUT}/changelog.gz OR ${OUT}/changelog IS_NEWER_THAN ${OUT}/changelog.gz)
    execute_process(
        COMMAND ${GZIP} -9nc ${OUT}/changelog
        OUTPUT_FILE ${OUT}/changelog.gz.new
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${GZIP} could not compress ${OUT}/changelog")
    endif()
    file(RENAME ${OUT}/changelog.gz.new ${OUT}/changelog.gz)
endif()
