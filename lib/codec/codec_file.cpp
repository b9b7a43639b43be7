#include "codec_file.h"

namespace wrenmail {

std::FILE* OpenCodecFile(const char* path, char mode, char* codec_mode) {
  const char* open_mode = "rb";
  *codec_mode = 'r';
  if (mode == 'W') {
    open_mode = "wb";
    *codec_mode = 'w';
  } else if (mode == 'w') {
    // Writing over an existing file without truncating it first; "r+b" is the
    // one stdio mode that does that and fails when the file is missing.
    open_mode = "r+b";
    *codec_mode = 'w';
  }
  return std::fopen(path != nullptr ? path : "", open_mode);
}

bool WriteCodecBytes(std::FILE* file, const unsigned char* bytes, std::size_t count) {
  return count == 0 || std::fwrite(bytes, 1, count, file) == count;
}

}  // namespace wrenmail
