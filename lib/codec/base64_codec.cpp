#include "codec/base64_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cerrno>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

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

// Each character's value already shifted to its place in a group's 24 bits,
// and bit 31 for a character outside the alphabet: a group is four look-ups
// ORed together and one sign test.
constexpr std::array<std::uint32_t, 256> BuildPlaced(int shift) {
  std::array<std::uint32_t, 256> placed{};
  for (int c = 0; c < 256; ++c) {
    placed[c] = kValues[c] < 0 ? 0x80000000u : static_cast<std::uint32_t>(kValues[c]) << shift;
  }
  return placed;
}
constexpr std::array<std::uint32_t, 256> kPlaced0 = BuildPlaced(18);
constexpr std::array<std::uint32_t, 256> kPlaced1 = BuildPlaced(12);
constexpr std::array<std::uint32_t, 256> kPlaced2 = BuildPlaced(6);
constexpr std::array<std::uint32_t, 256> kPlaced3 = BuildPlaced(0);

// Decodes whole alphabet groups from in while they last, at most groups of
// them, storing each group's three bytes with one four-byte store: out must
// have a byte of room past the last group. Returns the groups decoded.
inline int DecodeAlphabetRun(const unsigned char* in, int groups, unsigned char* out) {
  int done = 0;
  for (; done < groups; ++done, in += 4, out += 3) {
    const std::uint32_t value = kPlaced0[in[0]] | kPlaced1[in[1]] | kPlaced2[in[2]] | kPlaced3[in[3]];
    if (value & 0x80000000u) break;
    const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value), 0};
    std::memcpy(out, bytes, 4);
  }
  return done;
}

// Encoded lines end in CR LF, as everything the library writes into a message.
constexpr char kLineEnd[] = "\r\n";

// Once per text at most: a damaged part may hold thousands of such
// characters, and the caller's stderr is not ours to fill.
void TraceSkipped() { WriteTrace("Base64: characters outside the alphabet skipped\n"); }

// The two characters of every 12-bit value: a group of three bytes is two
// look-ups and two stores of two characters, with no shifts per character.
constexpr std::array<char, 8192> BuildPairs() {
  std::array<char, 8192> pairs{};
  for (int v = 0; v < 4096; ++v) {
    pairs[2 * v] = kAlphabet[v >> 6];
    pairs[2 * v + 1] = kAlphabet[v & 63];
  }
  return pairs;
}
constexpr std::array<char, 8192> kPairs = BuildPairs();

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Sixteen characters from twelve bytes with SSSE3 (the shuffle and multiply
// scheme of W. Mula and D. Lemire, "Faster Base64 Encoding and Decoding
// using AVX2 Instructions", 2018, in its 128-bit form). Reads sixteen bytes
// at bytes and uses the first twelve.
__attribute__((target("ssse3"))) inline void EncodeTwelve(const unsigned char* bytes, char* out) {
  __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  in = _mm_shuffle_epi8(in, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
  // The four 6-bit values of each group, one per byte.
  const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
  const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
  const __m128i values = _mm_or_si128(high, low);
  // Each value's offset to its character, chosen by the range it is in.
  __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
  const __m128i below_26 = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
  range = _mm_or_si128(range, _mm_and_si128(below_26, _mm_set1_epi8(13)));
  const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  const __m128i text = _mm_add_epi8(_mm_shuffle_epi8(offsets, range), values);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
}

// One whole line of kLineBytes: four steps of twelve bytes (the last one
// reads up to byte 51 of 57), then three groups the plain way.
__attribute__((target("ssse3"))) std::size_t EncodeLineShuffled(const unsigned char* bytes, char* out) {
  for (int step = 0; step < 4; ++step) EncodeTwelve(bytes + 12 * step, out + 16 * step);
  bytes += 48;
  out += 64;
  for (int g = 0; g < 3; ++g, bytes += 3, out += 4) {
    const unsigned value = (static_cast<unsigned>(bytes[0]) << 16) | (static_cast<unsigned>(bytes[1]) << 8) | bytes[2];
    std::memcpy(out, kPairs.data() + 2 * (value >> 12), 2);
    std::memcpy(out + 2, kPairs.data() + 2 * (value & 0xfff), 2);
  }
  return 76;
}

// Asked once at load; the model data may not be filled in yet when this
// library's initialisers run, hence the explicit init.
const bool kHasShuffle = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

// Whole groups of three bytes; returns the characters written (4 per group).
inline std::size_t EncodeWholeGroups(const unsigned char* bytes, std::size_t groups, char* out) {
  for (std::size_t g = 0; g < groups; ++g, bytes += 3, out += 4) {
    const unsigned value = (static_cast<unsigned>(bytes[0]) << 16) | (static_cast<unsigned>(bytes[1]) << 8) | bytes[2];
    std::memcpy(out, kPairs.data() + 2 * (value >> 12), 2);
    std::memcpy(out + 2, kPairs.data() + 2 * (value & 0xfff), 2);
  }
  return groups * 4;
}

// One line of 1 to kLineBytes bytes with its CR LF; returns its length.
inline std::size_t EncodeOneLine(const unsigned char* bytes, std::size_t n, char* out) {
  std::size_t length = EncodeWholeGroups(bytes, n / 3, out);
  if (n % 3 != 0) {
    length += static_cast<std::size_t>(
        Base64Codec::EncodeGroup(bytes + n - n % 3, static_cast<int>(n % 3), out + length));
  }
  std::memcpy(out + length, kLineEnd, 2);
  return length + 2;
}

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

int Base64Group::Finish(unsigned char* out) {
  int n = 0;
  if (m_count >= 2) {
    // The padding's place is zero bits, so the group reads as if it were there.
    const std::uint32_t value = (static_cast<std::uint32_t>(m_values[0]) << 18) |
                                (static_cast<std::uint32_t>(m_values[1]) << 12) |
                                (static_cast<std::uint32_t>(m_count > 2 ? m_values[2] : 0) << 6);
    out[0] = static_cast<unsigned char>(value >> 16);
    out[1] = static_cast<unsigned char>(value >> 8);
    n = m_count - 1;
  }
  Clear();
  return n;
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

std::size_t Base64Codec::EncodeLines(const unsigned char* bytes, std::size_t n, char* out) {
  constexpr std::size_t kLine = kLineBytes;
  std::size_t length = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (kHasShuffle) {
    for (; n >= kLine; n -= kLine, bytes += kLine) {
      length += EncodeLineShuffled(bytes, out + length);
      std::memcpy(out + length, kLineEnd, 2);
      length += 2;
    }
  }
#endif
  for (; n >= kLine; n -= kLine, bytes += kLine) {
    length += EncodeWholeGroups(bytes, kLine / 3, out + length);
    std::memcpy(out + length, kLineEnd, 2);
    length += 2;
  }
  if (n > 0) length += EncodeOneLine(bytes, n, out + length);
  return length;
}

int Base64Codec::ReadEncoded(char* dest, int size) {
  if (size <= 0 || m_mode != 'r') return 0;
  // First what is left of a line that did not fit into the last call.
  int placed = std::min(size, m_pending - m_workStart);
  std::memcpy(dest, m_work + m_workStart, static_cast<std::size_t>(placed));
  m_workStart += placed;
  if (m_workStart == m_pending) m_pending = m_workStart = 0;
  while (placed < size) {
    // Only the last line of the file is shorter than kLineBytes.
    const std::size_t held = m_file.Fill(kLineBytes);
    if (held == 0) break;
    const std::size_t room = static_cast<std::size_t>(size - placed);
    if (held >= static_cast<std::size_t>(kLineBytes) && room >= static_cast<std::size_t>(kLineChars)) {
      // As many whole lines as the caller has room for, straight into dest.
      const std::size_t lines = std::min(held / kLineBytes, room / kLineChars);
      placed += static_cast<int>(EncodeLines(m_file.Input(), lines * kLineBytes, dest + placed));
      m_file.Take(lines * kLineBytes);
      continue;
    }
    const std::size_t take = std::min<std::size_t>(held, kLineBytes);
    const std::size_t length = EncodeOneLine(m_file.Input(), take, m_work);
    m_file.Take(take);
    if (length <= room) {
      std::memcpy(dest + placed, m_work, length);
      placed += static_cast<int>(length);
      continue;
    }
    // The line does not fit: its start now, the rest next time.
    std::memcpy(dest + placed, m_work, room);
    m_pending = static_cast<int>(length);
    m_workStart = static_cast<int>(room);
    placed = size;
  }
  return placed;
}

int Base64Codec::WriteDecoded(const char* chunk, int length) {
  if (length <= 0 || m_mode != 'w') return 0;
  // Chunks may end anywhere: the group being collected carries over, and
  // CR LF pairs split across chunks vanish like any other white space.
  const auto* bytes = reinterpret_cast<const unsigned char*>(chunk);
  int i = 0;
  while (i < length) {
    // Between groups, runs of four alphabet characters - nearly all of a
    // line - decode straight from the chunk without being collected first,
    // through a local pointer that is counted into the block once per run.
    while (m_group.Empty() && length - i >= 4) {
      const int run = std::min((length - i) / 4, m_file.GroupRoom());
      const int done = DecodeAlphabetRun(bytes + i, run, m_file.OutputTail());
      i += 4 * done;
      m_file.Advance(3 * done);
      if (done < run) break;  // a line end, padding or a stranger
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
  const long characters = line.Bound(text);
  // A last group of two or three characters gives one or two bytes.
  const long tail = characters % 4 > 1 ? characters % 4 - 1 : 0;
  if (characters / 4 * 3 + tail > capacity) return -1;
  const int decoded = line.Decode(text, dest, capacity);
  return decoded < 0 ? decoded : decoded + line.Finish(dest + decoded);
}

long Base64Stream::Bound(std::string_view text) const {
  // Every group gives at most three bytes for the four characters it took,
  // padding included; skipped characters only make the result smaller.
  long significant = m_group.Held();
  for (const char c : text) {
    if (!Base64Codec::IsBase64Space(static_cast<unsigned char>(c))) ++significant;
  }
  return significant;
}

int Base64Stream::Finish(char* dest) {
  unsigned char bytes[2];
  const int n = m_group.Finish(bytes);
  std::memcpy(dest, bytes, static_cast<std::size_t>(n));
  return n;
}

int Base64Stream::Decode(std::string_view text, char* dest, int capacity) {
  if (Bound(text) / 4 * 3 > capacity) return -1;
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
  // Write mode: a last group whose padding was left out still counts.
  if (m_mode == 'w' && m_encode == 0) m_file.Advance(m_group.Finish(m_file.OutputTail()));
  const bool written = m_file.Close(m_mode == 'w');
  Reset();
  return written ? 0 : -1;
}

}  // namespace wrenmail
