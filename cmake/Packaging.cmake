# A Debian package of the program through CPack: cmake --build build -t package writes
# build/kestrove_<version>-<build number>_<arch>.deb. Its library dependencies are computed by
# dpkg-shlibdeps; what the program loads at run time without linking it (the QML modules, the X11 platform
# plugin, a font for the fireworks' digits) is listed here. The tools and the tests are not packaged.
set(KESTROVE_PACKAGE_MAINTAINER "Kestrove <packages@kestrove.org>"
    CACHE STRING "The Debian package's Maintainer field: a name and an email address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrove)
set(CPACK_PACKAGE_VENDOR Kestrove)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KESTROVE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "snow over the desktop that settles on your windows")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrove turns an X11 desktop into a winter scene: snow falls over every\n"
    "display in transparent, click-through windows, settles on the tops of\n"
    "windows, the dock and the bottom of the screen, and visitors come by.\n"
    "A tray icon, a small panel and a settings window control it; quitting\n"
    "puts the desktop back as it was. It needs an X11 session with a\n"
    "compositing window manager.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KESTROVE_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTROVE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTROVE_SITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Loaded at run time, so no library dependency names them.
set(KESTROVE_RUNTIME_PACKAGES
    qt6-qpa-plugins
    qml6-module-qtquick
    qml6-module-qtquick-controls
    qml6-module-qtquick-layouts
    qml6-module-qtquick-templates
    qml6-module-qtquick-window
    qml6-module-qtqml-workerscript
    fonts-dejavu-core)
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${KESTROVE_RUNTIME_PACKAGES}")
# Folder icons through GIO metadata are kept by gvfs's metadata service.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gvfs")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "picom | xcompmgr")

# The package's change log, as Debian keeps one in every package (compressed, no name or time in the header).
string(TIMESTAMP KESTROVE_CHANGELOG_DATE "%a, %d %b %Y 12:00:00 +0000" UTC)
file(WRITE "${CMAKE_BINARY_DIR}/debian/changelog.Debian"
    "kestrove (${PROJECT_VERSION}-${KESTROVE_BUILD_NUMBER}) stable; urgency=low\n\n"
    "  * Kestrove ${PROJECT_VERSION}, build ${KESTROVE_BUILD_NUMBER}.\n\n"
    " -- ${KESTROVE_PACKAGE_MAINTAINER}  ${KESTROVE_CHANGELOG_DATE}\n")
find_program(KESTROVE_GZIP gzip REQUIRED)
execute_process(COMMAND ${KESTROVE_GZIP} -9 -n -f "${CMAKE_BINARY_DIR}/debian/changelog.Debian")
install(FILES "${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrove)

include(CPack)
