// Fuzzes the header text codecs: encoded words read back (the result holds no
// invalid UTF-8 unless the input did, and text without "=?" comes back as it
// was, folds undone), RFC 2231 parameters read, and encoded words written
// from valid UTF-8 (every line within 78 characters, every word within 75,
// and reading them gives the text again). The UTF-8 copy-out is checked at a
// capacity picked by the input.
//
// Input: byte 0 picks the line position the written words start at and the
// copy-out capacity; the rest is the header text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/charset_convert.h"
#include "codec/encoded_words.h"
#include "codec/mime_params.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_header_words: %s: [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The text the UTF-8 copy-out hands over: a NUL shows as U+FFFD.
std::string NulsShown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return out;
}

std::string WithoutLineEnds(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

void CheckWritten(std::string_view text, std::size_t used) {
  const std::string words = wrenmail::EncodeWords(text, "UTF-8", used);
  std::size_t line = used;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= words.size(); ++at) {
    if (at == words.size() || words.compare(at, 2, "\r\n") == 0) {
      // A column already past 78 before anything was written (an empty
      // text after a long header name) is the caller's, not the encoder's.
      if (at > start && line + (at - start) > 78) Fail("line over 78", words);
      start = at + 2;
      line = 0;
    }
  }
  const std::size_t first = words.find("=?");
  if (first != std::string::npos && wrenmail::DecodeHeaderText(words.substr(first)) != text) {
    Fail("words do not read back", words);
  }
  for (std::size_t at = words.find("=?"); at != std::string::npos; at = words.find("=?", at + 2)) {
    // "=?" charset "?" method "?" text "?=": the end is after the third "?".
    const std::size_t method = words.find('?', at + 2);
    const std::size_t end = method == std::string::npos ? method : words.find("?=", method + 3);
    if (end == std::string::npos || end + 2 - at > 75) Fail("word over 75", words);
    at = end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned pick = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool valid = wrenmail::IsValidUtf8(text);

  const std::string decoded = wrenmail::DecodeHeaderText(text);
  if (valid && !wrenmail::IsValidUtf8(decoded)) Fail("invalid UTF-8 out of valid input", text);
  if (text.find("=?") == std::string_view::npos && decoded != WithoutLineEnds(text)) {
    Fail("text without words changed", text);
  }

  const wrenmail::ParamValue name = wrenmail::ReadParam(text, "name");
  if (valid && !wrenmail::IsValidUtf8(name.utf8)) Fail("invalid UTF-8 parameter out of valid input", text);

  if (valid && text.size() < 4096 && text.find_first_of("\r\n") == std::string_view::npos) {
    CheckWritten(text, pick % 80);
  }

  const int capacity = static_cast<int>(pick % 48) + 1;
  std::string buffer(static_cast<std::size_t>(capacity), '\0');
  const int left = wrenmail::CopyOutUtf8(decoded, buffer.data(), capacity);
  const std::string_view copied(buffer.c_str());
  const std::string shown = NulsShown(decoded);
  // No NUL reaches the caller, so the string it sees is all that was copied.
  if (left < 0 || copied.size() + static_cast<std::size_t>(left) != shown.size() ||
      shown.compare(0, copied.size(), copied) != 0) {
    Fail("copy-out count", decoded);
  }
  if (valid && !wrenmail::IsValidUtf8(copied)) Fail("copy-out cut a character", decoded);
  return 0;
}
