// Reading parts: decoded a line at a time into the caller's buffer, raw
// windows, the type, name and disposition getters and the entity getters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_fixture.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

// Byte i is (i * 7 + 3) mod 256; since 7 is odd, any 256 consecutive bytes hold every byte value
// once.
std::string Pattern(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

// One buffer size and the exact ReadAttached results expected for it, ending with the 0s that mark
// the end of the part.
struct Base64Case {
  int size;
  std::vector<int> results;  // ReadAttached results in order, ending in 0
};

class Base64Reads : public ::testing::TestWithParam<std::tuple<std::string, Base64Case>> {};

// 300 bytes in five 76-character lines and one of 20: each call fills the
// buffer, whatever the lines, and 0 comes only at the end of the part.
TEST_P(Base64Reads, EveryCallFillsTheBuffer) {
  // The line-end form and the case combine, so each buffer size runs with both CR LF and LF.
  const auto& [eol, c] = GetParam();
  OpenedMail mail(LoadFixture("base64_lines.eml", eol));
  ReaderProbe& r = mail.reader();
  // Entry 1 is the fixture's base64 part.
  ASSERT_EQ(r.OpenAttached(1), 0);
  std::vector<char> buffer(static_cast<size_t>(c.size));
  std::string decoded;
  for (size_t call = 0; call < c.results.size(); ++call) {
    const int got = r.ReadAttached(buffer.data(), c.size);
    ASSERT_EQ(got, c.results[call]) << "call " << call;
    if (got > 0) decoded.append(buffer.data(), static_cast<size_t>(got));
  }
  EXPECT_EQ(decoded, Pattern(300));
}

// Each 76-character line decodes to 57 bytes and the last 20-character line to 15, so 5 × 57 + 15
// = 300. A 50-byte buffer gets six full reads, 57 ends with the 15, 114 leaves 300 - 228 = 72 and
// 171 leaves 129. The repeated 0 shows that a read after the end keeps returning 0.
INSTANTIATE_TEST_SUITE_P(
    BufferSizes, Base64Reads,
    ::testing::Combine(::testing::Values(kCrlf, kLf),
                       ::testing::Values(Base64Case{50, {50, 50, 50, 50, 50, 50, 0, 0}},
                                         Base64Case{57, {57, 57, 57, 57, 57, 15, 0, 0}},
                                         Base64Case{100, {100, 100, 100, 0}},
                                         Base64Case{114, {114, 114, 72, 0}},
                                         Base64Case{171, {171, 129, 0}},
                                         Base64Case{4096, {300, 0}})));

TEST(Base64Reads, ALineLargerThanTheBufferComesInPieces) {
  OpenedMail mail(LoadFixture("base64_lines.eml", kCrlf));
  ReaderProbe& r = mail.reader();
  ASSERT_EQ(r.OpenAttached(1), 0);
  char buffer[400];
  ASSERT_EQ(r.ReadAttached(buffer, 50), 50);
  // The second call takes the remaining 250 of the 300 bytes, even though that spans several
  // lines.
  ASSERT_EQ(r.ReadAttached(buffer + 50, 350), 250);
  EXPECT_EQ(std::string(buffer, 300), Pattern(300));
  EXPECT_EQ(r.ReadAttached(buffer, 400), 0);
}

// Base64 lines are one stream: groups cut by a line end, and padding in
// the middle of a line, decode as the saved file decodes them.
TEST(Base64Reads, LinesOfAnyWidthDecodeAsOneStream) {
  struct Case {
    const char* name;
    std::string lines;
    std::string bytes;
  };
  // The cases are groups split across lines, one character per line, and "aGk=" padding followed
  // by more groups on the same line.
  const Case cases[] = {
      {"6-character lines", "aGVsbG\r\n8gd29y\r\nbGQhIQ\r\n==\r\n", "hello world!!"},
      {"one character a line", "a\nG\nk\n=\n", "hi"},
      {"padding inside a line", "aGk=aGk=\r\nIQ==\r\n", "hihi!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedMail mail("Content-Transfer-Encoding: base64\r\n\r\n" + c.lines + ".\r\n");
    ReaderProbe& r = mail.reader();
    // With no multipart header, entry 0 is the message body itself.
    ASSERT_EQ(r.OpenAttached(0), 0);
    EXPECT_EQ(ReadAll(r, 64), c.bytes);
    const std::string saved = mail.dir().File("saved");
    // Saving must decode the same lines to the same bytes as reading did.
    ASSERT_EQ(r.SaveAttached(0, saved.c_str(), 1), 0);
    EXPECT_EQ(ReadWholeFile(saved), c.bytes);
  }
}

// For every line width and any buffer size, the bytes ReadAttached hands
// out are the bytes SaveAttached writes.
TEST(Base64Reads, ReadAndSaveGiveTheSameBytes) {
  const std::string bytes = Pattern(301);
  // 301 bytes make 100 full groups and one byte left over, so the encoded text ends in "==".
  const std::string text = Base64Of(bytes);
  for (const std::string& eol : {kCrlf, kLf}) {
    for (size_t width = 1; width <= 80; ++width) {
      std::string lines;
      for (size_t i = 0; i < text.size(); i += width) lines += text.substr(i, width) + eol;
      OpenedMail mail("Subject: w\r\nContent-Transfer-Encoding: base64\r\n\r\n" + lines + "." + eol);
      ReaderProbe& r = mail.reader();
      const std::string saved = mail.dir().File("saved");
      ASSERT_EQ(r.SaveAttached(0, saved.c_str(), 1), 0);
      ASSERT_EQ(ReadWholeFile(saved), bytes) << "width " << width;
      // line_bytes is the decoded size of one line, rounded up to whole 4-character groups: width
      // 76 gives 19 × 3 = 57 and width 5 gives 2 × 3 = 6. Buffers at, just past and away from that
      // size catch reads cut between lines.
      const int line_bytes = static_cast<int>((width + 3) / 4 * 3);
      for (const int size : {1, line_bytes, line_bytes + 1, 100, 4096}) {
        // Each ReadAll starts from a freshly opened part.
        ASSERT_EQ(r.OpenAttached(0), 0);
        ASSERT_EQ(ReadAll(r, size), bytes) << "width " << width << ", buffer " << size;
      }
    }
  }
}

TEST(QuotedPrintableReads, SoftBreaksEscapesAndBlankLines) {
  for (const std::string& eol : {kCrlf, kLf}) {
    SCOPED_TRACE(eol.size());
    OpenedMail mail(LoadFixture("quoted_printable.eml", eol));
    ReaderProbe& r = mail.reader();
    const std::string expected =
        "soft break joins==" + eol + ".dot after soft break line" + eol + "trailing blanks" + eol + eol + "last";
    // Buffer sizes from 1 byte up show that the decoded result does not depend on how the reads
    // are cut.
    for (int size : {1, 7, 19, 64, 1024}) {
      ASSERT_EQ(r.OpenAttached(0), 0);
      EXPECT_EQ(ReadAll(r, size), expected) << size;
    }
  }
}

TEST(PlainParts, StuffingDotsAreRemovedButNotFromRawReads) {
  for (const std::string& eol : {kCrlf, kLf}) {
    OpenedMail mail(LoadFixture("dot_stuffed.eml", eol));
    ReaderProbe& r = mail.reader();
    // The stored lines carry doubled dots; decoded reads take one dot off each.
    const std::string plain = WithLineEnds(".hidden line\n.\nmiddle\n..two dots", eol);
    for (int size : {1, 2, 3, 5, 512}) {
      ASSERT_EQ(r.OpenAttached(0), 0);
      EXPECT_EQ(ReadAll(r, size), plain) << size;
    }
    // Entry 1 is quoted-printable and has its stuffing dot removed as well.
    ASSERT_EQ(r.OpenAttached(1), 0);
    EXPECT_EQ(ReadAll(r, 64), ".qp dot");

    ASSERT_EQ(r.OpenAttached(0), 0);
    char raw[512];
    // ReadFile returns the part raw, dots as stored; once the part is used up, ReadFile gives -1.
    const int got = r.ReadFile(raw, sizeof raw);
    EXPECT_EQ(std::string(raw, got > 0 ? got : 0), WithLineEnds("..hidden line\n..\nmiddle\n...two dots", eol));
    EXPECT_EQ(r.ReadFile(raw, sizeof raw), -1);
  }
}

TEST(PartGetters, TypeNameAndDisposition) {
  OpenedMail mail(LoadFixture("nested.eml", kCrlf));
  ReaderProbe& r = mail.reader();
  char buffer[64];
  EXPECT_EQ(r.GetAttachedType(3, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "application/octet-stream");
  // A cut type still returns 0, whereas GetDispositionFilename below returns the bytes that did
  // not fit.
  EXPECT_EQ(r.GetAttachedType(3, buffer, 5, 0), 0);  // cut, still 0
  EXPECT_STREQ(buffer, "appl");
  EXPECT_EQ(r.GetAttachedName(3, buffer, sizeof buffer, 0), 0);
  // With size 0 nothing is written, so the buffer still holds the earlier "data.bin".
  EXPECT_EQ(r.GetAttachedName(3, buffer, 0, 0), 0);  // the part exists, whatever was copied
  EXPECT_STREQ(buffer, "data.bin");
  EXPECT_EQ(r.GetDispositionType(3, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "attachment");
  // "data.bin" is 8 bytes; 4 fit beside the NUL, and the 4 left over are returned.
  EXPECT_EQ(r.GetDispositionFilename(3, buffer, 5, 0), 4);
  EXPECT_STREQ(buffer, "data");
  // Entries in nested.eml run from 0 to 3, so -1, 4 and 100 fail and the name buffer is emptied.
  for (int n : {-1, 4, 100}) {
    buffer[0] = 'x';
    EXPECT_EQ(r.GetAttachedName(n, buffer, sizeof buffer, 0), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(r.GetDispositionType(n, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(r.GetDispositionFilename(n, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(r.OpenAttached(n), -1);
  }
  char buffer10[10];
  OpenedMail named("Content-Type: text/plain; name=\"abcdefghijklmnopqrst\"\r\n\r\nx\r\n.\r\n");
  // A 20-character name copied into 10 bytes keeps 9 characters and still returns 0.
  EXPECT_EQ(named.reader().GetAttachedName(0, buffer10, sizeof buffer10, 0), 0);
  EXPECT_STREQ(buffer10, "abcdefghi");
}

TEST(EntityGetters, AnyFieldOfAPartHeader) {
  OpenedMail mail(LoadFixture("entity.eml", kCrlf));
  ReaderProbe& r = mail.reader();
  char buffer[256];
  // GetEntityHeaders returns the part header as stored, folded line included.
  EXPECT_EQ(r.GetEntityHeaders(0, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer,
               "Content-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"; format=flowed\r\n"
               "X-Custom: custom value\r\nContent-Disposition: inline; filename=\"note.txt\"\r\n");
  struct Case {
    const char* field;
    const char* param;  // nullptr: GetEntityField / GetEntityType
    const char* field_text;
    const char* type_text;
  };
  // Field names match in any case. GetEntityField unfolds the field, so "\r\n\t" becomes a single
  // space, and GetEntityType gives the value before the first ";" or the whole value. A missing
  // field returns 0 with an empty string.
  const Case cases[] = {
      {"content-type", nullptr, "Content-Type: text/plain; charset=\"iso-8859-1\"; format=flowed", "text/plain"},
      {"X-CUSTOM", nullptr, "X-Custom: custom value", "custom value"},
      {"x-missing", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.GetEntityField(0, c.field, buffer, sizeof buffer, 0), 0);
    EXPECT_STREQ(buffer, c.field_text);
    EXPECT_EQ(r.GetEntityType(0, c.field, buffer, sizeof buffer, 0), 0);
    EXPECT_STREQ(buffer, c.type_text);
  }
  EXPECT_EQ(r.GetEntityParameters(0, "Content-Type", "charset", buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "iso-8859-1");
  EXPECT_EQ(r.GetEntityParameters(0, "content-type", "format", buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "flowed");
  // Parameter values come back without their quotes; "note.txt" cut to a 6-byte buffer keeps
  // "note." and returns the 3 bytes left over.
  EXPECT_EQ(r.GetEntityParameters(0, "content-disposition", "filename", buffer, 6, 0), 3);
  EXPECT_STREQ(buffer, "note.");
  EXPECT_EQ(r.GetDispositionType(0, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "inline");
  // entity.eml has only entry 0, so entry 1 fails and leaves an empty buffer.
  EXPECT_EQ(r.GetEntityField(1, "content-type", buffer, sizeof buffer, 0), -1);
  EXPECT_STREQ(buffer, "");

  // With no part table, entry 0 is the message and its header comes back.
  OpenedMail plain(LoadFixture("four_lines.eml", kLf));
  // A header with LF line ends comes back with LF.
  EXPECT_EQ(plain.reader().GetEntityHeaders(0, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "From: a\nSubject: b\n");
  EXPECT_EQ(plain.reader().GetEntityField(0, "subject", buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "Subject: b");
}

// A part read after the getters moved the file: opening it again is enough.
TEST(PartReading, ReopenAfterOtherReads) {
  OpenedMail mail(LoadFixture("nested.eml", kLf));
  ReaderProbe& r = mail.reader();
  char buffer[64];
  ASSERT_EQ(r.OpenAttached(3), 0);
  // These getters move the file position; their results are not checked.
  r.GetEntityHeaders(1, buffer, sizeof buffer, 0);
  r.GetMailHeader(buffer, sizeof buffer, 0);
  ASSERT_EQ(r.OpenAttached(3), 0);
  // The part's six bytes are 0 to 5, NULs included.
  EXPECT_EQ(ReadAll(r, 64), std::string("\x00\x01\x02\x03\x04\x05", 6));
  r.Close();
  // After Close, reading fails with -1.
  EXPECT_EQ(r.ReadAttached(buffer, sizeof buffer), -1);
}

}  // namespace
}  // namespace wrenmail::test
