// The scripted peer is the ground every protocol test stands on: check that it
// records what a client sends, splits its sends, and never waits unbounded.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "peer_socket.h"
#include "scripted_peer.h"

namespace wrenmail::test {
namespace {

// Opens an IPv4 TCP socket to loopback on port. A failed connect is recorded as a test failure,
// but the descriptor is still returned so the test goes on.
int ConnectTo(int port) {
  const int fd = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Stops at count bytes, at a close, or when a receive fails or hits the timeout set on the socket,
// so a missing reply gives a short string rather than a hang.
std::string ReadExactly(int fd, size_t count) {
  std::string got;
  PeerSocket::SetTimeouts(fd, 5000);
  while (got.size() < count) {
    char chunk[256];
    const long n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

void SendAll(int fd, const std::string& bytes) {
  ASSERT_EQ(::send(fd, bytes.data(), static_cast<int>(bytes.size()), PeerSocket::SendFlags()),
            static_cast<long>(bytes.size()));
}

// The greeting goes out in pieces as SendSplit's arguments set, yet arrives whole. "DATA" is sent
// in two parts with a pause, and the transcript holds one "DATA\r\n", so Expect joins pieces up to
// the line end. ExpectData records the body through the lone dot as one entry, dot-stuffed "..dot"
// kept as sent.
TEST(ScriptedPeer, PlaysItsScriptAndRecordsLinesAndData) {
  ScriptedPeer peer({PeerScript()
                         .SendSplit("220 split greeting\r\n", {2, 7}, 10)
                         .Expect()
                         .Send("354 go\r\n")
                         .ExpectData()
                         .Send("250 done\r\n")});
  const int fd = ConnectTo(peer.port());
  EXPECT_EQ(ReadExactly(fd, 20), "220 split greeting\r\n");
  SendAll(fd, "DA");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SendAll(fd, "TA\r\n");
  EXPECT_EQ(ReadExactly(fd, 8), "354 go\r\n");
  SendAll(fd, "line 1\r\n..dot\r\n.\r\n");
  EXPECT_EQ(ReadExactly(fd, 10), "250 done\r\n");
  PeerSocket::Close(fd);
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  EXPECT_EQ(peer.Transcript(), (Lines{"DATA\r\n", "line 1\r\n..dot\r\n.\r\n"}));
}

// Scripts are played one per connection, in order. The first connection closes at once, so its
// Expect records "<eof>"; the second stays open past Expect(200)'s limit, gets "<timeout>", and
// makes Finish return false.
TEST(ScriptedPeer, RecordsEofAndTimeoutAndPlaysOneScriptPerConnection) {
  ScriptedPeer peer({PeerScript().Expect(), PeerScript().Expect(200)});
  int fd = ConnectTo(peer.port());
  PeerSocket::Close(fd);
  fd = ConnectTo(peer.port());
  EXPECT_FALSE(peer.Finish());
  PeerSocket::Close(fd);
  EXPECT_EQ(peer.Transcript(), (Lines{"<eof>", "<timeout>"}));
}

TEST(ScriptedPeer, GivesUpWhenNobodyConnects) {
  // The second argument bounds the wait for a connection; when none comes, Finish fails and
  // Problem says so.
  ScriptedPeer peer({PeerScript().Send("220 x\r\n")}, 100);
  EXPECT_FALSE(peer.Finish());
  EXPECT_NE(peer.Problem().find("no connection"), std::string::npos);
}

}  // namespace
}  // namespace wrenmail::test
