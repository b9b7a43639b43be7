#include "codec/base64_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cerrno>
#include <cstring>

#include "codec/white_space.h"
#include "frame/messages.h"
#include "frame/trace.h"

namespace wrenmail {
namespace {

// RFC 2045 Table 1: the index of a character is its 6-bit value.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> BuildValues() {
  std::array<signed char, 256> values{};
  for (auto& v : values) v = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return values;
}
constexpr std::array<signed char, 256> kValues = BuildValues();

// Four characters of the alphabet, with no padding among them, become three
// bytes at out; false (nothing written) for any other group.
inline bool DecodeAlphabetGroup(const unsigned char* group, unsigned char* out) {
  const int v0 = kValues[group[0]];
  const int v1 = kValues[group[1]];
  const int v2 = kValues[group[2]];
  const int v3 = kValues[group[3]];
  if ((v0 | v1 | v2 | v3) < 0) return false;
  const std::uint32_t value = (static_cast<std::uint32_t>(v0) << 18) | (static_cast<std::uint32_t>(v1) << 12) |
                              (static_cast<std::uint32_t>(v2) << 6) | static_cast<std::uint32_t>(v3);
  out[0] = static_cast<unsigned char>(value >> 16);
  out[1] = static_cast<unsigned char>(value >> 8);
  out[2] = static_cast<unsigned char>(value);
  return true;
}

// Encoded lines end in CR LF, as everything the library writes into a message.
constexpr char kLineEnd[] = "\r\n";

// Once per text at most: a damaged part may hold thousands of such
// characters, and the caller's stderr is not ours to fill.
void TraceSkipped() { WriteTrace("Base64: characters outside the alphabet skipped\n"); }

}  // namespace

int Base64Codec::AlphabetValue(unsigned char c) { return kValues[c]; }

std::string Base64Codec::EncodeText(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  char group[4];
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const int n = static_cast<int>(std::min<std::size_t>(3, bytes.size() - at));
    EncodeGroup(reinterpret_cast<const unsigned char*>(bytes.data() + at), n, group);
    text.append(group, 4);
  }
  return text;
}

bool Base64Codec::IsBase64Space(unsigned char c) { return IsCodecSpace(c); }

int Base64Codec::DecodeGroup(const char* group, unsigned char* out) {
  std::uint32_t value = 0;
  int padding = 0;
  for (int i = 0; i < 4; ++i) {
    value <<= 6;
    const unsigned char c = static_cast<unsigned char>(group[i]);
    if (c == '=') {
      ++padding;
    } else if (const int v = AlphabetValue(c); v >= 0) {
      value |= static_cast<std::uint32_t>(v);
    }
  }
  out[0] = static_cast<unsigned char>(value >> 16);
  out[1] = static_cast<unsigned char>(value >> 8);
  out[2] = static_cast<unsigned char>(value);
  // "====" counts four paddings; a negative count would walk the output
  // position backwards, so such a group simply gives nothing.
  return padding >= 3 ? 0 : 3 - padding;
}

int Base64Group::Take(unsigned char c, unsigned char* out) {
  if (IsCodecSpace(c)) return 0;
  if (c == '=') {
    if (m_count < 2) {
      m_skipped = true;
      return 0;
    }
    if (m_count + ++m_pads < 4) return 0;
    const std::uint32_t value = (static_cast<std::uint32_t>(m_values[0]) << 18) |
                                (static_cast<std::uint32_t>(m_values[1]) << 12) |
                                (static_cast<std::uint32_t>(m_count > 2 ? m_values[2] : 0) << 6);
    out[0] = static_cast<unsigned char>(value >> 16);
    out[1] = static_cast<unsigned char>(value >> 8);
    const int n = m_count - 1;
    Clear();
    return n;
  }
  const int v = kValues[c];
  if (v < 0) {
    m_skipped = true;
    return 0;
  }
  if (m_pads > 0) {  // padding with data behind it in the same group
    m_skipped = true;
    m_pads = 0;
  }
  m_values[m_count++] = static_cast<unsigned char>(v);
  if (m_count < 4) return 0;
  const std::uint32_t value = (static_cast<std::uint32_t>(m_values[0]) << 18) |
                              (static_cast<std::uint32_t>(m_values[1]) << 12) |
                              (static_cast<std::uint32_t>(m_values[2]) << 6) | static_cast<std::uint32_t>(m_values[3]);
  out[0] = static_cast<unsigned char>(value >> 16);
  out[1] = static_cast<unsigned char>(value >> 8);
  out[2] = static_cast<unsigned char>(value);
  Clear();
  return 3;
}

int Base64Codec::EncodeGroup(const unsigned char* bytes, int n, char* out) {
  if (n < 1 || n > 3) return 0;
  const unsigned b0 = bytes[0];
  const unsigned b1 = n > 1 ? bytes[1] : 0;
  const unsigned b2 = n > 2 ? bytes[2] : 0;
  out[0] = kAlphabet[b0 >> 2];
  out[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
  out[2] = n > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
  out[3] = n > 2 ? kAlphabet[b2 & 63] : '=';
  return 4;
}

void Base64Codec::Reset() {
  m_mode = 0;
  m_encode = 0;
  m_pending = 0;
  m_workStart = 0;
  m_group.Clear();
  m_group.ClearSkipped();
  m_strangerReported = false;
}

int Base64Codec::Open(const char* path, char mode, int encode) {
  Reset();
  m_mode = m_file.Open(path, mode);
  if (m_mode == 0) {
    const int cause = errno;
    SetLastMsg(kE2307, TextOrEmpty(path), std::strerror(cause));
    return -1;
  }
  m_encode = encode;
  return 0;
}

int Base64Codec::ReadEncoded(char* dest, int size) {
  if (size <= 0 || m_mode != 'r') return 0;
  int placed = 0;
  for (;;) {
    const int held = m_pending - m_workStart;
    const int wanted = size - placed;
    if (held > wanted) {
      std::memcpy(dest + placed, m_work + m_workStart, static_cast<std::size_t>(wanted));
      m_workStart += wanted;
      return size;
    }
    std::memcpy(dest + placed, m_work + m_workStart, static_cast<std::size_t>(held));
    placed += held;
    m_pending = 0;
    m_workStart = 0;
    if (placed == size) return placed;

    // One encoded line per read.
    unsigned char raw[kLineBytes];
    const std::size_t got = m_file.Read(raw, sizeof raw);
    if (got == 0) return placed;
    std::size_t i = 0;
    char* out = m_work + m_pending;
    for (; i + 3 <= got; i += 3, out += 4) {
      const unsigned b0 = raw[i];
      const unsigned b1 = raw[i + 1];
      const unsigned b2 = raw[i + 2];
      out[0] = kAlphabet[b0 >> 2];
      out[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
      out[2] = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
      out[3] = kAlphabet[b2 & 63];
    }
    m_pending = static_cast<int>(out - m_work);
    if (i < got) m_pending += EncodeGroup(raw + i, static_cast<int>(got - i), m_work + m_pending);
    std::memcpy(m_work + m_pending, kLineEnd, 2);
    m_pending += 2;
  }
}

int Base64Codec::WriteDecoded(const char* chunk, int length) {
  if (length <= 0 || m_mode != 'w') return 0;
  // Chunks may end anywhere: the group being collected carries over, and
  // CR LF pairs split across chunks vanish like any other white space.
  const auto* bytes = reinterpret_cast<const unsigned char*>(chunk);
  int i = 0;
  while (i < length) {
    // Between groups, runs of four alphabet characters - nearly all of a
    // line - decode straight from the chunk without being collected first.
    while (m_group.Empty() && length - i >= 4 && DecodeAlphabetGroup(bytes + i, m_file.OutputTail())) {
      m_file.Advance(3);
      i += 4;
    }
    // Anything else (line ends, padding, strangers) goes one character at a
    // time until a group is complete again.
    while (i < length) {
      m_file.Advance(m_group.Take(bytes[i++], m_file.OutputTail()));
      if (m_group.Empty()) break;
    }
  }
  if (m_group.Skipped() && !m_strangerReported) {
    TraceSkipped();
    m_strangerReported = true;
  }
  return length;
}

int Base64Codec::DecodeText(std::string_view text, char* dest, int capacity) {
  Base64Stream line;
  return line.Decode(text, dest, capacity);
}

int Base64Stream::Decode(std::string_view text, char* dest, int capacity) {
  // Every group gives at most three bytes for the four characters it took,
  // padding included; skipped characters only make the result smaller.
  long significant = m_group.Held();
  for (const char c : text) {
    if (!Base64Codec::IsBase64Space(static_cast<unsigned char>(c))) ++significant;
  }
  if ((significant / 4) * 3 > capacity) return -1;
  int decoded = 0;
  for (const char c : text) {
    unsigned char bytes[3];
    const int n = m_group.Take(static_cast<unsigned char>(c), bytes);
    std::memcpy(dest + decoded, bytes, static_cast<std::size_t>(n));
    decoded += n;
  }
  if (m_group.Skipped() && !m_reported) {
    TraceSkipped();
    m_reported = true;
  }
  return decoded;
}

int Base64Codec::Close() {
  if (m_mode == 0) return -1;
  // Write mode: 1 to 3 characters that never completed a group are dropped.
  const bool written = m_file.Close(m_mode == 'w');
  Reset();
  return written ? 0 : -1;
}

}  // namespace wrenmail
