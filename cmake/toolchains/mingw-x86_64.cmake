# Cross-build for Windows with Debian's MinGW-w64 (x86_64).
set(WRENMAIL_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
