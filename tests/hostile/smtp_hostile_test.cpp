// SMTP sessions against servers that misbehave: every call must come back
// within its time-out with the result and message the library promises, and
// memory must stay bounded however much the server sends.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "hostile_support.h"

namespace wrenmail::test {
namespace {

constexpr char kUser[] = "ann";
constexpr char kDomain[] = "example.test";

int Login(const HostilePeer& peer) { return smtp_LoginMailPort("127.0.0.1", peer.port(), "Ann", kUser, kDomain); }

// The whole reply text of a session, NUL bytes included.
std::string ReplyText(int handle) {
  char probe[1];
  const int length = smtp_GetReply(handle, probe, 1);
  if (length < 0) return "<no session>";
  std::string text(static_cast<size_t>(length) + 1, '\0');
  smtp_GetReply(handle, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

// --- Servers that never stop talking ------------------------------------

struct EndlessCase {
  const char* name;
  std::string_view greeting;  // sent first; empty: the stream starts at once
  std::string_view stream;    // repeated without end
  bool after_login;      // the stream answers NOOP instead of the greeting
};

// Test names show the case, not its bytes.
void PrintTo(const EndlessCase& c, std::ostream* out) { *out << c.name; }

class SmtpEndlessTest : public HostileTest, public ::testing::WithParamInterface<EndlessCase> {};

// A reply longer than the cap ends the call with -1 and the connection is
// treated as lost: I2409, since nothing was reported before.
TEST_P(SmtpEndlessTest, GivesUpAtTheReplyCapWithConnectionClosed) {
  const EndlessCase& c = GetParam();
  HostilePeer peer([&c](HostileConnection& connection) {
    if (c.after_login) {
      if (!connection.Send("220 ready\r\n") || connection.ReadLine().empty()) return;
      if (!connection.Send("250 hello\r\n") || connection.ReadLine().empty()) return;
    }
    if (!connection.Send(c.greeting)) return;
    connection.SendRepeated(c.stream, kEndless);
  });
  CaseMeter meter(std::string("smtp ") + c.name);
  int result;
  if (c.after_login) {
    const int handle = Login(peer);
    ASSERT_GT(handle, 0) << LastMessage();
    result = smtp_Noop(handle);
    EXPECT_EQ(LastMessage(), "I2409 Connection closed");
    // The session is still there, without a connection.
    EXPECT_EQ(smtp_Noop(handle), -1);
    EXPECT_EQ(LastMessage(), "E2305 No control connection established");
    EXPECT_EQ(smtp_Quit(handle), 0);
  } else {
    result = Login(peer);
    EXPECT_EQ(LastMessage(), "I2409 Connection closed");
  }
  EXPECT_EQ(result, -1);
  meter.Report();
  EXPECT_LT(meter.PeakGrowthKib(), 64 * 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SmtpEndlessTest,
    ::testing::Values(EndlessCase{"greeting without a line feed", "220 ", "x", false},
                      EndlessCase{"NUL bytes without a line feed", "220 ", std::string_view("\0\0\0\0", 4), false},
                      EndlessCase{"endless multi-line greeting", "", "220-more\r\n", false},
                      EndlessCase{"endless multi-line NOOP reply", "250-first\r\n", "250-more\r\n", true},
                      EndlessCase{"NOOP reply line without a line feed", "250 ", "y", true}),
    [](const ::testing::TestParamInfo<EndlessCase>& info) { return std::to_string(info.index); });

// --- A server that closes at every point of a conversation ------------------

// The conversation, one step per server turn.
enum Step { kGreeting, kHelo, kMail, kRcpt, kData, kDataText, kCloseData, kQuit, kNoClose };

const char* const kReplies[] = {"220 ready\r\n", "250 hello\r\n", "250 sender ok\r\n", "250 recipient ok\r\n",
                                "354 go ahead\r\n", nullptr, "250 queued\r\n", "221 bye\r\n"};

// Plays the server side until the step close_at, where it closes instead of
// answering. send delivers a reply (at once, or byte by byte).
template <typename Sender>
void PlaySmtpServer(HostileConnection& connection, Step close_at, Sender send) {
  for (int step = kGreeting; step <= kQuit; ++step) {
    if (step == kDataText) {
      // The client writes its message now; closing here cuts it off.
      if (close_at == kDataText) return;
      continue;
    }
    if (step == kCloseData) {
      if (connection.ReadData().empty()) return;
    } else if (step != kGreeting) {
      if (connection.ReadLine().empty()) return;
    }
    if (step == close_at) return;
    if (!send(connection, kReplies[step])) return;
  }
  connection.WaitForClose();
}

// Runs the client side of the conversation; every step runs whatever the
// earlier ones gave, so each must come back by itself.
struct ClientRun {
  std::vector<int> results;
  std::vector<std::string> messages;
  std::string reply_after_login;
};

ClientRun RunSmtpClient(const HostilePeer& peer) {
  ClientRun run;
  const auto note = [&run](int result) {
    run.results.push_back(result);
    run.messages.push_back(LastMessage());
  };
  const int handle = Login(peer);
  note(handle > 0 ? 0 : -1);
  if (handle <= 0) return run;
  run.reply_after_login = ReplyText(handle);
  note(smtp_InitMail(handle));
  note(smtp_To(handle, "bob@example.test"));
  note(smtp_OpenData(handle));
  int written = 0;
  for (int line = 0; line < 200 && written == 0; ++line) {
    written = smtp_WriteRawData(handle, "A line of message text that is long enough to fill the socket soon.");
  }
  note(written);
  note(smtp_CloseData(handle));
  note(smtp_Quit(handle));
  return run;
}

// Client steps, in the order RunSmtpClient notes them.
enum ClientStep { kLoginCall, kInitMailCall, kToCall, kOpenDataCall, kWriteCall, kCloseDataCall, kQuitCall };

struct CloseCase {
  const char* name;
  Step close_at;
  ClientStep first_failure;
};

// Test names show the case, not its bytes.
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class SmtpCloseTest : public HostileTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SmtpCloseTest, TheStepWhereTheServerLeftFailsAndEveryCallReturns) {
  const CloseCase& c = GetParam();
  HostilePeer peer([&c](HostileConnection& connection) {
    PlaySmtpServer(connection, c.close_at, [](HostileConnection& to, const char* reply) { return to.Send(reply); });
  });
  CaseMeter meter(std::string("smtp closes at ") + c.name);
  const ClientRun run = RunSmtpClient(peer);
  meter.Report();

  ASSERT_GT(run.results.size(), static_cast<size_t>(c.first_failure)) << "the conversation ended early";
  for (int step = 0; step < c.first_failure; ++step) EXPECT_EQ(run.results[step], 0) << "step " << step;
  if (c.close_at == kDataText) {
    // Whether a write already sees the close depends on the socket buffers;
    // the transaction fails at the latest when its end is announced.
    const bool write_failed = run.results[kWriteCall] == -1;
    EXPECT_EQ(run.results[write_failed ? kWriteCall : kCloseDataCall], -1);
    EXPECT_FALSE(run.messages[write_failed ? kWriteCall : kCloseDataCall].empty());
  } else {
    EXPECT_EQ(run.results[c.first_failure], -1);
    // The reply reader found the connection closed, and says so.
    EXPECT_EQ(run.messages[c.first_failure], "E2108 Connection closed by the server");
  }
  EXPECT_EQ(SmtpSessions().Empty(), true) << "smtp_Quit must release the session";
}

INSTANTIATE_TEST_SUITE_P(
    Points, SmtpCloseTest,
    ::testing::Values(CloseCase{"greeting", kGreeting, kLoginCall}, CloseCase{"HELO", kHelo, kLoginCall},
                      CloseCase{"MAIL", kMail, kInitMailCall}, CloseCase{"RCPT", kRcpt, kToCall},
                      CloseCase{"DATA", kData, kOpenDataCall}, CloseCase{"data", kDataText, kWriteCall},
                      CloseCase{"CloseData", kCloseData, kCloseDataCall}, CloseCase{"QUIT", kQuit, kQuitCall}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// --- A server that stops reading ----------------------------------------------

// Sends block once the server's window is full; the send time-out must end
// them, so writing message text to a server that stopped reading fails.
TEST_F(HostileTest, SmtpDataToAServerThatStopsReadingFails) {
  HostilePeer silent([](HostileConnection& connection) {
    const char* const replies[] = {"220 ready\r\n", "250 hello\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n"};
    for (int step = 0; step < 5; ++step) {
      if (step > 0 && connection.ReadLine().empty()) return;
      if (!connection.Send(replies[step])) return;
    }
    connection.Hold(60000);  // reads nothing more, keeps the line open
  });
  CaseMeter meter("smtp data to a server that stops reading");
  const int handle = smtp_LoginMailPort("127.0.0.1", silent.port(), "Ann", "ann", kDomain);
  ASSERT_GT(handle, 0) << LastMessage();
  ASSERT_EQ(smtp_InitMail(handle), 0);
  ASSERT_EQ(smtp_To(handle, "bob@example.test"), 0);
  ASSERT_EQ(smtp_OpenData(handle), 0);
  const std::string text(16 * 1024 * 1024, 'a');
  int result = 0;
  for (int i = 0; i < 8 && result == 0; ++i) result = smtp_WriteData(handle, text.c_str());
  EXPECT_EQ(result, -1);
  EXPECT_EQ(LastMessage(), "E2306 Error on socket: Connection timed out");
  smtp_Quit(handle);
  meter.Report();
}

// --- Replies that arrive a byte at a time, or carry NUL bytes ---------------

TEST_F(HostileTest, SmtpRepliesSentAByteAtATimeReadAsWhole) {
  HostilePeer peer([](HostileConnection& connection) {
    PlaySmtpServer(connection, kNoClose, [](HostileConnection& to, const char* reply) {
      // HELO gets a multi-line answer, so continuation lines are cut too.
      const std::string text = std::string(reply) == "250 hello\r\n" ? "250-hello\r\n250-there\r\n250 ok\r\n" : reply;
      return SendByteByByte(to, text);
    });
  });
  CaseMeter meter("smtp replies a byte at a time");
  const ClientRun run = RunSmtpClient(peer);
  meter.Report();
  EXPECT_EQ(run.results, (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(run.reply_after_login, "220 ready\r\n250-hello\r\n250-there\r\n250 ok\r\n");
  EXPECT_EQ(run.messages.back(), "I2105 221 bye\r\n");
}

TEST_F(HostileTest, SmtpRepliesWithNulBytesKeepThemAsText) {
  const std::string greeting("220 ready\0set\r\n", 15);
  const std::string hello("250 he\0llo\r\n", 12);
  const std::string noop("250-a\0b\r\n250 \0\r\n", 16);
  HostilePeer peer([&](HostileConnection& connection) {
    if (!connection.Send(greeting) || connection.ReadLine().empty()) return;
    if (!connection.Send(hello) || connection.ReadLine().empty()) return;
    if (!connection.Send(noop)) return;
    connection.WaitForClose();
  });
  CaseMeter meter("smtp replies with NUL bytes");
  const int handle = Login(peer);
  ASSERT_GT(handle, 0) << LastMessage();
  EXPECT_EQ(ReplyText(handle), greeting + hello);
  EXPECT_EQ(smtp_Noop(handle), 0);
  // The message is text for a host to print: a NUL shows as a code there,
  // and the reply keeps it as sent.
  EXPECT_EQ(LastMessage(), "I2105 250-a\\x00b\r\n250 \\x00\r\n");
  EXPECT_EQ(ReplyText(handle), noop);
  EXPECT_EQ(smtp_ReplyCode(handle), 250);
  smtp_Quit(handle);
  meter.Report();
}

}  // namespace
}  // namespace wrenmail::test
