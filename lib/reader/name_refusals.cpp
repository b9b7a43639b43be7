/*
 * Decides whether a name taken from mail may become a file, and renders an unsafe name for a
 * message. NextCharacter walks the name one character at a time: a valid UTF-8 sequence is decoded
 * to its code point, and any other byte is taken alone as its Latin-1 value. The IsControl,
 * IsBidiControl and IsLineSeparator tests then classify that code point. UnsafeNameReason stops at
 * the first character that fails a test and names it. PrintableName escapes each such character
 * and keeps the result within a byte limit.
 */
#include "reader/name_refusals.h"

#include <cstdio>

#include "codec/charset_convert.h"

namespace wrenmail {
namespace {

// One character of text at *at: its code point and length. A byte that does
// not start a valid UTF-8 sequence is taken alone, as Latin-1 reads it, so a
// bare 0x9B is still the CSI it is on a Latin-1 terminal.
char32_t NextCharacter(std::string_view text, std::size_t* length) {
  // Callers pass a non-empty view, since both loops only call this while at < size.
  const auto lead = static_cast<unsigned char>(text[0]);
  int follow = 0;
  char32_t code = lead;
  // The lead byte gives the sequence length: C2 to DF gives two bytes, E0 to EF three, F0 to F4
  // four. C0, C1, F5 and above, and continuation bytes keep follow at 0, so they are taken alone.
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    code = lead & 0x07;
  }
  // The sequence falls back to the single lead byte when it is cut off by the end of the text or
  // fails the UTF-8 check. For example, a trailing lone 0xC3 gives length 1 and the code point
  // 0xC3.
  if (follow == 0 || text.size() <= static_cast<std::size_t>(follow) ||
      !IsValidUtf8(text.substr(0, static_cast<std::size_t>(follow) + 1))) {
    *length = 1;
    return lead;
  }
  // For example, C3 A9 starts from 0x03 and becomes (0x03 << 6) | 0x29, which is 0xE9.
  for (int i = 1; i <= follow; ++i) code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  *length = static_cast<std::size_t>(follow) + 1;
  return code;
}

bool IsBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsLineSeparator(char32_t c) { return c == 0x2028 || c == 0x2029; }

bool IsUnsafe(char32_t c) { return IsControl(c) || IsBidiControl(c) || IsLineSeparator(c); }

std::string CodePoint(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

}  // namespace

std::string UnsafeNameReason(std::string_view name) {
  for (std::size_t at = 0, length = 0; at < name.size(); at += length) {
    const char32_t c = NextCharacter(name.substr(at), &length);
    if (IsControl(c)) return "it holds the control character " + CodePoint(c);
    if (IsBidiControl(c)) return "it holds the bidirectional control " + CodePoint(c);
    if (IsLineSeparator(c)) return "it holds the line separator " + CodePoint(c);
  }
  return {};
}

std::string PrintableName(std::string_view name, std::size_t limit) {
  std::string out;
  // The loop stops once out reaches limit, but the last append or escape may overshoot it, so the
  // result is cut at the end.
  for (std::size_t at = 0, length = 0; at < name.size() && out.size() < limit; at += length) {
    const char32_t c = NextCharacter(name.substr(at), &length);
    if (!IsUnsafe(c)) {
      out.append(name.substr(at, length));
      continue;
    }
    char shown[16];
    if (length == 1) {
      std::snprintf(shown, sizeof shown, "\\x%02X", static_cast<unsigned>(c));
    } else {
      std::snprintf(shown, sizeof shown, "\\u%04X", static_cast<unsigned>(c));
    }
    out += shown;
  }
  return out.substr(0, Utf8CutLength(out, limit));
}

}  // namespace wrenmail
