// Whole messages sent with smtp_SendMail and the step functions against the
// scripted peer: the exact bytes of each shape in the temporary files and on
// the wire, for the fixed clock and zone of the fixture.
#include <functional>
#include <string>
#include <vector>

#include "compose_test_support.h"

namespace wrenmail::test {
namespace {

// Header lines that follow the MIME lines, in the order the session writes them: From, To, CC only
// when cc is non-empty, Subject, and the date line last. An empty to still gives "To: " with its
// line end, and an empty subject gives "Subject: " alone. The defaults are the header of the usual
// send to one recipient.
std::string HeaderBlock(const std::string& to = "<bob@example.test>", const std::string& cc = "",
                        const std::string& subject = "Hello", const std::string& date = kDateLine) {
  std::string block = kFromLine;
  block += "To: " + to + "\r\n";
  if (!cc.empty()) block += "CC: " + cc + "\r\n";
  block += "Subject: " + subject + "\r\n";
  return block + date;
}

// Header file of a message without attachments: MIME-Version, the content type line or lines, the
// header block, an empty line, the body as expected on the wire, then CR LF and the dot line that
// ends DATA. Plain("Hi") thus ends with the date line's CR LF, an empty CR LF, "Hi", CR LF, "."
// and CR LF.
std::string Plain(const std::string& body, const std::string& header = HeaderBlock(),
                  const std::string& type = "Content-Type: text/plain; charset=\"us-ascii\"\r\n") {
  return "MIME-Version: 1.0\r\n" + type + header + "\r\n" + body + "\r\n.\r\n";
}

// Header file of a multipart message. kBoundary stands in the content type until WithBoundary
// swaps in the session's drawn boundary. after_header holds the text part, or nothing when there
// is no body. The dot line is not here but at the end of the attachment file.
std::string Mixed(const std::string& after_header) {
  return std::string("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"") + kBoundary +
         "\"\r\n" + HeaderBlock() + "\r\n" + after_header;
}

const std::string kDelimiter = std::string("--") + kBoundary + "\r\n";
// Closes the multipart body and carries the end-of-data dot line, so with attachments it is the
// attachment file, not the header file, that ends DATA.
const std::string kClosing = std::string("--") + kBoundary + "--\r\n.\r\n";
// The text part's head: declared with the session's charset like a message
// without attachments.
const std::string kTextHead = "Content-Type: text/plain; charset=\"us-ascii\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
// Part expected for a.bin holding "abc" and added with encoding: a lower-case content-type, the
// base64 body on one line, and a Content-Disposition line that the unencoded text part of
// StepByStepWithACopiedTextPart lacks.
const std::string kBinPart = kDelimiter +
                             "content-type: application/octet-stream; name=\"a.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n"
                             "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\n"
                             "YWJj\r\n";
// notes.txt is text, so its part keeps text/plain with the us-ascii charset and its name, while
// its bytes still go out base64 with a disposition line.
const std::string kTextPart = kDelimiter +
                              "content-type: text/plain; charset=\"us-ascii\"; name=\"notes.txt\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n"
                              "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\n"
                              "aGVsbG8NCg==\r\n";

// One parameterised shape. setup runs on the logged-in handle before smtp_SendMail, and the char
// pointers reach smtp_SendMail as they are, nullptr included. recipients is the number of RCPT
// commands the peer accepts and sets the transcript length to recipients + 4: HELO, MAIL FROM,
// each RCPT, DATA and the data.
struct ShapeCase {
  std::string name;
  std::function<void(int)> setup;
  const char* to;
  const char* cc;
  const char* bcc;
  const char* subject;
  const char* body;
  bool attach;  // a.bin and notes.txt
  int recipients;
  std::string header_file;
  std::string attach_file;  // only checked with attachments
};

void Nothing(int) {}

std::vector<ShapeCase> ShapeCases() {
  // Traced examples: " utf-8 " is declared trimmed. Bcc eve gets an RCPT, making four recipients,
  // but appears in no header. A lone CR or LF becomes CR LF, and each line that starts with a dot
  // gains one more. With +0200 set by the caller the fixture's 09:05:07 is kept and only the zone
  // text changes.
  return {
      {"PlainSevenBit", Nothing, "bob@example.test", nullptr, nullptr, "Hello", "Hi", false, 1, Plain("Hi"), ""},
      {"OtherLetterCaseIsDeclared", [](int h) { smtp_SetDefEncodeMethod(h, "7BIT"); }, "bob@example.test",
       nullptr, nullptr, "Hello", "Hi", false, 1,
       Plain("Hi", HeaderBlock(),
             "Content-Type: text/plain; charset=\"us-ascii\"\r\nContent-Transfer-Encoding: 7BIT\r\n"),
       ""},
      {"Charset", [](int h) { smtp_SetCharSet(h, " utf-8 "); }, "bob@example.test", "", "", "Hello", "Hi",
       false, 1, Plain("Hi", HeaderBlock(), "Content-Type: text/plain; charset=\"utf-8\"\r\n"), ""},
      {"FoldedToWithCcAndHiddenBcc", Nothing, "bob@example.test, carl@example.test", "dora@example.test",
       "eve@example.test", "Hello", "Hi", false, 4,
       Plain("Hi", HeaderBlock("<bob@example.test>,\r\n    <carl@example.test>", "<dora@example.test>")), ""},
      {"EmptyToStillWritesTheLine", Nothing, "", nullptr, nullptr, "Hello", "Hi", false, 0,
       Plain("Hi", HeaderBlock("")), ""},
      {"EmptySubject", Nothing, "bob@example.test", nullptr, nullptr, nullptr, "Hi", false, 1,
       Plain("Hi", HeaderBlock("<bob@example.test>", "", "")), ""},
      {"BodyEndingInCrLfGivesAnEmptyLineBeforeTheDot", Nothing, "bob@example.test", nullptr, nullptr, "Hello",
       "Hi\r\n", false, 1, Plain("Hi\r\n"), ""},
      {"DotsThatBeginLinesAreDoubled", Nothing, "bob@example.test", nullptr, nullptr, "Hello",
       ".first\r\nmid.dle\r\n.\r\n..two", false, 1, Plain("..first\r\nmid.dle\r\n..\r\n...two"), ""},
      {"BareLineFeedsBecomeCrLf", Nothing, "bob@example.test", nullptr, nullptr, "Hello", "one\n.two\n\nthree",
       false, 1, Plain("one\r\n..two\r\n\r\nthree"), ""},
      {"BareCarriageReturnsBecomeCrLf", Nothing, "bob@example.test", nullptr, nullptr, "Hello",
       "x\r.\r\nMAIL FROM:<s@x>\r\rend\r", false, 1, Plain("x\r\n..\r\nMAIL FROM:<s@x>\r\n\r\nend\r\n"), ""},
      {"EmptyBodyWithoutAttachments", Nothing, "bob@example.test", nullptr, nullptr, "Hello", nullptr, false, 1,
       Plain(""), ""},
      {"DateGivenByTheCaller", [](int h) { smtp_Date(h, "Mon, 1 Jan 2001 00:00:00 -0000"); },
       "bob@example.test", nullptr, nullptr, "Hello", "Hi", false, 1,
       Plain("Hi", HeaderBlock("<bob@example.test>", "", "Hello", "Date: Mon, 1 Jan 2001 00:00:00 -0000\r\n")),
       ""},
      {"ZoneSetByTheCaller", [](int) { smtp_SetTimeZone("+0200"); }, "bob@example.test", nullptr, nullptr,
       "Hello", "Hi", false, 1,
       Plain("Hi", HeaderBlock("<bob@example.test>", "", "Hello", "Date: Fri, 05 Jan 2001 09:05:07 +0200\r\n")),
       ""},
      {"AttachmentsAndBody", Nothing, "bob@example.test", nullptr, nullptr, "Hello", ".Hi\nthere", true, 1,
       Mixed(kDelimiter + kTextHead + "..Hi\r\nthere\r\n"),
       kBinPart + kTextPart + kClosing},
      {"AttachmentsWithoutBody", Nothing, "bob@example.test", nullptr, nullptr, "Hello", "", true, 1, Mixed(""),
       kBinPart + kTextPart + kClosing},
  };
}

// Combines the ComposeTest fixture's helpers (Login, Input, Session) with a ShapeCase parameter.
class ShapeTest : public ComposeTest, public ::testing::WithParamInterface<ShapeCase> {};

// Checks one shape three ways: the header file, the attachment file, and the bytes the peer
// received, which must be the two files joined.
TEST_P(ShapeTest, HeaderFileAttachmentFileAndWire) {
  const ShapeCase& c = GetParam();
  // Both inputs are written for every case and joined with ", ". The list is passed only when
  // attach is set.
  const std::string list = Input("a.bin", "abc") + ", " + Input("notes.txt", "hello\r\n");
  ScriptedPeer peer({AcceptsOneMail(Greeted(), c.recipients)});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  // Settings are applied after login and before the send, so the composed message uses them.
  c.setup(h);
  EXPECT_EQ(smtp_SendMail(h, c.to, c.cc, c.bcc, c.subject, c.body, c.attach ? list.c_str() : nullptr, 0), 0)
      << LastMessage();
  // A successful send still leaves a message behind: it must start with I2105 followed by the
  // peer's reply to MAIL FROM.
  EXPECT_EQ(LastMessage().rfind("I2105 250 sender ok\r\n", 0), 0u) << LastMessage();

  CSmtp& session = Session(h);
  const std::string boundary = session.boundary();
  // The boundary is drawn afresh for each message, so expectations are written with the
  // placeholder and filled in from the session.
  const std::string header_file = WithBoundary(c.header_file, boundary);
  const std::string attach_file = WithBoundary(c.attach_file, boundary);
  EXPECT_EQ(ReadWholeFile(session.headerFileName()), header_file);
  if (c.attach) {
    EXPECT_EQ(ReadWholeFile(session.attachFileName()), attach_file);
  }
  // After a send the session is back in kReady, with recipients, subject, date and the attachment
  // list emptied. A date given by smtp_Date therefore lasts for one message.
  EXPECT_EQ(session.state(), SmtpState::kReady);
  EXPECT_TRUE(session.to().empty() && session.cc().empty() && session.bcc().empty());
  EXPECT_TRUE(session.subject().empty() && session.date().empty() && session.attachList().empty());

  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  Lines sent = peer.Transcript();
  ASSERT_EQ(sent.size(), static_cast<size_t>(c.recipients) + 4);
  EXPECT_EQ(sent[1], kMailFrom);
  EXPECT_EQ(sent[sent.size() - 2], "DATA\r\n");
  // DATA carries the header file followed by the attachment file as one transcript entry. Without
  // attachments it carries the header file alone, which then holds the dot line.
  EXPECT_EQ(sent.back(), header_file + (c.attach ? attach_file : ""));
  if (c.attach) {
    EXPECT_EQ(BoundaryOf(sent.back()), boundary);
  }
}

// Test names come from ShapeCase::name, so each name must be a distinct identifier.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTest, ::testing::ValuesIn(ShapeCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(ComposeTest, ComputedZoneIsKeptForLaterMessages) {
  ScriptedPeer peer({AcceptsOneMail(AcceptsOneMail(Greeted()))});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hello", "Hi", nullptr, 0), 0);
  // The first send works out the zone from the fixture's local zone and stores the text "+0100".
  EXPECT_EQ(State().time_zone, "+0100");
  {
    // The local clock moves to another zone; the stored text stays.
    ScopedZone elsewhere("<-0330>3:30");
    ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hello", "Hi", nullptr, 0), 0);
    // Under <-0330>3:30 the fixture's instant, 08:05:07 UTC, is local 04:35:07, yet the stored
    // "+0100" is written beside it rather than -0330.
    EXPECT_NE(ReadWholeFile(Session(h).headerFileName()).find("Date: Fri, 05 Jan 2001 04:35:07 +0100\r\n"),
              std::string::npos);
  }
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
}

TEST_F(ComposeTest, SecondMessageWithoutAttachmentsSendsOnlyTheHeaderFile) {
  const std::string list = Input("a.bin", "abc");
  ScriptedPeer peer({AcceptsOneMail(AcceptsOneMail(Greeted()))});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hello", "Hi", list.c_str(), 0), 0);
  const std::string first_parts = ReadWholeFile(Session(h).attachFileName());
  // The second send passes no list, so its DATA is the header file alone.
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hello", "Hi", nullptr, 0), 0);
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  const Lines sent = peer.Transcript();
  ASSERT_EQ(sent.size(), 9u);
  // The first message's data is the multipart header file with the text part, then a.bin's part
  // and the closing delimiter.
  EXPECT_EQ(sent[4], WithBoundary(Mixed(kDelimiter + kTextHead + "Hi\r\n") + kBinPart + kClosing,
                                   BoundaryOf(sent[4])));
  // No boundary here: the second message is single-part again.
  EXPECT_EQ(sent[8], Plain("Hi"));
  // The parts of the first message are still in the file, never sent again.
  EXPECT_EQ(ReadWholeFile(Session(h).attachFileName()), first_parts);
}

// The step by step road: smtp_AddAttachFile with a copied text part, then
// smtp_MailBodyText.
TEST_F(ComposeTest, StepByStepWithACopiedTextPart) {
  // Copied unencoded, ".\nline\r\n.x" becomes "..\r\nline\r\n..x\r\n": each bare LF turns into CR
  // LF, each leading dot is doubled, and a final CR LF is added.
  const std::string dots = Input("dots.txt", ".\nline\r\n.x");
  ScriptedPeer peer({AcceptsOneMail(Greeted())});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  ASSERT_EQ(smtp_InitMail(h), 0);
  ASSERT_EQ(smtp_To(h, "bob@example.test"), 0);
  // Type 0 with encoding off copies the file as a text part. Although it is added before the
  // subject and body, it still follows the text part in the message.
  ASSERT_EQ(smtp_AddAttachFile(h, dots.c_str(), 0, "", 0), 0) << LastMessage();
  ASSERT_EQ(smtp_Subject(h, "Hello"), 0);
  // This is the step that sends; afterwards the reply code is the peer's 250.
  EXPECT_EQ(smtp_MailBodyText(h, "Body"), 0) << LastMessage();
  EXPECT_EQ(smtp_ReplyCode(h), 250);
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  const Lines sent = peer.Transcript();
  ASSERT_EQ(sent.size(), 5u);
  // Unlike kTextPart, this part has a 7bit encoding line and no Content-Disposition.
  EXPECT_EQ(sent[4], WithBoundary(Mixed(kDelimiter + kTextHead + "Body\r\n") + kDelimiter +
                                       "content-type: text/plain; charset=\"us-ascii\"; name=\"dots.txt\"\r\n"
                                       "Content-Transfer-Encoding: 7bit\r\n\r\n"
                                       "..\r\nline\r\n..x\r\n" +
                                       kClosing,
                                   BoundaryOf(sent[4])));
}

// What the host display saw.
struct MeterLog {
  int begins = 0;
  int updates = 0;
  int hides = 0;
  // Total passed to the last meter_begin, with title from the same call.
  int job = 0;
  std::string title;
  // First text of each meter_update, in call order.
  std::vector<std::string> bytes_texts;
};

// Points every callback at log through context. The lambdas capture nothing, so they convert to
// the plain function pointers of wrenmail_display. Only log's address is stored, so log has to
// stay alive while the display is in use.
wrenmail_display DisplayFor(MeterLog& log) {
  wrenmail_display display{};
  display.context = &log;
  // The unnamed arguments are ignored; job is kept as the total the meter counts toward.
  display.meter_begin = [](void* context, const char* title, const char*, const char*, const char*, int job) {
    auto& log = *static_cast<MeterLog*>(context);
    ++log.begins;
    log.title = title;
    log.job = job;
  };
  display.meter_update = [](void* context, const char* bytes_text, const char*, const char*, int) {
    auto& log = *static_cast<MeterLog*>(context);
    ++log.updates;
    log.bytes_texts.push_back(bytes_text);
  };
  display.meter_hide = [](void* context) { ++static_cast<MeterLog*>(context)->hides; };
  return display;
}

TEST_F(ComposeTest, MeterCountsEveryChunkAndHidesAtTheEnd) {
  std::string bytes(3000, '\0');
  // 3000 bytes of varied values, so a.bin goes out base64 and the attachment file is a few KiB.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
  const std::string list = Input("a.bin", bytes);
  MeterLog log;
  const wrenmail_display display = DisplayFor(log);
  wrenmail_SetDisplay(&display);
  ScriptedPeer peer({AcceptsOneMail(AcceptsOneMail(Greeted()))});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();

  // Sent before the meter is switched on: no callback may run.
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hello", "Hi", list.c_str(), 0), 0);
  EXPECT_EQ(log.begins, 0) << "the meter is off by default";
  EXPECT_EQ(log.updates + log.hides, 0);

  smtp_SetProgressBar(h, 1);
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hello", "Hi", list.c_str(), 0), 0);
  // Read after the second send, the files hold that message, whose bytes the meter counted.
  const long header = static_cast<long>(ReadWholeFile(Session(h).headerFileName()).size());
  const long parts = static_cast<long>(ReadWholeFile(Session(h).attachFileName()).size());
  constexpr long kChunk = 64 * 1024;  // one update per chunk sent, per file
  // One update per started 64 KiB block of each file, rounded up. Here both files are under one
  // block, so 1 + 1 = 2.
  const long chunks = (header + kChunk - 1) / kChunk + (parts + kChunk - 1) / kChunk;
  EXPECT_EQ(log.begins, 1);
  EXPECT_EQ(log.title, "Sending Mail");
  // job is the sum of both file sizes, and the last update text is that sum in decimal.
  EXPECT_EQ(log.job, header + parts);
  EXPECT_EQ(log.updates, chunks);
  EXPECT_EQ(log.hides, 1);
  ASSERT_FALSE(log.bytes_texts.empty());
  EXPECT_EQ(log.bytes_texts.back(), std::to_string(header + parts));
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
}

}  // namespace
}  // namespace wrenmail::test
