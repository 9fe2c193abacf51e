# Emscripten's file packager names each build of a page's data file with a random id, written into the
# page's script: every build would change the script, and with it the service worker's cache name, so
# that every visitor loads everything again. The id is made of the data file's contents instead, in
# the same 8-4-4-4-12 form: two builds of the same files make the same script. The page keeps no
# preloaded data in the browser's database, so nothing else reads the id.
# Run with -DSCRIPT=page.js -DDATA=page.data -P package_id.cmake after each link of the page.
file(READ ${SCRIPT} text)
set(random_id "\"package_uuid\": ?\"[0-9a-f]+-[0-9a-f]+-[0-9a-f]+-[0-9a-f]+-[0-9a-f]+\"")
string(REGEX MATCHALL "${random_id}" found "${text}")
list(LENGTH found count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "${SCRIPT} holds ${count} package ids where the file packager writes one: this "
                        "emscripten names its data differently, so hosts/web/package_id.cmake needs a change")
endif()
file(SHA256 ${DATA} digest)
string(REGEX REPLACE "^(........)(....)(....)(....)(............).*" "\\1-\\2-\\3-\\4-\\5" id ${digest})
string(REGEX REPLACE "${random_id}" "\"package_uuid\":\"${id}\"" fixed "${text}")
if(NOT fixed STREQUAL text)
    file(WRITE ${SCRIPT} "${fixed}")
endif()
