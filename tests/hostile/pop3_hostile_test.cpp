// POP3 sessions against servers that misbehave: endless status lines and
// lists, a message made of one enormous line, replies a byte at a time, NUL
// bytes, and a server that closes at every point of a conversation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "hostile_support.h"
#include "pop3/cpop3.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

// A session logged in to the peer, or -1.
int LoginTo(const HostilePeer& peer) {
  const int handle = pop3_NewHandle();
  pop3_SetTimeOut(handle, kHostileTimeout);
  if (pop3_LoginPort(handle, "127.0.0.1", peer.port(), "demo", "secret") == 0) return handle;
  pop3_Quit(handle);
  return -1;
}

template <typename Sender>
bool LoggedIn(HostileConnection& connection, Sender send) {
  return send(connection, "+OK ready\r\n") && !connection.ReadLine().empty() && send(connection, "+OK\r\n") &&
         !connection.ReadLine().empty() && send(connection, "+OK logged in\r\n");
}

bool SendAtOnce(HostileConnection& connection, std::string_view bytes) { return connection.Send(bytes); }

// --- Servers that never stop talking -------------------------------------

struct EndlessCase {
  const char* name;
  std::string_view lead;    // sent first, after the login when there is one
  std::string_view stream;  // repeated without end
  bool at_greeting;         // the stream replaces the greeting
  bool list;                // the stream answers LIST, else STAT
};

// Test names show the case, not its bytes.
void PrintTo(const EndlessCase& c, std::ostream* out) { *out << c.name; }

class Pop3EndlessTest : public HostileTest, public ::testing::WithParamInterface<EndlessCase> {};

TEST_P(Pop3EndlessTest, GivesUpAtTheCapWithConnectionClosed) {
  const EndlessCase& c = GetParam();
  HostilePeer peer([&c](HostileConnection& connection) {
    if (!c.at_greeting && (!LoggedIn(connection, SendAtOnce) || connection.ReadLine().empty())) return;
    if (!connection.Send(c.lead)) return;
    connection.SendRepeated(c.stream, kEndless);
  });
  CaseMeter meter(std::string("pop3 ") + c.name);
  const int handle = pop3_NewHandle();
  pop3_SetTimeOut(handle, kHostileTimeout);
  const int login = pop3_LoginPort(handle, "127.0.0.1", peer.port(), "demo", "secret");
  if (c.at_greeting) {
    EXPECT_EQ(login, -1);
    EXPECT_EQ(LastMessage(), "I2409 Connection closed");
  } else {
    ASSERT_EQ(login, 0) << LastMessage();
    EXPECT_EQ(c.list ? pop3_ListMails(handle) : pop3_MailStatus(handle), -1);
    EXPECT_EQ(LastMessage(), "I2409 Connection closed");
    if (c.list) {
      EXPECT_LE(pop3_ResultsSize(handle), static_cast<int>(kMaxListResultBytes));
    }
    // The connection is gone; the session says so at once.
    EXPECT_EQ(pop3_Noop(handle), -1);
    EXPECT_EQ(LastMessage(), "E2107 No connection or connection severed.");
  }
  // A mailbox session given up before its QUIT has no confirmed end.
  EXPECT_EQ(pop3_Quit(handle), c.at_greeting ? 0 : -1);
  meter.Report();
  EXPECT_LT(meter.PeakGrowthKib(), 64 * 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Pop3EndlessTest,
    ::testing::Values(EndlessCase{"greeting without a line feed", "+OK ", "x", true, false},
                      EndlessCase{"blank lines before the greeting", "", "\r\n", true, false},
                      EndlessCase{"blank lines before the STAT status", "\n", "\r\n\n", false, false},
                      EndlessCase{"STAT status line without end", "+OK ", "1", false, false},
                      EndlessCase{"NUL bytes instead of a status", "", std::string_view("\0", 1), false, false},
                      EndlessCase{"endless LIST answer", "+OK\r\n", "1 100\r\n", false, true},
                      EndlessCase{"LIST line without end", "+OK\r\n1 ", "2", false, true}),
    [](const ::testing::TestParamInfo<EndlessCase>& info) { return std::to_string(info.index); });

// --- One message line of 50 MB ----------------------------------------------

constexpr size_t kHugeLine = size_t{50} * 1000 * 1000;
constexpr std::string_view kHugeHeader = "Subject: one long line\r\n\r\n";

void PlayHugeMessage(HostileConnection& connection) {
  if (!LoggedIn(connection, SendAtOnce) || connection.ReadLine().empty()) return;
  if (!connection.Send("+OK message follows\r\n") || !connection.Send(kHugeHeader)) return;
  if (connection.SendRepeated("0123456789", kHugeLine) != kHugeLine) return;
  if (!connection.Send("\r\n.\r\n")) return;
  connection.WaitForClose(30000);
}

// Compares the file with the message the peer sent, a block at a time.
bool HoldsHugeMessage(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string expected(kHugeHeader);
  std::vector<char> block(64 * 1024);
  size_t at = 0;
  bool same = std::fread(block.data(), 1, expected.size(), file) == expected.size() &&
              std::string_view(block.data(), expected.size()) == expected;
  while (same && at < kHugeLine) {
    const size_t n = std::min(block.size(), kHugeLine - at);
    if (std::fread(block.data(), 1, n, file) != n) same = false;
    for (size_t i = 0; same && i < n; ++i) same = block[i] == static_cast<char>('0' + (at + i) % 10);
    at += n;
  }
  const size_t tail = std::fread(block.data(), 1, block.size(), file);
  std::fclose(file);
  return same && std::string_view(block.data(), tail) == "\r\n.\r\n";
}

// Message data has no line length limit: the line reaches the file intact,
// written in pieces, and memory does not grow with it.
TEST_F(HostileTest, Pop3RetrOfOneFiftyMegabyteLineReachesTheFileIntact) {
  TempDir dir;
  HostilePeer peer(PlayHugeMessage);
  CaseMeter meter("pop3 RETR of a single 50 MB line");
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0) << LastMessage();
  const std::string path = dir.File("huge.eml");
  EXPECT_EQ(pop3_RetrieveIntoFile(handle, 1, path.c_str(), 1), static_cast<int>(kHugeHeader.size() + kHugeLine + 2))
      << LastMessage();
  meter.Report();
  EXPECT_LT(meter.PeakGrowthKib(), 64 * 1024);
  EXPECT_TRUE(HoldsHugeMessage(path));
  pop3_Quit(handle);
}

// The same message into the session's own file, which the reader scans.
TEST_F(HostileTest, Pop3RetrieveMailOfOneFiftyMegabyteLineIsScannedInBoundedMemory) {
  HostilePeer peer(PlayHugeMessage);
  CaseMeter meter("pop3 RetrieveMail of a 50 MB line");
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0) << LastMessage();
  EXPECT_EQ(pop3_RetrieveMail(handle, 1), static_cast<int>(kHugeHeader.size() + kHugeLine + 2)) << LastMessage();
  meter.Report();
  EXPECT_LT(meter.PeakGrowthKib(), 64 * 1024);
  pop3_Quit(handle);
}

// --- A server that closes at every point of a conversation ------------------

enum Pop3Step { kUser, kPass, kStat, kList, kListLines, kRetr, kRetrData, kRetrMidLine, kQuit, kNoClose };

constexpr std::string_view kMessage = "From: a@example.test\r\nSubject: hi\r\n\r\nHello\r\n..dot\r\n";

template <typename Sender>
void PlayPop3Server(HostileConnection& connection, Pop3Step close_at, Sender send) {
  if (!send(connection, "+OK ready\r\n")) return;
  const auto turn = [&](Pop3Step step, std::string_view reply) {
    if (connection.ReadLine().empty() || step == close_at) return false;
    return send(connection, reply);
  };
  if (!turn(kUser, "+OK\r\n") || !turn(kPass, "+OK logged in\r\n") || !turn(kStat, "+OK 2 320\r\n")) return;
  if (!turn(kList, "+OK 2 messages\r\n")) return;
  if (!send(connection, "1 120\r\n") || close_at == kListLines || !send(connection, "2 200\r\n.\r\n")) return;
  if (!turn(kRetr, "+OK 120 octets\r\n")) return;
  if (!send(connection, kMessage.substr(0, 22)) || close_at == kRetrData) return;
  // Inside the Subject line, whose text might pass for a parting reply.
  if (!send(connection, kMessage.substr(22, 8)) || close_at == kRetrMidLine) return;
  if (!send(connection, std::string(kMessage.substr(30)) + ".\r\n")) return;
  if (!turn(kQuit, "+OK bye\r\n")) return;
  connection.WaitForClose();
}

struct Pop3Run {
  std::vector<int> results;
  std::vector<std::string> messages;
  std::string results_text;
  std::string stored;
};

Pop3Run RunPop3Client(const HostilePeer& peer, const std::string& path) {
  Pop3Run run;
  const auto note = [&run](int result) {
    run.results.push_back(result);
    run.messages.push_back(LastMessage());
  };
  const int handle = pop3_NewHandle();
  pop3_SetTimeOut(handle, kHostileTimeout);
  note(pop3_LoginPort(handle, "127.0.0.1", peer.port(), "demo", "secret"));
  note(pop3_MailStatus(handle));
  note(pop3_ListMails(handle));
  std::string results(4096, '\0');
  if (pop3_GetResults(handle, results.data(), static_cast<int>(results.size())) == 0) {
    run.results_text = results.c_str();
  }
  note(pop3_RetrieveIntoFile(handle, 1, path.c_str(), 1));
  run.stored = ReadWholeFile(path);
  note(pop3_Quit(handle));
  return run;
}

enum Pop3Call { kLoginCall, kStatCall, kListCall, kRetrCall, kQuitCall };

struct CloseCase {
  const char* name;
  Pop3Step close_at;
  Pop3Call failing_call;
  int result;           // of the failing call
  const char* message;  // its message
};

// Test names show the case, not its bytes.
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class Pop3CloseTest : public HostileTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Pop3CloseTest, TheCallWhereTheServerLeftFailsAndEveryCallReturns) {
  const CloseCase& c = GetParam();
  TempDir dir;
  HostilePeer peer([&c](HostileConnection& connection) { PlayPop3Server(connection, c.close_at, SendAtOnce); });
  CaseMeter meter(std::string("pop3 closes at ") + c.name);
  const Pop3Run run = RunPop3Client(peer, dir.File("message.eml"));
  meter.Report();

  const std::vector<int> good = {0, 2, 2, static_cast<int>(kMessage.size()), 0};
  ASSERT_EQ(run.results.size(), good.size());
  for (int call = 0; call < c.failing_call; ++call) EXPECT_EQ(run.results[call], good[call]) << "call " << call;
  EXPECT_EQ(run.results[c.failing_call], c.result);
  EXPECT_TRUE(StartsWith(run.messages[c.failing_call], c.message)) << run.messages[c.failing_call];
  EXPECT_TRUE(Pop3Sessions().Empty()) << "pop3_Quit must release the session";
  // A retrieval that did not complete left no file, not even a part of one.
  if (c.failing_call <= kRetrCall) {
    EXPECT_EQ(run.stored, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Points, Pop3CloseTest,
    ::testing::Values(
        // Wherever the server leaves, the caller is told that it closed.
        CloseCase{"USER", kUser, kLoginCall, -1, "E2108 Connection closed by the server"},
        CloseCase{"PASS", kPass, kLoginCall, -1, "E2108 Connection closed by the server"},
        CloseCase{"STAT", kStat, kStatCall, -1, "E2108 Connection closed by the server"},
        CloseCase{"LIST", kList, kListCall, -1, "E2108 Connection closed by the server"},
        // A list the server left in the middle of is a failed one.
        CloseCase{"LIST_lines", kListLines, kListCall, -1, "E2108 Connection closed by the server"},
        CloseCase{"RETR", kRetr, kRetrCall, -1, "E2108 Connection closed by the server"},
        CloseCase{"RETR_data", kRetrData, kRetrCall, -1, "E2108 Connection closed by the server during message 1"},
        CloseCase{"RETR_mid_line", kRetrMidLine, kRetrCall, -1,
                  "E2108 Connection closed by the server during message 1"},
        // No answer to QUIT because the server left: its deletions are not
        // confirmed.
        CloseCase{"QUIT", kQuit, kQuitCall, -1, "E2110 Session ended without the server's confirmation"}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// --- Replies a byte at a time, and NUL bytes ---------------------------------

TEST_F(HostileTest, Pop3RepliesSentAByteAtATimeReadAsWhole) {
  TempDir dir;
  HostilePeer peer([](HostileConnection& connection) { PlayPop3Server(connection, kNoClose, SendByteByByte); });
  CaseMeter meter("pop3 replies a byte at a time");
  const Pop3Run run = RunPop3Client(peer, dir.File("message.eml"));
  meter.Report();
  EXPECT_EQ(run.results, (std::vector<int>{0, 2, 2, static_cast<int>(kMessage.size()), 0}));
  EXPECT_EQ(run.results_text, "1 120\r\n2 200\r\n");
  EXPECT_EQ(run.stored, std::string(kMessage) + ".\r\n");
  EXPECT_EQ(run.messages.back(), "I2105 +OK bye\r\n");
}

TEST_F(HostileTest, Pop3NulBytesStayInTheStoredMessage) {
  TempDir dir;
  const std::string message("Subject: \0nul\r\n\r\nbody \0 here\r\n", 30);
  HostilePeer peer([&message](HostileConnection& connection) {
    if (!LoggedIn(connection, SendAtOnce) || connection.ReadLine().empty()) return;
    if (!connection.Send(std::string("+OK 3\0 9\r\n", 10)) || connection.ReadLine().empty()) return;
    if (!connection.Send(std::string("+OK\r\n1 \0\r\n.\r\n", 13)) || connection.ReadLine().empty()) return;
    if (!connection.Send("+OK\r\n" + message + ".\r\n")) return;
    connection.WaitForClose();
  });
  CaseMeter meter("pop3 NUL bytes");
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0) << LastMessage();
  EXPECT_EQ(pop3_MailStatus(handle), 3);
  EXPECT_EQ(pop3_ListMails(handle), 1);
  EXPECT_EQ(pop3_ResultsSize(handle), 5);
  // Not "nul.eml": Windows reads any name NUL.* as its null device.
  const std::string path = dir.File("nul-bytes.eml");
  EXPECT_EQ(pop3_RetrieveIntoFile(handle, 1, path.c_str(), 1), static_cast<int>(message.size()))
      << LastMessage();
  EXPECT_EQ(ReadWholeFile(path), message + ".\r\n");
  pop3_Quit(handle);
  meter.Report();
}

// With the trace on, each received line may show only the head of what is
// still buffered: a message of many short lines must not write the buffer
// again for every one of them.
TEST(Pop3Hostile, TraceOfManyBlankLinesStaysProportionalToTheLines) {
  TempDir dir;
  constexpr int kLines = 100000;
  const std::string message = "A: b\r\n" + std::string(2 * kLines, '\n');
  HostilePeer peer([&](HostileConnection& connection) {
    if (!LoggedIn(connection, SendAtOnce) || connection.ReadLine().empty()) return;
    if (!connection.Send("+OK\r\n" + message + ".\r\n")) return;
    connection.WaitForClose();
  });
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0) << LastMessage();
  const std::string trace = dir.File("trace.log");
  ASSERT_EQ(smtp_EnableLog(trace.c_str(), 3), 0);
  EXPECT_EQ(pop3_RetrieveIntoFile(handle, 1, dir.File("blank.eml").c_str(), 1),
            static_cast<int>(message.size()));
  smtp_DisableLog();
  pop3_Quit(handle);
  std::FILE* file = std::fopen(trace.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  EXPECT_LT(size, 600L * 2 * kLines) << "trace bytes for " << 2 * kLines << " lines";
}

}  // namespace
}  // namespace wrenmail::test
