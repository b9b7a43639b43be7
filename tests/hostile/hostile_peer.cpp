#include "hostile_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace wrenmail::test {
namespace {

constexpr int kAcceptWaitMs = 5000;
constexpr int kSendWaitMs = 5000;

constexpr int kSliceMs = 50;

// Waits in short slices so a stopping peer never sits out a long wait.
bool WaitFor(int socket, short events, int wait_ms, const std::atomic<bool>& stop) {
  for (int waited = 0; waited < wait_ms && !stop; waited += kSliceMs) {
    pollfd entry{socket, events, 0};
    const int ready = ::poll(&entry, 1, std::min(kSliceMs, wait_ms - waited));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

}  // namespace

bool HostileConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stop_) return false;
    if (!WaitFor(socket_, POLLOUT, kSendWaitMs, stop_)) return false;
    const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

size_t HostileConnection::SendRepeated(std::string_view pattern, size_t budget) {
  // Whole blocks of the pattern go out at once, so the stream is fast.
  if (pattern.empty()) return 0;
  std::string block;
  while (block.size() < 64 * 1024) block += pattern;
  size_t sent = 0;
  while (sent < budget) {
    const size_t n = std::min(block.size(), budget - sent);
    if (!Send(std::string_view(block).substr(0, n))) break;
    sent += n;
  }
  return sent;
}

bool HostileConnection::Fill(int wait_ms) {
  if (stop_ || !WaitFor(socket_, POLLIN, wait_ms, stop_)) return false;
  char chunk[4096];
  const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
  if (got <= 0) return false;
  pending_.append(chunk, static_cast<size_t>(got));
  return true;
}

std::string HostileConnection::ReadLine(int wait_ms) {
  for (;;) {
    const size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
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
    if (line.empty()) return "";
    data += line;
    if (line == ".\r\n" || line == ".\n") return data;
  }
}

bool HostileConnection::WaitForClose(int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (stop_) return false;
    if (!WaitFor(socket_, POLLIN, kSliceMs, stop_)) continue;
    char chunk[4096];
    if (::recv(socket_, chunk, sizeof chunk, 0) <= 0) return true;
  }
  return false;
}

void HostileConnection::Hold(int wait_ms) {
  for (int waited = 0; waited < wait_ms && !stop_; waited += kSliceMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
  }
}

HostilePeer::HostilePeer(Play play) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 1) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("HostilePeer");
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this, play = std::move(play)] {
    if (!WaitFor(listener_, POLLIN, kAcceptWaitMs, stop_)) return;
    const int socket = ::accept(listener_, nullptr, nullptr);
    if (socket < 0) return;
    HostileConnection connection(socket, stop_);
    play(connection);
    ::close(socket);
  });
}

HostilePeer::~HostilePeer() {
  stop_ = true;
  Finish();
  if (listener_ >= 0) ::close(listener_);
}

void HostilePeer::Finish() {
  if (thread_.joinable()) thread_.join();
}

long PeakRssKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void ResetPeakRss() {
  // Writing 5 to clear_refs restarts the peak at the current size.
  if (std::FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", file);
    std::fclose(file);
  }
}

}  // namespace wrenmail::test

// AddressSanitizer keeps freed memory in a quarantine (256 MB by default),
// which would show up in the peak resident set as if the library held it.
// A small quarantine keeps the measurement about the library; ASAN_OPTIONS
// from the environment still wins.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=8"; }
