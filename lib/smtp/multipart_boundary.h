// The boundary that separates the parts of a composed multipart message.
// It must be a value no one can put into a part in advance: a body text
// that carries the delimiter lines of the message adds parts of its own
// (an attachment the sender never attached). So it is drawn from the
// system's generator, and every part that goes out unencoded is checked
// for it (RFC 2046, 5.1.1).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wrenmail {

// What every boundary of this library starts with, so a reader of the raw
// message can tell where it came from.
inline constexpr std::string_view kBoundaryPrefix = "___boundary__qx_";

// Random characters after the prefix, 5 bits each: 100 bits are beyond
// guessing, and the boundary (36 characters) keeps the multipart
// Content-Type line within 78 characters, unfolded.
inline constexpr std::size_t kBoundaryRandomChars = 20;

// The prefix and one character of "0-9a-v" for the low 5 bits of each byte.
// Only characters that are no base64 ("_" among them), so no encoded line
// can hold it.
std::string BoundaryFromBytes(const unsigned char* bytes, std::size_t size);

// A new boundary from the system's generator; empty, with errno's cause in
// *error, when the generator failed.
std::string NewBoundary(int* error);

// Watches text that goes out unencoded, fed piece by piece as it is
// written, for the boundary anywhere in it (also across two pieces). The
// whole text is never held: only the last boundary-length characters.
class BoundaryWatch {
 public:
  explicit BoundaryWatch(std::string_view boundary) : m_boundary(boundary) {}

  void Feed(std::string_view piece);
  bool Seen() const { return m_seen; }

 private:
  std::string m_boundary;
  std::string m_tail;  // the end of the text so far, shorter than the boundary
  bool m_seen = false;
};

}  // namespace wrenmail
