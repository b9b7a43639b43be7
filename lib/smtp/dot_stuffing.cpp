#include "smtp/dot_stuffing.h"

namespace wrenmail {

std::string DoubleLeadingDots(std::string_view text, bool at_line_start) {
  std::string out;
  out.reserve(text.size() + 8);
  bool line_start = at_line_start;
  for (char c : text) {
    if (line_start && c == '.') out += '.';
    out += c;
    line_start = c == '\n';
  }
  return out;
}

}  // namespace wrenmail
