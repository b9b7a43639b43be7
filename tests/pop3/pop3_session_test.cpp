// The POP3 session against a scripted server: login, replies, queries, LIST.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "pop3_test_support.h"

namespace wrenmail::test {
namespace {

// One table row: script runs on the peer after the login that LoginTo performs, call gets the
// logged-in handle, and result and message must match what the call returns and what LastMessage
// then reports.
struct SessionCase {
  const char* name;
  PeerScript script;                   // after a successful login
  // The lambda may chain calls; the LIST-then-STAT case returns -10 when LIST does not give 0, so
  // a failed first call shows up as a wrong result rather than passing through to the second.
  std::function<int(int handle)> call;
  int result;
  Lines sent;                          // after USER and PASS
  // The exact LastMessage text, code prefix included, so a change of code or wording fails the
  // case.
  std::string message;
};

// Gives the scripted server time to close the idle session, then runs op.
int AfterServerIdles(int handle, int (*op)(int)) {
  // The idle-close scripts close or send their parting line right after login. The 300 ms pause
  // lets that reach the client socket before op runs, so the session sees a dead connection rather
  // than a live one.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // With a null op the handle is not touched at all; QuitRules uses this to only wait before QUIT.
  return op == nullptr ? 0 : op(handle);
}

// A fresh vector per call; each row is then run against its own peer and its own handle.
std::vector<SessionCase> SessionCases() {
  // The long parting line case expects the 39-character prefix "E2109 Connection closed by the
  // server: " plus the first 160 characters of the server's line, 199 in all. The time-out cases
  // keep the peer silent for 2500 ms, past the 2-second time-out LoginTo sets, which is where
  // "after 2 seconds" comes from. An empty sent list means nothing reached the peer after USER and
  // PASS.
  return {
      {"blank lines before the status line are skipped",
       Pop3LoggedIn().Expect().Send("\r\n\n\r\n+OK 3 1024\r\n"),
       [](int h) { return pop3_MailStatus(h); }, 3, {"STAT\r\n"}, "I2105 +OK 3 1024\r\n"},
      {"a bare +OK has no number",
       Pop3LoggedIn().Expect().Send("+OK\r\n"),
       [](int h) { return pop3_MailStatus(h); }, -1, {"STAT\r\n"}, "I2105 +OK\r\n"},
      {"-ERR is a refusal",
       Pop3LoggedIn().Expect().Send("-ERR Unknown command: LAST\r\n"),
       [](int h) { return pop3_LastMailRead(h); }, -1, {"LAST\r\n"},
       "E2100 -ERR Unknown command: LAST\r\n"},
      {"control characters of a refusal are shown as codes, NUL and DEL too",
       Pop3LoggedIn().Expect().Send(std::string("-ERR \x1b[2J\x1b]0;owned\x07 gone\0 \x7f\tend\r\n", 33)),
       [](int h) { return pop3_Noop(h); }, -1, {"NOOP\r\n"},
       "E2100 -ERR \\x1B[2J\\x1B]0;owned\\x07 gone\\x00 \\x7F\tend\r\n"},
      {"-ER alone is a reply of an unknown kind",
       Pop3LoggedIn().Expect().Send("-ER\r\n"),
       [](int h) { return pop3_Noop(h); }, -1, {"NOOP\r\n"},
       "E2100 -ER\r\n"},
      {"a two-character reply is out of sync",
       Pop3LoggedIn().Expect().Send("+O\n"),
       [](int h) { return pop3_ResetMail(h); }, -1, {"RSET\r\n"},
       "E2100 +O\n"},
      {"a one-character reply is out of sync",
       Pop3LoggedIn().Expect().Send("x\n"),
       [](int h) { return pop3_ResetMail(h); }, -1, {"RSET\r\n"},
       "E2100 x\n"},
      {"a status line split over receives",
       Pop3LoggedIn().Expect().SendSplit("+OK 5 900\r\n", {1, 4, 10}),
       [](int h) { return pop3_MailStatus(h); }, 5, {"STAT\r\n"}, "I2105 +OK 5 900\r\n"},
      {"no answer at all times out",
       Pop3LoggedIn().Expect().Silence(2500),
       [](int h) { return pop3_Noop(h); }, -1, {"NOOP\r\n"}, "E2308 Reply timed out after 2 seconds; connection dropped"},
      {"DELE marks a message",
       Pop3LoggedIn().Expect().Send("+OK Marked to be deleted.\r\n"),
       [](int h) { return pop3_DeleteMail(h, 2); }, 0, {"DELE 2\r\n"},
       "I2105 +OK Marked to be deleted.\r\n"},
      {"DELE of a number below 1 sends nothing",
       Pop3LoggedIn(),
       [](int h) { return pop3_DeleteMail(h, 0); }, -1, {},
       "E2112 Invalid message number 0: messages are numbered from 1"},
      {"LIST n gives the size",
       Pop3LoggedIn().Expect().Send("+OK 2 320\r\n"),
       [](int h) { return pop3_GetMailSize(h, 2); }, 320, {"LIST 2\r\n"}, "I2105 +OK 2 320\r\n"},
      {"LIST 0 is refused before anything is sent",
       Pop3LoggedIn(),
       [](int h) { return pop3_GetMailSize(h, 0); }, -1, {},
       "E1201 Syntax: pop3_GetMailSize requires mail message number > 0"},
      {"LIST on an empty mailbox reads no list",
       Pop3LoggedIn().Expect().Send("+OK 0 messages:\r\n.\r\n"),
       [](int h) { return pop3_ListMails(h); }, 0, {"LIST\r\n"}, "I2105 +OK 0 messages:\r\n"},
      {"LIST with a bare +OK reads and counts the list",
       Pop3LoggedIn().Expect().Send("+OK\r\n1 120\r\n2 200\r\n.\r\n"),
       [](int h) { return pop3_ListMails(h); }, 2, {"LIST\r\n"}, "I2105 +OK\r\n"},
      {"LIST ended by a closed connection is a failed list, not a short one",
       Pop3LoggedIn().Expect().Send("+OK 2 messages:\r\n1 120\r\n2 200\r\n").Close(),
       [](int h) { return pop3_ListMails(h); }, -1, {"LIST\r\n"},
       "E2108 Connection closed by the server"},
      {"LIST of an empty mailbox reads its dot line from a later packet",
       Pop3LoggedIn().Expect().Send("+OK 0\r\n").Silence(300).Send(".\r\n").Expect().Send("+OK 1 120\r\n"),
       [](int h) { return pop3_ListMails(h) == 0 ? pop3_MailStatus(h) : -10; }, 1,
       {"LIST\r\n", "STAT\r\n"}, "I2105 +OK 1 120\r\n"},
      {"a server that closed an idle session is noticed before the command",
       Pop3LoggedIn().Close(),
       [](int h) { return AfterServerIdles(h, pop3_Noop); }, -1, {}, "E2108 Connection closed by the server"},
      {"what the server said before closing is the reason",
       Pop3LoggedIn().Send("-ERR Disconnected for inactivity.\r\n").Close(),
       [](int h) { return AfterServerIdles(h, pop3_MailStatus); }, -1, {},
       "E2109 Connection closed by the server: -ERR Disconnected for inactivity."},
      {"a long parting line is quoted from its head",
       Pop3LoggedIn().Silence(100).Send("-ERR [SYS/TEMP] Disconnected: " + std::string(1000, 'x') + "\r\n").Close(),
       [](int h) { return AfterServerIdles(h, pop3_Noop); }, -1, {},
       ("E2109 Connection closed by the server: -ERR [SYS/TEMP] Disconnected: " + std::string(1000, 'x'))
           .substr(0, 39 + 160)},
      {"LIST ended by silence is a failed list",
       Pop3LoggedIn().Expect().Send("+OK 2 messages:\r\n1 120\r\n").Silence(2500),
       [](int h) { return pop3_ListMails(h); }, -1, {"LIST\r\n"},
       "E2107 No connection or connection severed."},
  };
}

// The ASSERT on the handle ends the whole loop at the first case whose login fails, so later cases
// do not run.
TEST(Pop3Session, ScriptedCases) {
  for (SessionCase& c : SessionCases()) {
    ScriptedPeer peer({c.script});
    // LoginTo's default time-out of 2 seconds applies to every table case.
    const int handle = LoginTo(peer);
    ASSERT_GT(handle, 0) << c.name;
    EXPECT_EQ(c.call(handle), c.result) << c.name;
    EXPECT_EQ(LastMessage(), c.message) << c.name;
    // No case script answers QUIT, so the time-out is lowered to 0 before sending it.
    pop3_SetTimeOut(handle, 0);
    pop3_Quit(handle);
    // Finish ends the peer before its transcript is read; its result is not checked in this loop.
    peer.Finish();
    // Example: a STAT case keeps 2 login lines plus 1 = 3 entries, so a fourth entry such as
    // "QUIT\r\n" or the peer's "<eof>" marker is dropped before the comparison.
    Lines sent = peer.Transcript();
    // The QUIT (or the end of the connection) the peer saw last is not part of the case.
    while (sent.size() > kLoginLines.size() + c.sent.size()) sent.pop_back();
    // The comparison is ordered, so the login lines must come first and the case's commands after
    // them, in the order given.
    EXPECT_EQ(sent, WithLogin(c.sent)) << c.name;
  }
}

// Apart from the table: under Wine the scripted peer's reset arrives as an
// orderly close, and the Windows run leaves this one case out.
TEST(Pop3Session, ResetConnectionSaysSo) {
  // Reset is scripted right after NOOP arrives, so NOOP is the command that meets the reset.
  ScriptedPeer peer({Pop3LoggedIn().Expect().Reset()});
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(pop3_Noop(handle), -1);
  EXPECT_EQ(LastMessage(), "E2306 Error on socket: Connection reset");
  pop3_SetTimeOut(handle, 0);
  pop3_Quit(handle);
  peer.Finish();
  // Compared untrimmed: after the reset only the login lines and NOOP may appear, with no QUIT
  // after them.
  EXPECT_EQ(peer.Transcript(), WithLogin({"NOOP\r\n"}));
}

// A server that stops inside a message: the caller hears that the transfer
// timed out (not the +OK that began it), and the half-read connection is
// dropped, so the next command fails at once instead of waiting again.
TEST(Pop3Session, StallInsideAMessageTimesTheTransferOut) {
  // The reply announces 180 octets but sends only part of them, then 2500 ms of silence. That is
  // longer than the 1-second time-out passed to LoginTo below, hence "after 1 seconds" in the
  // message.
  ScriptedPeer peer({Pop3LoggedIn().Expect().Send("+OK 180 octets\r\nSubject: x\r\n\r\npart").Silence(2500)});
  const int handle = LoginTo(peer, 1);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(pop3_RetrieveMail(handle, 1), -1);
  EXPECT_EQ(LastMessage(), "E2111 Transfer timed out after 1 seconds; connection dropped");
  EXPECT_EQ(pop3_Noop(handle), -1);
  EXPECT_EQ(LastMessage(), "E2107 No connection or connection severed.");
  pop3_Quit(handle);
  peer.Finish();
  // Only RETR follows the login: neither the later NOOP nor QUIT reached the peer, which shows the
  // connection was really dropped.
  EXPECT_EQ(peer.Transcript(), WithLogin({"RETR 1\r\n"}));
}

TEST(Pop3Session, ListResultsAreReadBack) {
  ScriptedPeer peer({Pop3LoggedIn()
                         .Expect()
                         .Send("+OK 2 messages:\r\n1 120\r\n2 200\r\n.\r\n")
                         .Expect()
                         .Send("+OK\r\n")});
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0);
  ASSERT_EQ(pop3_ListMails(handle), 2);
  // 14 is the list body alone, "1 120\r\n" and "2 200\r\n" at 7 bytes each; the status line and
  // the dot line are not part of the results.
  EXPECT_EQ(pop3_ResultsSize(handle), 14);
  char results[10];
  // A 10-byte buffer takes 9 characters plus the terminator, and the call returns what is left: 14
  // - 9 = 5.
  EXPECT_EQ(pop3_GetResults(handle, results, sizeof results), 5);
  EXPECT_STREQ(results, "1 120\r\n2 ");
  EXPECT_EQ(pop3_Noop(handle), 0);
  EXPECT_EQ(pop3_ResultsSize(handle), 0);  // any later command empties the results
  // The script has no reply for QUIT, so the time-out is lowered first.
  pop3_SetTimeOut(handle, 0);
  pop3_Quit(handle);
}

TEST(Pop3Session, WrongPasswordFailsWithTheServersLines) {
  // The trailing Expect(1000) lets the peer stay up long enough to record the client's close,
  // which shows as "<eof>" in the transcript.
  ScriptedPeer peer({PeerScript()
                         .Send("+OK ready\r\n")
                         .Expect()
                         .Send("+OK\r\n")
                         .Expect()
                         .Send("-ERR [AUTH] Authentication failed.\r\n")
                         .Expect(1000)});
  // The handle is made directly instead of through LoginTo, which quits on a failed login and
  // returns -1, leaving no handle to check afterwards.
  const int handle = pop3_NewHandle();
  pop3_SetTimeOut(handle, 2);
  EXPECT_EQ(pop3_LoginPort(handle, "127.0.0.1", peer.port(), "demo", "secret"), -1);
  // The message carries all three server lines in the order they arrived, not only the refusing
  // one.
  EXPECT_EQ(LastMessage(), "E2100 +OK ready\r\n+OK\r\n-ERR [AUTH] Authentication failed.\r\n");
  // The session is left without a connection: nothing more is sent.
  EXPECT_EQ(pop3_MailStatus(handle), -1);
  EXPECT_EQ(LastMessage(), "E2107 No connection or connection severed.");
  // Without a connection, QUIT has nothing to send and returns 0.
  EXPECT_EQ(pop3_Quit(handle), 0);
  peer.Finish();
  EXPECT_EQ(peer.Transcript(), (Lines{"USER demo\r\n", "PASS secret\r\n", "<eof>"}));
}

// No session is left to ask after a refused greeting: its words are the
// message.
TEST(Pop3Session, RefusedGreetingGivesTheServersWords) {
  ScriptedPeer peer({PeerScript().Send("-ERR [SYS/TEMP] Too many connections\r\n").Expect(500)});
  const int handle = pop3_NewHandle();
  pop3_SetTimeOut(handle, 2);
  EXPECT_EQ(pop3_LoginPort(handle, "127.0.0.1", peer.port(), "demo", "secret"), -1);
  EXPECT_EQ(LastMessage(), "E2100 -ERR [SYS/TEMP] Too many connections\r\n");
  EXPECT_EQ(pop3_Quit(handle), 0);  // never logged in: nothing to confirm
  peer.Finish();
  // Only "<eof>": the client closed without sending USER or PASS after the refusal.
  EXPECT_EQ(peer.Transcript(), (Lines{"<eof>"}));
}

TEST(Pop3Session, LineBreaksInCallerTextsAreRefusedUnsent) {
  struct InjectionCase {
    const char* user;
    const char* password;
    std::string message;
    Lines sent;
  };
  // A line break in the user name is shown as given, while for the password the message names
  // "PASS xxxx", so the password text never appears in the message.
  const InjectionCase cases[] = {
      {"demo\r\nDELE 1", "secret", "E2004 Line break not allowed in: demo\r\nDELE 1", {}},
      {"demo", "pw\nDELE 1", "E2004 Line break not allowed in: PASS xxxx", {}},
  };
  // The expected transcripts are empty, not even "<eof>" as in the refused-greeting test, which is
  // how this test shows that no connection reached the peer.
  for (const InjectionCase& c : cases) {
    // Refused before the connection is even made.
    ScriptedPeer peer({PeerScript().Send("+OK ready\r\n").Expect(500)}, 300);
    const int handle = pop3_NewHandle();
    pop3_SetTimeOut(handle, 2);
    EXPECT_EQ(pop3_LoginPort(handle, "127.0.0.1", peer.port(), c.user, c.password), -1);
    EXPECT_EQ(LastMessage(), c.message);
    pop3_Quit(handle);
    peer.Finish();
    EXPECT_EQ(peer.Transcript(), c.sent);
  }
}

TEST(Pop3Session, QuitRules) {
  // A server that neither answers nor closes: QUIT counts as answered.
  ScriptedPeer silent({Pop3LoggedIn().Expect().Silence(1500)});
  // A 1-second time-out against 1500 ms of silence: QUIT gets no reply in time, yet returns 0 with
  // I2304.
  int handle = LoginTo(silent, 1);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(pop3_Quit(handle), 0);
  EXPECT_EQ(LastMessage(), "I2304 Session closed successfully");

  // The deletions are made only at a QUIT the server answers: a server that
  // closes instead, or a session lost before its QUIT, must not look done.
  struct Unconfirmed {
    const char* name;
    PeerScript script;
    // A plain function pointer; captureless lambdas convert to it, and nullptr means QUIT is the
    // first command after login.
    int (*before)(int handle);
    Lines sent;
  };
  // Only the first and last cases get a command to the peer; the idle ones send nothing, not even
  // QUIT. In the stalled case the 1800 ms silence outlasts the 1-second time-out, so RETR times
  // out and drops the connection before QUIT.
  const Unconfirmed cases[] = {
      {"closed instead of answering", Pop3LoggedIn().Expect().Close(), nullptr, {"QUIT\r\n"}},
      {"closed while idle", Pop3LoggedIn().Close(), [](int h) { return AfterServerIdles(h, nullptr); }, {}},
      {"lost earlier, noticed by another command", Pop3LoggedIn().Close(),
       [](int h) { return AfterServerIdles(h, pop3_Noop); }, {}},
      {"stalled inside a message", Pop3LoggedIn().Expect().Send("+OK\r\nSubject: x\r\n").Silence(1800),
       [](int h) { return pop3_RetrieveMail(h, 1); }, {"RETR 1\r\n"}},
  };
  for (const Unconfirmed& c : cases) {
    ScriptedPeer peer({c.script});
    handle = LoginTo(peer, 1);
    ASSERT_GT(handle, 0) << c.name;
    // The result of before is ignored; only what it does to the session matters.
    if (c.before != nullptr) c.before(handle);
    EXPECT_EQ(pop3_Quit(handle), -1) << c.name;
    EXPECT_EQ(LastMessage(), "E2110 Session ended without the server's confirmation") << c.name;
    // Either way the handle is gone.
    EXPECT_EQ(pop3_Noop(handle), -1) << c.name;
    // The handle is freed even though QUIT failed, so the next call reports E2000 and not a lost
    // connection.
    EXPECT_EQ(LastMessage(), "E2000 There is no opened handle") << c.name;
    peer.Finish();
    EXPECT_EQ(peer.Transcript(), WithLogin(c.sent)) << c.name;
  }

  ScriptedPeer answering({Pop3LoggedIn().Expect().Send("+OK Logging out, messages deleted.\r\n")});
  // A 2-second time-out, and the server answers QUIT, so its own line becomes the message instead
  // of I2304.
  handle = LoginTo(answering, 2);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(pop3_Quit(handle), 0);
  EXPECT_EQ(LastMessage(), "I2105 +OK Logging out, messages deleted.\r\n");
}

// Handles are positive and distinct. After Quit the first handle reports E1200, while the second,
// never quit, still exists and reports E2107 because it was never connected.
TEST(Pop3Session, HandlesOfANewHandleSessionNeverConnected) {
  const int first = pop3_NewHandle();
  const int second = pop3_NewHandle();
  EXPECT_GT(first, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(pop3_Quit(first), 0);  // never connected: nothing to send
  EXPECT_EQ(pop3_Noop(first), -1);
  EXPECT_EQ(LastMessage(), "E1200 Invalid handle");
  EXPECT_EQ(pop3_Noop(second), -1);
  EXPECT_EQ(LastMessage(), "E2107 No connection or connection severed.");
  EXPECT_EQ(pop3_Quit(second), 0);
}

}  // namespace
}  // namespace wrenmail::test
