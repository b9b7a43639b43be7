// Bytes from the operating system's cryptographic generator, for values an
// outsider must not be able to guess (a multipart boundary: whoever knows it
// in advance can write parts of their own into a body text).
#pragma once

#include <cstddef>

namespace wrenmail {

// Fills out with size random bytes. False, with errno-style cause in *error,
// when the system could not give them; out is then not to be used.
bool FillRandom(unsigned char* out, std::size_t size, int* error);

}  // namespace wrenmail
