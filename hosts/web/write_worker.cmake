# Writes the site's service worker from its template: the files it keeps from the first visit, those it
# keeps once used, and a cache name made of their contents (and of the template's), so that each build
# that changes any of them has its own. Run with -DSITE=folder -DFILES="a;b;..." -DLATER="c;d;..."
# -DTEMPLATE=service_worker.js.in -DOUT=file -P write_worker.cmake.
file(READ ${TEMPLATE} template)
set(contents "${template}")
foreach(list FILES LATER)
    set(quoted "")
    foreach(name IN LISTS ${list})
        if(NOT EXISTS ${SITE}/${name})
            message(FATAL_ERROR "${SITE}/${name} is missing: the service worker cannot keep it")
        endif()
        file(SHA256 ${SITE}/${name} digest)
        string(APPEND contents "\n${list} ${name} ${digest}")
        if(quoted)
            string(APPEND quoted ", ")
        endif()
        string(APPEND quoted "'./${name}'")
    endforeach()
    set(BRENIX_SITE_${list} "${quoted}")
endforeach()
string(SHA256 digest "${contents}")
string(SUBSTRING ${digest} 0 16 BRENIX_SITE_HASH)
configure_file(${TEMPLATE} ${OUT} @ONLY)
