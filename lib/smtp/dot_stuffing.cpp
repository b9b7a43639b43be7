#include "smtp/dot_stuffing.h"

namespace wrenmail {

void DataLines::Feed(const char* piece, std::size_t length, std::string& out) {
  out.reserve(out.size() + length + length / 32 + 2);
  for (std::size_t i = 0; i < length; ++i) {
    const char c = piece[i];
    if (c == '\r' || c == '\n') {
      // An LF right after a CR completes the line end written for the CR.
      if (!(c == '\n' && m_afterCr)) out += "\r\n";
      m_atLineStart = true;
    } else {
      if (m_atLineStart && c == '.') out += '.';
      out += c;
      m_atLineStart = false;
    }
    m_afterCr = c == '\r';
  }
}

}  // namespace wrenmail
