// The structure scan: part table, body windows, counts and E1203.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/messages.h"
#include "frame/trace.h"
#include "reader/part_names.h"
#include "reader/reader_limits.h"
#include "reader_fixture.h"
#include "temp_dir.h"
#include "wrenmail.h"

namespace wrenmail::test {
namespace {

std::string BodyOf(ReaderProbe& r, int entry) {
  const CEntityHeader* part = r.GetPart(entry);
  if (part == nullptr) return "<none>";
  std::string body(static_cast<size_t>(part->m_bodyLen), '\0');
  r.SetReadParms(part->m_bodyStart, part->m_bodyLen, 0);
  const int got = r.ReadFile(body.data(), part->m_bodyLen);
  body.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return body;
}

struct WorkedExample {
  std::string eol;
  int header_len, body_start;
  int part0_header, part0_body;
  int part1_header, part1_body;
  int cur_pos_after;
};

class WorkedExampleScan : public ::testing::TestWithParam<WorkedExample> {};

TEST_P(WorkedExampleScan, GivesTheDocumentedOffsets) {
  const WorkedExample& c = GetParam();
  const std::string bytes = LoadFixture("worked_example.eml", c.eol);
  OpenedMail mail(bytes);
  ReaderProbe& r = mail.reader();
  ASSERT_EQ(mail.open_result(), 0);
  EXPECT_EQ(r.m_mailsize, static_cast<int>(bytes.size()));
  // The scan again, to see its own result and where it leaves the positions.
  ClearLastMsg();
  r.Close();
  r.AdoptMessageFile(std::fopen(mail.path().c_str(), "rb"));
  EXPECT_EQ(r.ScanMail(), 0);
  EXPECT_FALSE(HasLastMsg());
  EXPECT_EQ(r.cur_pos, c.cur_pos_after);

  EXPECT_EQ(r.m_mail.m_headerLen, c.header_len);
  EXPECT_EQ(r.m_mail.m_bodyStart, c.body_start);
  EXPECT_EQ(r.m_mail.m_delimiter, "--XYZ");
  EXPECT_EQ(r.m_mail.m_closeDelimiter, "--XYZ--");
  EXPECT_EQ(r.m_mail.m_partCount, 2);
  EXPECT_EQ(r.m_mail.m_bodyLen, 0);
  ASSERT_EQ(r.m_parts.size(), 2u);

  const CEntityHeader& text = *r.m_parts[0];
  EXPECT_EQ(text.m_headerStart, c.part0_header);
  EXPECT_EQ(text.m_bodyStart, c.part0_body);
  EXPECT_EQ(text.m_bodyLen, 5);
  EXPECT_EQ(text.m_contentType, "text");
  EXPECT_EQ(text.m_contentSubtype, "plain");
  EXPECT_EQ(BodyOf(r, 0), "Hello");

  const CEntityHeader& bin = *r.m_parts[1];
  EXPECT_EQ(bin.m_headerStart, c.part1_header);
  EXPECT_EQ(bin.m_bodyStart, c.part1_body);
  EXPECT_EQ(bin.m_bodyLen, 4);
  EXPECT_EQ(bin.m_contentType, "application");
  EXPECT_EQ(bin.m_contentSubtype, "octet-stream");
  EXPECT_EQ(bin.m_transferEncoding, "base64");
  EXPECT_EQ(bin.m_disposition, "attachment");
  EXPECT_EQ(bin.m_dispFilename, "a.bin");

  char buffer[16];
  ASSERT_EQ(r.OpenAttached(1), 0);
  ASSERT_EQ(r.ReadAttached(buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(r.ReadAttached(buffer, sizeof buffer), 0);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, WorkedExampleScan,
                         ::testing::Values(WorkedExample{kCrlf, 54, 56, 63, 91, 105, 231, 244},
                                           WorkedExample{kLf, 52, 53, 59, 85, 97, 219, 231}));

class ScanFixtures : public ::testing::TestWithParam<std::string> {};

TEST_P(ScanFixtures, NestedMixedWithAlternativeAndAttachment) {
  const std::string& eol = GetParam();
  OpenedMail mail(LoadFixture("nested.eml", eol));
  ReaderProbe& r = mail.reader();
  ASSERT_EQ(r.m_parts.size(), 4u);
  EXPECT_EQ(r.m_mail.m_partCount, 2);
  EXPECT_EQ(r.m_mail.m_bodyLen, static_cast<int>(WithLineEnds("This is the preamble.\n", eol).size()));
  EXPECT_EQ(r.m_parts[0]->m_contentSubtype, "alternative");
  EXPECT_EQ(r.m_parts[0]->m_partCount, 2);
  EXPECT_EQ(r.m_parts[1]->m_contentSubtype, "plain");
  EXPECT_EQ(r.m_parts[2]->m_contentSubtype, "html");
  EXPECT_EQ(r.m_parts[3]->m_typeName, "data.bin");
  EXPECT_EQ(BodyOf(r, 1), "plain text");
  EXPECT_EQ(BodyOf(r, 2), "<p>html</p>");
  EXPECT_EQ(BodyOf(r, 3), "AAECAwQF");
  EXPECT_EQ(BodyOf(r, 0), WithLineEnds("--inner\nContent-Type: text/plain; charset=us-ascii\n\nplain text\n"
                                       "--inner\nContent-Type: text/html\n\n<p>html</p>\n--inner--",
                                       eol));
  EXPECT_EQ(r.GetMultipartCount(0), 2);
  EXPECT_EQ(r.GetMultipartCount(1), 0);
  EXPECT_EQ(r.GetMultipartCount(4), -2);
  EXPECT_EQ(r.GetMultipartCount(-1), -2);
  EXPECT_EQ(r.AttachCount(), 4);

  // The body text is the plain alternative.
  char buffer[64];
  ASSERT_EQ(r.OpenMailBody(), 0);
  EXPECT_EQ(r.m_curPart, r.m_parts[1].get());
  const int got = r.ReadAttached(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), "plain text");
}

TEST_P(ScanFixtures, AlternativeWithoutPlainTextOpensTheLast) {
  OpenedMail mail(LoadFixture("html_first_alternative.eml", GetParam()));
  ReaderProbe& r = mail.reader();
  ASSERT_EQ(r.m_parts.size(), 3u);
  ASSERT_EQ(r.OpenMailBody(), 0);
  EXPECT_EQ(r.m_curPart, r.m_parts[2].get());
}

// Transport padding behind a boundary still makes a delimiter line.
TEST_P(ScanFixtures, DelimiterWithTrailingBlankIsADelimiter) {
  const std::string& eol = GetParam();
  OpenedMail mail(LoadFixture("trailing_blank_delimiter.eml", eol));
  ReaderProbe& r = mail.reader();
  ASSERT_EQ(r.m_parts.size(), 3u);
  EXPECT_EQ(r.m_mail.m_partCount, 3);
  EXPECT_EQ(BodyOf(r, 0), "first");
  EXPECT_EQ(BodyOf(r, 1), "still first");  // no field: the body of a part without a header
  EXPECT_EQ(BodyOf(r, 2), "second");
}

TEST_P(ScanFixtures, MissingClosingDelimiterReportsE1203) {
  const std::string& eol = GetParam();
  const std::string bytes = LoadFixture("missing_close.eml", eol);
  TempDir dir;
  WriteWholeFile(dir.File("m.eml"), bytes);
  ReaderProbe r;
  ClearLastMsg();
  EXPECT_EQ(r.OpenMailFile(dir.File("m.eml").c_str()), 0);
  EXPECT_EQ(LastMsg(), "E1203 Error. Incomplete attachment, missing ending boundary");
  ASSERT_EQ(r.m_parts.size(), 2u);
  EXPECT_EQ(BodyOf(r, 0), "first");
  // The last part reaches to the end of the data, before the dot line and
  // the line end in front of it.
  EXPECT_EQ(BodyOf(r, 1), "second runs to the end");
  ClearLastMsg();
  r.Close();
  r.AdoptMessageFile(std::fopen(dir.File("m.eml").c_str(), "rb"));
  EXPECT_EQ(r.ScanMail(), -1);
}

TEST_P(ScanFixtures, PartWithoutHeaderLines) {
  OpenedMail mail(LoadFixture("no_header_part.eml", GetParam()));
  ReaderProbe& r = mail.reader();
  ASSERT_EQ(r.m_parts.size(), 1u);
  EXPECT_EQ(BodyOf(r, 0), "bare body");
  char buffer[16];
  EXPECT_EQ(r.GetAttachedType(0, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "/");
  EXPECT_EQ(r.m_parts[0]->m_transferEncoding, "");
}

TEST_P(ScanFixtures, MessageWithoutContentTypeIsItsOwnPart) {
  const std::string& eol = GetParam();
  OpenedMail mail(LoadFixture("four_lines.eml", eol));
  ReaderProbe& r = mail.reader();
  EXPECT_TRUE(r.m_parts.empty());
  EXPECT_EQ(r.AttachCount(), 1);
  EXPECT_EQ(r.GetMultipartCount(0), 0);
  EXPECT_EQ(r.GetMultipartCount(1), -2);
  EXPECT_EQ(BodyOf(r, 0), "Hello" + eol);  // no dot line: the data runs to the file's end
  char buffer[16];
  EXPECT_EQ(r.GetAttachedType(0, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "/");
  EXPECT_EQ(r.GetAttachedType(1, buffer, sizeof buffer, 0), -1);
}

TEST_P(ScanFixtures, MultipartWithoutAnyDelimiterLine) {
  const std::string& eol = GetParam();
  OpenedMail mail(WithLineEnds("Content-Type: multipart/mixed; boundary=Q\n\nonly text\n\nmore\n.\n", eol));
  ReaderProbe& r = mail.reader();
  EXPECT_TRUE(r.m_parts.empty());
  // The one readable part keeps every byte, blank lines included.
  EXPECT_EQ(BodyOf(r, 0), WithLineEnds("only text\n\nmore", eol));
}

// Delimiter lines, part headers and their blank lines fall at every offset
// around the 1024-byte reads of the scan.
TEST_P(ScanFixtures, ReadBordersAnywhereInTheStructure) {
  const std::string& eol = GetParam();
  for (int pad = 900; pad <= 1040; ++pad) {
    SCOPED_TRACE(pad);
    const std::string bytes = WithLineEnds("Content-Type: multipart/mixed; boundary=XYZ\n\n" +
                                               std::string(static_cast<size_t>(pad), 'p') +
                                               "\n--XYZ\nContent-Type: text/plain\n\nfirst\n"
                                               "--XYZ\nContent-Transfer-Encoding: base64\n\nAAEC\n--XYZ--\n.\n",
                                           eol);
    OpenedMail mail(bytes);
    ReaderProbe& r = mail.reader();
    ASSERT_EQ(r.m_parts.size(), 2u);
    ASSERT_EQ(r.m_mail.m_bodyLen, pad + static_cast<int>(eol.size()));
    ASSERT_EQ(BodyOf(r, 0), "first");
    ASSERT_EQ(BodyOf(r, 1), "AAEC");
    ASSERT_EQ(r.m_parts[0]->m_contentSubtype, "plain");
  }
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ScanFixtures, ::testing::Values(kCrlf, kLf));

// A body ends in front of the line end that precedes its delimiter or dot
// line, whatever either line ends in: bare LF content, then a CR LF
// delimiter (or the other way round) loses no byte of the content.
TEST(ScanMixedLineEnds, BodyEndsWhereTheDelimiterLineBegins) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> bodies;  // entry 0, 1, ...
  };
  const std::string head = "Content-Type: multipart/mixed; boundary=XYZ\r\n\r\n";
  const Case cases[] = {
      {"LF content, CR LF delimiters",
       head + "--XYZ\r\n\r\nline one\nline two\n--XYZ\r\n\r\nsecond\n--XYZ--\r\n.\r\n",
       {"line one\nline two", "second"}},
      {"CR LF content, LF delimiters",
       head + "--XYZ\n\nfirst\r\n--XYZ\n\nsecond\r\n--XYZ--\n.\n", {"first", "second"}},
      {"blank LF line before a CR LF delimiter",
       head + "--XYZ\r\n\r\ntext\n\n--XYZ--\r\n.\r\n", {"text\n"}},
      {"LF content, then a CR LF dot line before the closing delimiter",
       head + "--XYZ\r\n\r\ncut short\n.\r\n", {"cut short"}},
      {"no parts: LF content, CR LF dot line", "Subject: s\r\n\r\nbody\nend\n.\r\n", {"body\nend"}},
      {"no parts: CR LF content, LF dot line", "Subject: s\n\nbody\r\nend\r\n.\n", {"body\r\nend"}},
      {"no parts: LF content, bare final dot", "Subject: s\r\n\r\nbody\n.", {"body"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedMail mail(c.bytes);
    ReaderProbe& r = mail.reader();
    ASSERT_EQ(r.AttachCount(), static_cast<int>(c.bodies.size()));
    for (size_t i = 0; i < c.bodies.size(); ++i) {
      EXPECT_EQ(BodyOf(r, static_cast<int>(i)), c.bodies[i]) << "entry " << i;
    }
  }
}

// The part retrieved as the body text and the saved attachment keep every
// byte: 200 bytes of base64 in LF lines, the delimiter lines in CR LF.
TEST(ScanMixedLineEnds, Base64AttachmentKeepsItsLastByte) {
  std::string bytes(200, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
  const std::string text = Base64Of(bytes);
  std::string lines;
  for (size_t i = 0; i < text.size(); i += 76) lines += text.substr(i, 76) + "\n";
  OpenedMail mail("Content-Type: multipart/mixed; boundary=XYZ\r\n\r\n--XYZ\r\n\r\nhello\n--XYZ\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\n" +
                  lines + "--XYZ--\r\n.\r\n");
  ReaderProbe& r = mail.reader();
  ASSERT_EQ(r.AttachCount(), 2);
  const std::string saved = mail.dir().File("saved.bin");
  ASSERT_EQ(r.SaveAttached(1, saved.c_str(), 1), 0);
  EXPECT_EQ(ReadWholeFile(saved), bytes);
  ASSERT_EQ(r.OpenAttached(1), 0);
  EXPECT_EQ(ReadAll(r, 4096), bytes);
  ASSERT_EQ(r.OpenMailBody(), 0);
  EXPECT_EQ(ReadAll(r, 64), "hello");
}

// Shapes of the part structure that other MIME readers (Python's email
// package among them) read one way, which this reader must read the same:
// per entry of the part table its type and its raw body.
struct ShapeCase {
  const char* name;
  std::string lf_bytes;
  std::vector<std::pair<std::string, std::string>> parts;  // type, raw body (LF ends)
};

const std::string kMixedB = "Content-Type: multipart/mixed; boundary=B\n\n";

const ShapeCase kShapes[] = {
    // Repeated delimiter lines make no parts between them (RFC 2046's
    // grammar leaves no room for a body part there).
    {"delimiter lines in a row",
     kMixedB + "--B\n--B\n--B\nContent-Type: text/plain\n\none\n--B\n--B\n\ntwo\n--B\n--B\n--B--\n.\n",
     {{"text/plain", "one"}, {"/", "two"}}},
    {"delimiter line right before the closing one",
     kMixedB + "--B\n\none\n--B\n--B--\n.\n", {{"/", "one"}}},
    {"repeated delimiters of a nested multipart",
     kMixedB + "--B\nContent-Type: multipart/alternative; boundary=i\n\n--i\n--i\n\nalt\n--i--\n--B\n--B\n\nsecond\n--B--\n.\n",
     {{"multipart/alternative", "--i\n--i\n\nalt\n--i--"}, {"/", "alt"}, {"/", "second"}}},
    // A blank line between two delimiter lines is an empty part's header.
    {"blank line between delimiter lines", kMixedB + "--B\n\n--B\n\ntwo\n--B--\n.\n", {{"/", ""}, {"/", "two"}}},
    // A part header missing its blank line ends at the first line that is
    // neither a field nor a continuation line: that line starts the body.
    {"fields, then body lines without a blank line",
     kMixedB + "--B\nContent-Type: text/plain\nThis is the body\nmore: body\n--B--\n.\n",
     {{"text/plain", "This is the body\nmore: body"}}},
    {"body text right behind the delimiter line",
     kMixedB + "--B\nThis is the body\n\nx\n--B--\n.\n", {{"/", "This is the body\n\nx"}}},
    {"a name with a blank is no field name",
     kMixedB + "--B\nX Y: z\nContent-Type: text/html\n\nx\n--B--\n.\n",
     {{"/", "X Y: z\nContent-Type: text/html\n\nx"}}},
    {"continuation and empty-name lines stay in the header",
     kMixedB + "--B\n continued\n: z\nContent-Type: text/html\n\nx\n--B--\n.\n", {{"text/html", "x"}}},
    {"nested multipart whose header runs into its preamble",
     kMixedB + "--B\nContent-Type: multipart/alternative; boundary=i\nstray line\n--i\n\nalt\n--i--\n--B\n\nsecond\n--B--\n.\n",
     {{"multipart/alternative", "stray line\n--i\n\nalt\n--i--"}, {"/", "alt"}, {"/", "second"}}},
    // The boundary as an RFC 2231 parameter, plain, continued and encoded.
    {"boundary*= with a charset",
     "Content-Type: multipart/mixed; boundary*=utf-8''B%3Dx\n\n--B=x\n\none\n--B=x\n\ntwo\n--B=x--\n.\n",
     {{"/", "one"}, {"/", "two"}}},
    {"boundary*0 and boundary*1 on folded lines",
     "Content-Type: multipart/mixed;\n boundary*0=ab;\n boundary*1=\"c d\"\n\n--abc d\n\none\n--abc d\n\ntwo\n--abc d--\n.\n",
     {{"/", "one"}, {"/", "two"}}},
    {"encoded boundary sections",
     "Content-Type: multipart/mixed; boundary*0*=utf-8''a%2D; boundary*1=z\n\n--a-z\n\none\n--a-z\n\ntwo\n--a-z--\n.\n",
     {{"/", "one"}, {"/", "two"}}},
    {"a plain boundary= goes before boundary*=",
     "Content-Type: multipart/mixed; boundary=p; boundary*=utf-8''x\n\n--x\n\none\n--p\n\ntwo\n--p--\n.\n",
     {{"/", "two"}}},
};

class ScanShapes : public ::testing::TestWithParam<std::string> {};

TEST_P(ScanShapes, ReadAsOtherMimeReadersReadThem) {
  const std::string& eol = GetParam();
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.name);
    OpenedMail mail(WithLineEnds(c.lf_bytes, eol));
    ReaderProbe& r = mail.reader();
    EXPECT_EQ(r.AttachCount(), static_cast<int>(c.parts.size()));
    if (r.AttachCount() != static_cast<int>(c.parts.size())) continue;
    for (size_t i = 0; i < c.parts.size(); ++i) {
      char type[64];
      ASSERT_EQ(r.GetAttachedType(static_cast<int>(i), type, sizeof type, 0), 0);
      EXPECT_EQ(type, c.parts[i].first) << "entry " << i;
      EXPECT_EQ(BodyOf(r, static_cast<int>(i)), WithLineEnds(c.parts[i].second, eol)) << "entry " << i;
    }
    // The part counts leave out the parts not made.
    int nested = 0;
    for (const auto& part : r.m_parts) nested += part->m_partCount > 0 ? part->m_partCount : 0;
    EXPECT_EQ(r.m_mail.m_partCount + nested, static_cast<int>(c.parts.size()));
  }
}

// A part whose header holds no field answers every header question from
// its own (empty) header, never from the header of the part behind it.
TEST_P(ScanShapes, EmptyHeaderAnswersNothingOfTheNextPart) {
  const std::string& eol = GetParam();
  const std::string next_part = "--outer\nContent-Type: text/plain; name=report.txt\n\nreport\n--outer--\n.\n";
  const std::string messages[] = {
      // The enclosing delimiter right behind the nested one: an empty part.
      "Content-Type: multipart/mixed; boundary=outer\n\n--outer\n"
      "Content-Type: multipart/alternative; boundary=inner\n\n--inner\n" + next_part,
      // A part whose body starts right behind its delimiter line.
      "Content-Type: multipart/mixed; boundary=outer\n\n--outer\nno header here\n" + next_part,
  };
  for (const std::string& lf_bytes : messages) {
    SCOPED_TRACE(lf_bytes);
    OpenedMail mail(WithLineEnds(lf_bytes, eol));
    ReaderProbe& r = mail.reader();
    const int empty = r.AttachCount() - 2;  // the part in front of report.txt
    ASSERT_GE(empty, 0);
    char buffer[128];
    EXPECT_EQ(r.GetEntityHeaders(empty, buffer, sizeof buffer, 0), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(r.GetEntityField(empty, "content-type", buffer, sizeof buffer, 0), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(r.GetEntityType(empty, "content-type", buffer, sizeof buffer, 0), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(r.GetEntityParameters(empty, "content-type", "name", buffer, sizeof buffer, 0), 0);
    EXPECT_STREQ(buffer, "");
    // The shown name is also the one a save without a path writes.
    EXPECT_EQ(AttachedNameUtf8(r, *r.m_parts[static_cast<size_t>(empty)]), "");
    // The part behind it still has its own.
    EXPECT_EQ(r.GetEntityParameters(empty + 1, "content-type", "name", buffer, sizeof buffer, 0), 0);
    EXPECT_STREQ(buffer, "report.txt");
    EXPECT_EQ(BodyOf(r, empty + 1), "report");
  }
}

// Fields missing their blank line are still the part's header, and only
// they: the getters stop where the body starts.
TEST_P(ScanShapes, HeaderWithoutBlankLineEndsWhereTheBodyStarts) {
  const std::string& eol = GetParam();
  OpenedMail mail(WithLineEnds(kMixedB + "--B\nContent-Type: text/plain;\n name=a.txt\nThis is the body\n"
                                         "Subject: body too\n\n--B--\n.\n",
                               eol));
  ReaderProbe& r = mail.reader();
  ASSERT_EQ(r.AttachCount(), 1);
  char buffer[128];
  EXPECT_EQ(r.GetEntityHeaders(0, buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(buffer, WithLineEnds("Content-Type: text/plain;\n name=a.txt\n", eol));
  EXPECT_EQ(r.GetEntityField(0, "subject", buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(r.m_parts[0]->m_typeName, "a.txt");
  ASSERT_EQ(r.OpenAttached(0), 0);
  EXPECT_EQ(ReadAll(r, 7), WithLineEnds("This is the body\nSubject: body too\n", eol));
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ScanShapes, ::testing::Values(kCrlf, kLf));

// Either blank line ends the message header, whatever the header's lines
// end in.
TEST(ScanMixedLineEnds, EitherBlankLineEndsTheMessageHeader) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> bodies;
  };
  const Case cases[] = {
      {"LF lines, CR LF blank line", "Subject: s\nContent-Type: text/plain\n\r\nbody line\n", {"body line\n"}},
      {"CR LF lines, LF blank line", "Subject: s\r\nContent-Type: text/plain\r\n\nbody line\n", {"body line\n"}},
      {"LF lines, CR LF blank line, multipart",
       "Subject: s\nContent-Type: multipart/mixed; boundary=B\n\r\n--B\nContent-Type: text/plain\n\none\n--B\n\ntwo\n"
       "--B--\n.\n",
       {"one", "two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The blank line falls on every side of the scan's first 1024-byte read.
    for (size_t pad = 990; pad <= 1030; pad += 1) {
      const std::string bytes = "X-Pad: " + std::string(pad, 'p') + "\n" + c.bytes;
      OpenedMail mail(bytes);
      ReaderProbe& r = mail.reader();
      ASSERT_EQ(r.m_mail.m_mailSubject, "s") << pad;
      ASSERT_EQ(r.AttachCount(), static_cast<int>(c.bodies.size())) << pad;
      for (size_t i = 0; i < c.bodies.size(); ++i) ASSERT_EQ(BodyOf(r, static_cast<int>(i)), c.bodies[i]) << pad;
    }
  }
}

// A message of many empty parts: the table stops at kMaxParts records, the
// last of which takes the rest of the message, and the scan is complete.
TEST(ScanLimits, PartTableStopsAtItsLimitAndTheRestIsTheLastPart) {
  const int parts = static_cast<int>(kMaxParts) + 5000;
  std::string bytes = "Content-Type: multipart/mixed; boundary=B\n\n";
  for (int i = 0; i < parts; ++i) bytes += "--B\n\n";
  bytes += "--B\n\ntail\n--B--\n.\n";
  TempDir dir;
  const std::string trace = dir.File("trace");
  ASSERT_EQ(smtp_EnableLog(trace.c_str(), 1), 0);
  ClearLastMsg();
  OpenedMail mail(bytes);
  smtp_DisableLog();
  ReaderProbe& r = mail.reader();
  EXPECT_FALSE(HasLastMsg());  // not an incomplete message
  ASSERT_EQ(r.AttachCount(), static_cast<int>(kMaxParts));
  EXPECT_EQ(r.m_mail.m_partCount, static_cast<int>(kMaxParts));
  // The last record holds everything from its body on, the remaining
  // delimiter lines and the real last part included, up to the dot line.
  const std::string last = BodyOf(r, static_cast<int>(kMaxParts) - 1);
  EXPECT_EQ(last.size(), static_cast<size_t>(parts - static_cast<int>(kMaxParts)) * 5 + 15);
  EXPECT_EQ(last.substr(0, 10), "--B\n\n--B\n\n");
  EXPECT_EQ(last.substr(last.size() - 15), "--B\n\ntail\n--B--");
  // Compact records: far below a byte count that would matter, whatever
  // the message size; each record keeps no header text of its own.
  size_t held = 0;
  for (const auto& part : r.m_parts) {
    held += sizeof(CEntityHeader) + part->m_rawHeader.capacity() + part->m_typeParams.capacity();
  }
  EXPECT_LT(held, size_t{16} << 20);
  EXPECT_NE(ReadWholeFile(trace).find("CPop3::ScanBody: part table full at 10000 parts"), std::string::npos);
}

// A field not wholly inside what the reader keeps of a header is not read
// at all: a Content-Type cut short would give a boundary cut short (or a
// multipart type without its boundary). Fields before it still count.
TEST(ScanLimits, FieldCutByAHeaderBoundIsNotRead) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* type;   // of entry 0
    int attach_count;
  };
  const std::string field = "Content-Type: multipart/mixed; boundary=abcdef\n";
  const std::string cut_body = "\n--abc\n\none\n--abc\n\ntwo\n--abc--\n.\n";
  // The message header is kept to its first kHeaderHoldLimit bytes: this
  // cut falls right behind "boundary=abc".
  const std::string pad_to_cut = "X-Pad: " + std::string(kHeaderHoldLimit - field.find("def") - 8, 'p') + "\n";
  // A part header of long lines that fills it up to just below the bound.
  std::string long_lines;
  for (int i = 0; i < 4; ++i) long_lines += "X-Long: " + std::string(60000, 'l') + "\n";
  long_lines += "X-Fill: " + std::string(kHeaderHoldLimit - long_lines.size() - 20, 'f') + "\n";
  const std::string mixed = "Content-Type: multipart/mixed; boundary=X\n\n--X\n";
  const std::string inner_body = "\n--inner\n\nx\n--inner--\n--X--\n.\n";
  const Case cases[] = {
      {"message Content-Type cut inside its boundary", pad_to_cut + field + cut_body, "/", 1},
      {"message Content-Type wholly behind the bound", "X-Pad: " + std::string(kHeaderHoldLimit, 'p') + "\n" + field + cut_body,
       "/", 1},
      {"message Content-Type in front of a cut field",
       field + "X-Pad: " + std::string(kHeaderHoldLimit, 'p') + "\n" +
           "\n--abcdef\nContent-Type: text/plain\n\none\n--abcdef\n\ntwo\n--abcdef--\n.\n",
       "text/plain", 2},
      {"part Content-Type whose boundary line is behind the bound",
       mixed + long_lines + "Content-Type: multipart/mixed;\n boundary=inner\n" + inner_body, "/", 1},
      {"part Content-Type line longer than a part-header line may be",
       mixed + "Content-Type: multipart/mixed; x=" + std::string(2 * kScanHoldLimit, 'x') + "; boundary=inner\n" + inner_body,
       "/", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedMail mail(c.bytes);
    ReaderProbe& r = mail.reader();
    EXPECT_EQ(r.AttachCount(), c.attach_count);
    char type[64];
    ASSERT_EQ(r.GetAttachedType(0, type, sizeof type, 0), 0);
    EXPECT_STREQ(type, c.type);
  }
}

// Every bound the reader applies leaves a line in the trace when it is hit.
TEST(ScanLimits, HitLimitsLeaveATraceLine) {
  struct Case {
    std::string bytes;
    const char* trace;
  };
  const std::string big_header(kHeaderHoldLimit + 10, 's');
  std::string long_lines;  // lines the scan keeps whole, more of them than a header may hold
  for (size_t held = 0; held <= kHeaderHoldLimit + 60000; held += 60000) long_lines += "X-Long: " + std::string(60000, 'l') + "\n";
  const Case cases[] = {
      {"Subject: " + big_header + "\n\nbody\n.\n", "GetHeader: header longer than 262144 bytes"},
      {"Content-Type: multipart/mixed; boundary=X\n\n--X\n" + long_lines + "\nbody\n--X--\n.\n",
       "Parse Content: part header longer than 262144 bytes"},
      {"Content-Type: multipart/mixed; boundary=X\n\n--X\n\n" + std::string(3 * kScanHoldLimit, 'z') +
           "\n--X--\n.\n",
       "line longer than 65536 bytes, the rest of it is passed over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    TempDir dir;
    const std::string trace = dir.File("trace");
    ASSERT_EQ(smtp_EnableLog(trace.c_str(), 1), 0);
    OpenedMail mail(c.bytes);
    if (mail.reader().AttachCount() > 1) {
      char buffer[64];
      mail.reader().GetEntityHeaders(1, buffer, sizeof buffer, 0);
    }
    smtp_DisableLog();
    EXPECT_NE(ReadWholeFile(trace).find(c.trace), std::string::npos);
  }
}

// Hostile structure: deep nesting, a multipart whose header never ends, a
// huge line without an end. The scan must finish, bounded, without crashing.
TEST(ScanRobustness, HostileStructuresFinish) {
  std::string deep = "Content-Type: multipart/mixed; boundary=b0\n\n";
  for (int i = 1; i < 2000; ++i) {
    deep += "--b" + std::to_string(i - 1) + "\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n";
  }
  deep += "--b1999\n\nleaf\n.\n";
  {
    // Multipart parts down to the nesting limit are walked, the one at the
    // limit is kept whole: one record per level, no more.
    TempDir dir;
    const std::string trace = dir.File("trace");
    ASSERT_EQ(smtp_EnableLog(trace.c_str(), 1), 0);
    OpenedMail mail(deep);
    smtp_DisableLog();
    EXPECT_EQ(mail.reader().AttachCount(), kMaxNestingDepth + 1);
    EXPECT_NE(ReadWholeFile(trace).find("multipart nested deeper than 64 levels, kept as one part"),
              std::string::npos);
  }
  const std::string cases[] = {
      deep,
      "Content-Type: multipart/mixed; boundary=X\n\n--X\nContent-Type: text/plain\n.",
      "Content-Type: multipart/mixed; boundary=X\n\n--X\n.",
      "Content-Type: multipart/mixed; boundary=X\n\n--X\n\n" + std::string(300000, 'z') + "\n--X--\n.\n",
      "Subject: " + std::string(600000, 's') + "\n\nbody\n.\n",
      "\n\n\n.\n",
      ".\n.\n.\n",
  };
  for (const std::string& bytes : cases) {
    OpenedMail mail(bytes);
    ReaderProbe& r = mail.reader();
    EXPECT_EQ(mail.open_result(), 0);
    for (int n = 0; n < r.AttachCount() && n < 3000; ++n) {
      char buffer[128];
      if (r.OpenAttached(n) == 0) ReadAll(r, sizeof buffer, 10000);
      r.GetEntityHeaders(n, buffer, sizeof buffer, 0);
    }
  }
}

}  // namespace
}  // namespace wrenmail::test
