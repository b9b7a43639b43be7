// SMTP transparency (RFC 5321, 4.5.2): a "." that begins a line of message
// text is sent twice, so that no line of the text can read as the "." that
// ends the data.
#pragma once

#include <string>
#include <string_view>

namespace wrenmail {

// text with every "." that begins a line doubled: at its start when
// at_line_start, and after every LF inside it. A "." elsewhere stays single.
std::string DoubleLeadingDots(std::string_view text, bool at_line_start);

}  // namespace wrenmail
