// What an attachment's part is made of on the wire: its head (delimiter line
// and part header lines) and its content as base64 lines, encoded from the
// open file one large block at a time, so a part of any size needs the same
// two buffers.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "smtp/attached_file.h"

namespace wrenmail {

// "--" boundary CR LF, the type line, the encoding lines and the empty line
// that ends the part header.
std::string PartHead(const AttachedFile& record, const std::string& boundary);

// The length of the whole part of a record whose content is encoded while
// it is sent, by the size its file had when it was opened.
long long PartLength(const AttachedFile& record, const std::string& boundary);

class PartEncoder {
 public:
  explicit PartEncoder(int fd);

  // The next block of encoded lines (76 characters and CR LF each, the last
  // line of the file shorter); empty at the end of the file or after a read
  // error. The text stays valid until the next call.
  std::string_view Next();

  bool failed() const { return m_error != 0; }
  int error() const { return m_error; }  // errno of the failed read

 private:
  int m_fd;
  int m_error = 0;
  bool m_ended = false;
  std::unique_ptr<unsigned char[]> m_raw;
  std::unique_ptr<char[]> m_text;
};

}  // namespace wrenmail
