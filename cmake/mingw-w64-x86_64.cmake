# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64),
# the POSIX thread model for the standard library's threads. Everything is
# linked statically: the programs run on a Windows machine with nothing
# installed beside them.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# scripts/build-windows does this and more.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(quintaro_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${quintaro_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${quintaro_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${quintaro_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${quintaro_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread go into each program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The libraries Debian has for Linux only come from cmake/windows/.
get_filename_component(quintaro_windows_packages "${CMAKE_CURRENT_LIST_DIR}/windows" ABSOLUTE)
set(pugixml_DIR "${quintaro_windows_packages}" CACHE PATH "pugixml for the cross build")
set(CLI11_DIR "${quintaro_windows_packages}" CACHE PATH "CLI11 for the cross build")
