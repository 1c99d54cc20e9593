# CLI11 for the web build: the library is headers only, and scripts/build-web
# copies Debian's into QUINTARO_CLI11_INCLUDE (the folder holding
# CLI/CLI.hpp), away from the host's other headers, which must not reach
# emscripten's compiler.
if(NOT TARGET CLI11::CLI11)
  if(NOT EXISTS "${QUINTARO_CLI11_INCLUDE}/CLI/CLI.hpp")
    set(CLI11_FOUND FALSE)
    set(CLI11_NOT_FOUND_MESSAGE "QUINTARO_CLI11_INCLUDE must name a folder with CLI/CLI.hpp (scripts/build-web fills it)")
    return()
  endif()
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE "${QUINTARO_CLI11_INCLUDE}")
endif()
set(CLI11_FOUND TRUE)
