# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
# Tests then run under Wine (Debian's wine64) through the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSARINE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSARINE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSARINE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSARINE_MINGW}-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TESSARINE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Executables that carry their run-time library, so that Wine needs no DLL search path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TESSARINE_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(TESSARINE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSARINE_WINE})
endif()
