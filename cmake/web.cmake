# The web edition (scripts/build-web): under emscripten, each program is
# linked as a WebAssembly module that a page, a worker or node makes as
# many instances of as it likes. An instance runs main once, when called:
#   MODULARIZE          the glue is a factory, create<Name>(settings) -> promise
#   INVOKE_RUN=0        main waits for callMain(arguments)
#   EXIT_RUNTIME=1      the end of main and exit() flush the streams and hand
#                       the status to onExit; the instance is then spent
#   ALLOW_MEMORY_GROWTH the memory grows with the file (up to 2 GiB)
# C++ exceptions are caught as natively (CLI11 reports usage errors so).
option(QUINTARO_WEB "Link the programs as WebAssembly modules for the web edition (emscripten only)" OFF)
if(QUINTARO_WEB)
  if(NOT EMSCRIPTEN)
    message(FATAL_ERROR "QUINTARO_WEB needs emscripten: configure with emcmake cmake (scripts/build-web)")
  endif()
  # What its C++ library lacks of C++20 comes in front of every file.
  add_compile_options(-fexceptions "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/web/libcxx_compat.h")
  add_link_options(-fexceptions
    -sMODULARIZE=1 -sEXPORT_NAME=createProgram -sINVOKE_RUN=0 -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web,worker,node -sNODEJS_CATCH_EXIT=0 -sNODEJS_CATCH_REJECTION=0
    -sEXPORTED_RUNTIME_METHODS=callMain,FS)
  # Libraries Debian has for the host only are built from source, from
  # the folders scripts/build-web fills (cmake/web/).
  set(pugixml_DIR "${CMAKE_CURRENT_LIST_DIR}/web" CACHE PATH "pugixml for the web build")
  set(CLI11_DIR "${CMAKE_CURRENT_LIST_DIR}/web" CACHE PATH "CLI11 for the web build")
endif()
