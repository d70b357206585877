# Installing the game as a desktop game, and its Debian packages.
#
#   cmake --install build --prefix /some/where     (every destination is relative)
#   cd build && cpack                              (packages/hatchwarden_*.deb and,
#                                                   with the score service, its own package)
#
# Layout below the prefix:
#   lib/hatchwarden/hatchwarden, lib/hatchwarden/data/   the game and its data, side by side
#   bin/hatchwarden (games/ with VT_INSTALL_GAMES)       launcher: runs the game in the
#                                                        player's data folder
#   share/applications, share/icons/hicolor, share/metainfo, share/man/man6, share/doc
#   bin/hatchwarden-scores, bin/hatchwarden-verify,      the score service and its replay
#   lib/systemd/system/                                  verifier (component "scores")
include(GNUInstallDirs)
# Installing and packaging take the build as it is: cpack must not rebuild every target
# (tests and benchmarks included) before it installs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VT_VERSION ${PROJECT_VERSION})
set(VT_APP_ID io.hatchwarden.Hatchwarden)
# games/ is where Debian keeps games (and on its default PATH); bin/ suits a prefix such
# as ~/.local whose bin/ is on the PATH.
option(VT_INSTALL_GAMES "Install the launcher in games/ (OFF: bin/)" ON)
# The project has no public home yet: a packager sets these two.
set(VT_SCREENSHOT_URL "https://hatchwarden.invalid/screenshots" CACHE STRING
    "Web address where the pictures of packaging/screenshots/ are published (metainfo)")
set(VT_MAINTAINER "The Hatchwarden developers <packaging@hatchwarden.invalid>" CACHE STRING
    "Maintainer of the Debian packages and their changelog")

if(VT_INSTALL_GAMES)
  set(VT_INSTALL_LAUNCHERDIR games)
else()
  set(VT_INSTALL_LAUNCHERDIR ${CMAKE_INSTALL_BINDIR})
endif()
set(VT_INSTALL_GAMEDIR lib/hatchwarden)
set(VT_INSTALL_UNITDIR lib/systemd/system)
set(_pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(_pkg_out ${CMAKE_BINARY_DIR}/packaging)

# Files that name an installed path carry @VT_PREFIX@, filled in when installing, so the
# prefix given to `cmake --install` (or the package's /usr) is the one they name. Where
# they name a program, @VT_Q@ around it becomes a double quote when the prefix holds
# blanks: the menu entry and the unit both split their command lines at blanks.
set(VT_PREFIX @VT_PREFIX@)
set(VT_Q @VT_Q@)
function(vt_install_with_prefix template dest name component)
  set(src ${_pkg_out}/${name}.in)
  configure_file(${template} ${src} @ONLY)
  string(CONFIGURE [=[
    file(READ "@src@" _text)
    set(_q "")
    if(CMAKE_INSTALL_PREFIX MATCHES "[ \t]")
      set(_q "\"")
    endif()
    string(REPLACE "@VT_Q@" "${_q}" _text "${_text}")
    string(REPLACE "@VT_PREFIX@" "${CMAKE_INSTALL_PREFIX}" _text "${_text}")
    set(_dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@dest@/@name@")
    message(STATUS "Installing: ${_dest}")
    file(WRITE "${_dest}" "${_text}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/@dest@/@name@")
  ]=] code @ONLY)
  install(CODE "${code}" COMPONENT ${component})
endfunction()

# ---- the game ------------------------------------------------------------------------------

install(TARGETS hatchwarden RUNTIME DESTINATION ${VT_INSTALL_GAMEDIR} COMPONENT game)
install(DIRECTORY ${VT_BIN_DIR}/data DESTINATION ${VT_INSTALL_GAMEDIR} COMPONENT game)

# The launcher finds the game relative to itself, so the installed tree can be moved.
file(RELATIVE_PATH VT_LAUNCHER_TO_GAME /p/${VT_INSTALL_LAUNCHERDIR} /p/${VT_INSTALL_GAMEDIR})
configure_file(${_pkg_src}/hatchwarden.in ${_pkg_out}/hatchwarden @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${_pkg_out}/hatchwarden DESTINATION ${VT_INSTALL_LAUNCHERDIR} COMPONENT game)

vt_install_with_prefix(${_pkg_src}/hatchwarden.desktop.in ${CMAKE_INSTALL_DATADIR}/applications
                       ${VT_APP_ID}.desktop game)

# Icons at the hicolor sizes, drawn by the data tool.
set(VT_ICON_SIZES 16 32 48 64 128 256)
set(_icons)
foreach(_s ${VT_ICON_SIZES})
  list(APPEND _icons ${CMAKE_BINARY_DIR}/icons/hatchwarden-${_s}.png)
  install(FILES ${CMAKE_BINARY_DIR}/icons/hatchwarden-${_s}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_s}x${_s}/apps
          RENAME ${VT_APP_ID}.png COMPONENT game)
endforeach()
add_custom_command(
  OUTPUT ${_icons}
  COMMAND datagen --icons ${CMAKE_BINARY_DIR}/icons
  DEPENDS datagen
  COMMENT "Drawing the desktop icons"
  VERBATIM)

# Metainfo, with the screenshots kept in packaging/screenshots/.
set(VT_SCREENSHOTS
    "game.png|Cuddlers settle on the hatches while the balls' trails cut through them"
    "menu.png|The main menu"
    "difficulty.png|Choosing a difficulty beside the local top five")
set(VT_METAINFO_SCREENSHOTS "")
set(_type " type=\"default\"")
foreach(_shot ${VT_SCREENSHOTS})
  string(REPLACE "|" ";" _shot "${_shot}")
  list(GET _shot 0 _file)
  list(GET _shot 1 _caption)
  string(APPEND VT_METAINFO_SCREENSHOTS
         "    <screenshot${_type}>\n      <caption>${_caption}</caption>\n"
         "      <image>${VT_SCREENSHOT_URL}/${_file}</image>\n    </screenshot>\n")
  set(_type "")
endforeach()
string(STRIP "${VT_METAINFO_SCREENSHOTS}" VT_METAINFO_SCREENSHOTS)
string(PREPEND VT_METAINFO_SCREENSHOTS "    ")
configure_file(${_pkg_src}/hatchwarden.metainfo.xml.in ${_pkg_out}/${VT_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_pkg_out}/${VT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT game)

# Manual page and the Debian changelog, compressed as man and the Debian tools expect.
configure_file(${_pkg_src}/changelog.in ${_pkg_out}/changelog @ONLY)
set(_gz)
foreach(_f ${_pkg_src}/hatchwarden.6 ${_pkg_src}/hatchwarden-scores.8 ${_pkg_out}/changelog)
  get_filename_component(_n ${_f} NAME)
  add_custom_command(
    OUTPUT ${_pkg_out}/${_n}.gz
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${_f} ${_pkg_out}/${_n}.gz
    DEPENDS ${_f}
    VERBATIM)
  list(APPEND _gz ${_pkg_out}/${_n}.gz)
endforeach()
install(FILES ${_pkg_out}/hatchwarden.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES ${_pkg_src}/copyright ${_pkg_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/hatchwarden COMPONENT game)

add_custom_target(packaging ALL DEPENDS ${_icons} ${_gz})

# ---- the score service (optional) ----------------------------------------------------------

if(TARGET hatchwarden-scores)
  install(TARGETS hatchwarden-scores hatchwarden-verify RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT scores)
  vt_install_with_prefix(${_pkg_src}/hatchwarden-scores.service.in ${VT_INSTALL_UNITDIR}
                         hatchwarden-scores.service scores)
  install(FILES ${_pkg_out}/hatchwarden-scores.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8
          COMPONENT scores)
  install(FILES ${_pkg_src}/copyright ${_pkg_out}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/hatchwarden-scores COMPONENT scores)
  set(VT_PACKAGE_COMPONENTS game scores)
else()
  set(VT_PACKAGE_COMPONENTS game)
endif()

# ---- Debian packages ------------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hatchwarden)
set(CPACK_PACKAGE_VERSION ${VT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Hatchwarden developers")
set(CPACK_PACKAGE_CONTACT "${VT_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${VT_PACKAGE_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME hatchwarden)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
string(JOIN "" CPACK_COMPONENT_GAME_DESCRIPTION
    "arcade game: guard four spinning hatches from the cuddlers\n"
    "Your craft moves inside a small ring at the centre of the screen, guarding\n"
    "four spinning hatches. Cuddlers crawl in from beyond the edges and drain\n"
    "them. Fire balls that bounce off the screen edges and leave short-lived\n"
    "lethal trails between their bounce points. Three difficulties, local score\n"
    "boards and an online score board; keyboard, mouse or game pad.")

set(CPACK_DEBIAN_SCORES_PACKAGE_NAME hatchwarden-scores)
set(CPACK_DEBIAN_SCORES_PACKAGE_SECTION net)
string(JOIN "" CPACK_COMPONENT_SCORES_DESCRIPTION
    "online score board service for the Hatchwarden game\n"
    "An HTTP service that keeps the players' scores in SQLite or PostgreSQL and\n"
    "answers the game with the online top five. A systemd unit runs it as its\n"
    "own user, listening on the loopback interface by default.")

include(CPack)
