# Helpers shared by the folders.

# A static library named after its folder, seen from the project root.
function(quintaro_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# One GoogleTest program registered with CTest:
#   quintaro_add_test(NAME SOURCES a.cpp b.cpp LIBS lib... [LABELS l...] [ENVIRONMENT K=V...])
# Tests of the core link the recording front end of tests/support unless LIBS
# names a front end of their own.
function(quintaro_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT QUINTARO_TESTS)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUINTARO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUINTARO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
endfunction()
