# Helpers shared by the folders, and the compile and link options every
# target of the project gets.

# ---- hardening --------------------------------------------------------------
# Optimised builds get the usual hardening: a stack protector for functions
# with arrays or address-taken locals, glibc's checked string and stdio
# functions, and a relocation table made read-only before main runs.
# _FORTIFY_SOURCE does nothing without optimisation, so Debug is left as
# it is; sanitizer and fuzzer builds are too, because the checked functions
# bypass the sanitizers' interceptors and would hide what they look for.
# QUINTARO_HARDENED_GENEX is 1 for a hardened configuration and 0 for
# another (the package test of the hardening reads it). The web build's
# WebAssembly has neither glibc's checks nor a relocation table to guard.
include(${CMAKE_CURRENT_LIST_DIR}/web.cmake)
if(QUINTARO_SANITIZE OR QUINTARO_FUZZ OR QUINTARO_WEB)
  set(QUINTARO_HARDENED_GENEX 0)
else()
  set(QUINTARO_HARDENED_GENEX "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  set(quintaro_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  # -U first: a toolchain that already defines another level would clash.
  add_compile_options(
    "$<${quintaro_optimised}:-fstack-protector-strong>"
    "$<${quintaro_optimised}:-U_FORTIFY_SOURCE>"
    "$<${quintaro_optimised}:-D_FORTIFY_SOURCE=3>")
  # A Windows program has no relocation table of that kind; its linker
  # marks it for address randomisation and no execution of data itself.
  # MinGW-w64 keeps the stack protector and the checked functions in
  # libssp, which the option at link time brings in (statically).
  if(WIN32)
    add_link_options(LINKER:--dynamicbase,--nxcompat,--high-entropy-va
      "$<${quintaro_optimised}:-fstack-protector-strong>")
  else()
    add_link_options("$<${quintaro_optimised}:LINKER:-z,relro,-z,now>")
  endif()
endif()

# GCC 12 at -O3 reports -Wrestrict inside std::string's own copies, for
# plain concatenations and even assignments of a literal (a false positive
# that GCC 13 no longer gives); the warning is kept for every other build.
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options("$<$<CONFIG:Release>:-Wno-restrict>")
endif()

# ---- helpers ----------------------------------------------------------------
# A static library named after its folder, seen from the project root.
function(quintaro_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# One GoogleTest program registered with CTest:
#   quintaro_add_test(NAME SOURCES a.cpp b.cpp LIBS lib... [LABELS l...] [ENVIRONMENT K=V...] [WHOLE])
# Tests of the core link the recording front end of tests/support unless LIBS
# names a front end of their own. GoogleTest is found once, at the top, when
# the tests are on.
#
# Each test case becomes a CTest entry of its own (NAME.Suite.Case), found
# by listing the program's cases when CTest starts, so that the cases of one
# slow program spread over every core instead of running one after another.
# WHOLE keeps the program as one entry named NAME, for a suite whose main
# decides the outcome itself (an exit status of 77 for "skipped") or that a
# caller registers under names of its own. A program in a module's folder
# (not under tests/) gets the label `unit` as well: `ctest -L unit` is the
# quick loop.
function(quintaro_add_test name)
  cmake_parse_arguments(T "WHOLE" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT QUINTARO_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUINTARO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUINTARO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(labels ${T_LABELS})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT folder MATCHES "^tests(/|$)")
    list(APPEND labels unit)
  endif()
  if(T_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    if(labels)
      set_tests_properties(${name} PROPERTIES LABELS "${labels}")
    endif()
    if(T_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
    return()
  endif()
  # gtest_discover_tests splits every list it is given for PROPERTIES at
  # its semicolons (a second label or variable would become a property
  # name), so the properties are set by a file of our own that CTest reads
  # after the discovery, over the list of cases it found.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    TEST_LIST ${name}_cases
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120)
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  set(properties "LABELS [==[${labels}]==]")
  if(T_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT [==[${T_ENVIRONMENT}]==]")
  endif()
  file(WRITE ${properties_file}
    "foreach(case IN LISTS ${name}_cases)\n  set_tests_properties(\"\${case}\" PROPERTIES ${properties})\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()
