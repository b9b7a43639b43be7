// The smtp_SendMail flow against the scripted peer: every step that can
// fail, the RSET that abandons the mail, and the empty session afterwards.
#include <functional>
#include <string>
#include <vector>

#include "compose_test_support.h"

namespace wrenmail::test {
namespace {

// The words of a refusal carry the whole reply text of the call, every
// line since its ClearReply.
struct FlowCase {
  std::string name;
  PeerScript server;               // after greeting and HELO
  std::function<int(int)> client;  // returns the result under test
  Lines sent;                      // what the client sent after HELO
  int result;
  std::string last_msg;
  // The state the session is left in: a reply that never came leaves the
  // connection out of step with the server, so it is dropped.
  SmtpState state_after = SmtpState::kReady;
};

void PrintTo(const FlowCase& c, std::ostream* out) { *out << c.name; }

int Send(int h, const char* to = "bob@example.test", const char* cc = nullptr, const char* bcc = nullptr,
         const char* subject = "Hello", const char* attachments = nullptr) {
  return smtp_SendMail(h, to, cc, bcc, subject, "Hi", attachments, 0);
}

std::vector<FlowCase> Cases() {
  const std::string data_prefix = "MIME-Version: 1.0\r\n";
  return {
      {"SenderRefused", Greeted().Expect().Send("550 no sender\r\n").Expect().Send("250 reset\r\n"),
       [](int h) { return Send(h); }, {kMailFrom, "RSET\r\n"}, -1, "E2100 550 no sender\r\n"},
      {"RecipientRefused",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("550 no such user\r\n").Expect().Send("250 reset\r\n"),
       [](int h) { return Send(h); }, {kMailFrom, kRcptBob, "RSET\r\n"}, -1, "E2100 250 ok\r\n550 no such user\r\n"},
      {"CcTextInvalidAfterOneAnnouncedAddress",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send(
           "250 reset\r\n"),
       [](int h) { return Send(h, "bob@example.test", "carl@example.test,,x"); },
       {kMailFrom, kRcptBob, "RCPT TO: <carl@example.test>\r\n", "RSET\r\n"}, -1,
       "E2106 Invalid address: carl@example.test,,x"},
      {"BccRefused",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("550 no\r\n").Expect().Send(
           "250 reset\r\n"),
       [](int h) { return Send(h, "bob@example.test", "", "eve@example.test"); },
       {kMailFrom, kRcptBob, "RCPT TO: <eve@example.test>\r\n", "RSET\r\n"}, -1, "E2100 250 ok\r\n250 ok\r\n550 no\r\n"},
      // AddAttachFile says nothing of its own about a missing file, so the
      // words are the replies of the exchange.
      {"AttachmentMissing",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("250 reset\r\n"),
       [](int h) { return Send(h, "bob@example.test", nullptr, nullptr, "Hello", "/nonexistent/file.bin"); },
       {kMailFrom, kRcptBob, "RSET\r\n"}, -1, "I2105 250 ok\r\n250 ok\r\n250 reset\r\n"},
      // The files of the list are encoded while the message is sent, but one
      // that cannot be opened or read still fails before DATA.
      {"AttachmentNotARegularFile",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("250 reset\r\n"),
       [](int h) { return Send(h, "bob@example.test", nullptr, nullptr, "Hello", "/dev/null"); },
       {kMailFrom, kRcptBob, "RSET\r\n"}, -1, "E2307 Error opening file /dev/null: not a regular file"},
      {"AttachmentUnreadable",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("250 reset\r\n"),
       [](int h) { return Send(h, "bob@example.test", nullptr, nullptr, "Hello", "/proc/self/mem"); },
       {kMailFrom, kRcptBob, "RSET\r\n"}, -1, "E2307 Error opening file /proc/self/mem: Input/output error"},
      {"SubjectWithALineBreakIsRefusedBeforeAnythingIsAnnounced", Greeted().Expect().Send("250 reset\r\n"),
       [](int h) { return Send(h, "bob@example.test", nullptr, nullptr, "Hi\r\nBcc: eve@example.test"); },
       {"RSET\r\n"}, -1, "E2004 Line break not allowed in: Hi\r\nBcc: eve@example.test"},
      {"SubjectWithABareLineFeed", Greeted().Expect().Send("250 reset\r\n"),
       [](int h) { return Send(h, "bob@example.test", nullptr, nullptr, "Hi\nX-Evil: 1"); }, {"RSET\r\n"}, -1,
       "E2004 Line break not allowed in: Hi\nX-Evil: 1"},
      {"ZoneWithALineBreak",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("250 reset\r\n"),
       [](int h) {
         smtp_SetTimeZone("+0100\r\nBcc: eve@example.test");
         return Send(h);
       },
       {kMailFrom, kRcptBob, "RSET\r\n"}, -1, "E2004 Line break not allowed in: +0100\r\nBcc: eve@example.test"},
      {"DataRefused",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("554 no data today\r\n")
           .Expect().Send("250 reset\r\n"),
       [](int h) { return Send(h); }, {kMailFrom, kRcptBob, "DATA\r\n", "RSET\r\n"}, -1,
       "E2101 Error opening DATA channel. 554 no data today\r\n"},
      // The data went out; nothing is left to reset.
      {"FinalReplyRefused",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("354 go\r\n").ExpectData()
           .Send("554 rejected\r\n"),
       [](int h) { return Send(h); }, {kMailFrom, kRcptBob, "DATA\r\n", "<data>"}, -1,
       "E2102 Mail DATA failed. 554 rejected\r\n"},
      {"ServerSilentAfterTheData",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("354 go\r\n").ExpectData()
           .Silence(2500),
       [](int h) { return Send(h); }, {kMailFrom, kRcptBob, "DATA\r\n", "<data>"}, -1,
       "E2308 Reply timed out after 2 seconds; connection dropped", SmtpState::kNoConnection},
      {"OpenTransactionIsResetFirst",
       AcceptsOneMail(Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 reset\r\n")),
       [](int h) {
         smtp_InitMail(h);
         return Send(h);
       },
       {kMailFrom, "RSET\r\n", kMailFrom, kRcptBob, "DATA\r\n", "<data>"}, 0,
       "I2105 250 reset\r\n250 sender ok\r\n250 rcpt ok\r\n354 go ahead\r\n250 queued\r\n"},
      {"SecondMailAfterARefusedOneNeedsNoAbort",
       AcceptsOneMail(Greeted().Expect().Send("250 ok\r\n").Expect().Send("550 no\r\n").Expect().Send(
           "250 reset\r\n")),
       [](int h) {
         Send(h);
         return Send(h);
       },
       {kMailFrom, kRcptBob, "RSET\r\n", kMailFrom, kRcptBob, "DATA\r\n", "<data>"}, 0,
       "I2105 250 sender ok\r\n250 rcpt ok\r\n354 go ahead\r\n250 queued\r\n"},
  };
}

class FlowTest : public ComposeTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FlowTest, ResultMessageTranscriptAndAnEmptySession) {
  const FlowCase& c = GetParam();
  ScriptedPeer peer({c.server});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  EXPECT_EQ(c.client(h), c.result);
  EXPECT_EQ(LastMessage(), c.last_msg);

  const CSmtp& session = Session(h);
  EXPECT_EQ(session.state(), c.state_after);
  EXPECT_TRUE(session.to().empty() && session.cc().empty() && session.bcc().empty());
  EXPECT_TRUE(session.subject().empty() && session.date().empty() && session.attachList().empty());

  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  Lines sent = peer.Transcript();
  ASSERT_FALSE(sent.empty());
  sent.erase(sent.begin());  // HELO
  for (std::string& line : sent) {
    if (line.rfind("MIME-Version: 1.0\r\n", 0) == 0) line = "<data>";
  }
  EXPECT_EQ(sent, c.sent);
}

INSTANTIATE_TEST_SUITE_P(Flow, FlowTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// A subject or date with a line break is refused where it is given, so it
// can never reach the header block.
TEST_F(ComposeTest, SubjectOrDateWithALineBreakIsRefused) {
  for (const bool date : {false, true}) {
    ScriptedPeer peer({Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send(
        "250 reset\r\n")});
    const int h = Login(peer);
    ASSERT_GT(h, 0) << LastMessage();
    ASSERT_EQ(smtp_InitMail(h), 0);
    ASSERT_EQ(smtp_To(h, "bob@example.test"), 0);
    const char* bad = "x\r\nBcc: eve@example.test";
    EXPECT_EQ(date ? smtp_Date(h, bad) : smtp_Subject(h, bad), -1);
    EXPECT_EQ(LastMessage(), std::string("E2004 Line break not allowed in: ") + bad);
    smtp_Abort(h);
    EXPECT_TRUE(peer.Finish()) << peer.Problem();
    const Lines sent = peer.Transcript();
    EXPECT_EQ(sent, (Lines{kHelo, kMailFrom, kRcptBob, "RSET\r\n"})) << (date ? "date" : "subject");
    DestroySmtpSessions();
  }
}

// A connection that breaks while the message streams out: the server still
// expects data, so the session must not carry on as if it were idle.
TEST_F(ComposeTest, ConnectionBrokenWhileStreamingDropsTheSession) {
  std::string bytes(6 * 1024 * 1024, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string list = Input("big.bin", bytes);
  ScriptedPeer peer({Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send(
      "354 go\r\n").Silence(300).Reset()});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  EXPECT_EQ(Send(h, "bob@example.test", nullptr, nullptr, "Hello", list.c_str()), -1);
  EXPECT_EQ(LastMessage().rfind("E2306 Error on socket: ", 0), 0u) << LastMessage();
  const CSmtp& session = Session(h);
  EXPECT_FALSE(session.connected());
  EXPECT_EQ(session.state(), SmtpState::kNoConnection);
  EXPECT_TRUE(session.to().empty() && session.attachList().empty());
  // The next mail is told plainly that there is no connection.
  EXPECT_EQ(Send(h), -1);
  EXPECT_EQ(LastMessage(), "E2305 No control connection established");
  peer.Finish();
}

}  // namespace
}  // namespace wrenmail::test
