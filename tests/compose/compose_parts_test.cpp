// The parts of a multipart message as another parser (Python's email
// package) reads them: a body or a copied file cannot add parts of its own,
// and the text part says which charset its bytes are in.
#include <sstream>
#include <string>
#include <vector>

#include "compose_test_support.h"
#include "host_command.h"

namespace wrenmail::test {
namespace {

// One line per leaf part: type, file name, text of a text part; then the
// defect count (read_parts.py).
std::vector<std::string> PythonParts(const std::string& message, const TempDir& dir) {
  return PythonLines("read_parts.py", message, dir);
}

// A part that a forger writes into a body: its delimiter, a header that
// makes it an attachment, and content.
std::string ForgedPart(const std::string& boundary) {
  return "--" + boundary +
         "\r\nContent-Type: application/x-msdownload; name=\"invoice.exe\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"invoice.exe\"\r\n\r\nTVqQAAMAAAAEAAAA\r\n";
}

// The boundary used to be the local time of the send, to the second: a
// body that carried the delimiters of the next few seconds (and ones with
// the library's prefix) was cut into parts of the forger's choosing.
TEST_F(ComposeTest, DelimitersInTheBodyAddNoParts) {
  std::string body = "Please find the invoice attached.\r\n";
  for (const char* second : {" 7", " 8", " 9", "10", "11"}) {
    body += ForgedPart(std::string("___boundary__qx_152001. 9 5") + second + "__");
  }
  body += ForgedPart("___boundary__qx_");
  body += ForgedPart("___boundary__qx_00000000000000000000");
  body += "--___boundary__qx_152001. 9 5 7__--\r\nRegards";
  const std::string list = Input("a.bin", "abc");
  ScriptedPeer peer({AcceptsOneMail(Greeted())});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Invoice", body.c_str(), list.c_str(), 0), 0)
      << LastMessage();
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  const Lines sent = peer.Transcript();
  ASSERT_EQ(sent.size(), 5u);
  std::string text;
  for (char c : body) {
    if (c == '\r') continue;
    text += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  const std::vector<std::string> expected = {
      "text/plain\t\t" + text,
      "application/octet-stream\ta.bin\t",
      "defects 0",
  };
  EXPECT_EQ(PythonParts(MessageOf(sent[4]), inputs_), expected) << sent[4];
}

// A boundary is not made from anything a sender can know: two messages of
// the same second get unrelated ones.
TEST_F(ComposeTest, EachMessageDrawsItsOwnBoundary) {
  const std::string list = Input("a.bin", "abc");
  ScriptedPeer peer({AcceptsOneMail(AcceptsOneMail(Greeted()))});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "One", "Hi", list.c_str(), 0), 0);
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Two", "Hi", list.c_str(), 0), 0);
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  const Lines sent = peer.Transcript();
  ASSERT_EQ(sent.size(), 9u);
  const std::string first = BoundaryOf(sent[4]);
  const std::string second = BoundaryOf(sent[8]);
  EXPECT_EQ(first.rfind("___boundary__qx_", 0), 0u) << first;
  EXPECT_EQ(second.rfind("___boundary__qx_", 0), 0u) << second;
  EXPECT_NE(first, second);
  EXPECT_EQ(first.find_first_of(" .:"), std::string::npos) << "no clock fields: " << first;
}

// Should a text that goes out unencoded hold the message's boundary after
// all (it is in the session for all to see once a part is added), nothing
// of it is sent: the body is refused with the mail abandoned, a copied file
// is refused with its part taken back. Files are checked as they are
// copied, so the boundary is also found across two blocks of the copy.
TEST_F(ComposeTest, BoundaryInAnUnencodedPartIsRefused) {
  ScriptedPeer peer({Greeted()
                         .Expect()
                         .Send("250 sender ok\r\n")
                         .Expect()
                         .Send("250 rcpt ok\r\n")
                         .Expect()
                         .Send("250 reset\r\n")});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  ASSERT_EQ(smtp_InitMail(h), 0);
  ASSERT_EQ(smtp_To(h, "bob@example.test"), 0);
  ASSERT_EQ(smtp_AddAttachFile(h, Input("a.bin", "abc").c_str(), 1, "", 1), 0) << LastMessage();
  const std::string boundary = Session(h).boundary();
  const std::string parts = ReadWholeFile(Session(h).attachFileName());

  // 64 KiB is the block of the copy: the boundary straddles its end.
  std::string straddling(64 * 1024 - 10, 'x');
  straddling += "\n--" + boundary + "\n";
  struct Case {
    std::string file;
    int type_code;
  };
  const Case copied[] = {
      {Input("reply.txt", "Quoting:\n--" + boundary + "\nContent-Type: text/html\n\n<p>x</p>\n"), 0},
      {Input("forward.eml", "Subject: fwd\r\n\r\n--" + boundary + "--\r\n"), 4},
      {Input("long.txt", straddling), 0},
      {Input("inline.txt", "no line of its own: x--" + boundary + "x"), 0},
  };
  for (const Case& c : copied) {
    ClearLastMsg();
    EXPECT_EQ(smtp_AddAttachFile(h, c.file.c_str(), c.type_code, "", 0), -1) << c.file;
    EXPECT_EQ(LastMessage(), "E2015 Multipart boundary found in " + c.file.substr(0, 80) + "; not sent");
    EXPECT_EQ(Session(h).attachList().size(), 1u) << c.file;
    EXPECT_TRUE(ReadWholeFile(Session(h).attachFileName()) == parts) << c.file;
  }

  ClearLastMsg();
  const std::string body = "Hi\n--" + boundary + "\nContent-Type: text/html\n\n<p>forged</p>\n";
  EXPECT_EQ(smtp_MailBodyText(h, body.c_str()), -1);
  EXPECT_EQ(LastMessage(), "E2015 Multipart boundary found in the message body; not sent");
  EXPECT_TRUE(Session(h).attachList().empty());
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  const Lines expected{kHelo, kMailFrom, kRcptBob, "RSET\r\n"};
  EXPECT_EQ(peer.Transcript(), expected);
}

// The text part of a message with attachments is declared with the
// session's charset, as a message without attachments always was.
TEST_F(ComposeTest, TextPartBesideAttachmentsNamesItsCharset) {
  const std::string list = Input("a.bin", "abc");
  ScriptedPeer peer({AcceptsOneMail(Greeted())});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  ASSERT_EQ(smtp_SetCharSet(h, "UTF-8"), 0);
  ASSERT_EQ(smtp_SetDefEncodeMethod(h, "8bit"), 0);
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hallo", "Gr\u00fc\u00dfe aus K\u00f6ln",
                          list.c_str(), 0),
            0)
      << LastMessage();
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  const Lines sent = peer.Transcript();
  ASSERT_EQ(sent.size(), 5u);
  const std::string boundary = BoundaryOf(sent[4]);
  EXPECT_NE(sent[4].find("\r\n--" + boundary +
                         "\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"),
            std::string::npos)
      << sent[4];
  const std::vector<std::string> expected = {
      "text/plain\t\tGr\u00fc\u00dfe aus K\u00f6ln",
      "application/octet-stream\ta.bin\t",
      "defects 0",
  };
  EXPECT_EQ(PythonParts(MessageOf(sent[4]), inputs_), expected) << sent[4];
}

}  // namespace
}  // namespace wrenmail::test
