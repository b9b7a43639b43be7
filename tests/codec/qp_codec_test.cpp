#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/qp_codec.h"
#include "messages.h"
#include "temp_dir.h"

namespace wrenmail {
namespace {

using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;

std::string Joined(const QpTrimmedLine& line) { return std::string(line.text) + std::string(line.line_end); }

std::string DecodeLineToString(const std::string& line, int capacity = 200) {
  std::string out(static_cast<std::size_t>(capacity), '\0');
  const int n = QpCodec::DecodeLine(line, out.data(), capacity);
  return n < 0 ? "<-1>" : out.substr(0, static_cast<std::size_t>(n));
}

TEST(QpCodec, TrimSoftBreak) {
  struct Case {
    std::string line;
    std::string trimmed;
  };
  const Case cases[] = {
      {"abc=\r\n", "abc"},
      {"abc=\n", "abc"},
      {"a  \r\n", "a\r\n"},
      {"a\t \r\n", "a\r\n"},
      {"a  \n", "a\n"},
      {"a\t \n", "a\n"},
      // Only a blank right before the line end starts the trimming, with
      // either line end, so the twins read alike.
      {"a\t\r\n", "a\t\r\n"},
      {"a\t\n", "a\t\n"},
      {"\n", "\n"},
      {"\r\n", "\r\n"},
      {"abc  ", "abc"},
      {"abc", "abc"},
      {"", ""},
      // Only a blank right before CR LF starts the trimming of a CR LF line.
      {"a \t\r\n", "a \t\r\n"},
      {"a \t\n", "a \t\n"},
      // Searched from the second character: these reach the decoder whole.
      {"=\r\n", "=\r\n"},
      {" \r\n", " \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(Joined(QpCodec::TrimSoftBreak(c.line)), c.trimmed);
  }
}

TEST(QpCodec, HexPair) {
  EXPECT_EQ(QpCodec::HexPair('3', 'D'), '=');
  EXPECT_EQ(QpCodec::HexPair('3', 'd'), '=');
  EXPECT_EQ(QpCodec::HexPair('F', 'f'), 0xff);
  EXPECT_EQ(QpCodec::HexPair('0', '0'), 0);
  EXPECT_EQ(QpCodec::HexPair('G', '1'), 1);
  EXPECT_EQ(QpCodec::HexPair('4', '\r'), 0x40);  // the decoders ask only for digits
}

TEST(QpCodec, DecodeLine) {
  struct Case {
    std::string line;
    std::string decoded;
  };
  const Case cases[] = {
      {"a  \r\n", "a\r\n"},
      {"abc=\r\n", "abc"},
      {"=3D\r\n", "=\r\n"},
      {"=3d\r\n", "=\r\n"},
      {"caf=E9 =C3=A9\r\n", "caf\xe9 \xc3\xa9\r\n"},
      {"line\n", "line\n"},
      {"\n", "\n"},
      {"\r\n", "\r\n"},
      {"a=\n", "a"},
      // A line that is only a soft line break gives no bytes, with either end.
      {"=\r\n", ""},
      {"=\n", ""},
      // An "=" without two hexadecimal digits behind it stays, with what
      // follows (RFC 2045 section 6.7, note 2); one that ends the text is
      // a soft line break without its line end.
      {"a=4", "a=4"},
      {"a=", "a"},
      {"=ZZ\r\n", "=ZZ\r\n"},
      {"a=ZZ", "a=ZZ"},
      {"=4\r\n", "=4\r\n"},
      {"=4\n", "=4\n"},
      {"=4g=41\n", "=4gA\n"},
      {"==41\n", "=A\n"},
      {"", "<-1>"},
      {"  \t", "<-1>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(DecodeLineToString(c.line), c.decoded);
  }
}

TEST(QpCodec, DecodeLineStopsAtTheCapacity) {
  char out[8] = "-------";
  EXPECT_EQ(QpCodec::DecodeLine("abcdef\r\n", out, 3), -1);
  EXPECT_EQ(std::string(out, 4), "abc-");  // what fitted stays, nothing beyond
  EXPECT_EQ(DecodeLineToString("abc\r\n", 5), "abc\r\n");
  EXPECT_EQ(DecodeLineToString("abc\r\n", 4), "<-1>");
  EXPECT_EQ(DecodeLineToString("=41=42\r\n", 4), "AB\r\n");
  EXPECT_EQ(DecodeLineToString("x", 0), "<-1>");
}

// A text with hard and soft line breaks, escapes and trailing blanks, with
// CR LF or bare LF line ends, and what it decodes to.
struct QpText {
  std::vector<std::string> lines;
  std::string decoded;
};

QpText MakeText(const std::string& eol) {
  QpText text;
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0:
        text.lines.push_back("Line " + n + ": caf=C3=A9 =3D end  " + eol);
        text.decoded += "Line " + n + ": caf\xc3\xa9 = end" + eol;
        break;
      case 1:
        text.lines.push_back("soft " + n + " =" + eol);
        text.decoded += "soft " + n + " ";
        break;
      case 2:
        text.lines.push_back("=" + eol);
        break;
      default:
        text.lines.push_back(eol);
        text.decoded += eol;
        break;
    }
  }
  text.lines.push_back("last line without an end");
  text.decoded += "last line without an end";
  return text;
}

TEST(QpCodec, WriteDecodedLineKeepsHardLineBreaksOfEitherKind) {
  TempDir dir;
  for (const std::string eol : {"\r\n", "\n"}) {
    SCOPED_TRACE(testing::PrintToString(eol));
    const QpText text = MakeText(eol);
    ASSERT_GT(text.decoded.size(), 1000u);  // several output blocks
    QpCodec codec;
    ASSERT_EQ(codec.Open(dir.File("out").c_str(), 'W', 0), 0);
    std::string from_lines;
    int produced = 0;
    for (const auto& line : text.lines) {
      produced += codec.WriteDecodedLine(line);
      const std::string decoded = DecodeLineToString(line, 300);
      if (decoded != "<-1>") from_lines += decoded;
    }
    EXPECT_EQ(codec.Close(), 0);
    EXPECT_EQ(ReadWholeFile(dir.File("out")), text.decoded);
    EXPECT_EQ(produced, static_cast<int>(text.decoded.size()));
    // The buffer decoder reads every line the same way.
    EXPECT_EQ(from_lines, text.decoded);
  }
}

TEST(QpCodec, OpenModesAndFailures) {
  TempDir dir;
  const std::string path = dir.File("out");
  WriteWholeFile(path, "XXXXXX");
  QpCodec codec;
  ASSERT_EQ(codec.Open(path.c_str(), 'w', 0), 0);
  EXPECT_EQ(codec.WriteDecodedLine("=41=42"), 2);
  EXPECT_EQ(codec.Close(), 0);
  EXPECT_EQ(ReadWholeFile(path), "ABXXXX");
  EXPECT_EQ(codec.Close(), -1);

  ASSERT_EQ(codec.Open(path.c_str(), 'W', 0), 0);
  EXPECT_EQ(codec.WriteDecodedLine("C"), 1);
  EXPECT_EQ(codec.Close(), 0);
  EXPECT_EQ(ReadWholeFile(path), "C");

  // A failed open reports -1 and leaves the last message alone.
  ClearLastMsg();
  EXPECT_EQ(codec.Open(dir.File("missing/out").c_str(), 'W', 0), -1);
  EXPECT_EQ(codec.Open(dir.File("missing").c_str(), 'w', 0), -1);
  EXPECT_FALSE(HasLastMsg());
  EXPECT_EQ(codec.WriteDecodedLine("abc"), 0);
  EXPECT_EQ(codec.Close(), -1);
}

TEST(QpCodec, CloseReportsAFailedWrite) {
  QpCodec codec;
  if (codec.Open("/dev/full", 'W', 0) != 0) GTEST_SKIP() << "no /dev/full";
  for (int i = 0; i < 20; ++i) codec.WriteDecodedLine(std::string(70, 'q') + "\r\n");
  EXPECT_EQ(codec.Close(), -1);
}

}  // namespace
}  // namespace wrenmail
