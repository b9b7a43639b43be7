// The two kinds of line that mean something to every reader of a POP3
// answer or a stored message: the blank line that ends a header and the dot
// line that ends the message (RFC 1939 section 3). Each is tested here and
// nowhere else.
#pragma once

#include <string_view>

namespace wrenmail {

// The blank line that ends a header, read with its line end.
inline bool IsBlankLine(std::string_view line) { return line == "\r\n" || line == "\n"; }

// The dot line, read with its line end: what a server sends, and what a
// retrieval stores as the last line of the file.
inline bool IsDotLine(std::string_view line) { return line == ".\r\n" || line == ".\n"; }

// The dot line as the last line of a stored file may also stand there as a
// bare "." without a line end (a file written by hand, or cut after the dot):
// a stored message file is accepted in that form, and a line reader gives
// such a last line without an end. Only a reader at the end of its data may
// take a bare "." for the end: anywhere else a "." line holds its line end.
inline bool IsDotLineOrFinalDot(std::string_view line) { return line == "." || IsDotLine(line); }

// A line read with its end, without that end.
inline std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace wrenmail
