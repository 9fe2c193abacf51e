# Takes the screenshots of the metainfo: brenix-replay runs the demo's road on a first start in a
# fresh folder with the shipped font, and of the frames it snaps, the login window (the first) and
# the desktop (the fifth) are kept as login.png and desktop.png.
# Run with -DREPLAY=... -DFONT=... -DSCRIPT=demo/road.txt -DOUT=folder -P render_screenshots.cmake.
set(work ${OUT}/road)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY_FILE ${FONT} ${work}/system2.qbf)
execute_process(
    COMMAND ${REPLAY} ${SCRIPT}
    WORKING_DIRECTORY ${work}
    RESULT_VARIABLE status
    OUTPUT_QUIET)
if(NOT status EQUAL 0 OR NOT EXISTS ${work}/01-login.png OR NOT EXISTS ${work}/05-desktop.png)
    message(FATAL_ERROR "brenix-replay did not take the road of ${SCRIPT} to its end (exit status ${status})")
endif()
file(COPY_FILE ${work}/01-login.png ${OUT}/login.png)
file(COPY_FILE ${work}/05-desktop.png ${OUT}/desktop.png)
file(REMOVE_RECURSE ${work})
