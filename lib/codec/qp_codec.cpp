#include "codec/qp_codec.h"

#include "codec/codec_file.h"

namespace wrenmail {
namespace {

constexpr int kOutputFlush = 252;

bool IsQpSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view TrimTrailingSpace(std::string_view text) {
  while (!text.empty() && IsQpSpace(text.back())) text.remove_suffix(1);
  return text;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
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
    } else if (i + 2 < n) {
      // Two characters follow: a soft line break kept at the start of a
      // line, or an escape (non-digits count as 0).
      if (!(line[i + 1] == '\r' && line[i + 2] == '\n')) put(QpCodec::HexPair(line[i + 1], line[i + 2]));
      i += 3;
    } else if (i + 2 == n && line[i + 1] == '\n') {
      // "=" and a bare LF: the soft line break of a file with LF line ends.
      i += 2;
    } else {
      // An "=" among the last two characters is dropped; what follows it
      // stays data.
      ++i;
    }
  }
  return i;
}

}  // namespace

QpCodec::QpCodec() = default;

QpCodec::~QpCodec() {
  if (m_file != nullptr) std::fclose(m_file);
}

unsigned char QpCodec::HexPair(char high, char low) {
  return static_cast<unsigned char>(DigitValue(high) * 16 + DigitValue(low));
}

QpTrimmedLine QpCodec::TrimSoftBreak(std::string_view line) {
  // Soft line breaks are searched from the second character on, so a line
  // that is only "=" and its line end reaches the decoder, which drops it.
  if (const auto at = line.find("=\r\n", 1); at != std::string_view::npos) return {line.substr(0, at), {}};
  if (const auto at = line.find("=\n", 1); at != std::string_view::npos) return {line.substr(0, at), {}};
  // Trailing white space was most likely added in transport (RFC 2045 6.7
  // rule 3); the hard line break after it is kept.
  if (line.find(" \r\n", 1) != std::string_view::npos) return {TrimTrailingSpace(line), "\r\n"};
  if (line.find("\r\n") == std::string_view::npos) {
    if (!line.empty() && line.back() == '\n') return {TrimTrailingSpace(line), "\n"};
    return {TrimTrailingSpace(line), {}};
  }
  return {line, {}};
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
  if (m_file != nullptr) std::fclose(m_file);
  m_mode = 0;
  m_outputCount = 0;
  m_writeFailed = false;
  char codec_mode = 0;
  m_file = OpenCodecFile(path, mode, &codec_mode);
  if (m_file == nullptr) return -1;
  m_mode = codec_mode;
  m_encode = encode;
  return 0;
}

void QpCodec::FlushOutput(int at_least) {
  if (m_outputCount == 0 || m_outputCount < at_least) return;
  if (!WriteCodecBytes(m_file, m_output, static_cast<std::size_t>(m_outputCount))) m_writeFailed = true;
  m_outputCount = 0;
}

int QpCodec::WriteDecodedLine(std::string_view line) {
  if (m_mode != 'w' || m_file == nullptr) return 0;
  const QpTrimmedLine trimmed = TrimSoftBreak(line);
  int produced = 0;
  DecodeTrimmed(
      trimmed, [] { return true; },
      [&](unsigned char b) {
        m_output[m_outputCount++] = b;
        ++produced;
        FlushOutput(kOutputFlush);
      });
  return produced;
}

int QpCodec::Close() {
  if (m_mode == 0) return -1;
  if (m_mode == 'w') FlushOutput(1);
  bool failed = m_writeFailed;
  if (m_file != nullptr && std::fclose(m_file) != 0) failed = true;
  m_file = nullptr;
  m_mode = 0;
  m_encode = 0;
  m_outputCount = 0;
  m_writeFailed = false;
  return failed ? -1 : 0;
}

}  // namespace wrenmail
