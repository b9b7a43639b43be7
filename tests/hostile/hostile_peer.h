// A loopback server that misbehaves on purpose: it can stream without end
// (no line feed, endless continuation lines, endless blank lines, one huge
// line) where the scripted peer only plays fixed bytes. One connection, one
// play function on its own thread; every wait is bounded, and the stream
// ends when the client goes away, the byte budget is spent, or the peer is
// destroyed.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace wrenmail::test {

class HostileConnection {
 public:
  HostileConnection(int socket, const std::atomic<bool>& stop) : socket_(socket), stop_(stop) {}

  // Sends all bytes; false once the client is gone or the peer is stopping.
  bool Send(std::string_view bytes);
  // Sends the pattern again and again until budget bytes went out or the
  // client stopped taking them; returns the bytes sent.
  size_t SendRepeated(std::string_view pattern, size_t budget);
  // One line from the client (up to and including LF); empty on close or
  // after wait_ms without a line.
  std::string ReadLine(int wait_ms = 5000);
  // Reads message data up to the line "." and returns it; empty on close.
  std::string ReadData(int wait_ms = 5000);
  // Waits until the client closes (or wait_ms passes); true when it did.
  bool WaitForClose(int wait_ms = 5000);
  // Keeps the connection open without reading, until wait_ms pass or the
  // peer is stopping.
  void Hold(int wait_ms);

 private:
  bool Fill(int wait_ms);

  int socket_;
  const std::atomic<bool>& stop_;
  std::string pending_;
};

class HostilePeer {
 public:
  using Play = std::function<void(HostileConnection&)>;

  explicit HostilePeer(Play play);
  ~HostilePeer();  // stops the stream and joins
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;

  int port() const { return port_; }
  // Waits for the play function to end (bounded by its own waits).
  void Finish();

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The highest resident set size of this process so far, in KiB, and a way to
// restart that measurement so each case sees its own peak.
long PeakRssKib();
void ResetPeakRss();

}  // namespace wrenmail::test
