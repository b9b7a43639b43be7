// The header field parser: unfolding, the field table, Content-Type and
// Content-Disposition, the lookups and the copy-out with a start offset.
#include <gtest/gtest.h>

#include <string>

#include "reader/entity_header.h"
#include "reader/header_text.h"

namespace wrenmail {
namespace {

// Parsing empties m_rawHeader, as the assertions below show, so callers that need the raw text
// build a second header.
CEntityHeader Parsed(const std::string& raw) {
  CEntityHeader header;
  header.m_rawHeader = raw;
  header.ParseHeaderFields();
  return header;
}

TEST(HeaderText, HelpersSplitAtTheFirstSeparator) {
  // Without the separator, TextBefore gives "" unless its third argument is true, in which case it
  // gives the whole text.
  EXPECT_EQ(TextBefore("a:b:c", ':', false), "a");
  EXPECT_EQ(TextBefore("abc", ':', false), "");
  EXPECT_EQ(TextBefore("abc", ':', true), "abc");
  // Blanks after the separator are skipped, and only the first separator splits.
  EXPECT_EQ(TextAfter("a:  b: c", ':'), "b: c");
  EXPECT_EQ(TextAfter("abc", ':'), "");
  // A quoted value runs to its closing quote and loses the leading blank inside it; an unquoted
  // one stops at ";".
  EXPECT_EQ(UnquoteValue("\" a b\"; x=y"), "a b");
  EXPECT_EQ(UnquoteValue("plain; x=y"), "plain");
}

TEST(HeaderText, ParametersQuotedOrNot) {
  struct Case {
    const char* params;
    const char* boundary;
    const char* name;
  };
  // Parameter names match without regard to case ("BOUNDARY"), and each helper finds only its own
  // parameter; empty text gives empty values.
  const Case cases[] = {
      {"boundary=XYZ", "XYZ", ""},
      {"boundary=\"XYZ\"", "XYZ", ""},
      {"charset=us-ascii; BOUNDARY=\"a b\"", "a b", ""},
      {"name=\"a b.txt\"", "", "a b.txt"},
      {"charset=x; name=\"report.pdf\"; other=1", "", "report.pdf"},
      {"name=plain.txt", "", "plain.txt"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(BoundaryParam(c.params), c.boundary);
    EXPECT_EQ(NameParam(c.params), c.name);
  }
}

TEST(HeaderText, ParamFromLineAndHeaderLineType) {
  const std::string line = "Content-Disposition: attachment; filename=\"report.pdf\"";
  EXPECT_EQ(ParamFromLine(line, "filename"), "report.pdf");
  // Blanks around "=" and after the value are trimmed, and the parameter name matches in any case.
  EXPECT_EQ(ParamFromLine("Content-Disposition: attachment; FILENAME= report.pdf ", "filename"),
            "report.pdf");
  EXPECT_EQ(ParamFromLine(line, "missing"), "");
  // The type is the value before the first ";", given only when the field name matches.
  EXPECT_EQ(HeaderLineType(line, "content-disposition"), "attachment");
  EXPECT_EQ(HeaderLineType(line, "content-type"), "");
}

// Quoted-pairs, as the composer writes a name with a quote or a backslash
// in it, read back as the name; a lone backslash stays.
TEST(HeaderText, QuotedPairsInParameterValues) {
  struct Case {
    const char* line;
    const char* value;  // name (Content-Type) or filename (Content-Disposition)
  };
  // A backslash before a quote or a backslash gives that character, while "\w" keeps both
  // characters, so "dir\win.txt" reads back unchanged.
  const Case cases[] = {
      {"Content-Type: text/plain; name=\"a\\\"b.txt\"", "a\"b.txt"},
      {"Content-Type: text/plain; name=\"back\\\\slash\"; charset=x", "back\\slash"},
      {"Content-Type: text/plain; name=\"dir\\win.txt\"", "dir\\win.txt"},
      {"Content-Type: text/plain; name=\"ends in \\\"\"", "ends in \""},
      {"Content-Disposition: attachment; filename=\"a\\\"b.txt\"", "a\"b.txt"},
      {"Content-Disposition: attachment; filename=\"\\\"quoted\\\" \\\\ \"", "\"quoted\" \\ "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const CEntityHeader h = Parsed(std::string(c.line) + "\r\n");
    // Each line fills only one of the two fields, so their concatenation is the one value read.
    EXPECT_EQ(h.m_typeName + h.m_dispFilename, c.value);
    // A separate, unparsed header is needed because HeaderParam reads m_rawHeader, which the parse
    // of h has emptied.
    CEntityHeader lookup;
    lookup.m_rawHeader = std::string(c.line) + "\r\n";
    const bool disposition = h.m_dispFilename.size() > 0;
    EXPECT_EQ(lookup.HeaderParam(disposition ? "content-disposition" : "content-type",
                                 disposition ? "filename" : "name"),
              c.value);
  }
  EXPECT_EQ(BoundaryParam("boundary=\"a\\\"b\""), "a\"b");
  EXPECT_EQ(UnquoteValue("\"a\\\\\"; x"), "a\\");
}

// Headers shaped to cost the square of their size in a parser that copies
// the rest of a line at each ";" or moves the text at each line: they parse,
// and give the values they hold.
TEST(HeaderParser, HostileShapesGiveTheirValues) {
  const std::string semicolons(64 * 1024, ';');
  CEntityHeader type = Parsed("Content-Type: text/plain" + semicolons + "name=\"n.txt\"\r\n");
  EXPECT_EQ(type.m_contentSubtype, "plain");
  EXPECT_EQ(type.m_typeName, "n.txt");
  // The parameter after 64 KiB of semicolons is still found, while an empty parameter name finds
  // nothing.
  EXPECT_EQ(ParamFromLine("x: y" + semicolons + "filename=f", "filename"), "f");
  EXPECT_EQ(ParamFromLine("x: y" + semicolons, ""), "");
  std::string to_lines;
  for (int i = 0; i < 20000; ++i) to_lines += "To: a\r\n";
  const CEntityHeader to = Parsed(to_lines);
  // Twenty thousand "a" values joined by ", " make 20000 + 19999 * 2 = 59998 characters, which is
  // 20000 * 3 - 2.
  EXPECT_EQ(to.m_mailTo.size(), 20000u * 3 - 2);
  EXPECT_TRUE(to.m_rawHeader.empty());
}

TEST(HeaderParser, AddressingFieldsJoinOrReplace) {
  // "Subject :" has a blank before its colon and is not taken as Subject. To and Cc join with ",
  // ", Subject and From keep the last value, and the line without a colon is dropped.
  const CEntityHeader h = Parsed(
      "To: A\r\nTO: B\r\nCc: C\r\nSubject:   first  \r\nSubject : ignored\r\n"
      "subject: second  \r\nFrom: x\r\nFrom: y\r\nDate: today\r\nno colon here\r\n");
  EXPECT_EQ(h.m_mailTo, "A, B");
  EXPECT_EQ(h.m_mailCc, "C");
  EXPECT_EQ(h.m_mailSubject, "second  ");  // blanks before go, blanks after stay
  EXPECT_EQ(h.m_mailFrom, "y");
  EXPECT_EQ(h.m_mailDate, "today");
  EXPECT_TRUE(h.m_rawHeader.empty());
}

TEST(HeaderParser, ContentTypeCases) {
  struct Case {
    const char* raw;
    const char* type;
    const char* subtype;
    const char* delimiter;
    const char* close;
    const char* name;
  };
  // The delimiter is "--" plus the boundary, and the close delimiter adds "--". Type and subtype
  // keep their case, a boundary on a non-multipart type is ignored, and a type without "/" leaves
  // every field empty.
  const Case cases[] = {
      {"Content-Type: multipart/mixed;\n\tboundary=XYZ\n", "multipart", "mixed", "--XYZ", "--XYZ--", ""},
      {"Content-TYPE: Multipart/Mixed;\r\n boundary=\"XYZ\"\r\n", "Multipart", "Mixed", "--XYZ",
       "--XYZ--", ""},
      {"Content-Type: multipart/mixed\n", "multipart", "mixed", "", "", ""},
      {"Content-Type: text/plain; name=\"a b.txt\"\n", "text", "plain", "", "", "a b.txt"},
      {"Content-Type: text/plain; boundary=XYZ\n", "text", "plain", "", "", ""},
      {"Content-Type: garbage\n", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const CEntityHeader h = Parsed(c.raw);
    EXPECT_EQ(h.m_contentType, c.type);
    EXPECT_EQ(h.m_contentSubtype, c.subtype);
    EXPECT_EQ(h.m_delimiter, c.delimiter);
    EXPECT_EQ(h.m_closeDelimiter, c.close);
    EXPECT_EQ(h.m_typeName, c.name);
  }
}

TEST(HeaderParser, DispositionAndEncoding) {
  for (const char* raw : {"Content-Disposition: attachment; filename=report.pdf\n",
                          "content-disposition: attachment; filename=\"report.pdf\"\n"}) {
    // The encoding name matches in any case and with a trailing blank.
    const CEntityHeader h = Parsed(std::string(raw) + "Content-Transfer-Encoding: BASE64 \n");
    EXPECT_EQ(h.m_disposition, "attachment");
    EXPECT_EQ(h.m_dispFilename, "report.pdf");
    EXPECT_EQ(h.Encoding(), BodyEncoding::kBase64);
  }
  EXPECT_EQ(Parsed("Content-Transfer-Encoding: Quoted-Printable\n").Encoding(),
            BodyEncoding::kQuotedPrintable);
  EXPECT_EQ(Parsed("Content-Transfer-Encoding: 7bit\n").Encoding(), BodyEncoding::kNone);
  EXPECT_EQ(Parsed("").Encoding(), BodyEncoding::kNone);
}

TEST(HeaderParser, UnfoldingJoinsContinuationLines) {
  CEntityHeader h;
  // Continuation lines join with one space; the final line counts without a line break, and ""
  // marks the end.
  h.m_rawHeader = "Subject: a\r\n\tb\r\n c\r\nTo: x\nlast";
  EXPECT_EQ(h.NextHeaderLine(), "Subject: a b c");
  EXPECT_EQ(h.NextHeaderLine(), "To: x");
  EXPECT_EQ(h.NextHeaderLine(), "last");
  EXPECT_EQ(h.NextHeaderLine(), "");
}

TEST(HeaderParser, LookupsConsumeAndFindTheFirstMatch) {
  CEntityHeader h;
  h.m_rawHeader = "X-A: 1\r\nContent-Type: text/plain;\r\n charset=us-ascii\r\nContent-Type: text/html\r\n";
  // The first matching field wins, unfolded; the later text/html line is not reached.
  EXPECT_EQ(h.FindHeaderLine("content-type"), "Content-Type: text/plain; charset=us-ascii");
  // Each lookup consumes m_rawHeader, so it is set again before the next one.
  h.m_rawHeader = "Content-Type: text/plain; charset=us-ascii\r\n";
  EXPECT_EQ(h.HeaderType("CONTENT-TYPE"), "text/plain");
  h.m_rawHeader = "Content-Type: text/plain; charset=us-ascii\r\n";
  EXPECT_EQ(h.HeaderParam("content-type", "charset"), "us-ascii");
  h.m_rawHeader = "Content-Type: text/plain\r\n";
  EXPECT_EQ(h.FindHeaderLine("x-missing"), "");
}

TEST(CopyOutWithStart, PiecesOfALongText) {
  const std::string text = "E2000 There is no opened handle";  // 31 characters
  char buffer[64];
  // A 10-byte buffer holds 9 characters and the terminator; 31 - 9 = 22 characters remain, and
  // that is the result.
  EXPECT_EQ(CopyOut(text, buffer, 10, 0), 22);
  EXPECT_STREQ(buffer, "E2000 The");
  // From offset 27 only 4 characters are left, which fit, so nothing remains and the result is 0.
  EXPECT_EQ(CopyOut(text, buffer, 10, 27), 0);
  EXPECT_STREQ(buffer, "ndle");
  // A start past the end gives an empty string and 0; a buffer size of 0 gives -1.
  EXPECT_EQ(CopyOut(text, buffer, 10, 40), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(CopyOut(text, buffer, 0, 0), -1);
}

}  // namespace
}  // namespace wrenmail
