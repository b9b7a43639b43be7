// Protocol cases against the scripted peer: each case is what the server
// does after the login, what the client does, what it must have sent, and the
// result, last message and reply text it must end with.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "smtp_test_support.h"

namespace wrenmail::test {
namespace {

// One row of the parameterized table: the peer's script, the client calls, and the expectations
// that the test below compares. The `result` field is compared with the return of `client`. The
// `last_msg` field is compared with the last message after it was cleared, so only messages set by
// `client` count.
struct ProtocolCase {
  std::string name;
  PeerScript server;                 // after greeting and HELO
  std::function<int(int)> client;    // the calls under test; returns the result
  Lines sent;                        // what the client sent after HELO
  int result;
  std::string last_msg;
  std::string reply;                 // smtp_GetReply afterwards
};

// Lets gtest print a failing case by its name alone, since the `std::function` member has no
// printable form.
void PrintTo(const ProtocolCase& c, std::ostream* out) { *out << c.name; }

// Appends whole copies of `piece` until at least `total` characters are reached, so the result can
// pass `total` by up to one piece less a byte. For example, a 66-byte piece with total 61440 takes
// 931 copies, which is 61446 bytes.
std::string Repeat(const std::string& piece, size_t total) {
  std::string text;
  while (text.size() < total) text += piece;
  return text;
}

// Wraps `smtp_Noop` so it can be passed where an `int(*)(int)` or `client` function is expected.
int Noop(int h) { return smtp_Noop(h); }
// The time-out of 1 is the one the messages report as "after 1 seconds". The cases pair it with a
// peer silence of 1500 or 1800 ms, so the reply comes too late or never.
int WithTimeOut1(int h, int (*op)(int)) {
  smtp_SetTimeOut(h, 1);
  return op(h);
}
// Gives the scripted server time to close the idle session, then runs op.
int AfterServerIdles(int h, int (*op)(int)) {
  // The script closes right after the greeting. The pause lets that close reach the client before
  // `op` runs, so `op` finds it before sending, and the expected transcript stays empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return op(h);
}
// Returns -10 when MAIL fails, a value the library's -1 can't be confused with, so a broken set-up
// step shows as a result mismatch instead of passing.
int StartMail(int h) {
  if (smtp_InitMail(h) != 0) return -10;
  return smtp_To(h, "bob@example.test");
}

// Each expected transcript starts after HELO, since the test prepends `kHelo` itself.
std::vector<ProtocolCase> Cases() {
  return {
      {"ReplyLineSplitAfterTwoCharacters",
       Greeted().Expect().SendSplit("250 ok\r\n", {2}), Noop,
       {"NOOP\r\n"}, 0, "I2105 250 ok\r\n", "250 ok\r\n"},
      {"ReplySplitEverywhere",
       Greeted().Expect().SendSplit("250-first\r\n250 second\r\n", {1, 4, 9, 10, 11, 15}, 15), Noop,
       {"NOOP\r\n"}, 0, "I2105 250-first\r\n250 second\r\n", "250-first\r\n250 second\r\n"},
      {"MultiLineReplyGivesItsClassAndEveryLine",
       Greeted().Expect().Send("250-a\r\n250-b\r\n250 c\r\n"), Noop,
       {"NOOP\r\n"}, 0, "I2105 250-a\r\n250-b\r\n250 c\r\n", "250-a\r\n250-b\r\n250 c\r\n"},
      {"ContinuationEndsOnlyWithItsOwnCode",
       Greeted().Expect().Send("250-a\r\n251 b\r\n250 c\r\n"), Noop,
       {"NOOP\r\n"}, 0, "I2105 250-a\r\n251 b\r\n250 c\r\n", "250-a\r\n251 b\r\n250 c\r\n"},
      {"BareLineFeedsEndLinesToo",
       Greeted().Expect().Send("250-a\n250 b\n"), Noop,
       {"NOOP\r\n"}, 0, "I2105 250-a\n250 b\n", "250-a\n250 b\n"},
      {"ConnectionClosedInsideAMultiLineReply",
       Greeted().Expect().Send("250-a\r\n250-b\r\n").Close(), Noop,
       {"NOOP\r\n"}, -1, "E2108 Connection closed by the server", "250-a\r\n250-b\r\n"},
      {"SecondReplyOfOneReceiveIsDroppedBeforeTheNextCommand",
       Greeted().Expect().Send("250 first\r\n250 stray\r\n").Expect().Send("250 third\r\n"),
       [](int h) { return smtp_Noop(h) + smtp_Noop(h); },
       {"NOOP\r\n", "NOOP\r\n"}, 0, "I2105 250 third\r\n", "250 third\r\n"},
      // Servers close idle sessions: the next call notices before it sends,
      // and reports what the server said last when it said something.
      {"IdleSessionClosedByTheServer",
       Greeted().Close(), [](int h) { return AfterServerIdles(h, Noop); },
       {}, -1, "E2108 Connection closed by the server", ""},
      {"PartingReplyBeforeTheCloseIsTheReason",
       Greeted().Send("421 4.4.2 mail.example.test Error: timeout exceeded\r\n").Close(),
       [](int h) { return AfterServerIdles(h, smtp_InitMail); },
       {}, -1, "E2109 Connection closed by the server: 421 4.4.2 mail.example.test Error: timeout exceeded",
       "421 4.4.2 mail.example.test Error: timeout exceeded\r\n"},
      // The parting reply is the session's reply: its code tells a program
      // that the server gave the session up (421), as for any refusal.
      {"PartingReplyGivesItsCode",
       Greeted().Send("421-4.4.2 idle too long\r\n421 4.4.2 closing\r\n").Close(),
       [](int h) {
         AfterServerIdles(h, Noop);
         return smtp_ReplyCode(h);
       },
       {}, 421, "", "421-4.4.2 idle too long\r\n421 4.4.2 closing\r\n"},
      {"PartingWordsWithoutACodeAreNoReply",
       Greeted().Send("bye now\r\n").Close(),
       [](int h) {
         // A parting line without a reply code leaves no reply: the code is -1 and the reply text
         // is empty.
         AfterServerIdles(h, Noop);
         return smtp_ReplyCode(h);
       },
       {}, -1, "", ""},
      {"SilentServerTimesOut",
       Greeted().Expect().Silence(1800), [](int h) { return WithTimeOut1(h, Noop); },
       {"NOOP\r\n"}, -1, "E2308 Reply timed out after 1 seconds; connection dropped", ""},
      // The late reply must never be read as the answer to the next command:
      // the session gives its connection up when the time-out runs out.
      {"LateReplyIsNeverTakenForTheNextCommand",
       Greeted().Expect().Silence(1500).Send("250 late\r\n").Expect(1000),
       [](int h) {
         // The first noop times out after 1 second and drops the connection. The second then fails
         // at once, and the peer, still waiting in `Expect(1000)`, sees only the end of the
         // stream.
         WithTimeOut1(h, Noop);
         return smtp_Noop(h);
       },
       {"NOOP\r\n", "<eof>"}, -1, "E2305 No control connection established", ""},
      // Each byte comes well inside the time-out, the reply as a whole does not.
      {"DrippedReplyMustBeCompleteWithinTheTimeOut",
       Greeted().Expect().SendSplit("250 slowly\r\n", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 400),
       [](int h) { return WithTimeOut1(h, Noop); },
       {"NOOP\r\n"}, -1, "E2308 Reply timed out after 1 seconds; connection dropped", ""},
      {"NulByteIsKeptAndTheCodeStillRead",
       Greeted().Expect().Send(std::string("250-a\0b\r\n250 c\r\n", 16)), Noop,
       {"NOOP\r\n"}, 0, "I2105 250-a\\x00b\r\n250 c\r\n", std::string("250-a\0b\r\n250 c\r\n", 16)},
      // A host prints the message: a server's escape sequences and bell are
      // shown as codes there, and only there.
      {"ControlCharactersAreShownAsCodesInTheMessageOnly",
       Greeted().Expect().Send("550 \x1b[2J\x1b]0;owned\x07 no\x7f\tway\r\n"), Noop,
       {"NOOP\r\n"}, -1, "E2100 550 \\x1B[2J\\x1B]0;owned\\x07 no\\x7F\tway\r\n",
       "550 \x1b[2J\x1b]0;owned\x07 no\x7f\tway\r\n"},
      {"UnreadableCodeFails",
       Greeted().Expect().Send("hello there\r\n"), Noop,
       {"NOOP\r\n"}, -1, "E2100 hello there\r\n", "hello there\r\n"},
      {"RefusedNoop",
       Greeted().Expect().Send("502 not here\r\n"), Noop,
       {"NOOP\r\n"}, -1, "E2100 502 not here\r\n", "502 not here\r\n"},
      {"DataRefused",
       Greeted().Expect().Send("250 sender ok\r\n").Expect().Send("250 rcpt ok\r\n").Expect().Send(
           "554 no data today\r\n"),
       [](int h) { return StartMail(h) == 0 ? smtp_OpenData(h) : -10; },
       {kMailFrom, "RCPT TO: <bob@example.test>\r\n", "DATA\r\n"}, -1,
       "E2101 Error opening DATA channel. 554 no data today\r\n", "554 no data today\r\n"},
      {"CloseDataRefusedReturnsTheClass",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("354 go\r\n")
           .ExpectData().Send("554 rejected\r\n"),
       [](int h) {
         // Any failure in the set-up returns -10. The case expects `smtp_CloseData` to return 5,
         // the class of the 554 reply, with the data "hi" framed as "hi\r\n" followed by the end
         // mark.
         if (StartMail(h) != 0 || smtp_OpenData(h) != 0 || smtp_WriteRawData(h, "hi") != 0) return -10;
         return smtp_CloseData(h);
       },
       {kMailFrom, "RCPT TO: <bob@example.test>\r\n", "DATA\r\n", "hi\r\n\r\n.\r\n"}, 5,
       "E2102 Mail DATA failed. 554 rejected\r\n", "554 rejected\r\n"},
      {"CloseDataLeavesTheSessionReadyForTheNextMail",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("354 go\r\n")
           .ExpectData().Send("554 rejected\r\n").Expect().Send("250 again\r\n"),
       [](int h) {
         // No data is written, so the data sent is the bare end mark "\r\n.\r\n".
         if (StartMail(h) != 0 || smtp_OpenData(h) != 0) return -10;
         // The refusal's result is ignored; what matters is that the following MAIL is sent and
         // accepted.
         smtp_CloseData(h);
         return smtp_InitMail(h);
       },
       {kMailFrom, "RCPT TO: <bob@example.test>\r\n", "DATA\r\n", "\r\n.\r\n", kMailFrom}, 0,
       "I2105 250 again\r\n", "250 again\r\n"},
      {"QuitWithoutAnswerCountsAsClosed",
       Greeted().Expect().Silence(1800), [](int h) { return WithTimeOut1(h, smtp_Quit); },
       {"QUIT\r\n"}, 0, "I2304 Session closed successfully", "<no session>"},
      {"QuitAnswered",
       Greeted().Expect().Send("221 bye\r\n"), smtp_Quit,
       {"QUIT\r\n"}, 0, "I2105 221 bye\r\n", "<no session>"},
      {"QuitWithTheConnectionClosed",
       Greeted().Expect().Close(), smtp_Quit,
       {"QUIT\r\n"}, -1, "E2108 Connection closed by the server", "<no session>"},
      {"VerifyRefusalSetsNoMessageOfItsOwn",
       Greeted().Expect().Send("550 no such user\r\n"),
       [](int h) {
         // A 550 refusal still returns 0 here, and the last message is only the reply, not a
         // message of the verify call's own.
         char buffer[64];
         return smtp_Verify(h, "nobody", buffer, sizeof buffer);
       },
       {"VRFY nobody\r\n"}, 0, "I2105 550 no such user\r\n", "550 no such user\r\n"},
      {"ExpandRefused",
       Greeted().Expect().Send("502 no\r\n"),
       [](int h) {
         char buffer[4];
         return smtp_Expand(h, "staff", buffer, sizeof buffer);
       },
       {"EXPN staff\r\n"}, 5, "E2100 502 no\r\n", "502 no\r\n"},
      {"HelpWithoutTopicSendsTheBlank",
       Greeted().Expect().Send("214 see the manual\r\n"),
       [](int h) {
         // A null topic still sends the keyword with its trailing blank, "HELP \r\n".
         char buffer[64];
         return smtp_Help(h, nullptr, buffer, sizeof buffer);
       },
       {"HELP \r\n"}, 0, "I2105 214 see the manual\r\n", "214 see the manual\r\n"},
      {"AbortSendsRset",
       Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 reset\r\n").Expect().Send("250 ok\r\n"),
       [](int h) {
         // Its result is not checked; the script's first 250 answers it.
         smtp_InitMail(h);
         const int result = smtp_Abort(h);
         return result == 0 ? smtp_InitMail(h) : -10;  // back in state 0
       },
       {kMailFrom, "RSET\r\n", kMailFrom}, 0, "I2105 250 ok\r\n", "250 ok\r\n"},
      {"AbortRefused",
       Greeted().Expect().Send("500 what\r\n"), smtp_Abort,
       {"RSET\r\n"}, -1, "E2100 500 what\r\n", "500 what\r\n"},
      {"SenderRefused",
       Greeted().Expect().Send("553 not you\r\n"), smtp_InitMail,
       {kMailFrom}, -1, "E2100 553 not you\r\n", "553 not you\r\n"},
      {"SenderTakenFromSetFromAddrUnchanged",
       Greeted().Expect().Send("250 ok\r\n"),
       [](int h) { return smtp_SetFromAddr(h, "bounces@example.test") == 0 ? smtp_InitMail(h) : -10; },
       {"MAIL FROM: bounces@example.test\r\n"}, 0, "I2105 250 ok\r\n", "250 ok\r\n"},
  };
}

// Combines the peer fixture with gtest's parameter access, so each table row becomes its own test.
class ProtocolTest : public SmtpPeerTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(ProtocolTest, Case) {
  const ProtocolCase& c = GetParam();
  ScriptedPeer peer({c.server});
  // Runs the greeting and HELO against the peer before the case's own script steps.
  const int handle = Login(peer);
  ASSERT_GT(handle, 0) << LastMessage();
  // Clears the login's message, so `last_msg` judges only what `client` left.
  ClearLastMsg();
  EXPECT_EQ(c.client(handle), c.result);
  const std::string last = LastMessage();
  EXPECT_EQ(last, c.last_msg);
  // The Quit cases expect "<no session>" here, since the handle no longer names a session after
  // quitting.
  EXPECT_EQ(ReplyText(handle), c.reply);
  DestroySmtpSessions();  // closes the connection so the peer's script can end
  // The transcript is read only after this, once the script has run to its end.
  peer.Finish();
  Lines expected{kHelo};
  expected.insert(expected.end(), c.sent.begin(), c.sent.end());
  EXPECT_EQ(peer.Transcript(), expected);
}

// Names each instantiated test after `ProtocolCase::name`, so names must be unique and usable as
// gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Smtp, ProtocolTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// A reply may grow to the cap, not beyond: a server that floods us loses
// the connection instead of our memory.
TEST_F(SmtpPeerTest, RepliesBeyondTheCapDropTheConnection) {
  // Each line is a 66-byte continuation line, which never ends the reply.
  const std::string line = "250-" + std::string(60, 'x') + "\r\n";
  // 931 lines make 61446 bytes, plus the 9-byte final line, for a 61455-byte reply that must be
  // accepted whole.
  const std::string below_cap = Repeat(line, 60 * 1024) + "250 end\r\n";
  ScriptedPeer fitting({Greeted().Expect().Send(below_cap)});
  const int h = Login(fitting);
  ASSERT_GT(h, 0);
  EXPECT_EQ(smtp_Noop(h), 0);
  EXPECT_EQ(ReplyText(h).size(), below_cap.size());
  DestroySmtpSessions();
  fitting.Finish();

  // The first flood is continuation lines that pass `kMaxReplyBytes` without a final line. The
  // second is 71680 bytes with no line end at all.
  const std::string floods[] = {Repeat(line, kMaxReplyBytes + 1), std::string(70 * 1024, 'x')};
  for (const std::string& flood : floods) {
    // The trailing `Expect` makes the peer wait for more, and the expected transcript shows that
    // it gets only the end of the stream.
    ScriptedPeer peer({Greeted().Expect().Send(flood).Expect()});
    const int handle = Login(peer);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(smtp_Noop(handle), -1);
    EXPECT_EQ(LastMessage(), "I2409 Connection closed");
    // The reply kept after the drop never grows past the cap.
    EXPECT_LE(ReplyText(handle).size(), kMaxReplyBytes);
    EXPECT_EQ(Session(handle).state(), SmtpState::kNoConnection);
    DestroySmtpSessions();
    peer.Finish();
    EXPECT_EQ(peer.Transcript(), (Lines{kHelo, "NOOP\r\n", "<eof>"}));
  }
}

// Dot transparency across calls: the wire must never hold a lone "." line
// that the caller did not mean as the end of the data.
struct DataCase {
  std::string name;
  // When `raw` is true the text goes through `smtp_WriteRawData`, which, by the `RawLines` case,
  // ends each text with CRLF. Otherwise `smtp_WriteData` sends the text as it is, with bare LFs
  // turned into CRLFs.
  std::vector<std::pair<bool, std::string>> writes;  // (raw, text)
  // Everything the client sends after DATA, without the "\r\n.\r\n" that closing adds.
  std::string wire;                                  // data up to the end mark
};

void PrintTo(const DataCase& c, std::ostream* out) { *out << c.name; }

class DataTest : public SmtpPeerTest, public ::testing::WithParamInterface<DataCase> {};

TEST_P(DataTest, DotsAtLineStartsAreDoubled) {
  const DataCase& c = GetParam();
  // MAIL, RCPT and DATA are answered in turn, then `ExpectData` reads the data block before the
  // final 250.
  ScriptedPeer peer({Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send(
                         "354 go\r\n").ExpectData().Send("250 queued\r\n")});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  ASSERT_EQ(StartMail(h), 0);
  ASSERT_EQ(smtp_OpenData(h), 0);
  for (const auto& [raw, text] : c.writes) {
    ASSERT_EQ(raw ? smtp_WriteRawData(h, text.c_str()) : smtp_WriteData(h, text.c_str()), 0);
  }
  EXPECT_EQ(smtp_CloseData(h), 0);
  EXPECT_EQ(LastMessage(), "I2105 250 queued\r\n");
  DestroySmtpSessions();
  peer.Finish();
  const Lines sent = peer.Transcript();
  // The five entries are HELO, MAIL, RCPT, DATA and the data block with its end mark.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[4], c.wire + "\r\n.\r\n");
}

// In `LineStartCarriesOverBetweenCalls`, ".mid line" follows "first part" on the same line and is
// left alone, while ".next line" and ".x" start lines and are doubled. The unfinished "..x" line
// is then closed by the CRLF of the end mark. In `FirstTextAfterData`, a text sent right after
// DATA starts a line, so "." becomes "..".
INSTANTIATE_TEST_SUITE_P(
    Smtp, DataTest,
    ::testing::ValuesIn(std::vector<DataCase>{
        {"RawLines", {{true, "Subject: x"}, {true, ""}, {true, ".hidden"}, {true, "a.b"}, {true, "."}},
         "Subject: x\r\n\r\n..hidden\r\na.b\r\n..\r\n"},
        {"DotLineInsideOneText", {{false, "one\r\n.\r\nRSET\r\n"}}, "one\r\n..\r\nRSET\r\n"},
        {"LineStartCarriesOverBetweenCalls",
         {{false, "first part"}, {false, ".mid line\r\n"}, {false, ".next line"}, {false, "\n"}, {false, ".x"}},
         "first part.mid line\r\n..next line\r\n..x"},
        {"BareLineFeeds", {{false, ".a\n.b\n"}}, "..a\r\n..b\r\n"},
        {"FirstTextAfterData", {{false, "."}}, ".."},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace wrenmail::test
