# What `cmake --install` puts where, and the packages CPack makes of it.

set(VARNIKO_MAINTAINER "VARNIKO developers <varniko@example.org>" CACHE STRING
    "Maintainer of the packages (name <address>)")

if(WIN32)
  # The zip for Windows is unpacked into the game's folder. At its top: the
  # program, copies of the startup lists for the game's folder, and
  # README.txt,
  # PLAYING.txt (the player's guide) and LICENSE.txt with CR LF line ends
  # for Notepad. README.txt and LICENSE.txt are ASCII; PLAYING.txt holds
  # accented letters, so it is UTF-8 with a byte-order mark, by which
  # Notepad tells UTF-8 from the system's code page. The startup lists and
  # the first names by year of birth that --make-lists makes lists from
  # are in a folder of their own beside the program (VARNIKO_DATADIR,
  # startup\), where the program finds them and never writes: whatever the
  # player does to the copies, plain --make-lists makes them anew from it.
  #
  # PLAYING.txt is PLAYING.md as plain text, for a reader with no Markdown:
  # a heading's marks give way to a line of = or - under it, and the marks
  # of bold, emphasis and code go, leaving their words.
  function(varniko_plain_text text_var)
    set(text "${${text_var}}")
    string(REGEX MATCHALL "(^|\n)#+ [^\n]*" heads "${text}")
    foreach(head IN LISTS heads)
      string(STRIP "${head}" line)
      string(REGEX REPLACE "^(#+) .*" "\\1" marks "${line}")
      string(REGEX REPLACE "^#+ +" "" title "${line}")
      string(LENGTH "${title}" width)
      set(rule "-")
      if(marks STREQUAL "#")
        set(rule "=")
      endif()
      string(REPEAT "${rule}" ${width} underline)
      string(REPLACE "${line}\n" "${title}\n${underline}\n" text "${text}")
    endforeach()
    string(REGEX REPLACE "\\*\\*([^*]+)\\*\\*" "\\1" text "${text}")
    string(REGEX REPLACE "\\*([^* \n][^*\n]*)\\*" "\\1" text "${text}")
    string(REPLACE "`" "" text "${text}")
    set(${text_var} "${text}" PARENT_SCOPE)
  endfunction()
  set(varniko_pkg_dir ${CMAKE_CURRENT_BINARY_DIR}/pkg)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt.in
                 ${varniko_pkg_dir}/README.txt @ONLY NEWLINE_STYLE CRLF)
  string(ASCII 239 187 191 varniko_bom)
  foreach(doc LICENSE PLAYING.md)
    # Made again whenever the text changes.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/${doc})
    file(READ ${PROJECT_SOURCE_DIR}/${doc} varniko_text)
    if(doc STREQUAL "PLAYING.md")
      varniko_plain_text(varniko_text)
    endif()
    string(REPLACE "\n" "\r\n" varniko_text "${varniko_text}")
    if(doc STREQUAL "PLAYING.md")
      set(varniko_text "${varniko_bom}${varniko_text}")
    endif()
    get_filename_component(varniko_name ${doc} NAME_WE)
    file(WRITE ${varniko_pkg_dir}/${varniko_name}.txt "${varniko_text}")
  endforeach()
  install(TARGETS varniko RUNTIME DESTINATION ${VARNIKO_GAMESDIR})
  install(FILES data/NAMESF.NEW data/NAMESL.NEW data/firstnames.txt
          DESTINATION ${VARNIKO_DATADIR})
  install(FILES data/NAMESF.NEW data/NAMESL.NEW DESTINATION .)
  install(FILES ${varniko_pkg_dir}/README.txt ${varniko_pkg_dir}/LICENSE.txt
                ${varniko_pkg_dir}/PLAYING.txt DESTINATION .)
else()
  # Compressed files made at build time, without names or time stamps so that
  # two builds give the same bytes.
  find_program(VARNIKO_GZIP gzip REQUIRED)
  set(varniko_pkg_dir ${CMAKE_CURRENT_BINARY_DIR}/pkg)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in
                 ${varniko_pkg_dir}/changelog @ONLY)
  add_custom_command(
    OUTPUT ${varniko_pkg_dir}/varniko.6.gz ${varniko_pkg_dir}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/varniko.6
            ${varniko_pkg_dir}/varniko.6
    COMMAND ${VARNIKO_GZIP} -9nf ${varniko_pkg_dir}/varniko.6
    COMMAND ${VARNIKO_GZIP} -9nkf ${varniko_pkg_dir}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/varniko.6 ${varniko_pkg_dir}/changelog
    VERBATIM)
  add_custom_target(varniko_docs ALL
    DEPENDS ${varniko_pkg_dir}/varniko.6.gz ${varniko_pkg_dir}/changelog.gz)

  install(TARGETS varniko RUNTIME DESTINATION ${VARNIKO_GAMESDIR})
  install(FILES ${varniko_pkg_dir}/varniko.6.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES data/NAMESF.NEW data/NAMESL.NEW data/firstnames.txt
          DESTINATION ${VARNIKO_DATADIR})
  install(FILES README.md PLAYING.md cmake/copyright
                ${varniko_pkg_dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# Packages. The version is the project's.
set(CPACK_PACKAGE_NAME varniko)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VARNIKO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "rebuild the rookie name pool of the baseball game BBPRO")
set(CPACK_PACKAGE_DESCRIPTION "\
Whenever the baseball simulation BBPRO creates new players (rookies) it
takes their names from two fixed tables inside its data file SHELL.VOL.
varniko rebuilds those tables from two plain-text name lists, NAMESF.NEW
and NAMESL.NEW, and lets you add names to the lists.
.
Startup lists are installed in /usr/share/varniko; copy them into the
game's folder: 3839 men's first names, those given most to boys born in
the United States from 1960 to 2005 by the Social Security
Administration's counts, and the 30000 most frequent last names of the
1990 U.S. Census. With them comes the data that varniko --make-lists
makes lists from: the first names of any season's rookies, weighted by
births if asked.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # varniko-<version>-win64.zip, its files at the top.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME varniko-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
  return()
endif()
if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR DEB)
endif()

# Debian: varniko_<version>_<arch>.deb, installed under /usr. The program
# finds its lists through the prefix it was configured with, so a package
# needs -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(STATUS "Debian package: configure with -DCMAKE_INSTALL_PREFIX=/usr "
                 "(now ${CMAKE_INSTALL_PREFIX})")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VARNIKO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
