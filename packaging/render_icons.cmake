# Makes the desktop icons from the shell's own login window: brenix-replay runs an empty script in a
# fresh folder with the shipped font (it ends waiting for the login name, exit status 3, and says so
# on standard error, which is shown only where the run went otherwise), and mkicon cuts the window
# out of the last frame and scales it to each size.
# Run with -DREPLAY=... -DMKICON=... -DFONT=... -DOUT=folder -DSIZES="16;32;..." -P render_icons.cmake.
set(work ${OUT}/frame)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY_FILE ${FONT} ${work}/system2.qbf)
file(WRITE ${work}/empty.txt "")
execute_process(
    COMMAND ${REPLAY} --last-frame login.png empty.txt
    WORKING_DIRECTORY ${work}
    RESULT_VARIABLE status
    OUTPUT_QUIET
    ERROR_VARIABLE said)
if(NOT status EQUAL 3 OR NOT EXISTS ${work}/login.png OR NOT said MATCHES "waited for a key")
    message(FATAL_ERROR "brenix-replay did not leave the login window waiting (exit status ${status}): ${said}")
endif()
foreach(size IN LISTS SIZES)
    set(icon ${OUT}/${size}x${size}/apps/brenix.png)
    file(MAKE_DIRECTORY ${OUT}/${size}x${size}/apps)
    execute_process(
        COMMAND ${MKICON} --crop 100,100,538,378 --size ${size} -o ${icon} ${work}/login.png
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "mkicon could not make ${icon}")
    endif()
endforeach()
file(REMOVE_RECURSE ${work})
