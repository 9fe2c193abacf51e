# Installing Brenix like other programs (cmake --install, GNUInstallDirs), and its Debian package
# (cpack, make package). Targets are named here, not in their folders.
include(GNUInstallDirs)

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

# The launcher sits beside the programs in the build folder too, so that make run uses it there. It
# is written when the build is configured, with the version filled in (and again when it changes).
set(BRENIX_LAUNCHER ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/brenix-start)
configure_file(${CMAKE_SOURCE_DIR}/apps/brenix-start.sh ${BRENIX_LAUNCHER} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)
add_custom_target(brenix_start ALL DEPENDS ${BRENIX_LAUNCHER})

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

# The manual pages, with the version filled in.
set(pages)
foreach(program IN LISTS BRENIX_PROGRAMS ITEMS brenix-start)
    configure_file(${CMAKE_SOURCE_DIR}/docs/man/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1 @ONLY)
    list(APPEND pages ${CMAKE_BINARY_DIR}/man/${program}.1)
endforeach()

install(TARGETS ${BRENIX_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${BRENIX_LAUNCHER} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${BRENIX_SHIPPED_FONT} DESTINATION ${CMAKE_INSTALL_DATADIR}/brenix)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brenix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${BRENIX_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: its dependencies are read from the built programs by dpkg-shlibdeps. It has no
# maintainer scripts: removing it leaves every user's folder alone.
set(BRENIX_MAINTAINER "Brenix maintainers <brenix@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brenix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brenix")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small graphical shell for a single-user DOS PC, re-created")
# The long description under the summary; cpack indents it and marks the blank line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Brenix re-creates, pixel for pixel, a small graphical shell for a single-user
DOS PC: a 640 x 480, 16-colour screen with a login window and a desktop with a
taskbar, a GO! button and a clock, run on an emulated PC in a desktop window.

The package holds the shell (brenix), its launcher (brenix-start), which runs it
in a folder of the user's own, a headless scripted runner (brenix-replay), the
account tool (brenix-passwd) and the label font builder (mkqbf).")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRENIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Into the build folder, whichever it is; make package names build/package.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
include(CPack)
