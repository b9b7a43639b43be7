// Messages as real mail has them, each the smallest file that once lost or
// garbled content: every part must come back whole, and ReadAttached at any
// buffer size must give the bytes SaveAttached writes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/trace.h"
#include "reader_fixture.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

// The sizes run from single bytes, which cut through every base64 group and line end, up to 64
// KiB, so each read boundary falls at many different places in the content.
constexpr int kBufferSizes[] = {1, 3, 64, 4096, 65536};

struct Fixture {
  const char* name;
  // Each stored file ends with the lone "." line that closes a retrieved message.
  std::string stored;  // the stored file with LF line ends, dot line and all
  // Per entry of the part table: the decoded content, with LF line ends;
  // nullopt for a multipart entry.
  std::vector<std::optional<std::string>> parts;
};

// A multipart header with boundary b and the blank line that ends the header; the parts follow it.
const std::string kMixed = "Content-Type: multipart/mixed; boundary=b\n\n";

// Each entry pairs a stored file with its expected part table, one item per entry in AttachCount
// order. In the stuffed cases, ".." lines read back as ".", and "TWFu" decodes to "Man". In
// quoted-printable, "=" at a line end joins lines, blanks before a line end are dropped and a tab
// is kept, and an "=" not followed by two hex digits stays as written. Lines of 12300 or 70000
// characters exceed the reader's line bound, so they are decoded in pieces.
const Fixture kFixtures[] = {
    // The "." line is no field, so it starts the body (a header that lost
    // its blank line), and the part reads on to its delimiter.
    {"stored .. line inside a part header is no dot line",
     kMixed + "--b\nContent-Type: application/octet-stream\n..\nContent-Transfer-Encoding: base64\n\nTWFu\n--b--\n.\n",
     {".\nContent-Transfer-Encoding: base64\n\nTWFu"}},
    {"stored .. line inside the message header",
     "From: a\n..\nSubject: s\nContent-Transfer-Encoding: base64\n\nTWFu\n.\n",
     {"Man"}},
    {"base64 line of blanks longer than any line bound",
     "Content-Transfer-Encoding: base64\n\nTWFu" + std::string(12300, ' ') + "\nTWFu\n.\n",
     {"ManMan"}},
    {"quoted-printable line of blanks",
     "Content-Transfer-Encoding: quoted-printable\n\nabc" + std::string(4300, ' ') + "\nx\n.\n",
     {"abc\nx"}},
    {"quoted-printable line longer than the line bound",
     "Content-Transfer-Encoding: quoted-printable\n\n" + std::string(70000, 'q') + "=41\n..z\n.\n",
     {std::string(70000, 'q') + "A\n.z"}},
    // Lines longer than the line bound are decoded in pieces; no byte may
    // change where a piece is cut.
    {"quoted-printable line of dots longer than the line bound",
     "Content-Transfer-Encoding: quoted-printable\n\na" + std::string(70000, '.') + "\n.\n",
     {"a" + std::string(70000, '.')}},
    {"quoted-printable stuffed line of dots longer than the line bound",
     "Content-Transfer-Encoding: quoted-printable\n\n.." + std::string(70000, '.') + "=\nx\n.\n",
     {"." + std::string(70000, '.') + "x"}},
    {"quoted-printable blanks longer than the line bound, then text",
     "Content-Transfer-Encoding: quoted-printable\n\na" + std::string(70000, ' ') + "b\n.\n",
     {"a" + std::string(70000, ' ') + "b"}},
    {"quoted-printable blanks longer than the line bound at the line end",
     "Content-Transfer-Encoding: quoted-printable\n\na" + std::string(70000, ' ') + "b" +
         std::string(140000, ' ') + "\nx\n.\n",
     {"a" + std::string(70000, ' ') + "b\nx"}},
    {"quoted-printable blanks longer than the line bound, a tab at the line end",
     "Content-Transfer-Encoding: quoted-printable\n\na" + std::string(70000, ' ') + "\t\nx\n.\n",
     {"a" + std::string(70000, ' ') + "\t\nx"}},
    {"quoted-printable blanks longer than the line bound at the end of the part",
     "Content-Transfer-Encoding: quoted-printable\n\na" + std::string(70000, ' ') + "\n.\n",
     {"a"}},
    {"quoted-printable blank after a cut, then the line end",
     "Content-Transfer-Encoding: quoted-printable\n\n" + std::string(66047, 'q') + " \nx\n.\n",
     {std::string(66047, 'q') + "\nx"}},
    {"quoted-printable tab before the line end stays",
     "Content-Transfer-Encoding: quoted-printable\n\na\t\nb\n.\n",
     {"a\t\nb"}},
    {"quoted-printable blank before the line end goes",
     "Content-Transfer-Encoding: quoted-printable\n\na \t \nb\n.\n",
     {"a\nb"}},
    {"transfer encoding with a blank behind it",
     "Content-Transfer-Encoding: base64 \n\nTWFu\n.\n",
     {"Man"}},
    {"transfer encoding folded onto a line of one blank",
     "Content-Transfer-Encoding: base64\n \n\nTWFu\n.\n",
     {"Man"}},
    {"padding behind delimiters",
     kMixed + "--b \nContent-Type: text/plain\n\none\n--b\t \n\ntwo\n--b--  \n.\n",
     {"one", "two"}},
    {"white space around the boundary's =",
     "Content-Type: multipart/mixed; boundary = b ; charset=x\n\n--b\n\none\n--b\n\ntwo\n--b--\n.\n",
     {"one", "two"}},
    {"nested multipart without its close delimiter",
     "Content-Type: multipart/mixed; boundary=outer\n\n"
     "--outer\nContent-Type: multipart/alternative; boundary=inner\n\n"
     "--inner\nContent-Type: text/plain\n\nalt\n"
     "--outer\nContent-Type: text/plain\n\nsecond\n"
     "--outer\nContent-Transfer-Encoding: base64\n\nTWFu\n--outer--\n.\n",
     {std::nullopt, "alt", "second", "Man"}},
    {"nested multipart without any delimiter",
     "Content-Type: multipart/mixed; boundary=outer\n\n"
     "--outer\nContent-Type: multipart/alternative; boundary=inner\n\nno inner part\n"
     "--outer\n\nsecond\n--outer--\n.\n",
     {std::nullopt, "second"}},
    {"multipart without any delimiter line",
     "Content-Type: multipart/mixed; boundary=b\n\nline1\n\n\nline2\n.\n",
     {"line1\n\n\nline2"}},
    {"part header ended by a delimiter line",
     kMixed + "--b\nContent-Type: text/plain\n--b\nContent-Type: text/plain\n\nsecond\n--b--\n.\n",
     {"", "second"}},
    {"part header ended by the close delimiter",
     kMixed + "--b\n\nfirst\n--b\nContent-Type: text/plain\n--b--\n.\n",
     {"first", ""}},
    {"quoted-printable = without two hex digits",
     "Content-Transfer-Encoding: quoted-printable\n\na=ZZ b=4 c=4g =3D=\nd\n.\n",
     {"a=ZZ b=4 c=4g =d"}},
    {"base64 with characters outside the alphabet and misplaced padding",
     "Content-Transfer-Encoding: base64\n\nT!W*F u\nT=W=Fu\n=TWFu\n.\n",
     {"ManManMan"}},
    {"base64 ending in a group without its padding",
     "Content-Transfer-Encoding: base64\n\nTWFu\nTWE\n.\n",
     {"ManMa"}},
    {"base64 line decoding to more than small buffers hold",
     "Content-Transfer-Encoding: base64\n\n" + Base64Of(std::string(300, 'z')) + "\n.\n",
     {std::string(300, 'z')}},
};

// Some contents are tens of kilobytes: a mismatch names its place, not the
// whole text.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  // Finds the first index where the two differ; if one string is a prefix of the other, it stops
  // at the shorter length.
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  // substr at the end of a string gives an empty text, so a mismatch in length alone still prints
  // cleanly.
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << "; first difference at " << at << ": got "
                                       << ::testing::PrintToString(got.substr(at, 40)) << ", want "
                                       << ::testing::PrintToString(want.substr(at, 40));
}

// Each test runs once with CR LF and once with bare LF line ends.
class RealWorldMime : public ::testing::TestWithParam<std::string> {};

// For every fixture, the part table must have the expected size, and each non-multipart entry must
// read whole at every buffer size and save to the same bytes.
TEST_P(RealWorldMime, EveryPartReadsAndSavesWhole) {
  const std::string& eol = GetParam();
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    OpenedMail mail(WithLineEnds(f.stored, eol));
    ReaderProbe& r = mail.reader();
    ASSERT_EQ(r.AttachCount(), static_cast<int>(f.parts.size()));
    for (size_t i = 0; i < f.parts.size(); ++i) {
      // Multipart entries have no content of their own to compare.
      if (!f.parts[i]) continue;
      const int n = static_cast<int>(i);
      SCOPED_TRACE(n);
      // Decoded text keeps the stored line ends, so the expected content is converted too:
      // "abc\nx" becomes "abc\r\nx" under CR LF.
      const std::string want = WithLineEnds(*f.parts[i], eol);
      for (const int size : kBufferSizes) {
        // ReadAll consumes the part, so it is opened again before each buffer size.
        ASSERT_EQ(r.OpenAttached(n), 0);
        EXPECT_TRUE(SameBytes(ReadAll(r, size), want)) << "buffer " << size;
      }
      const std::string saved = mail.dir().File("saved");
      // CMailReader numbers parts from 0, unlike the pop3_ exports, which start at 1.
      ASSERT_EQ(r.SaveAttached(n, saved.c_str(), 1), 0);
      EXPECT_TRUE(SameBytes(ReadWholeFile(saved), want));
    }
  }
}

// What the header getters answer must not depend on which of them is asked.
TEST_P(RealWorldMime, StuffedDotLineInAHeaderEndsNothing) {
  // The ".." line in the message header must not hide the Subject that follows it from either
  // getter.
  const std::string& eol = GetParam();
  OpenedMail mail(WithLineEnds("From: a\n..\nSubject: s\n\nbody\n.\n", eol));
  ReaderProbe& r = mail.reader();
  char text[64];
  ASSERT_EQ(r.GetMailSubject(text, sizeof text, 0), 0);
  EXPECT_STREQ(text, "s");
  // GetEntityField gives the whole field line, name included, and part 0 stands for the message
  // here.
  r.GetEntityField(0, "Subject", text, sizeof text, 0);
  EXPECT_STREQ(text, "Subject: s");

  // In a part header the "." line is no field: the body starts there, for
  // the getters as for the scan.
  OpenedMail part(WithLineEnds(kMixed + "--b\nContent-Type: text/plain\n..\nX-Late: yes\n\nbody\n--b--\n.\n", eol));
  ASSERT_EQ(part.reader().GetEntityField(0, "Content-Type", text, sizeof text, 0), 0);
  EXPECT_STREQ(text, "Content-Type: text/plain");
  // A field that is missing answers 0 with an empty text, not an error.
  ASSERT_EQ(part.reader().GetEntityField(0, "X-Late", text, sizeof text, 0), 0);
  EXPECT_STREQ(text, "");
}

// A delimiter line ends the first part's header before any blank line, so that part has no body,
// and its fields must not spill into the second part.
TEST_P(RealWorldMime, PartHeaderEndedByADelimiterKeepsItsFieldsOnly) {
  const std::string& eol = GetParam();
  OpenedMail mail(WithLineEnds(kMixed + "--b\nContent-Type: text/plain; name=\"one.txt\"\n"
                                         "--b\nContent-Type: text/html; name=two.htm\n\nsecond\n--b--\n.\n",
                               eol));
  ReaderProbe& r = mail.reader();
  ASSERT_EQ(r.AttachCount(), 2);
  char text[256];
  ASSERT_EQ(r.GetAttachedName(0, text, sizeof text, 0), 0);
  EXPECT_STREQ(text, "one.txt");
  ASSERT_EQ(r.GetAttachedName(1, text, sizeof text, 0), 0);
  EXPECT_STREQ(text, "two.htm");
  // The header text of part 0 is its single field line with its line end, and nothing of the
  // delimiter or of the next part.
  r.GetEntityHeaders(0, text, sizeof text, 0);
  EXPECT_EQ(std::string(text), WithLineEnds("Content-Type: text/plain; name=\"one.txt\"\n", eol));
}

TEST_P(RealWorldMime, ParameterSyntaxRealMailUses) {
  const std::string& eol = GetParam();
  struct Case {
    const char* type_line;
    const char* name;
  };
  // Each case must still yield the name: a semicolon inside quotes, blanks around "=", "name="
  // inside another parameter's quoted value, and a backslash-escaped quote.
  const Case cases[] = {
      {"application/octet-stream; name=\"a;b.txt\"", "a;b.txt"},
      {"application/octet-stream; name = \"a b.txt\"", "a b.txt"},
      {"application/octet-stream; x=\"q;name=evil\"; name=good.txt", "good.txt"},
      {"application/octet-stream; name=\"a\\\";b.txt\"", "a\";b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type_line);
    OpenedMail mail(WithLineEnds(kMixed + "--b\nContent-Type: " + c.type_line +
                                     "\nContent-Disposition: attachment; filename = \"f;1.txt\"\n\nx\n--b--\n.\n",
                                 eol));
    ReaderProbe& r = mail.reader();
    ASSERT_EQ(r.AttachCount(), 1);
    char text[256];
    ASSERT_EQ(r.GetAttachedName(0, text, sizeof text, 0), 0);
    EXPECT_STREQ(text, c.name);
    r.GetDispositionFilename(0, text, sizeof text, 0);
    EXPECT_STREQ(text, "f;1.txt");
  }
}

// An inner boundary whose delimiter is the outer close delimiter: nothing
// may reach over the dot line, whatever the structure made of it.
TEST_P(RealWorldMime, NoWindowRunsOverTheDotLine) {
  const std::string& eol = GetParam();
  const std::string bytes = WithLineEnds(
      kMixed + "--b\nContent-Type: multipart/mixed; boundary=b--\n\n--b--\n.\n", eol);
  OpenedMail mail(bytes);
  ReaderProbe& r = mail.reader();
  // The stored text ends with line end, ".", line end, so this is the offset of the line end
  // before the dot line. With LF and size N it is N-3; with CR LF it is N-5.
  const int data_end = static_cast<int>(bytes.size() - 1 - 2 * eol.size());
  ASSERT_FALSE(r.m_parts.empty());
  // Neither a part's start nor its end may pass the line end before the dot line.
  for (const auto& part : r.m_parts) {
    EXPECT_LE(part->m_bodyStart, data_end);
    EXPECT_LE(part->m_bodyStart + part->m_bodyLen, data_end);
  }
  for (int n = 0; n < r.AttachCount(); ++n) {
    ASSERT_EQ(r.OpenAttached(n), 0);
    // No header, boundary or delimiter in this file has a ".", so any "." in a part's content
    // comes from the dot line.
    EXPECT_EQ(ReadAll(r, 64).find('.'), std::string::npos) << n;
  }
}

// A damaged base64 part reports its strangers once, in the trace, and never
// on the caller's stderr.
TEST_P(RealWorldMime, DamagedBase64IsReportedOnceInTheTrace) {
  const std::string& eol = GetParam();
  std::string lines;
  // Each "TW!Fu" line decodes to "Man" once the "!" is skipped, so 500 lines give 1500 bytes.
  for (int i = 0; i < 500; ++i) lines += "TW!Fu\n";
  OpenedMail mail(WithLineEnds("Content-Transfer-Encoding: base64\n\n" + lines + ".\n", eol));
  ReaderProbe& r = mail.reader();
  const std::string trace = mail.dir().File("trace.log");
  // Captures stderr so the test can show the report reaches the trace file only.
  testing::internal::CaptureStderr();
  ASSERT_EQ(OpenTrace(trace.c_str(), 1), 0);
  ASSERT_EQ(r.OpenAttached(0), 0);
  // A buffer of 7 bytes is no multiple of the 3-byte base64 group, so reads end inside groups.
  EXPECT_EQ(ReadAll(r, 7).size(), 1500u);
  ASSERT_EQ(r.SaveAttached(0, mail.dir().File("saved").c_str(), 1), 0);
  CloseTrace();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::string log = ReadWholeFile(trace);
  size_t reports = 0;
  for (size_t at = log.find("outside the alphabet"); at != std::string::npos;
       at = log.find("outside the alphabet", at + 1)) {
    ++reports;
  }
  // The 500 damaged lines lead to one report for the read and one for the save, not one per line.
  EXPECT_EQ(reports, 2u);  // once while reading, once while saving
}

// kCrlf and kLf are the two line ends that every fixture is checked with.
INSTANTIATE_TEST_SUITE_P(LineEnds, RealWorldMime, ::testing::Values(kCrlf, kLf));

}  // namespace
}  // namespace wrenmail::test
