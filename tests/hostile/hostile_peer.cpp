/*
 * Runs a single misbehaving loopback server for tests. The constructor opens a listener and starts
 * one thread that accepts one client, makes its socket non-blocking and passes it to the play
 * function. HostileConnection reads and writes that socket through WaitFor, which polls in short
 * slices so the stop flag set by the destructor ends any wait quickly. Received bytes collect in
 * pending_, from which ReadLine cuts lines and ReadData gathers them up to the lone dot.
 */
#include "hostile_peer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "peer_socket.h"

namespace wrenmail::test {
namespace {

constexpr int kAcceptWaitMs = 5000;
constexpr int kSendWaitMs = 5000;

// A stop request goes unnoticed for at most one slice.
constexpr int kSliceMs = 50;

// Waits in short slices so a stopping peer never sits out a long wait.
enum class Ready { kToRead, kToWrite };
bool WaitFor(int socket, Ready ready_for, int wait_ms, const std::atomic<bool>& stop) {
  for (int waited = 0; waited < wait_ms && !stop; waited += kSliceMs) {
    // Shortens the final slice, e.g. a 120 ms wait polls 50, 50, then 20 ms.
    const int slice = std::min(kSliceMs, wait_ms - waited);
    const int ready = ready_for == Ready::kToRead ? PeerSocket::WaitReadable(socket, slice)
                                                  : PeerSocket::WaitWritable(socket, slice);
    if (ready > 0) return true;
    // A would-block result just polls again; any other error ends the wait.
    if (ready < 0 && !PeerSocket::WouldBlock()) return false;
  }
  return false;
}

}  // namespace

bool HostileConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stop_) return false;
    if (!WaitFor(socket_, Ready::kToWrite, kSendWaitMs, stop_)) return false;
    // The socket does not block (see HostilePeer), so a send never outlasts
    // the wait above.
    const long sent = ::send(socket_, bytes.data(), static_cast<int>(bytes.size()), PeerSocket::SendFlags());
    // Writable yet refused: go back to waiting instead of failing.
    if (sent < 0 && PeerSocket::WouldBlock()) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

size_t HostileConnection::SendRepeated(std::string_view pattern, size_t budget) {
  // Whole blocks of the pattern go out at once, so the stream is fast.
  if (pattern.empty()) return 0;
  // Grows by whole patterns to at least 64 KiB, e.g. a 3-byte pattern gives 65538 bytes.
  std::string block;
  while (block.size() < 64 * 1024) block += pattern;
  size_t sent = 0;
  while (sent < budget) {
    // The last piece is cut to the remaining budget, so no more than budget bytes are ever sent.
    const size_t n = std::min(block.size(), budget - sent);
    if (!Send(std::string_view(block).substr(0, n))) break;
    sent += n;
  }
  return sent;
}

bool HostileConnection::Fill(int wait_ms) {
  if (stop_ || !WaitFor(socket_, Ready::kToRead, wait_ms, stop_)) return false;
  char chunk[4096];
  const long got = ::recv(socket_, chunk, sizeof chunk, 0);
  // Readiness without data is not a close; the caller loops and waits again.
  if (got < 0 && PeerSocket::WouldBlock()) return true;
  if (got <= 0) return false;
  pending_.append(chunk, static_cast<size_t>(got));
  return true;
}

std::string HostileConnection::ReadLine(int wait_ms) {
  for (;;) {
    const size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      // The returned line keeps its LF and any CR before it.
      std::string line = pending_.substr(0, lf + 1);
      pending_.erase(0, lf + 1);
      return line;
    }
    if (!Fill(wait_ms)) return "";
  }
}

std::string HostileConnection::ReadData(int wait_ms) {
  std::string data;
  for (;;) {
    const std::string line = ReadLine(wait_ms);
    // A close or timeout drops the lines gathered so far.
    if (line.empty()) return "";
    data += line;
    if (line == ".\r\n" || line == ".\n") return data;
  }
}

bool HostileConnection::WaitForClose(int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (stop_) return false;
    if (!WaitFor(socket_, Ready::kToRead, kSliceMs, stop_)) continue;
    char chunk[4096];
    const long got = ::recv(socket_, chunk, sizeof chunk, 0);
    // Zero means the client closed; a hard error also counts as gone, and any data read is
    // discarded.
    if (got == 0 || (got < 0 && !PeerSocket::WouldBlock())) return true;
  }
  return false;
}

void HostileConnection::Hold(int wait_ms) {
  for (int waited = 0; waited < wait_ms && !stop_; waited += kSliceMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
  }
}

HostilePeer::HostilePeer(Play play) {
  std::string why;
  // Port zero lets the system choose; the chosen port lands in port_.
  listener_ = PeerSocket::ListenOnLoopback(0, false, 1, &port_, &why);
  if (listener_ < 0) {
    std::fprintf(stderr, "HostilePeer: %s\n", why.c_str());
    return;
  }
  thread_ = std::thread([this, play = std::move(play)] {
    // With no client within the accept wait, the thread ends without calling play.
    if (!WaitFor(listener_, Ready::kToRead, kAcceptWaitMs, stop_)) return;
    const int socket = static_cast<int>(::accept(listener_, nullptr, nullptr));
    if (socket < 0) return;
    PeerSocket::SetNonBlocking(socket);
    HostileConnection connection(socket, stop_);
    play(connection);
    PeerSocket::Close(socket);
  });
}

HostilePeer::~HostilePeer() {
  // Set before joining so the play function's waits end within a slice.
  stop_ = true;
  Finish();
  if (listener_ >= 0) PeerSocket::Close(listener_);
}

void HostilePeer::Finish() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace wrenmail::test
