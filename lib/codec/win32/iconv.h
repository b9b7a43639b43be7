// The iconv interface for the Windows build, which has no iconv library
// (Debian ships none for MinGW). iconv_absent_win32.cpp answers every
// conversion as unavailable, so texts in other charsets stay as they stood.
#pragma once

#include <cstddef>

using iconv_t = void*;

iconv_t iconv_open(const char* to, const char* from);
std::size_t iconv(iconv_t cd, char** in, std::size_t* in_left, char** out, std::size_t* out_left);
int iconv_close(iconv_t cd);
