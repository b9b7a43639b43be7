#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/base64_codec.h"
#include "frame/trace.h"
#include "messages.h"
#include "temp_dir.h"

namespace wrenmail {
namespace {

using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;

// An encoder written another way (a bit accumulator over the whole input),
// so the codec is checked against something that does not share its code.
std::string ReferenceBase64(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char b : bytes) {
    bits = (bits << 8) | b;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += alphabet[(bits >> count) & 63];
    }
  }
  if (count > 0) out += alphabet[(bits << (6 - count)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

// The reference text cut into the 76-character CR LF lines of a message.
std::string ReferenceLines(const std::string& bytes) {
  const std::string text = ReferenceBase64(bytes);
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += 76) out += text.substr(at, 76) + "\r\n";
  return out;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (auto& b : bytes) b = static_cast<char>(gen() & 0xff);
  return bytes;
}

// Encodes a file through ReadEncoded asking for `size` bytes at a time.
std::string EncodeFile(const std::string& path, int size) {
  Base64Codec codec;
  EXPECT_EQ(codec.Open(path.c_str(), 'r', 1), 0);
  std::string text;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  for (int calls = 0; calls < 1000000; ++calls) {
    const int n = codec.ReadEncoded(buffer.data(), size);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, size);
    if (n <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  EXPECT_EQ(codec.Close(), 0);
  return text;
}

// Decodes base64 text into a file through WriteDecoded, cut at the given
// offsets into chunks, and returns the bytes written.
std::string DecodeInChunks(const TempDir& dir, const std::string& text, const std::vector<std::size_t>& cuts) {
  const std::string path = dir.File("decoded");
  Base64Codec codec;
  EXPECT_EQ(codec.Open(path.c_str(), 'W', 0), 0);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    const std::string chunk = text.substr(from, cut - from);
    EXPECT_EQ(codec.WriteDecoded(chunk.c_str(), static_cast<int>(chunk.size())), static_cast<int>(chunk.size()));
    from = cut;
  }
  const std::string rest = text.substr(from);
  codec.WriteDecoded(rest.c_str(), static_cast<int>(rest.size()));
  EXPECT_EQ(codec.Close(), 0);
  return ReadWholeFile(path);
}

std::string DecodeInChunksOf(const TempDir& dir, const std::string& text, std::size_t chunk) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = chunk; at < text.size(); at += chunk) cuts.push_back(at);
  return DecodeInChunks(dir, text, cuts);
}

std::string DecodeTextToString(const std::string& text, int capacity) {
  std::string out(static_cast<std::size_t>(capacity > 0 ? capacity : 0), '\0');
  const int n = Base64Codec::DecodeText(text, out.data(), capacity);
  return n < 0 ? "<-1>" : out.substr(0, static_cast<std::size_t>(n));
}

TEST(Base64Codec, Rfc4648VectorsEncodeAndDecode) {
  struct Vector {
    const char* bytes;
    const char* text;
  };
  const Vector vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                            {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  TempDir dir;
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.bytes);
    WriteWholeFile(dir.File("in"), v.bytes);
    const std::string expected_lines = *v.text != '\0' ? std::string(v.text) + "\r\n" : "";
    EXPECT_EQ(EncodeFile(dir.File("in"), 512), expected_lines);
    EXPECT_EQ(DecodeTextToString(v.text, 64), v.bytes);
    EXPECT_EQ(DecodeInChunksOf(dir, expected_lines, 512), v.bytes);
  }
}

TEST(Base64Codec, GroupsWithAndWithoutPadding) {
  struct Case {
    const char* group;
    int result;
    std::string bytes;
  };
  const Case cases[] = {
      {"TWFu", 3, "Man"},
      {"TWE=", 2, "Ma"},
      {"TQ==", 1, "M"},
      {"T===", 0, ""},
      // Four paddings must not count as -1: the file decoder adds the result
      // to its output position.
      {"====", 0, ""},
      {"////", 3, "\xff\xff\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    unsigned char out[3];
    EXPECT_EQ(Base64Codec::DecodeGroup(c.group, out), c.result);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(c.result)), c.bytes);
  }
}

TEST(Base64Codec, EveryByteValueRoundTrips) {
  std::string all;
  for (int repeat = 0; repeat < 3; ++repeat) {
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  }
  TempDir dir;
  WriteWholeFile(dir.File("in"), all);
  const std::string text = EncodeFile(dir.File("in"), 512);
  EXPECT_EQ(text, ReferenceLines(all));
  EXPECT_EQ(DecodeInChunksOf(dir, text, 512), all);

  // Line by line into memory, the way a part is read into a buffer.
  std::string decoded;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    char line_bytes[57];
    const int n = Base64Codec::DecodeText(std::string_view(text).substr(at, end - at), line_bytes, 57);
    ASSERT_GE(n, 0);
    decoded.append(line_bytes, static_cast<std::size_t>(n));
    at = end + 2;
  }
  EXPECT_EQ(decoded, all);
}

TEST(Base64Codec, FileSizesAroundLineBoundaries) {
  TempDir dir;
  for (std::size_t size : {0, 1, 2, 56, 57, 58, 114, 115}) {
    SCOPED_TRACE(size);
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    WriteWholeFile(dir.File("in"), bytes);
    const std::string text = EncodeFile(dir.File("in"), 512);
    EXPECT_EQ(text, ReferenceLines(bytes));
    EXPECT_EQ(DecodeInChunksOf(dir, text, 512), bytes);
  }
  // The shapes named for a message: one full line, and a full line plus "==".
  WriteWholeFile(dir.File("in"), std::string(57, 'x'));
  const std::string one_line = EncodeFile(dir.File("in"), 512);
  EXPECT_EQ(one_line.size(), 78u);
  EXPECT_EQ(one_line.substr(76), "\r\n");
  WriteWholeFile(dir.File("in"), std::string(58, 'x'));
  const std::string two_lines = EncodeFile(dir.File("in"), 512);
  EXPECT_EQ(two_lines.substr(78), "eA==\r\n");
}

TEST(Base64Codec, ReadEncodedHandsOutTheSameTextInAnySize) {
  TempDir dir;
  const std::string bytes = RandomBytes(1000, 7);
  WriteWholeFile(dir.File("in"), bytes);
  const std::string expected = ReferenceLines(bytes);
  for (int size = 1; size <= 600; ++size) {
    SCOPED_TRACE(size);
    Base64Codec codec;
    ASSERT_EQ(codec.Open(dir.File("in").c_str(), 'r', 1), 0);
    std::string text;
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '#');
    for (int calls = 0; calls < 2000; ++calls) {
      const int n = codec.ReadEncoded(buffer.data(), size);
      // Every call but the last fills the request; nothing is written beyond it.
      ASSERT_EQ(buffer[static_cast<std::size_t>(size)], '#');
      if (n == 0) break;
      ASSERT_TRUE(n == size || text.size() + static_cast<std::size_t>(n) == expected.size()) << n;
      text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(text, expected);
    EXPECT_EQ(codec.ReadEncoded(buffer.data(), size), 0);
    EXPECT_EQ(codec.Close(), 0);
  }
}

// Past the codec's 64 KiB read block, which is no whole number of lines, and
// in pulls that end inside a line, on a line end, and hold many lines.
TEST(Base64Codec, LargeFileInAnyPullMatchesTheLines) {
  TempDir dir;
  const std::string bytes = RandomBytes(200003, 11);
  WriteWholeFile(dir.File("in"), bytes);
  const std::string expected = ReferenceLines(bytes);
  for (int size : {77, 78, 4096, 65536, 300000}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(EncodeFile(dir.File("in"), size) == expected);
  }
}

// The block encoder behind the file path and the sending of attachments:
// every length up to a few lines, and lengths around the 57-byte line.
TEST(Base64Codec, EncodeLinesMatchesTheLinesForEveryLength) {
  const std::string bytes = RandomBytes(5000, 12);
  std::vector<char> out(static_cast<std::size_t>(Base64Codec::EncodedSize(5000)));
  for (std::size_t n = 0; n <= 5000; n += n < 300 ? 1 : 57 * 11 + 1) {
    SCOPED_TRACE(n);
    const std::string part = bytes.substr(0, n);
    const std::size_t length =
        Base64Codec::EncodeLines(reinterpret_cast<const unsigned char*>(part.data()), n, out.data());
    ASSERT_EQ(length, static_cast<std::size_t>(Base64Codec::EncodedSize(static_cast<long long>(n))));
    ASSERT_EQ(std::string(out.data(), length), ReferenceLines(part));
  }
}

TEST(Base64Codec, ReadEncodedRefusesNonPositiveSizes) {
  TempDir dir;
  WriteWholeFile(dir.File("in"), "foobar");
  Base64Codec codec;
  ASSERT_EQ(codec.Open(dir.File("in").c_str(), 'r', 1), 0);
  char buffer[16];
  EXPECT_EQ(codec.ReadEncoded(buffer, 0), 0);
  EXPECT_EQ(codec.ReadEncoded(buffer, -5), 0);
  EXPECT_EQ(codec.ReadEncoded(buffer, 16), 10);
  EXPECT_EQ(std::string(buffer, 10), "Zm9vYmFy\r\n");
}

TEST(Base64Codec, TextSplitAtEveryOffsetDecodesToTheFile) {
  TempDir dir;
  const std::string bytes = RandomBytes(300, 11);
  const std::string text = ReferenceLines(bytes);
  ASSERT_GT(text.size(), 400u);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    ASSERT_EQ(DecodeInChunks(dir, text, {cut}), bytes);
  }
  // Three chunks with the second cut right after the first: empty chunks and
  // a CR and LF given in separate calls.
  for (std::size_t cut = 77; cut < 160; ++cut) {
    SCOPED_TRACE(cut);
    ASSERT_EQ(DecodeInChunks(dir, text, {cut, cut, cut + 1}), bytes);
  }
  for (std::size_t chunk : {1, 2, 3, 5, 77, 78, 79, 511, 512, 513}) {
    SCOPED_TRACE(chunk);
    ASSERT_EQ(DecodeInChunksOf(dir, text, chunk), bytes);
  }
}

TEST(Base64Codec, WhiteSpaceIsSkippedWhereverItStands) {
  TempDir dir;
  const std::string bytes = RandomBytes(200, 3);
  const std::string text = ReferenceBase64(bytes);

  std::string bare_lf;
  std::string trailing_blanks;
  std::string scattered;
  for (std::size_t at = 0; at < text.size(); at += 76) {
    bare_lf += text.substr(at, 76) + "\n";
    trailing_blanks += text.substr(at, 76) + " \t \r\n";
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    scattered += text[at];
    if (at % 7 == 3) scattered += "\v \f\t\r";
  }
  for (const std::string* input : {&bare_lf, &trailing_blanks, &scattered}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(DecodeInChunksOf(dir, *input, 512), bytes);
    EXPECT_EQ(DecodeInChunksOf(dir, *input, 13), bytes);
    EXPECT_EQ(DecodeTextToString(*input, 300), bytes);
    // Nothing here is outside the alphabet, so nothing is reported.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// Characters outside the alphabet, and "=" where it cannot be padding, are
// skipped (RFC 2045 section 6.8); the file and the line decoders agree, and
// neither writes to stderr: one trace line per text at most.
TEST(Base64Codec, StrangersAndMisplacedPaddingAreSkipped) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"TW!Fu", "Man"},
      {"T.W*F\x01u~", "Man"},
      {"-TWFu", "Man"},
      {"TW=Fu", "Man"},           // padding with data behind it in its group
      {"=TWFu", "Man"},           // padding that starts a group
      {"TWE=\r\n", "Ma"},
      {"TQ=\r\n=", "M"},         // padding cut by a line end still pads
      {"TQ==TWFu", "MMan"},       // two texts joined
      {"TWFu====TWFu", "ManMan"},
      {"TW!u", "Mk"},             // three characters left: a group without its padding
  };
  TempDir dir;
  const std::string trace = dir.File("trace.log");
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    ASSERT_EQ(OpenTrace(trace.c_str(), 1), 0);
    EXPECT_EQ(DecodeTextToString(c.text, 64), c.bytes);
    EXPECT_EQ(DecodeInChunksOf(dir, c.text, 512), c.bytes);
    EXPECT_EQ(DecodeInChunksOf(dir, c.text, 1), c.bytes);
    CloseTrace();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A part full of strangers: one trace line per decoder, not one each.
  std::string damaged;
  for (int i = 0; i < 2000; ++i) damaged += "TW!Fu!\r\n";
  ASSERT_EQ(OpenTrace(trace.c_str(), 1), 0);
  EXPECT_EQ(DecodeInChunksOf(dir, damaged, 100).size(), 6000u);
  CloseTrace();
  const std::string log = ReadWholeFile(trace);
  size_t lines = 0;
  for (size_t at = log.find("outside the alphabet"); at != std::string::npos;
       at = log.find("outside the alphabet", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << log.substr(0, 2000);
}

TEST(Base64Codec, DecodeTextRefusesALineThatDoesNotFit) {
  const std::string line = ReferenceBase64(std::string(57, 'q'));
  ASSERT_EQ(line.size(), 76u);
  EXPECT_EQ(DecodeTextToString(line, 56), "<-1>");
  EXPECT_EQ(DecodeTextToString(line, 57), std::string(57, 'q'));
  EXPECT_EQ(DecodeTextToString("", 0), "");
  // The bytes of a last group without its padding count towards the fit.
  EXPECT_EQ(DecodeTextToString("TWFuTQ", 3), "<-1>");
  EXPECT_EQ(DecodeTextToString("TWFuTWE", 4), "<-1>");
  EXPECT_EQ(DecodeTextToString("TWFuTWE", 5), "ManMa");
}

// Encoders that leave out the padding are common; the last group decodes as
// if it were there, in every decoder and wherever the text was cut. A
// single character left over carries no whole byte and is dropped.
TEST(Base64Codec, LastGroupWithoutItsPaddingDecodes) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"TWFuTWE", "ManMa"},   {"TWFuTQ", "ManM"},     {"TWE", "Ma"},          {"TQ", "M"},
      {"TWFuTWE\r\n", "ManMa"}, {"TWFu\r\nTW\r\nE", "ManMa"}, {"TWFuT", "Man"}, {"TQ=", "M"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(DecodeTextToString(c.text, 64), c.bytes);
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      EXPECT_EQ(DecodeInChunks(dir, c.text, {cut}), c.bytes) << cut;
      Base64Stream stream;
      char room[16];
      std::string out;
      for (const std::string& piece : {c.text.substr(0, cut), c.text.substr(cut)}) {
        const int n = stream.Decode(piece, room, sizeof room);
        ASSERT_GE(n, 0);
        out.append(room, static_cast<std::size_t>(n));
      }
      const int tail = stream.Finish(room);
      ASSERT_GE(tail, 0);
      out.append(room, static_cast<std::size_t>(tail));
      EXPECT_EQ(out, c.bytes) << cut;
      EXPECT_EQ(stream.Finish(room), 0) << "a second Finish gives nothing";
    }
  }
}

// Padding in the middle of a text ends a group short; the next group's
// bytes follow right behind, as in the file.
TEST(Base64Codec, PaddingInsideATextLeavesNoGap) {
  TempDir dir;
  for (const std::string text : {"aGk=aGk=", "aA==aA==aA==", "aGk=IQ==aGk="}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DecodeTextToString(text, 64), DecodeInChunksOf(dir, text, 512));
  }
  EXPECT_EQ(DecodeTextToString("aGk=aGk=", 64), "hihi");
}

// Pieces cut anywhere, even inside a group, decode to what the whole text
// decodes to; a piece whose groups do not fit is refused and changes
// nothing, so it can be offered again.
TEST(Base64Codec, StreamJoinsGroupsAcrossPieces) {
  const std::string bytes = RandomBytes(100, 11);
  const std::string text = ReferenceBase64(bytes);
  for (std::size_t width = 1; width <= 20; ++width) {
    SCOPED_TRACE(width);
    Base64Stream stream;
    std::string out;
    char room[64];
    for (std::size_t at = 0; at < text.size(); at += width) {
      const std::string piece = text.substr(at, width) + "\r\n";
      const int n = stream.Decode(piece, room, sizeof room);
      ASSERT_GE(n, 0);
      out.append(room, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(out, bytes);
  }
  Base64Stream stream;
  char room[8];
  EXPECT_EQ(stream.Decode("aG", room, sizeof room), 0);
  EXPECT_EQ(stream.Decode("sbG8=", room, 2), -1);  // "aGsb" + "G8=" needs 3 bytes
  EXPECT_EQ(stream.Decode("sbG8=", room, 3), 3);
  stream.Reset();  // a new text: "aG" is gone
  EXPECT_EQ(stream.Decode("aGk=", room, sizeof room), 2);
  EXPECT_EQ(std::string(room, 2), "hi");
}

TEST(Base64Codec, LongLineWithoutLineBreaksDecodesThroughTheFile) {
  TempDir dir;
  const std::string bytes = RandomBytes(450, 5);
  const std::string text = ReferenceBase64(bytes);
  ASSERT_EQ(text.size(), 600u);
  EXPECT_EQ(DecodeInChunksOf(dir, text, 512), bytes);
  EXPECT_EQ(DecodeInChunksOf(dir, text, 600), bytes);
}

TEST(Base64Codec, ACorruptedByteAnywhereNeitherCrashesNorOverruns) {
  TempDir dir;
  const std::string bytes = RandomBytes(120, 9);
  const std::string text = ReferenceLines(bytes);
  testing::internal::CaptureStderr();
  for (char bad : {'!', '\0', '\xff', '=', '-', '\n'}) {
    for (std::size_t at = 0; at < text.size(); ++at) {
      std::string corrupted = text;
      corrupted[at] = bad;
      // At most three bytes per group of four characters can come out.
      const std::string decoded = DecodeInChunksOf(dir, corrupted, 64);
      ASSERT_LE(decoded.size(), bytes.size() + 3) << at;
      const std::string line = corrupted.substr(0, 76);
      std::vector<char> exact(57);
      ASSERT_LE(Base64Codec::DecodeText(line, exact.data(), 57), 57) << at;
    }
  }
  testing::internal::GetCapturedStderr();
}

TEST(Base64Codec, OpenModes) {
  TempDir dir;
  const std::string path = dir.File("out");
  WriteWholeFile(path, "XXXXXXXX");
  {
    // 'w' writes from the start of an existing file and keeps the rest.
    Base64Codec codec;
    ASSERT_EQ(codec.Open(path.c_str(), 'w', 0), 0);
    codec.WriteDecoded("TWFu", 4);
    EXPECT_EQ(codec.Close(), 0);
    EXPECT_EQ(ReadWholeFile(path), "ManXXXXX");
  }
  {
    // 'W' truncates.
    Base64Codec codec;
    ASSERT_EQ(codec.Open(path.c_str(), 'W', 0), 0);
    codec.WriteDecoded("TQ==", 4);
    EXPECT_EQ(codec.Close(), 0);
    EXPECT_EQ(ReadWholeFile(path), "M");
  }
  {
    // An object can be opened again after Close; a read-mode codec decodes
    // nothing into its file.
    Base64Codec codec;
    ASSERT_EQ(codec.Open(path.c_str(), 'r', 1), 0);
    EXPECT_EQ(codec.WriteDecoded("TWFu", 4), 0);
    EXPECT_EQ(codec.Close(), 0);
    ASSERT_EQ(codec.Open(path.c_str(), 'W', 0), 0);
    codec.WriteDecoded("TWFuTQ", 6);  // "TQ": a last group without its padding
    EXPECT_EQ(codec.Close(), 0);
    EXPECT_EQ(ReadWholeFile(path), "ManM");
  }
}

TEST(Base64Codec, OpenFailureSetsE2307WithTheCause) {
  TempDir dir;
  struct Case {
    std::string path;
    char mode;
    std::string message;
  };
  const Case cases[] = {
      {dir.File("missing"), 'r', "E2307 Error opening file " + dir.File("missing") + ": No such file or directory"},
      {dir.File("missing"), 'w', "E2307 Error opening file " + dir.File("missing") + ": No such file or directory"},
      {dir.path(), 'W', "E2307 Error opening file " + dir.path() + ": Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ClearLastMsg();
    Base64Codec codec;
    EXPECT_EQ(codec.Open(c.path.c_str(), c.mode, 0), -1);
    EXPECT_EQ(std::string(LastMsg()), c.message);
    EXPECT_EQ(codec.Close(), -1);
  }
  ClearLastMsg();
}

TEST(Base64Codec, CloseReportsAFailedWriteAndANeverOpenedCodec) {
  Base64Codec never_opened;
  EXPECT_EQ(never_opened.Close(), -1);

  Base64Codec full_disk;
  if (full_disk.Open("/dev/full", 'W', 0) != 0) GTEST_SKIP() << "no /dev/full";
  const std::string text = ReferenceBase64(std::string(1000, 'z'));
  full_disk.WriteDecoded(text.c_str(), static_cast<int>(text.size()));
  EXPECT_EQ(full_disk.Close(), -1);
}

TEST(Base64Codec, CloseReportsAFailedRead) {
  // A folder opens for reading but every read of it fails: the encoder must
  // not end as if it had read a whole (empty) file.
  TempDir dir;
  Base64Codec unreadable;
  ASSERT_EQ(unreadable.Open(dir.path().c_str(), 'r', 1), 0);
  char line[80];
  EXPECT_EQ(unreadable.ReadEncoded(line, sizeof line), 0);
  EXPECT_EQ(unreadable.Close(), -1);

  const std::string path = dir.File("empty");
  WriteWholeFile(path, "");
  Base64Codec empty;
  ASSERT_EQ(empty.Open(path.c_str(), 'r', 1), 0);
  EXPECT_EQ(empty.ReadEncoded(line, sizeof line), 0);
  EXPECT_EQ(empty.Close(), 0);
}

}  // namespace
}  // namespace wrenmail
