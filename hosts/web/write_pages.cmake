# Writes the recording page and the player from the page the program's link writes (brenix.html): each
# is that page with its part named for the program before the program's script loads, and the page's
# own controls (the player's, the recording page's Copy link) loaded before it, so that the three pages
# share one program and its files.
# Run with -DSITE=folder -P write_pages.cmake after each link of the page.
file(READ ${SITE}/brenix.html page)
set(program_tag "<script async type=\"text/javascript\" src=\"brenix.js\"></script>")
string(FIND "${page}" "${program_tag}" at)
string(FIND "${page}" "${program_tag}" last REVERSE)
if(at EQUAL -1 OR NOT at EQUAL last)
    message(FATAL_ERROR "${SITE}/brenix.html does not load brenix.js once as emscripten writes it: this "
                        "emscripten writes its page differently, so hosts/web/write_pages.cmake needs a change")
endif()
foreach(part record player)
    set(before "<script>Module.arguments = ['${part}'];</script>\n")
    if(part STREQUAL "player")
        string(APPEND before "<script src=\"player.js\"></script>\n")
    else()
        string(APPEND before "<script src=\"record_page.js\"></script>\n")
    endif()
    string(REPLACE "${program_tag}" "${before}${program_tag}" written "${page}")
    set(out ${SITE}/${part}.html)
    set(shipped "")
    if(EXISTS ${out})
        file(READ ${out} shipped)
    endif()
    if(NOT shipped STREQUAL written)
        file(WRITE ${out} "${written}")
    endif()
endforeach()
