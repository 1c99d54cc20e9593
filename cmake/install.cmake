# What `cmake --install` puts where, and the Debian package that CPack
# builds from it (scripts/package). Paths follow GNUInstallDirs and the
# freedesktop layout, relative to the prefix, so that an install into any
# prefix and the package (prefix /usr) agree.

include(GNUInstallDirs)

set(quintaro_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(quintaro_man_dir ${PROJECT_SOURCE_DIR}/docs/man)
set(quintaro_data_dir ${CMAKE_INSTALL_DATADIR}/quintaro)

# The help file of tab: the build puts ZARVO.HLP beside the program
# (target tab_help); installed, it lives with the other data of the system.
set(quintaro_help_file_name ZARVO.HLP)

# ---- programs ---------------------------------------------------------------
install(TARGETS tabcli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(quintaro_pages tabcli)
if(TARGET tab)
  install(TARGETS tab RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND quintaro_pages tab)
endif()
# The console program with GNU-style options, where the tree has it.
if(TARGET quintaro)
  install(TARGETS quintaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND quintaro_pages quintaro)
endif()

# ---- manual pages -------------------------------------------------------------
# Compressed as Debian keeps them when gzip is there; man reads both forms.
find_program(QUINTARO_GZIP gzip)
mark_as_advanced(QUINTARO_GZIP)
if(QUINTARO_GZIP)
  set(quintaro_man_suffix .gz)
else()
  set(quintaro_man_suffix "")
endif()
set(quintaro_man_outputs)
foreach(page IN LISTS quintaro_pages)
  set(source ${quintaro_man_dir}/${page}.1)
  if(QUINTARO_GZIP)
    set(built ${PROJECT_BINARY_DIR}/man/${page}.1)
    # -n keeps name and time out of the archive, so the package is reproducible.
    add_custom_command(OUTPUT ${built}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${built}
      COMMAND ${QUINTARO_GZIP} -9nf ${built}
      DEPENDS ${source}
      COMMENT "Compressing manual page ${page}.1"
      VERBATIM)
    list(APPEND quintaro_man_outputs ${built}.gz)
    install(FILES ${built}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
if(quintaro_man_outputs)
  add_custom_target(quintaro_manual_pages ALL DEPENDS ${quintaro_man_outputs})
endif()

# ---- shell completion, documentation -------------------------------------------
install(FILES ${quintaro_packaging_dir}/completion/tabcli
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(TARGET quintaro)
  install(FILES ${quintaro_packaging_dir}/completion/quintaro
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian's copyright file and the changelog (compressed, as a native
# package keeps it) beside the guide.
install(FILES ${quintaro_packaging_dir}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(QUINTARO_GZIP)
  set(quintaro_changelog ${PROJECT_BINARY_DIR}/doc/changelog)
  add_custom_command(OUTPUT ${quintaro_changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
    COMMAND ${CMAKE_COMMAND} -E copy ${quintaro_packaging_dir}/changelog ${quintaro_changelog}
    COMMAND ${QUINTARO_GZIP} -9nf ${quintaro_changelog}
    DEPENDS ${quintaro_packaging_dir}/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(quintaro_changelog ALL DEPENDS ${quintaro_changelog}.gz)
  install(FILES ${quintaro_changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${quintaro_packaging_dir}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# The songs every example of the guide runs on, so that its examples work
# from the installed guide's folder.
file(GLOB quintaro_example_songs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.mid)
install(FILES ${quintaro_example_songs} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# Every picture the installed guide shows.
install(FILES
  ${PROJECT_SOURCE_DIR}/docs/images/tab.png
  ${PROJECT_SOURCE_DIR}/docs/images/musicxml-blues.png
  ${PROJECT_SOURCE_DIR}/docs/images/tab-windows.png
  ${PROJECT_SOURCE_DIR}/docs/images/web.png
  ${PROJECT_SOURCE_DIR}/docs/images/web-playing.png
  ${PROJECT_SOURCE_DIR}/docs/images/notation-before.png
  ${PROJECT_SOURCE_DIR}/docs/images/notation-after.png
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/images)

# ---- the desktop program's entry, icon and help -------------------------------
if(TARGET tab)
  install(FILES ${quintaro_packaging_dir}/quintaro-tab.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${quintaro_packaging_dir}/icons/quintaro-tab.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 256)
    install(FILES ${quintaro_packaging_dir}/icons/quintaro-tab-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME quintaro-tab.png)
  endforeach()
  if(TARGET tab_help)
    install(FILES $<TARGET_FILE_DIR:tab>/${quintaro_help_file_name} DESTINATION ${quintaro_data_dir})
  endif()
endif()

# ---- Debian package ---------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quintaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QUINTARO")
# Debian wants a name and a mail address; the project has no list of its
# own, so the address is one that can never be delivered to.
set(CPACK_PACKAGE_CONTACT "QUINTARO developers <developers@quintaro.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "guitar tablature from Standard MIDI Files")
# The summary is the package's one-line synopsis; CPack indents these lines
# and marks the empty one as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "QUINTARO turns a Standard MIDI File into guitar tablature: six text lines,
one per string, with every note written as a fret number. It can show the
MIDI channel, event markers and chord names under each tab line, draw the
fingering of every chord it named, and suggest a transposition that brings
the lowest note onto the lowest open string. Twelve tunings (four in the
classic text), a capo, transposition and force fitting change where the
notes land.

The package holds quintaro, the command-line program for new users (GNU
options, several files per run, a track listing, the choice of tracks and
channels); tabcli, the classic converter with its one-letter switches;
and, when built with the desktop front end, tab, a window program that
shows, prints and saves the tablature and looks up chord fingerings.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The dependencies are the libraries the programs link, found by
# dpkg-shlibdeps. Qt's X11 window-system plugin comes with its GUI library
# on Debian, so tab needs no run-time plugin package besides.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
include(CPack)

# ---- test of the installed layout ----------------------------------------------------
if(QUINTARO_TESTS)
  if(TARGET tab)
    set(quintaro_has_tab 1)
  else()
    set(quintaro_has_tab 0)
  endif()
  if(TARGET tab_help)
    set(quintaro_first_help ${quintaro_help_file_name})
  else()
    set(quintaro_first_help "")
  endif()
  if(TARGET quintaro)
    set(quintaro_has_console 1)
  else()
    set(quintaro_has_console 0)
  endif()
  add_test(NAME packaging_install
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/check_install.sh
      ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${quintaro_has_tab}
      "${quintaro_man_suffix}" "${quintaro_first_help}" ${quintaro_has_console})
  set_tests_properties(packaging_install PROPERTIES LABELS package)
endif()
if(QUINTARO_TESTS)
  # Blocks of the guide that run quintaro are checked where the tree has it.
  set(quintaro_guide_programs $<TARGET_FILE:tabcli>)
  if(TARGET quintaro)
    list(APPEND quintaro_guide_programs $<TARGET_FILE:quintaro>)
  endif()
  add_test(NAME packaging_guide_examples
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/check_guide.sh
      ${PROJECT_SOURCE_DIR} ${quintaro_guide_programs})
  set_tests_properties(packaging_guide_examples PROPERTIES LABELS package)
endif()

# ---- the install scripts' package lists and their way through sudo -------------------
if(QUINTARO_TESTS)
  add_test(NAME packaging_deps
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/check_deps.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(packaging_deps PROPERTIES LABELS package)
  # What scripts/run starts, and how scripts/test reports its stages.
  add_test(NAME packaging_run_script
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/check_run.sh ${PROJECT_SOURCE_DIR})
  add_test(NAME packaging_test_script
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/check_test_script.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(packaging_run_script packaging_test_script PROPERTIES LABELS package)
endif()

# ---- the web edition's zip holds the songs its note names -----------------------------
if(QUINTARO_TESTS)
  add_test(NAME packaging_web_zip
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/check_web_zip.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(packaging_web_zip PROPERTIES LABELS "package;web" SKIP_RETURN_CODE 77)
endif()

# ---- the Debian package passes lintian ------------------------------------------------
if(QUINTARO_TESTS)
  add_test(NAME packaging_lintian
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/check_package.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(packaging_lintian PROPERTIES LABELS package SKIP_RETURN_CODE 77)
endif()

# ---- hardening of the installed programs, and the layers' link lines ----------------
if(QUINTARO_TESTS)
  add_test(NAME packaging_hardening
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/check_hardening.sh
      ${QUINTARO_HARDENED_GENEX} ${PROJECT_BINARY_DIR})
  set_tests_properties(packaging_hardening PROPERTIES LABELS package SKIP_RETURN_CODE 77)

  # The graph is that of a fresh configure with this tree's own options.
  set(quintaro_layer_options -G ${CMAKE_GENERATOR}
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER})
  if(CMAKE_BUILD_TYPE)
    list(APPEND quintaro_layer_options -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE})
  endif()
  get_cmake_property(quintaro_cache_names CACHE_VARIABLES)
  foreach(name IN LISTS quintaro_cache_names)
    get_property(type CACHE ${name} PROPERTY TYPE)
    if(name MATCHES "^QUINTARO_" AND type STREQUAL BOOL)
      list(APPEND quintaro_layer_options -D${name}=${${name}})
    endif()
  endforeach()
  add_test(NAME packaging_layers
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/check_layers.sh
      ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/layer-graph ${quintaro_layer_options})
  add_test(NAME packaging_layers_cases
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/check_layers_cases.sh
      ${PROJECT_SOURCE_DIR}/tests/packaging/check_layers.sh)
  set_tests_properties(packaging_layers packaging_layers_cases PROPERTIES LABELS package)
endif()
