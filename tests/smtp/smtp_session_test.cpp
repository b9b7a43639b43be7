// Login, handles, settings and the refusals that must leave the wire alone.
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "frame/trace.h"
#include "net/xsoc.h"
#include "smtp_test_support.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

using SmtpSession = SmtpPeerTest;

// The script answers one MAIL FROM and then greets a second login on the same peer. The second
// Login passes an empty full name, so that session's From header is only the bracketed address.
// smtp_Subject talks to no server, so it clears the last message and the reply code reads 0
// afterwards, even though MAIL FROM had just left 250.
TEST_F(SmtpSession, LoginReportsGreetingAndHeloAndFormsTheSenderTexts) {
  ScriptedPeer peer({Greeted().Expect().Send("250 ok\r\n"), Greeted()});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  EXPECT_EQ(LastMessage(), "I2105 220 peer ready\r\n250 hello\r\n");
  EXPECT_EQ(Session(h).sender(), "<ann@example.test>");
  EXPECT_EQ(Session(h).fromHeader(), "\"Ann Example\" <ann@example.test>");
  EXPECT_EQ(Session(h).state(), SmtpState::kReady);
  EXPECT_EQ(smtp_InitMail(h), 0);
  EXPECT_EQ(smtp_ReplyCode(h), 250);
  EXPECT_EQ(smtp_Subject(h, "hello"), 0);
  EXPECT_EQ(LastMessage(), "");  // no server exchange, nothing to report
  EXPECT_EQ(smtp_ReplyCode(h), 0);

  const int second = Login(peer, "");
  ASSERT_GT(second, 0) << LastMessage();
  EXPECT_EQ(Session(second).fromHeader(), "<ann@example.test>");
  // The transcript holds both sessions in order: HELO and MAIL FROM from the first, then HELO from
  // the second. No QUIT follows, so DestroySmtpSessions closes the connections without a goodbye.
  DestroySmtpSessions();
  peer.Finish();
  EXPECT_EQ(peer.Transcript(), (Lines{kHelo, kMailFrom, kHelo}));
}

// A 501 to HELO ends the login at once. The client closes the connection ("<eof>" right after
// HELO, with no QUIT), and no session stays registered. The E2100 message joins the greeting and
// the refusal in the order they arrived.
TEST_F(SmtpSession, RefusedHeloEndsTheLoginAndClosesTheConnection) {
  ScriptedPeer peer({PeerScript().Send("220 peer ready\r\n").Expect().Send("501 bad domain\r\n").Expect()});
  EXPECT_EQ(Login(peer), -1);
  EXPECT_EQ(LastMessage(), "E2100 220 peer ready\r\n501 bad domain\r\n");
  EXPECT_TRUE(SmtpSessions().Empty());
  peer.Finish();
  EXPECT_EQ(peer.Transcript(), (Lines{kHelo, "<eof>"}));
}

// Only a 2xx answer to HELO opens a session; a class-0 line is no success.
TEST_F(SmtpSession, HeloAnswerOfAnyOtherClassRefusesTheLogin) {
  // The three answers fail for different reasons: "099" has class 0, "25" is too short to carry a
  // code, and the empty line has no code at all. Each is appended whole to the greeting in the
  // E2100 message.
  for (const std::string answer : {"099 odd\r\n", "25\r\n", "\r\n"}) {
    ScriptedPeer peer({PeerScript().Send("220 peer ready\r\n").Expect().Send(answer).Expect()});
    EXPECT_EQ(Login(peer), -1) << answer;
    EXPECT_EQ(LastMessage(), "E2100 220 peer ready\r\n" + answer);
    EXPECT_TRUE(SmtpSessions().Empty());
    peer.Finish();
    EXPECT_EQ(peer.Transcript(), (Lines{kHelo, "<eof>"})) << answer;
  }
}

TEST_F(SmtpSession, RefusedGreetingAndMissingServerGiveTheirMessages) {
  int port = 0;
  {
    // No session is left to ask afterwards: the server's words are the message.
    ScriptedPeer refusing({PeerScript().Send("554 go away\r\n").Expect()});
    // The port is kept past the peer's scope, so the same address can be tried again once nothing
    // listens there.
    port = refusing.port();
    EXPECT_EQ(Login(refusing), -1);
    EXPECT_EQ(LastMessage(), "E2100 554 go away\r\n");
    refusing.Finish();
    EXPECT_EQ(refusing.Transcript(), (Lines{"<eof>"}));
  }
  // Nothing listens on that port any more.
  EXPECT_EQ(smtp_LoginMailPort("127.0.0.1", port, "", "ann", "example.test"), -1);
  EXPECT_EQ(LastMessage(), "E2402 Error connecting to 127.0.0.1: Connection refused");
}

// With no session open, any handle gets E2000. Once a session exists, an unknown handle such as h
// + 1000 gets E1200 instead. The second Quit is back to E2000 because the first one removed the
// only session.
TEST_F(SmtpSession, HandlesAreCheckedBeforeAnySessionCode) {
  EXPECT_EQ(smtp_Noop(1), -1);
  EXPECT_EQ(LastMessage(), "E2000 There is no opened handle");
  ScriptedPeer peer({Greeted().Expect().Send("221 bye\r\n")});
  const int h = Login(peer);
  ASSERT_GT(h, 0);
  EXPECT_EQ(smtp_Noop(h + 1000), -1);
  EXPECT_EQ(LastMessage(), "E1200 Invalid handle");
  EXPECT_EQ(smtp_Quit(h), 0);
  EXPECT_EQ(smtp_Quit(h), -1);
  EXPECT_EQ(LastMessage(), "E2000 There is no opened handle");
  peer.Finish();
}

TEST_F(SmtpSession, QuitRemovesTheSessionEvenWhenQuitFails) {
  // The peer serves its connections one after another: one peer per session.
  ScriptedPeer peer({Greeted().Expect().Send("500 no\r\n")});
  // The second session keeps the handle table non-empty. So after the failed Quit, Noop on the
  // removed handle reports E1200 for an unknown handle rather than E2000 for an empty table.
  ScriptedPeer other_peer({Greeted()});
  const int failing = Login(peer);
  const int other = Login(other_peer);
  ASSERT_GT(other, 0);
  EXPECT_EQ(smtp_Quit(failing), -1);
  EXPECT_EQ(LastMessage(), "E2100 500 no\r\n");
  EXPECT_EQ(smtp_Noop(failing), -1);
  EXPECT_EQ(LastMessage(), "E1200 Invalid handle");
  DestroySmtpSessions();
  peer.Finish();
  other_peer.Finish();
}

// WriteData, OpenData, To and CloseData all need an open mail, so each is refused in the ready
// state. The transcript shows that none of them put a byte on the wire; only HELO and the probe
// NOOP reach the peer.
TEST_F(SmtpSession, StepsOutOfOrderAreRefusedWithoutSending) {
  ScriptedPeer peer({Greeted().Expect().Send("250 ok\r\n")});
  const int h = Login(peer);
  ASSERT_GT(h, 0);
  EXPECT_EQ(smtp_WriteData(h, "x"), -1);
  EXPECT_EQ(LastMessage(), "E2103 Command out of sync.");
  EXPECT_EQ(smtp_OpenData(h), -1);
  EXPECT_EQ(LastMessage(), "E2103 Command out of sync.");
  EXPECT_EQ(smtp_To(h, "bob@example.test"), -1);
  EXPECT_EQ(LastMessage(), "E2103 Command out of sync.");
  EXPECT_EQ(smtp_CloseData(h), -1);
  EXPECT_EQ(smtp_To(h, ""), -1);  // the state is checked before the text
  EXPECT_EQ(smtp_Noop(h), 0);
  EXPECT_EQ(smtp_InitMail(h), -1);  // the connection ended with the script
  DestroySmtpSessions();
  peer.Finish();
  EXPECT_EQ(peer.Transcript(), (Lines{kHelo, "NOOP\r\n"}));
}

// After MAIL FROM, an empty or null recipient text returns 0, sends no RCPT and reports nothing.
// The NOOP is the next command the peer sees.
TEST_F(SmtpSession, EmptyRecipientTextSendsNothing) {
  ScriptedPeer peer({Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n")});
  const int h = Login(peer);
  ASSERT_EQ(smtp_InitMail(h), 0);
  EXPECT_EQ(smtp_To(h, ""), 0);
  EXPECT_EQ(smtp_Cc(h, nullptr), 0);
  EXPECT_EQ(LastMessage(), "");
  EXPECT_EQ(smtp_Noop(h), 0);
  DestroySmtpSessions();
  peer.Finish();
  EXPECT_EQ(peer.Transcript(), (Lines{kHelo, kMailFrom, "NOOP\r\n"}));
}

// The reply is the greeting plus the HELO answer: 16 + 11 = 27 bytes. With room for 1, only the
// NUL is written and 27 comes back. With room for 8, seven characters are copied and 27 - 7 = 20
// comes back, which is the count that did not fit. A size of 0 returns -1 without setting a
// message.
TEST_F(SmtpSession, GetReplyFollowsTheCopyOutRule) {
  ScriptedPeer peer({Greeted()});
  const int h = Login(peer);
  char buffer[8] = "xxxxxxx";
  const std::string reply = "220 peer ready\r\n250 hello\r\n";
  EXPECT_EQ(smtp_GetReply(h, buffer, 1), static_cast<int>(reply.size()));
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(smtp_GetReply(h, buffer, sizeof buffer), static_cast<int>(reply.size()) - 7);
  EXPECT_EQ(std::string(buffer), reply.substr(0, 7));
  EXPECT_EQ(smtp_GetReply(h, buffer, 0), -1);
  EXPECT_EQ(LastMessage(), "");  // read back without reporting
  DestroySmtpSessions();
  peer.Finish();
}

// DefaultTimeOut returns the previous default, 2 here. The session copied that 2 at login, so its
// first SetTimeOut returns 2 and not 30. The charset is trimmed of spaces, tabs, CR and LF. A
// blank charset returns -1 silently and leaves "us-ascii". Any nonzero progress switch, here 7,
// turns progress on.
TEST_F(SmtpSession, SettingsOfALiveSession) {
  ScriptedPeer peer({Greeted().Expect().Silence(1800)});
  const int h = Login(peer);
  ASSERT_GT(h, 0);
  EXPECT_EQ(smtp_DefaultTimeOut(30), 2);
  EXPECT_EQ(smtp_SetTimeOut(h, 1), 2);  // the session kept its own copy
  EXPECT_EQ(smtp_SetTimeOut(h, 1), 1);
  EXPECT_EQ(smtp_SetCharSet(h, " \tiso-8859-1 \r\n"), 0);
  EXPECT_EQ(Session(h).charset(), "iso-8859-1");
  ClearLastMsg();
  EXPECT_EQ(smtp_SetCharSet(h, "  \t "), -1);
  EXPECT_EQ(Session(h).charset(), "us-ascii");
  EXPECT_EQ(LastMessage(), "");
  EXPECT_EQ(smtp_SetProgressBar(h, 7), 0);
  EXPECT_TRUE(Session(h).showProgress());
  EXPECT_EQ(smtp_SetDefEncodeMethod(h, "8bit"), 0);
  EXPECT_EQ(Session(h).encoding(), "8bit");
  EXPECT_EQ(smtp_SetTimeOut(h + 99, 5), -1);
  EXPECT_EQ(LastMessage(), "E1200 Invalid handle");
  // The new time-out bounds the next wait.
  EXPECT_EQ(smtp_Noop(h), -1);
  // The peer stays silent for 1800 ms, longer than the 1 s time-out, so the NOOP times out and the
  // connection is dropped.
  EXPECT_EQ(LastMessage(), "E2308 Reply timed out after 1 seconds; connection dropped");
  DestroySmtpSessions();
  peer.Finish();
}

// Each session copies the default progress switch at login. Turning the default on afterwards does
// not reach the session that already exists.
TEST_F(SmtpSession, DefaultProgressSwitchIsCopiedAtLogin) {
  ScriptedPeer peer({Greeted(), Greeted()});
  const int off = Login(peer);
  wrenmail_DefaultProgressBar(1);
  const int on = Login(peer);
  wrenmail_DefaultProgressBar(0);
  EXPECT_FALSE(Session(off).showProgress());
  EXPECT_TRUE(Session(on).showProgress());
  DestroySmtpSessions();
  peer.Finish();
}

// The peer resets the connection after 200 ms. The first NOOP finds it closed (I2409) and moves
// the session to kNoConnection. Later calls differ in their replies: Verify returns 0 with an
// empty buffer but sets E2305, ReplyCode gives -1, and InitMail reports E2107 until Abort has run.
// After Abort it reports E2305.
TEST_F(SmtpSession, LostConnectionThenNoControlConnection) {
  ScriptedPeer peer({Greeted().Silence(200).Reset()});
  const int h = Login(peer);
  ASSERT_GT(h, 0);
  peer.Finish();
  EXPECT_EQ(smtp_Noop(h), -1);
  EXPECT_EQ(LastMessage(), "I2409 Connection closed");
  EXPECT_EQ(Session(h).state(), SmtpState::kNoConnection);
  char buffer[16] = "xxx";
  EXPECT_EQ(smtp_Verify(h, "ann", buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), "");
  EXPECT_EQ(LastMessage(), "E2305 No control connection established");
  EXPECT_EQ(smtp_ReplyCode(h), -1);
  EXPECT_EQ(smtp_InitMail(h), -1);
  EXPECT_EQ(LastMessage(), "E2107 No connection or connection severed.");
  EXPECT_EQ(smtp_Abort(h), -1);  // puts the state to 0 even so
  EXPECT_EQ(LastMessage(), "E2305 No control connection established");
  EXPECT_EQ(smtp_InitMail(h), -1);
  EXPECT_EQ(LastMessage(), "E2305 No control connection established");
  EXPECT_EQ(smtp_Quit(h), 0);  // nothing to say goodbye to
}

// This drives a CSmtp object directly, with no handle table in between. After a successful Quit,
// OpenData reports the severed connection instead of sending DATA.
TEST_F(SmtpSession, OpenDataAfterQuitHasNoConnection) {
  ScriptedPeer peer({Greeted().Expect().Send("221 bye\r\n")});
  CSmtp session("", "ann", "example.test");
  ASSERT_EQ(session.Connect("127.0.0.1", peer.port()), 0);
  EXPECT_EQ(session.Quit(), 0);
  ClearLastMsg();
  EXPECT_EQ(session.OpenData(), -1);
  EXPECT_EQ(LastMessage(), "E2107 No connection or connection severed.");
  peer.Finish();
}

// Before Connect there is nothing to hand out, so the count is 0. After the greeting is read, the
// six-byte buffer receives five raw bytes of "raw bytes" plus the terminating NUL.
TEST_F(SmtpSession, GetBufferHandsOutRawBytesNulTerminated) {
  ScriptedPeer peer({Greeted().Silence(100).Send("raw bytes")});
  CSmtp session("", "ann", "example.test");
  char buffer[6] = "-----";
  EXPECT_EQ(session.GetBuffer(buffer, sizeof buffer), 0);  // not connected yet
  ASSERT_EQ(session.Connect("127.0.0.1", peer.port()), 0);
  EXPECT_EQ(session.GetBuffer(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer), "raw b");
  session.Disconnect();
  peer.Finish();
}

// Outside a host's blocking hook no blocking call is in progress, so the
// disconnect goes straight to the close (on Windows this asks the socket
// layer for real).
TEST_F(SmtpSession, DisconnectTracesItsStepsAndCancelsNoCallOutsideABlockingHook) {
  // At log level 1 the trace holds the operation lines. The regex requires "CSmtp::Disconnect to"
  // followed by a number, then "CSmtp::Disconnected" on a later line, with any one line allowed
  // between them.
  TempDir dir;
  const std::string log = dir.File("disconnect.log");
  ScriptedPeer peer({Greeted()});
  CSmtp session("", "ann", "example.test");
  ASSERT_EQ(session.Connect("127.0.0.1", peer.port()), 0);
  ASSERT_EQ(smtp_EnableLog(log.c_str(), 1), 0);
  session.Disconnect();
  ASSERT_EQ(smtp_DisableLog(), 0);
  peer.Finish();
  const std::string trace = ReadWholeFile(log);
  EXPECT_TRUE(std::regex_search(trace, std::regex(R"(CSmtp::Disconnect to \d+\n.*CSmtp::Disconnected\n)")))
      << trace;
  EXPECT_EQ(trace.find("Cancelled blocking call"), std::string::npos) << trace;
  EXPECT_EQ(session.state(), SmtpState::kNoConnection);
}

// Caller texts that end up inside a command line are refused whole when they
// hold a line break: the probe NOOP must be the next thing the server sees.
struct Refusal {
  // The name both labels the trace and picks the recipient case, which first needs an open mail.
  const char* name;
  // Returns the call's result. -10 marks a failed InitMail, so that failure cannot pass for the
  // expected -1 refusal.
  std::function<int(int)> call;
  std::string message;
};

// The buffer is captured by reference in the lambdas that take a reply buffer. Each case gets its
// own peer and session, so one case's refusal cannot affect the next.
TEST_F(SmtpSession, LineBreaksInCommandTextsAreRefusedBeforeSending) {
  char buffer[32];
  const Refusal cases[] = {
      {"sender", [](int h) { return smtp_SetFromAddr(h, "<a@x>\r\nRCPT TO: <evil@x>"); },
       "E2004 Line break not allowed in: <a@x>\r\nRCPT TO: <evil@x>"},
      {"verify", [&](int h) { return smtp_Verify(h, "ann\r\nRSET", buffer, sizeof buffer); },
       "E2004 Line break not allowed in: ann\r\nRSET"},
      {"expand", [&](int h) { return smtp_Expand(h, "staff\nRSET", buffer, sizeof buffer); },
       "E2004 Line break not allowed in: staff\nRSET"},
      {"help", [&](int h) { return smtp_Help(h, "x\rRSET", buffer, sizeof buffer); },
       "E2004 Line break not allowed in: x\rRSET"},
      {"recipient", [](int h) { return smtp_InitMail(h) == 0 ? smtp_To(h, "bob@x, carl@x\r\nDATA") : -10; },
       "E2106 Invalid address: bob@x, carl@x\r\nDATA"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // The recipient case adds one MAIL FROM exchange to both the script and the expected
    // transcript.
    const bool opens_mail = std::string(c.name) == "recipient";
    PeerScript script = Greeted();
    if (opens_mail) script.Expect().Send("250 ok\r\n");
    ScriptedPeer peer({script.Expect().Send("250 ok\r\n")});
    const int h = Login(peer);
    ASSERT_GT(h, 0);
    EXPECT_EQ(c.call(h), -1);
    EXPECT_EQ(LastMessage(), c.message);
    // The NOOP probe shows the refused text was never sent. If it had been, the peer would see
    // extra lines before NOOP.
    EXPECT_EQ(smtp_Noop(h), 0);
    DestroySmtpSessions();
    peer.Finish();
    Lines expected{kHelo};
    if (opens_mail) expected.push_back(kMailFrom);
    expected.push_back("NOOP\r\n");
    EXPECT_EQ(peer.Transcript(), expected);
  }
}

// Each case puts a line break in a different login text: full name, user, then domain. All are
// refused before any connection, so the peer, which is ready to greet, is never reached.
TEST_F(SmtpSession, LineBreaksInLoginTextsRefuseTheLoginBeforeConnecting) {
  ScriptedPeer peer({PeerScript().Send("220 x\r\n")}, 300);
  const int port = peer.port();
  struct {
    const char* full_name;
    const char* user;
    const char* domain;
    std::string message;
  } cases[] = {
      {"Ann\r\nBcc: x", "ann", "example.test", "E2004 Line break not allowed in: Ann\r\nBcc: x"},
      {"Ann", "ann\n", "example.test", "E2004 Line break not allowed in: ann\n"},
      {"Ann", "ann", "example.test\r\nRSET", "E2004 Line break not allowed in: example.test\r\nRSET"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(smtp_LoginMailPort("127.0.0.1", port, c.full_name, c.user, c.domain), -1);
    EXPECT_EQ(LastMessage(), c.message);
  }
  EXPECT_FALSE(peer.Finish());  // nobody connected
  EXPECT_TRUE(SmtpSessions().Empty());
}

// At level 0 the trace keeps received bytes, each found after a space, but no "CSmtp::" operation
// lines.
TEST_F(SmtpSession, ReceivedBytesReachTheTraceAtLevelZero) {
  TempDir dir;
  const std::string path = dir.File("trace");
  ASSERT_EQ(smtp_EnableLog(path.c_str(), 0), 0);
  ScriptedPeer peer({Greeted()});
  const int h = Login(peer);
  ASSERT_GT(h, 0);
  DestroySmtpSessions();
  smtp_DisableLog();
  peer.Finish();
  const std::string trace = ReadWholeFile(path);
  EXPECT_NE(trace.find(" 220 peer ready\r\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find(" 250 hello\r\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("CSmtp::"), std::string::npos) << trace;  // no operation lines at level 0
}

// A full name is written as a quoted string: its own quotes and backslashes
// are escaped, so it cannot close the quotes and name another sender.
TEST_F(SmtpSession, FullNameIsAQuotedStringInTheFromLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ann Example", "\"Ann Example\" <ann@example.test>"},
      {"Ann \"Boss\" Example", "\"Ann \\\"Boss\\\" Example\" <ann@example.test>"},
      {"x\" <ceo@bank.test>", "\"x\\\" <ceo@bank.test>\" <ann@example.test>"},
      {"back\\slash\\", "\"back\\\\slash\\\\\" <ann@example.test>"},
      {"", "<ann@example.test>"},
  };
  for (const auto& [full_name, from] : cases) {
    // The From header is formed when the object is built, so no connection is needed.
    const CSmtp session(full_name, "ann", "example.test");
    EXPECT_EQ(session.fromHeader(), from) << full_name;
  }
}

// The character set and the encoding are written into header lines.
TEST_F(SmtpSession, LineBreaksInCharsetAndEncodingAreRefused) {
  ScriptedPeer peer({Greeted()});
  const int h = Login(peer);
  ASSERT_GT(h, 0);
  struct {
    int (*set)(int, const char*);
    const char* text;
    std::string message;
  } cases[] = {
      {smtp_SetCharSet, "utf-8\"\r\nBcc: eve@example.test", "E2004 Line break not allowed in: utf-8\"\r\nBcc: eve@example.test"},
      {smtp_SetCharSet, " utf-8\nX: 1 ", "E2004 Line break not allowed in:  utf-8\nX: 1 "},
      {smtp_SetDefEncodeMethod, "8bit\r\nBcc: eve@example.test", "E2004 Line break not allowed in: 8bit\r\nBcc: eve@example.test"},
      {smtp_SetDefEncodeMethod, "8bit\r", "E2004 Line break not allowed in: 8bit\r"},
  };
  // Known values are set first, so each case can show that a refused setter leaves both the
  // charset and the encoding as they were.
  ASSERT_EQ(smtp_SetCharSet(h, "iso-8859-1"), 0);
  ASSERT_EQ(smtp_SetDefEncodeMethod(h, "8bit"), 0);
  for (const auto& c : cases) {
    // Both setters share the signature int(int, const char*), so one table drives them. A lone CR
    // counts as a line break just like LF.
    EXPECT_EQ(c.set(h, c.text), -1) << c.text;
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(Session(h).charset(), "iso-8859-1");
    EXPECT_EQ(Session(h).encoding(), "8bit");
  }
  DestroySmtpSessions();
  peer.Finish();
}

// Cases in the data state: what the server does after the login, what the
// client does, what it must have sent, and how it must end.
struct DataStateCase {
  // Used as the test's name suffix and, through PrintTo, as its printed form.
  std::string name;
  PeerScript server;
  std::function<int(int)> client;
  Lines sent;  // after HELO
  // The client's expected return. -10 marks a setup step that failed before the call under test.
  int result;
  std::string last_msg;
  SmtpState state;
  // The state the session must be in after the client call.
  std::string next_msg;  // of smtp_CloseData afterwards, when not empty
};

// Lets GoogleTest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const DataStateCase& c, std::ostream* out) { *out << c.name; }

// After the greeting, the peer answers MAIL FROM and RCPT TO with 250 and DATA with 354. The
// session is then in the data state.
PeerScript InData() {
  return Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("354 go\r\n");
}

// Returns -10 when InitMail or To fails, so a setup failure is told apart from OpenData's own -1.
int OpenedData(int h) {
  if (smtp_InitMail(h) != 0 || smtp_To(h, "bob@example.test") != 0) return -10;
  return smtp_OpenData(h);
}

// The three command lines that bring a session from ready to the data state, in sending order.
const Lines kToData{kMailFrom, "RCPT TO: <bob@example.test>\r\n", "DATA\r\n"};

Lines ToDataThen(Lines rest) {
  Lines all = kToData;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// More than the two socket buffers of a loopback connection hold.
const std::string& HugeText() {
  // Built once, on first use, and shared by every case that needs it. The loop stops at the first
  // size of 32 MiB or more.
  static const std::string text = [] {
    std::string t;
    while (t.size() < 32u * 1024 * 1024) t += "a line of message text that goes on and on\r\n";
    return t;
  }();
  return text;
}

// The last four cases show how CloseData treats the final reply. Replies with class 0, two digits
// or no code return -1. A 354 returns 3, yet E2102 still reports failure. All four leave the
// session ready.
std::vector<DataStateCase> DataStateCases() {
  return {
      // The connection breaks while the text is going out: the server may
      // hold part of it, and the end mark must never follow that part.
      {"WriteDataCutShortDropsTheConnection", InData().Silence(300).Reset(),
       [](int h) { return OpenedData(h) == 0 ? smtp_WriteData(h, HugeText().c_str()) : -10; }, kToData, -1,
       "E2306 Error on socket: ", SmtpState::kNoConnection, "E2107 No connection or connection severed."},
      {"AbortInsideDataClosesInsteadOfSendingRset",
       InData().Expect().Expect(),
       [](int h) { return OpenedData(h) == 0 && smtp_WriteData(h, "text\r\n") == 0 ? smtp_Abort(h) : -10; },
       ToDataThen({"text\r\n", "<eof>"}), -1, "I2409 Connection closed", SmtpState::kNoConnection,
       "E2107 No connection or connection severed."},
      {"SendMailInsideDataClosesInsteadOfSendingRset",
       InData().Expect(),
       [](int h) {
         if (OpenedData(h) != 0) return -10;
         return smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hi", "Hi", nullptr, 0);
       },
       ToDataThen({"<eof>"}), -1, "I2409 Connection closed", SmtpState::kNoConnection,
       "E2107 No connection or connection severed."},
      {"FinalReplyWithoutAClass",
       InData().ExpectData().Send("099 odd\r\n"),
       [](int h) { return OpenedData(h) == 0 ? smtp_CloseData(h) : -10; },
       ToDataThen({"\r\n.\r\n"}), -1, "E2102 Mail DATA failed. 099 odd\r\n", SmtpState::kReady, ""},
      {"FinalReplyOfTwoDigits",
       InData().ExpectData().Send("25\r\n"),
       [](int h) { return OpenedData(h) == 0 ? smtp_CloseData(h) : -10; },
       ToDataThen({"\r\n.\r\n"}), -1, "E2102 Mail DATA failed. 25\r\n", SmtpState::kReady, ""},
      {"FinalReplyAnEmptyLine",
       InData().ExpectData().Send("\r\n"),
       [](int h) { return OpenedData(h) == 0 ? smtp_CloseData(h) : -10; },
       ToDataThen({"\r\n.\r\n"}), -1, "E2102 Mail DATA failed. \r\n", SmtpState::kReady, ""},
      {"FinalReplyOfClassThreeIsNoAcceptance",
       InData().ExpectData().Send("354 more\r\n"),
       [](int h) { return OpenedData(h) == 0 ? smtp_CloseData(h) : -10; },
       ToDataThen({"\r\n.\r\n"}), 3, "E2102 Mail DATA failed. 354 more\r\n", SmtpState::kReady, ""},
  };
}

class DataStateTest : public SmtpPeerTest, public ::testing::WithParamInterface<DataStateCase> {};

TEST_P(DataStateTest, Case) {
  const DataStateCase& c = GetParam();
  ScriptedPeer peer({c.server});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  // Clears the login's message, so last_msg is checked only against what the client call left.
  ClearLastMsg();
  EXPECT_EQ(c.client(h), c.result);
  // Only the prefix is compared. That lets the socket error text after "E2306 Error on socket: "
  // vary by platform.
  EXPECT_EQ(LastMessage().substr(0, c.last_msg.size()), c.last_msg) << LastMessage();
  EXPECT_EQ(Session(h).state(), c.state);
  if (!c.next_msg.empty()) {
    // A follow-up CloseData shows what the session reports once the connection is gone.
    EXPECT_EQ(smtp_CloseData(h), -1);
    EXPECT_EQ(LastMessage(), c.next_msg);
  }
  DestroySmtpSessions();
  peer.Finish();
  Lines sent = peer.Transcript();
  ASSERT_FALSE(sent.empty());
  // The first transcript line is HELO, and the case's sent list starts after it.
  sent.erase(sent.begin());  // HELO
  EXPECT_EQ(sent, c.sent);
}

INSTANTIATE_TEST_SUITE_P(Smtp, DataStateTest, ::testing::ValuesIn(DataStateCases()),
                         [](const auto& info) { return info.param.name; });

// Inside DATA a QUIT would be a line of the message, and the server would go
// on waiting for the rest: the quit drops the connection, and the caller
// learns that the mail was not sent.
TEST_F(SmtpSession, QuitInsideDataDropsTheConnectionAndSaysTheMailWasNotSent) {
  // After DATA the peer reads one text line and then waits for the connection to close. Quit must
  // drop the connection rather than send QUIT as message text. It returns -1 with E2115 and
  // removes the session, so the NOOP afterwards finds no handle at all.
  ScriptedPeer peer({InData().Expect().Expect()});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  ASSERT_EQ(OpenedData(h), 0);
  ASSERT_EQ(smtp_WriteData(h, "text\r\n"), 0);
  smtp_SetTimeOut(h, 1);
  EXPECT_EQ(smtp_Quit(h), -1);
  EXPECT_EQ(LastMessage(), "E2115 Mail not sent: the session was quit inside DATA; connection dropped");
  EXPECT_EQ(smtp_Noop(h), -1);
  EXPECT_EQ(LastMessage(), "E2000 There is no opened handle");
  peer.Finish();
  Lines expected{kHelo};
  for (const Lines& part : {kToData, Lines{"text\r\n", "<eof>"}}) expected.insert(expected.end(), part.begin(), part.end());
  EXPECT_EQ(peer.Transcript(), expected);
}

// Message text leaves with CR LF line ends only, whatever the caller's line
// ends and however the text is split across smtp_WriteData calls: a bare CR
// ends a line on some servers, and a "." after it could end the message
// there and smuggle the rest in as commands.
TEST_F(SmtpSession, WriteDataSendsCrLfLineEndsOnlyForEverySplit) {
  // Bare CR and bare LF each become CR LF, and a "\r\r\n" pair counts as two line ends. A dot at
  // the start of any line is doubled, including a final "." that has no line end. In case three,
  // ".\r\r.\n\n." becomes "..\r\n\r\n..\r\n\r\n..".
  const std::pair<std::string, std::string> cases[] = {
      {"x\r.\r\nMAIL FROM:<s@x>", "x\r\n..\r\nMAIL FROM:<s@x>"},
      {"a\n.\nb\r\r\n.c\r", "a\r\n..\r\nb\r\n\r\n..c\r\n"},
      {".\r\r.\n\n.", "..\r\n\r\n..\r\n\r\n.."},
      {"plain\r\n.line\r\n", "plain\r\n..line\r\n"},
  };
  // Every split in two, and one byte a call.
  std::vector<std::pair<size_t, std::vector<std::string>>> runs;
  // A text of n bytes gives n + 1 two-piece runs, with empty pieces at both ends, plus one run of
  // single bytes. The 14-byte fourth case yields 16 runs.
  for (size_t c = 0; c < std::size(cases); ++c) {
    const std::string& text = cases[c].first;
    for (size_t cut = 0; cut <= text.size(); ++cut) runs.push_back({c, {text.substr(0, cut), text.substr(cut)}});
    std::vector<std::string> bytes;
    for (char b : text) bytes.push_back(std::string(1, b));
    runs.push_back({c, bytes});
  }
  // Each run needs a full exchange: MAIL FROM, RCPT TO and DATA answered, then the data block
  // answered with 250.
  PeerScript script = Greeted();
  for (size_t i = 0; i < runs.size(); ++i) {
    script.Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send("354 go\r\n").ExpectData().Send(
        "250 queued\r\n");
  }
  ScriptedPeer peer({script});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  for (const auto& [c, pieces] : runs) {
    ASSERT_EQ(OpenedData(h), 0) << LastMessage();
    for (const std::string& piece : pieces) ASSERT_EQ(smtp_WriteData(h, piece.c_str()), 0) << LastMessage();
    ASSERT_EQ(smtp_CloseData(h), 0) << LastMessage();
  }
  DestroySmtpSessions();
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  const Lines sent = peer.Transcript();
  // Each run adds four transcript entries after HELO. Index 1 + i * 4 + 3 is run i's data block.
  // The end mark "\r\n.\r\n" is always appended, even after text that already ends in CR LF.
  ASSERT_EQ(sent.size(), 1 + runs.size() * 4);
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& [c, pieces] = runs[i];
    EXPECT_EQ(sent[1 + i * 4 + 3], cases[c].second + "\r\n.\r\n") << "case " << c << ", pieces " << pieces.size()
                                                                    << ", first " << pieces[0].size();
  }
}

}  // namespace
}  // namespace wrenmail::test
