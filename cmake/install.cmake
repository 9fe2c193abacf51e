# Installing Brenix like other programs (cmake --install, GNUInstallDirs), and its Debian package
# (cpack, make package). Targets are named here, not in their folders.
include(GNUInstallDirs)
# The folders an install makes are rwxr-xr-x whatever the builder's file mode mask, as the files are
# (install() gives them fixed modes), so that the package is the same from every builder.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

# The installed programs; each has its page docs/man/<program>.1.
set(BRENIX_PROGRAMS
    brenix
    brenix-record
    brenix-replay
    brenix-passwd
    mkqbf)

if(NOT DEFINED BRENIX_SHIPPED_FONT)
    set(BRENIX_SHIPPED_FONT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/system2.qbf)
endif()

# The icons, at the sizes desktops look for, cut from the login window as brenix-replay draws it.
set(BRENIX_ICON_SIZES 16 32 48 64 128 256)
set(BRENIX_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(icons)
foreach(size IN LISTS BRENIX_ICON_SIZES)
    list(APPEND icons ${BRENIX_ICON_DIR}/${size}x${size}/apps/brenix.png)
endforeach()
string(REPLACE ";" "\\;" sizes "${BRENIX_ICON_SIZES}")
add_custom_command(
    OUTPUT ${icons}
    COMMAND ${CMAKE_COMMAND} -DREPLAY=$<TARGET_FILE:brenix-replay> -DMKICON=$<TARGET_FILE:mkicon>
            -DFONT=${BRENIX_SHIPPED_FONT} -DOUT=${BRENIX_ICON_DIR} -DSIZES=${sizes}
            -P ${CMAKE_SOURCE_DIR}/packaging/render_icons.cmake
    DEPENDS brenix-replay mkicon system2_qbf ${BRENIX_SHIPPED_FONT} ${CMAKE_SOURCE_DIR}/packaging/render_icons.cmake
    COMMENT "Drawing the icons from the login window"
    VERBATIM)
add_custom_target(brenix_icons ALL DEPENDS ${icons})

# What a packager sets: who answers for the package, and where the project lives on the web. The
# defaults are in the reserved example.org domain, so that a package built without them points at
# no one's real address.
# A build folder configured before keeps the old default, which no package may carry: it is dropped.
if(BRENIX_MAINTAINER STREQUAL "Brenix maintainers <brenix@localhost>")
    unset(BRENIX_MAINTAINER CACHE)
endif()
set(BRENIX_MAINTAINER "Brenix developers <developers@brenix.example.org>"
    CACHE STRING "The maintainer of the Debian package, as 'Name <address>': set your own")
set(BRENIX_UPSTREAM_URL "https://brenix.example.org"
    CACHE STRING "The project's home page, in the package and its metainfo")
set(BRENIX_SCREENSHOTS_URL "${BRENIX_UPSTREAM_URL}/screenshots"
    CACHE STRING "Where the screenshots of build/<preset>/screenshots are published, for software centres")
# The name software centres know Brenix by, kept for good; the desktop entry keeps its short name
# and the metainfo names it as its launchable.
set(BRENIX_APP_ID org.example.brenix)
set(BRENIX_DESKTOP_ENTRY ${CMAKE_SOURCE_DIR}/packaging/brenix.desktop)

# Two screenshots for the metainfo, the login window and the desktop, from the demo's road as
# brenix-replay draws it.
set(BRENIX_SCREENSHOT_DIR ${CMAKE_BINARY_DIR}/screenshots)
set(screenshots ${BRENIX_SCREENSHOT_DIR}/login.png ${BRENIX_SCREENSHOT_DIR}/desktop.png)
add_custom_command(
    OUTPUT ${screenshots}
    COMMAND ${CMAKE_COMMAND} -DREPLAY=$<TARGET_FILE:brenix-replay> -DFONT=${BRENIX_SHIPPED_FONT}
            -DSCRIPT=${CMAKE_SOURCE_DIR}/demo/road.txt -DOUT=${BRENIX_SCREENSHOT_DIR}
            -P ${CMAKE_SOURCE_DIR}/packaging/render_screenshots.cmake
    DEPENDS brenix-replay system2_qbf ${BRENIX_SHIPPED_FONT} ${CMAKE_SOURCE_DIR}/demo/road.txt
            ${CMAKE_SOURCE_DIR}/packaging/render_screenshots.cmake
    COMMENT "Taking the screenshots of the login window and the desktop"
    VERBATIM)
add_custom_target(brenix_screenshots ALL DEPENDS ${screenshots})

# The metainfo and the Debian changelog carry the release date, which comes from the sources
# (SOURCE_DATE_EPOCH, else the last commit), so they are written at every build and replaced only
# when they change.
set(BRENIX_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
set(BRENIX_METAINFO ${BRENIX_RELEASE_DIR}/${BRENIX_APP_ID}.metainfo.xml)
list(JOIN BRENIX_PROGRAMS "," provided)
find_program(BRENIX_GZIP gzip REQUIRED)
add_custom_target(brenix_release_files ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${BRENIX_RELEASE_DIR}
            -DGZIP=${BRENIX_GZIP} -DPROJECT_VERSION=${PROJECT_VERSION} -DBRENIX_APP_ID=${BRENIX_APP_ID}
            -DBRENIX_MAINTAINER=${BRENIX_MAINTAINER} -DBRENIX_UPSTREAM_URL=${BRENIX_UPSTREAM_URL}
            -DBRENIX_SCREENSHOTS_URL=${BRENIX_SCREENSHOTS_URL} -DPROGRAMS=${provided}
            -P ${CMAKE_SOURCE_DIR}/packaging/release_files.cmake
    BYPRODUCTS ${BRENIX_METAINFO} ${BRENIX_RELEASE_DIR}/changelog.gz
    COMMENT "Writing the metainfo and the Debian changelog of version ${PROJECT_VERSION}"
    VERBATIM)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${BRENIX_RELEASE_DIR}/copyright @ONLY)

# The manual pages, with the version filled in.
set(pages)
foreach(program IN LISTS BRENIX_PROGRAMS)
    configure_file(${CMAKE_SOURCE_DIR}/docs/man/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1 @ONLY)
    list(APPEND pages ${CMAKE_BINARY_DIR}/man/${program}.1)
endforeach()

install(TARGETS ${BRENIX_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${BRENIX_SHIPPED_FONT} DESTINATION ${CMAKE_INSTALL_DATADIR}/brenix)
install(FILES ${BRENIX_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${BRENIX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${BRENIX_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: its dependencies are read from the built programs by dpkg-shlibdeps. It has no
# maintainer scripts: removing it leaves every user's folder alone. What Debian asks of a package
# beyond the installed files (compressed manual pages, the copyright file and the changelog, programs
# without the compiler's notes) packaging/package_files.cmake does to the files cpack gathered.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brenix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brenix")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small graphical shell for a single-user DOS PC, re-created")
# The long description under the summary; cpack indents it and marks the blank line. Debian wants
# its lines within 80 columns, the indent included.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Brenix re-creates, pixel for pixel, a small graphical shell for a single-user
DOS PC: a 640 x 480, 16-colour screen with a login window and a desktop with a
taskbar, a GO! button and a clock, run on an emulated PC in a desktop window.

The package holds the shell (brenix), which runs in a folder of the user's
own that it makes, checks and gives the shipped font; brenix-record, the shell
that writes what the user does as a replay script; the headless scripted
runner that replays it (brenix-replay); the account tool (brenix-passwd) and
the label font builder (mkqbf).")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRENIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRENIX_UPSTREAM_URL}")
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# On Wayland the window's title bar and close button are drawn by libdecor's plugin, which SDL loads at
# run time (so no library dependency names it); without it the window has neither.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Into the build folder, whichever it is; make package names build/package.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/package_files.cmake)
# For package_files.cmake, which cpack runs with its own variables only.
set(CPACK_BRENIX_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_BRENIX_RELEASE_DIR ${BRENIX_RELEASE_DIR})
set(CPACK_BRENIX_GZIP ${BRENIX_GZIP})
set(CPACK_BRENIX_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_BRENIX_PROGRAMS ${BRENIX_PROGRAMS})
include(CPack)
