// Message data as it goes into the temporary files: SMTP transparency
// (RFC 5321, 4.5.2) doubles a "." that begins a line, so that no line of
// the content reads as the "." that ends the data.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace wrenmail {

// "E2306 Error on socket: ..." for a temporary file that could not be
// written, with the error noted from errno.
void ReportWriteFailure();

// Writes text to file with every "." that directly follows CR LF doubled.
// False when any write fell short.
bool WriteDotDoubled(std::FILE* file, std::string_view text);

// A file copied into a part unencoded, fed block by block: bare LF line ends
// become CR LF (as in the body text), and a "." at the start of the content
// or after a line end is doubled. Blocks may split a CR LF anywhere.
class CopiedLines {
 public:
  // Appends the wire form of the block to out.
  void Feed(const char* block, std::size_t length, std::string& out);

 private:
  bool m_atLineStart = true;
  bool m_afterCr = false;
};

}  // namespace wrenmail
