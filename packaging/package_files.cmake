# Run by cpack on the files it gathered for the Debian package, before it packs them: what Debian
# asks of a package beyond what cmake --install puts in place. The manual pages are compressed; the
# documentation folder gets the machine-readable copyright file, which carries the licence text
# (so LICENSE goes), and the changelog; the programs lose the compiler's notes, as Debian's own
# packages do.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT IS_DIRECTORY ${root}/bin)
    message(FATAL_ERROR "package_files.cmake: no programs in ${root}/bin")
endif()

# Every time in the package (its files', its archives' and the gzip headers') is the sources' own
# date, and every file is root's, so that two builds of the same sources in two folders at two times
# make the same package: cpack's Debian generator reads SOURCE_DATE_EPOCH after this script.
set(SOURCE_DIR ${CPACK_BRENIX_SOURCE_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)

# -n: no name or time in the gzip header, so that the package is the same at every build.
file(GLOB pages ${root}/share/man/man*/*.[1-9])
foreach(page IN LISTS pages)
    execute_process(COMMAND ${CPACK_BRENIX_GZIP} -9nf ${page} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "package_files.cmake: ${CPACK_BRENIX_GZIP} could not compress ${page}")
    endif()
endforeach()

set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
file(REMOVE ${doc}/LICENSE)
file(COPY ${CPACK_BRENIX_RELEASE_DIR}/copyright ${CPACK_BRENIX_RELEASE_DIR}/changelog.gz DESTINATION ${doc}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

foreach(program IN LISTS CPACK_BRENIX_PROGRAMS)
    execute_process(COMMAND ${CPACK_BRENIX_OBJCOPY} --remove-section=.comment --remove-section=.note
                            ${root}/bin/${program}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "package_files.cmake: ${CPACK_BRENIX_OBJCOPY} could not clean ${root}/bin/${program}")
    endif()
endforeach()
