#include "codec/qp_codec.h"

#include "codec/white_space.h"

namespace wrenmail {
namespace {

std::string_view TrimTrailingSpace(std::string_view text) {
  while (!text.empty() && IsCodecSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Walks a trimmed line, handing each decoded byte to put while has_room()
// allows. Returns the number of characters consumed. The same walk serves
// the buffer decoder and the file decoder, so both read a line alike.
template <typename HasRoom, typename Put>
std::size_t DecodeTrimmed(const QpTrimmedLine& line, HasRoom has_room, Put put) {
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n && has_room()) {
    const char c = line[i];
    if (c != '=') {
      put(static_cast<unsigned char>(c));
      ++i;
    } else if (i + 2 < n && line[i + 1] == '\r' && line[i + 2] == '\n') {
      // A soft line break kept at the start of a line.
      i += 3;
    } else if (i + 2 == n && line[i + 1] == '\n') {
      // "=" and a bare LF: the soft line break of a file with LF line ends.
      i += 2;
    } else if (i + 2 < n && DigitValue(line[i + 1]) >= 0 && DigitValue(line[i + 2]) >= 0) {
      put(QpCodec::HexPair(line[i + 1], line[i + 2]));
      i += 3;
    } else if (i + 1 == n) {
      // An "=" that ends the text is a soft line break whose line end the
      // text no longer holds.
      ++i;
    } else {
      // An "=" without two hexadecimal digits behind it is no escape: it
      // and what follows stay as they are (RFC 2045 section 6.7, note 2).
      put('=');
      ++i;
    }
  }
  return i;
}

}  // namespace

unsigned char QpCodec::HexPair(char high, char low) {
  const int h = DigitValue(high);
  const int l = DigitValue(low);
  return static_cast<unsigned char>((h < 0 ? 0 : h) * 16 + (l < 0 ? 0 : l));
}

QpTrimmedLine QpCodec::TrimSoftBreak(std::string_view line) {
  // Soft line breaks are searched from the second character on, so a line
  // that is only "=" and its line end reaches the decoder, which drops it.
  if (const auto at = line.find("=\r\n", 1); at != std::string_view::npos) return {line.substr(0, at), {}};
  if (const auto at = line.find("=\n", 1); at != std::string_view::npos) return {line.substr(0, at), {}};
  // Trailing white space was most likely added in transport (RFC 2045 6.7
  // rule 3); the hard line break after it is kept. A line ending in CR LF
  // or in a bare LF is trimmed by the same rule, so a file reads alike with
  // either line end.
  if (line.find(" \r\n", 1) != std::string_view::npos) return {TrimTrailingSpace(line), "\r\n"};
  if (line.find("\r\n") != std::string_view::npos) return {line, {}};
  if (!line.empty() && line.back() == '\n') {
    if (line.size() >= 3 && line[line.size() - 2] == ' ') return {TrimTrailingSpace(line), "\n"};
    return {line, {}};
  }
  return {TrimTrailingSpace(line), {}};
}

int QpCodec::DecodeLine(std::string_view line, char* dest, int capacity) {
  const QpTrimmedLine trimmed = TrimSoftBreak(line);
  if (trimmed.empty()) return -1;
  int placed = 0;
  const std::size_t consumed = DecodeTrimmed(
      trimmed, [&] { return placed < capacity; },
      [&](unsigned char b) { dest[placed++] = static_cast<char>(b); });
  return consumed == trimmed.size() ? placed : -1;
}

int QpCodec::Open(const char* path, char mode, int encode) {
  m_mode = m_file.Open(path, mode);
  m_encode = m_mode != 0 ? encode : 0;
  return m_mode != 0 ? 0 : -1;
}

int QpCodec::WriteDecodedLine(std::string_view line) {
  if (m_mode != 'w') return 0;
  int produced = 0;
  DecodeTrimmed(
      TrimSoftBreak(line), [] { return true; },
      [&](unsigned char b) {
        m_file.Put(b);
        ++produced;
      });
  return produced;
}

int QpCodec::Close() {
  if (m_mode == 0) return -1;
  const bool written = m_file.Close(m_mode == 'w');
  m_mode = 0;
  m_encode = 0;
  return written ? 0 : -1;
}

}  // namespace wrenmail
