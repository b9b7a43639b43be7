# The MinGW-w64 cross toolchain both Windows presets share; the including
# file sets WRENMAIL_MINGW_ARCH (i686 or x86_64). The posix thread variant of
# the compiler: the library keeps per-thread state with pthread keys and C++
# threads, which the win32 variant of this GCC lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${WRENMAIL_MINGW_ARCH})

set(WRENMAIL_MINGW_TRIPLE ${WRENMAIL_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${WRENMAIL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WRENMAIL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${WRENMAIL_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${WRENMAIL_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${WRENMAIL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
