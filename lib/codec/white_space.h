// The white space the codecs skip or trim: what the C library's isspace
// accepts in the C locale, spelled out so no locale can change it.
#pragma once

namespace wrenmail {

inline bool IsCodecSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace wrenmail
