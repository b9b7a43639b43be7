# Cross-build for Windows with Debian's MinGW-w64 (x86_64). The posix thread
# variant of the compiler: the library keeps per-thread state with pthread
# keys and C++ threads, which the win32 variant of this GCC lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WRENMAIL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WRENMAIL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WRENMAIL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${WRENMAIL_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${WRENMAIL_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${WRENMAIL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
