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

// A header field line: a name of printable ASCII other than ":" (none at
// all is taken too, as other MIME readers take it) and then a colon.
inline bool IsHeaderFieldLine(std::string_view line) {
  for (const char c : line) {
    if (c == ':') return true;
    if (c < '!' || c > '~') return false;
  }
  return false;
}

// A line that continues the header field above it (RFC 5322 section 2.2.3).
inline bool IsContinuationLine(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// A line read with its end, without that end.
inline std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace wrenmail
