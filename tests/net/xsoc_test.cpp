/*
 * Runs the socket wrapper's connect, wait, receive and send calls over real loopback sockets,
 * against scripted peers that send fixed greetings, stay silent, close or reset. Each test is
 * checked three ways: by the return values, by the text of the last message, and, in two tests, by
 * the lines a trace file gets once smtp_EnableLog is on. The fixture clears the last message and
 * sets a default time-out of 2 seconds before each test. It keeps the value that
 * smtp_DefaultTimeOut returns and passes it back in TearDown, so a test that changes the time-out
 * does not affect the next one.
 */
#include "net/xsoc.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "frame/library_state.h"
#include "frame/messages.h"
#include "frame/trace.h"
#include "net/socket_api.h"
#include "peer_socket.h"
#include "scripted_peer.h"
#include "temp_dir.h"
#include "wrenmail.h"

namespace wrenmail {
namespace {

using test::PeerScript;
using test::ScriptedPeer;

// A port on which nothing listens: bound once, then closed again.
int ClosedPort() {
  // Port 0 lets the system choose a free port. Closing the listener leaves that port with nothing
  // on it, so a connect there is refused.
  int port = 0;
  std::string why;
  const int fd = test::PeerSocket::ListenOnLoopback(0, false, 1, &port, &why);
  EXPECT_GE(fd, 0) << why;
  test::PeerSocket::Close(fd);
  return port;
}

// The value starts at 0 and the call's result is not checked, so an option that could not be read
// compares as 0.
int IntOption(int fd, int level, int name) {
  int value = 0;
  SocketApi::GetIntOption(fd, level, name, &value);
  return value;
}

class XsocTest : public ::testing::Test {
 protected:
  // The last message is cleared so that HasLastMsg sees only this test's messages. The 2-second
  // time-out keeps blocking calls short, and the first test expects it back as a receive time-out
  // of 2000 ms.
  void SetUp() override {
    ClearLastMsg();
    previous_timeout_ = smtp_DefaultTimeOut(2);
  }
  void TearDown() override { smtp_DefaultTimeOut(previous_timeout_); }
  int previous_timeout_ = 60;
};

TEST_F(XsocTest, ConnectsToADottedAddressWithTheSocketOptionsSet) {
  ScriptedPeer peer({PeerScript().Send("220 hi\r\n")});
  const int fd = Xsoc::Connect("127.0.0.1", peer.port());
  ASSERT_GE(fd, 0) << LastMsg();
  EXPECT_EQ(IntOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_EQ(IntOption(fd, SOL_SOCKET, SO_OOBINLINE), 1);
  EXPECT_EQ(test::PeerSocket::ReceiveTimeoutMs(fd), 2000);  // the default time-out at connect time
  char buffer[32];
  // "220 hi\r\n" is 8 bytes, so one receive with a 2-second limit gets the whole greeting.
  EXPECT_EQ(Xsoc::recv(fd, buffer, sizeof buffer, 2), 8);
  EXPECT_EQ(std::string(buffer, 8), "220 hi\r\n");
  EXPECT_TRUE(Xsoc::Close(fd));
  EXPECT_TRUE(peer.Finish());
  EXPECT_FALSE(HasLastMsg());
}

TEST_F(XsocTest, ConnectFailuresSetTheirMessagesAndLeaveNoSocket) {
  const int port = ClosedPort();
  const std::string long_name(300, 'a');
  // Port 65536 + port would wrap to port in 16 bits and then be refused, so expecting "Address not
  // available" requires out-of-range ports to be rejected before any connect. For the
  // 300-character name, the expected message keeps only its first 80 characters.
  struct Case {
    std::string host;
    int port;
    std::string message;
  } cases[] = {
      {"127.0.0.1", port, "E2402 Error connecting to 127.0.0.1: Connection refused"},
      {"127.0.0.1", 0, "E2402 Error connecting to 127.0.0.1: Address not available"},
      {"127.0.0.1", 65536 + port, "E2402 Error connecting to 127.0.0.1: Address not available"},
      {"", port, "E2414 Error unknown host: "},
      {long_name, port, "E2414 Error unknown host: " + long_name.substr(0, 80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
    ClearLastMsg();
    // dup returns the lowest free descriptor. If a failed Connect leaked its socket, say on
    // descriptor 5, the probe after the call would come back as 6 and differ from the probe taken
    // before.
    const int probe = ::dup(0);  // the lowest free descriptor before the call
    ::close(probe);
    EXPECT_EQ(Xsoc::Connect(c.host.c_str(), c.port), -1);
    EXPECT_EQ(LastMsg(), c.message);
    const int after = ::dup(0);
    ::close(after);
    EXPECT_EQ(after, probe) << "a socket was left open";
  }
}

// Address literals of both families, bare and in brackets.
TEST_F(XsocTest, ConnectsOverIpv6) {
  test::PeerOptions on_ipv6;
  on_ipv6.ipv6 = true;
  // There is one script per loop pass, because each host form opens its own connection. "220
  // six\r\n" is the 9 bytes read below.
  ScriptedPeer peer({PeerScript().Send("220 six\r\n"), PeerScript().Send("220 six\r\n")}, on_ipv6);
  for (const char* host : {"::1", "[::1]"}) {
    SCOPED_TRACE(host);
    const int fd = Xsoc::Connect(host, peer.port());
    ASSERT_GE(fd, 0) << LastMsg();
    char buffer[16];
    EXPECT_EQ(Xsoc::recv(fd, buffer, sizeof buffer, 2), 9);
    Xsoc::Close(fd);
  }
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
}

TEST_F(XsocTest, LocalhostReachesAPeerOnIpv6WhenItResolvesThere) {
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The peer listens on IPv6 only, so the test is skipped when localhost resolves to no IPv6
  // address.
  if (::getaddrinfo("localhost", nullptr, &hints, &found) != 0) GTEST_SKIP() << "localhost has no IPv6 address here";
  ::freeaddrinfo(found);
  test::PeerOptions on_ipv6;
  on_ipv6.ipv6 = true;
  ScriptedPeer peer({PeerScript().Send("220 six\r\n")}, on_ipv6);
  const int fd = Xsoc::Connect("localhost", peer.port());
  ASSERT_GE(fd, 0) << LastMsg();
  Xsoc::Close(fd);
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
}

// The literal is tried as IPv4, then as IPv6, and the port is left 0 because ConnectToAny takes it
// separately. A literal that parses as neither keeps the zeroed family.
sockaddr_storage Address(const char* literal) {
  sockaddr_storage address{};
  if (::inet_pton(AF_INET, literal, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr) == 1) {
    address.ss_family = AF_INET;
  } else if (::inet_pton(AF_INET6, literal, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr) == 1) {
    address.ss_family = AF_INET6;
  }
  return address;
}

// A name with several addresses, as a resolver gives them for a host with
// IPv6 and IPv4: a refusal at the first does not end the connect.
TEST_F(XsocTest, EveryAddressIsTriedInOrder) {
  test::TempDir dir;
  const std::string trace = dir.File("trace");
  ASSERT_EQ(smtp_EnableLog(trace.c_str(), 2), 0);
  ScriptedPeer peer({PeerScript().Send("220 four\r\n")});  // on 127.0.0.1 only
  const int fd = Xsoc::ConnectToAny("dual.example", {Address("::1"), Address("127.0.0.1")}, peer.port());
  ASSERT_GE(fd, 0) << LastMsg();
  EXPECT_FALSE(HasLastMsg()) << LastMsg();
  char buffer[16];
  EXPECT_EQ(Xsoc::recv(fd, buffer, sizeof buffer, 2), 10);
  Xsoc::Close(fd);
  EXPECT_TRUE(peer.Finish()) << peer.Problem();

  // None answers: the message names the last failure, after every address.
  const int port = ClosedPort();
  EXPECT_EQ(Xsoc::ConnectToAny("dual.example", {Address("127.0.0.1"), Address("::1")}, port), -1);
  EXPECT_EQ(LastMsg(), "E2402 Error connecting to dual.example: Connection refused");
  smtp_DisableLog();
  const std::string written = test::ReadWholeFile(trace);
  // rfind finds the "trying" line of this second call. Finding ::1 after it shows that both
  // addresses were tried, in the order given.
  const size_t first = written.rfind("Xsoc:trying 127.0.0.1\n");
  ASSERT_NE(first, std::string::npos) << written;
  EXPECT_NE(written.find("Xsoc:trying ::1\n", first), std::string::npos) << written;
}

TEST_F(XsocTest, LocalhostIsResolvedByName) {
  ScriptedPeer peer({PeerScript().Send("220 hi\r\n")});
  const int fd = Xsoc::Connect("localhost", peer.port());
  ASSERT_GE(fd, 0) << LastMsg();
  Xsoc::Close(fd);
  peer.Finish();
}

// A listener whose queue is full drops further connection attempts, so the
// connect neither succeeds nor fails on its own: it must end by our time-out.
TEST_F(XsocTest, ConnectEndsWithinTheDefaultTimeOut) {
  int port = 0;
  std::string why;
  // A backlog of 0 plus the four non-blocking connects below fill the accept queue, so Xsoc's
  // connect gets no answer at all.
  const int listener = test::PeerSocket::ListenOnLoopback(0, false, 0, &port, &why);
  ASSERT_GE(listener, 0) << why;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int fd = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    SocketApi::SetBlocking(fd, false);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  // With the default time-out at 1 second, the connect should give up after about a second rather
  // than waiting for the system's own limit.
  smtp_DefaultTimeOut(1);
  const auto start = std::chrono::steady_clock::now();
  const int fd = Xsoc::Connect("127.0.0.1", port);
  const auto took = std::chrono::steady_clock::now() - start;
  for (int filler : fillers) test::PeerSocket::Close(filler);
  test::PeerSocket::Close(listener);
  if (fd >= 0) {
    Xsoc::Close(fd);
    GTEST_SKIP() << "this system accepted a connection beyond a full queue";
  }
  EXPECT_EQ(LastMsg(), "E2402 Error connecting to 127.0.0.1: Connection timed out");
  EXPECT_LT(took, std::chrono::seconds(10));  // bounded, not the system's minutes
}

TEST_F(XsocTest, WaitsAndReceivesHonourTheirTimeOuts) {
  // The peer stays silent for 1.5 s, then sends "late\r\n" (6 bytes), then stays silent for 0.3 s.
  // So the 1-second receive times out at about 1 s, and the 3-second wait returns at about 1.5 s.
  // The last receive returns 0 when the peer closes, which is the same value a time-out gives.
  ScriptedPeer peer({PeerScript().Silence(1500).Send("late\r\n").Silence(300)});
  const int fd = Xsoc::Connect("127.0.0.1", peer.port());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Xsoc::waitonread(fd, 0), -1);  // nothing pending: a poll
  char buffer[16];
  EXPECT_EQ(Xsoc::recv(fd, buffer, sizeof buffer, 1), 0);  // time-out
  EXPECT_GT(Xsoc::waitonread(fd, 3), 0);
  EXPECT_GT(Xsoc::waitonread(fd, 0), 0);  // pending data: at once
  EXPECT_EQ(Xsoc::recv(fd, buffer, sizeof buffer, 0), 6);
  EXPECT_GT(Xsoc::waitonwrite(fd, 0), 0);
  EXPECT_EQ(Xsoc::recv(fd, buffer, sizeof buffer, 3), 0);  // peer closed
  Xsoc::Close(fd);
  EXPECT_TRUE(peer.Finish());
}

TEST_F(XsocTest, SendToAClosedPeerFailsWithoutSignal) {
  // The peer resets the connection after 200 ms. Up to 20 sends of 64 KiB follow, because data can
  // still be buffered before the reset arrives. The test completes only if the failing send does
  // not raise SIGPIPE.
  ScriptedPeer peer({PeerScript().Silence(200).Reset()});
  const int fd = Xsoc::Connect("127.0.0.1", peer.port());
  ASSERT_GE(fd, 0);
  peer.Finish();
  const std::string data(64 * 1024, 'x');
  int result = 0;
  for (int i = 0; i < 20 && result != -1; ++i) {  // the first send may still be taken
    result = Xsoc::waitsend(fd, data.data(), static_cast<int>(data.size()), 1);
  }
  EXPECT_EQ(result, -1);
  Xsoc::Close(fd);
}

TEST_F(XsocTest, InvalidSocketsFailInsteadOfWaiting) {
  char buffer[4];
  EXPECT_EQ(Xsoc::waitonread(-1, 5), -1);
  EXPECT_EQ(Xsoc::waitonwrite(-1, 5), -1);
  EXPECT_EQ(Xsoc::recv(-1, buffer, sizeof buffer, 0), -1);
  EXPECT_EQ(Xsoc::send(-1, "x", 1), -1);
}

TEST_F(XsocTest, ServicePortFallsBackToTheDefault) {
  EXPECT_EQ(Xsoc::ServicePort("no-such-service-here", 2525), 2525);
  // The name "smtp" is looked up in the system's services database, which maps it to 25. An
  // unknown name gets the default.
  EXPECT_EQ(Xsoc::ServicePort("smtp", 2525), 25);  // Debian ships /etc/services
}

TEST_F(XsocTest, SocketTraceLinesNeedTheSocketBit) {
  test::TempDir dir;
  ScriptedPeer peer({PeerScript().Send("x\n"), PeerScript().Send("x\n")});
  // Both connects use the same peer, one script each. The socket lines must appear at level 2 and
  // be absent at level 1. The length 2 is the length of "x\n".
  for (int level : {1, 2}) {
    const std::string path = dir.File("trace" + std::to_string(level));
    ASSERT_EQ(smtp_EnableLog(path.c_str(), level), 0);
    const int fd = Xsoc::Connect("127.0.0.1", peer.port());
    char buffer[4];
    Xsoc::recv(fd, buffer, sizeof buffer, 2);
    Xsoc::Close(fd);
    smtp_DisableLog();
    const std::string trace = test::ReadWholeFile(path);
    EXPECT_EQ(trace.find("Xsoc:Doing connect\n") != std::string::npos, level == 2) << trace;
    EXPECT_EQ(trace.find("Xsoc:recv: end, received len = 2\n") != std::string::npos, level == 2);
  }
  peer.Finish();
}

}  // namespace
}  // namespace wrenmail
