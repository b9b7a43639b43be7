// Fuzzes the line ends and dot doubling of message data: the text a caller
// hands to smtp_WriteData, cut into pieces as successive calls would cut it,
// and the body text of smtp_SendMail. Whatever the bytes, the wire holds CR
// LF line ends only, no line that is a lone "." (which would end the data
// early), the same bytes however the text was cut, and the same bytes on both
// roads.
//
// Input: byte 0 sets the piece lengths (1 to 8, from its bits in turn); the
// rest is the message text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "smtp/dot_stuffing.h"
#include "smtp/message_shape.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_data_lines: %s: [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The smtp_SendMail road: line ends made CR LF, then a "." doubled at the
// start and after every CR LF, as the header file gets it.
std::string BodyRoad(std::string_view text) {
  const std::string lines = wrenmail::WithCrLfLineEnds(text);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool line_start = i == 0 || (i >= 2 && lines[i - 2] == '\r' && lines[i - 1] == '\n');
    if (line_start && lines[i] == '.') out += '.';
    out += lines[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const unsigned pattern = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string whole;
  wrenmail::DataLines().Feed(text.data(), text.size(), whole);

  wrenmail::DataLines lines;
  std::string pieced;
  size_t at = 0;
  for (unsigned turn = 0; at < text.size(); ++turn) {
    const size_t length = ((pattern >> (turn % 6)) & 7u) + 1;
    const size_t take = length < text.size() - at ? length : text.size() - at;
    lines.Feed(text.data() + at, take, pieced);
    at += take;
  }

  if (pieced != whole) Fail("cutting the text changed the wire", text);
  if (BodyRoad(text) != whole) Fail("the two roads differ", text);
  for (size_t i = 0; i < whole.size(); ++i) {
    if (whole[i] == '\r' && (i + 1 == whole.size() || whole[i + 1] != '\n')) Fail("bare CR on the wire", whole);
    if (whole[i] == '\n' && (i == 0 || whole[i - 1] != '\r')) Fail("bare LF on the wire", whole);
  }
  // The end mark of the data, as the library appends it, must not come
  // earlier out of the text.
  const std::string closed = whole + "\r\n.\r\n";
  const size_t mark = closed.rfind(".\r\n", 0) == 0 ? 0 : closed.find("\r\n.\r\n");
  if (mark != closed.size() - 5) Fail("a lone dot line inside the data", whole);
  return 0;
}
