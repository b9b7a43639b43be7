// Header text that is not ASCII on its way out: a subject, display names and
// an attachment name become encoded words (and the name an RFC 2231 value as
// well), within the line limits; ASCII text stays byte for byte as it was.
#include <sstream>
#include <string>
#include <vector>

#include "codec/encoded_words.h"
#include "compose_test_support.h"
#include "host_command.h"
#include "smtp/header_words.h"
#include "smtp/part_header.h"

namespace wrenmail::test {
namespace {

// The header block of a message (up to the first empty line) and of each part.
std::vector<std::string> HeaderLines(const std::string& message) {
  std::vector<std::string> lines;
  bool in_header = true;
  std::size_t at = 0;
  for (int n = 0; n < 100000 && at < message.size(); ++n) {
    std::size_t end = message.find("\r\n", at);
    if (end == std::string::npos) end = message.size();
    const std::string line = message.substr(at, end - at);
    if (line.empty()) {
      in_header = false;
    } else if (line.rfind("--", 0) == 0) {
      in_header = true;  // a delimiter: a part header follows
    } else if (in_header) {
      lines.push_back(line);
    }
    at = end + 2;
  }
  return lines;
}

// Python's reading of the message: subject, from, to, then file name and
// type name of each attachment, then the defect count.
std::vector<std::string> PythonReads(const std::string& message, const TempDir& dir) {
  return PythonLines("read_intl.py", message, dir);
}

TEST_F(ComposeTest, NamesAndSubjectThatAreNotAsciiGoOutAsEncodedWords) {
  const std::string report = Input("\u00dcbersicht 2026 mit einem recht langen Namen \u5831\u544a.pdf", "%PDF-1.4 bytes");
  ScriptedPeer peer({AcceptsOneMail(
      Greeted().Expect().Send("250 sender ok\r\n").Expect().Send("250 rcpt ok\r\n"), 0)});
  const int h = smtp_LoginMailPort("127.0.0.1", peer.port(), "Zo\u00eb \u00c5ng", "zoe", "example.test");
  ASSERT_GT(h, 0) << LastMessage();
  const char* subject = "Gr\u00fc\u00dfe aus K\u00f6ln \u2013 und ein Betreff, der l\u00e4nger ist als eine Zeile";
  ASSERT_EQ(smtp_SendMail(h, "\"\u00dcnal \u00d6z\" <unal@example.test>, bob@example.test", nullptr, nullptr,
                          subject, "Hallo", report.c_str(), 0),
            0)
      << LastMessage();
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  const Lines sent = peer.Transcript();
  ASSERT_EQ(sent.size(), 6u);
  const std::string message = MessageOf(sent[5]);
  for (const std::string& line : HeaderLines(message)) {
    EXPECT_LE(line.size(), 78u) << line;
    EXPECT_FALSE(NeedsEncoding(line)) << line;
  }
  EXPECT_NE(message.find("To: =?UTF-8?"), std::string::npos);
  EXPECT_NE(message.find("<unal@example.test>,\r\n    <bob@example.test>\r\n"), std::string::npos);
  EXPECT_NE(message.find(" filename*0*=UTF-8''%C3%9Cbersicht"), std::string::npos) << message;
  EXPECT_NE(message.find(" name*0*=UTF-8''%C3%9Cbersicht"), std::string::npos) << message;
  // Another parser finds every text as it was given, and nothing to repair.
  const std::vector<std::string> read = PythonReads(message, inputs_);
  const std::vector<std::string> expected = {
      subject,
      "Zo\u00eb \u00c5ng <zoe@example.test>",
      "\u00dcnal \u00d6z <unal@example.test>, bob@example.test",
      "\u00dcbersicht 2026 mit einem recht langen Namen \u5831\u544a.pdf",
      "\u00dcbersicht 2026 mit einem recht langen Namen \u5831\u544a.pdf",
      "defects 0",
  };
  EXPECT_EQ(read, expected) << message;
}

// Display names as mail programs write them, and long addresses after
// encoded names: another parser reads From and To back as given, with
// nothing to repair, and no header line passes 78 where it can fold.
TEST_F(ComposeTest, DisplayNamesReadBackAndLinesFold) {
  struct Case {
    const char* full_name;
    const char* user;
    const char* domain;
    const char* to;
    std::string from_read;
    std::string to_read;
  };
  const Case cases[] = {
      {"Ann Example", "ann", "example.test", "Ann Other <ann.other@example.test>",
       "Ann Example <ann@example.test>", "Ann Other <ann.other@example.test>"},
      {"Zo\u00eb \u00c5ngstr\u00f6m-Lindqvist", "zoe.angstrom-lindqvist.accounts-payable",
       "subsidiary.example.test",
       "\u00dcnal \u00d6z K\u0131l\u0131\u00e7arslan <unal.oz-kilicarslan@long-department-name.example.test>, "
       "Bob <bob@example.test>",
       "Zo\u00eb \u00c5ngstr\u00f6m-Lindqvist <zoe.angstrom-lindqvist.accounts-payable@subsidiary.example.test>",
       "\u00dcnal \u00d6z K\u0131l\u0131\u00e7arslan <unal.oz-kilicarslan@long-department-name.example.test>, "
       "Bob <bob@example.test>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    ScriptedPeer peer({AcceptsOneMail(Greeted(), c.to_read.find(',') == std::string::npos ? 1 : 2)});
    const int h = smtp_LoginMailPort("127.0.0.1", peer.port(), c.full_name, c.user, c.domain);
    ASSERT_GT(h, 0) << LastMessage();
    ASSERT_EQ(smtp_SendMail(h, c.to, nullptr, nullptr, "Names", "Hi", nullptr, 0), 0) << LastMessage();
    EXPECT_TRUE(peer.Finish()) << peer.Problem();
    const std::string message = MessageOf(peer.Transcript().back());
    for (const std::string& line : HeaderLines(message)) EXPECT_LE(line.size(), 78u) << line;
    const std::vector<std::string> expected = {"Names", c.from_read, c.to_read, "defects 0"};
    EXPECT_EQ(PythonReads(message, inputs_), expected) << message;
  }
}

// The charset and the encoding are written into header lines as they are
// given: only names of their own grammar are taken, anything else is
// refused and the setting stays as it was.
TEST_F(ComposeTest, CharsetAndEncodingNamesOfTheirGrammarOnly) {
  ScriptedPeer peer({AcceptsOneMail(Greeted())});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  ASSERT_EQ(smtp_SetCharSet(h, "ISO-8859-1"), 0);
  ASSERT_EQ(smtp_SetDefEncodeMethod(h, "8Bit"), 0);
  const char* const charsets[] = {
      "utf-8\"; format=flowed; x=\"",  // parameters of the caller's own
      "utf-8?Q?=41?=",                  // a "?" ends an encoded word's charset early
      "utf 8",  "utf-8;", "utf-8\"", "x\\y", "ISO_8859-1:1987", "utf-8*de", "\xc3\xbctf-8",
      "a-charset-name-longer-than-any-registered-one",
  };
  for (const char* name : charsets) {
    ClearLastMsg();
    EXPECT_EQ(smtp_SetCharSet(h, name), -1) << name;
    EXPECT_EQ(LastMessage(), std::string("E2004 Not a valid name here: ") + name);
  }
  const char* const encodings[] = {"7bit; x=1", "8 bit", "x-custom", "base64\"", ""};
  for (const char* name : encodings) {
    ClearLastMsg();
    EXPECT_EQ(smtp_SetDefEncodeMethod(h, name), -1) << name;
    EXPECT_EQ(LastMessage(), std::string("E2004 Not a valid name here: ") + name);
  }
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Caf\xE9", "Caf\xE9", nullptr, 0), 0);
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  const std::string data = peer.Transcript()[4];
  EXPECT_EQ(data.rfind("MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"ISO-8859-1\"\r\n"
                       "Content-Transfer-Encoding: 8Bit\r\n",
                       0),
            0u)
      << data;
  EXPECT_NE(data.find("\r\nSubject: =?ISO-8859-1?Q?Caf=E9?=\r\n"), std::string::npos) << data;
  // Names of that grammar in any letter case are taken.
  EXPECT_EQ(smtp_SetCharSet(h, "windows-1252"), 0);
  EXPECT_EQ(smtp_SetCharSet(h, "x-mac_roman+v2'{}~!#$%&^`"), 0);
  // RFC 2045's encodings: a caller that encoded the body itself declares it.
  for (const char* name : {"7BIT", "binary", "Quoted-Printable", "base64"}) {
    EXPECT_EQ(smtp_SetDefEncodeMethod(h, name), 0) << name;
  }
}

TEST_F(ComposeTest, WordsCarryTheCallersCharset) {
  ScriptedPeer peer({AcceptsOneMail(Greeted())});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  ASSERT_EQ(smtp_SetCharSet(h, "ISO-8859-1"), 0);
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Caf\xE9 au lait", "Hi", nullptr, 0), 0);
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  EXPECT_NE(peer.Transcript()[4].find("\r\nSubject: =?ISO-8859-1?Q?Caf=E9_au_lait?=\r\n"), std::string::npos)
      << peer.Transcript()[4];
}

TEST(HeaderWordsOut, AsciiTextStaysByteForByte) {
  const char* const texts[] = {
      "Hello", "", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?= already encoded by the caller",
      "a subject far longer than one line of seventy-eight characters, written as it was always written",
  };
  for (const char* text : texts) {
    EXPECT_EQ(HeaderTextFor(text, "us-ascii", 9), text);
    EXPECT_EQ(AddressListFor(text, "UTF-8", 4), text);
  }
  const std::string list = "\"Ann\" <ann@example.test>,\r\n    <bob@example.test>";
  EXPECT_EQ(AddressListFor(list, "us-ascii", 4), list);
  const PartHeader ascii = PartHeaderFor("application", "pdf", "report.pdf", "us-ascii", "7bit", 1);
  EXPECT_EQ(ascii.typeLine, "content-type: application/pdf; name=\"report.pdf\"\r\n");
  EXPECT_EQ(ascii.encodingLines,
            "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"report.pdf\"\r\n");
}

TEST(HeaderWordsOut, AttachmentNameTakesBothForms) {
  const PartHeader header = PartHeaderFor("application", "pdf", "\u5831\u544a.docx", "us-ascii", "7bit", 1);
  EXPECT_EQ(header.typeLine,
            "content-type: application/pdf;\r\n name=\"=?UTF-8?B?5aCx5ZGKLmRvY3g=?=\";\r\n"
            " name*=UTF-8''%E5%A0%B1%E5%91%8A.docx\r\n");
  EXPECT_EQ(header.encodingLines,
            "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
            " filename=\"=?UTF-8?B?5aCx5ZGKLmRvY3g=?=\";\r\n filename*=UTF-8''%E5%A0%B1%E5%91%8A.docx\r\n");
  // A display name with a quote of its own keeps it inside the words.
  EXPECT_EQ(AddressListFor("\"Zo\\\"\u00eb\" <z@example.test>", "us-ascii", 6),
            "=?UTF-8?B?Wm8iw6s=?= <z@example.test>");
}

}  // namespace
}  // namespace wrenmail::test
