# Cross build for 64-bit Windows with MinGW-w64:
#   cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake
# The programs link statically, so that varniko.exe needs no DLL but the
# system's. Tests run the programs under Wine (tests/wine/).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VARNIKO_MINGW x86_64-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex, which the win32
# model of this GCC lacks. winpthreads links statically like the rest.
find_program(CMAKE_CXX_COMPILER NAMES ${VARNIKO_MINGW}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${VARNIKO_MINGW}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VARNIKO_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VARNIKO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# zlib (libz-mingw-w64-dev) linked in as well.
set(ZLIB_USE_STATIC_LIBS ON)
