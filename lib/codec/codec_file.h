// The codecs' only contact with the file system: open in one of three modes,
// always binary, and write a block reporting whether all of it went out.
#pragma once

#include <cstddef>
#include <cstdio>

namespace wrenmail {

// mode 'W': create or truncate for writing; 'w': write into an existing file
// from its start; anything else: read. Sets *codec_mode to 'w' or 'r'.
// Returns nullptr with errno set when the file cannot be opened.
std::FILE* OpenCodecFile(const char* path, char mode, char* codec_mode);

// True when all count bytes were written.
bool WriteCodecBytes(std::FILE* file, const unsigned char* bytes, std::size_t count);

}  // namespace wrenmail
