#include "scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace wrenmail::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSliceMs = 20;  // how often a waiting step looks at the stop flag

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// End of the message data: the dot line, either right at the start of the
// data or after a line end.
size_t DataEnd(const std::string& data) {
  if (data.rfind(".\r\n", 0) == 0) return 3;
  const size_t at = data.find("\r\n.\r\n");
  return at == std::string::npos ? std::string::npos : at + 5;
}

}  // namespace

PeerScript& PeerScript::Send(std::string bytes) {
  steps_.push_back(Step{Step::kSend, std::move(bytes), {}, 0});
  return *this;
}

PeerScript& PeerScript::SendSplit(std::string bytes, std::vector<size_t> cuts, int pause_ms) {
  steps_.push_back(Step{Step::kSend, std::move(bytes), std::move(cuts), pause_ms});
  return *this;
}

PeerScript& PeerScript::Expect(int wait_ms) {
  steps_.push_back(Step{Step::kExpect, {}, {}, wait_ms});
  return *this;
}

PeerScript& PeerScript::ExpectData(int wait_ms) {
  steps_.push_back(Step{Step::kExpectData, {}, {}, wait_ms});
  return *this;
}

PeerScript& PeerScript::Silence(int ms) {
  steps_.push_back(Step{Step::kSilence, {}, {}, ms});
  return *this;
}

PeerScript& PeerScript::Close() {
  steps_.push_back(Step{Step::kClose, {}, {}, 0});
  return *this;
}

PeerScript& PeerScript::Reset() {
  steps_.push_back(Step{Step::kReset, {}, {}, 0});
  return *this;
}

ScriptedPeer::ScriptedPeer(std::vector<PeerScript> scripts, int accept_wait_ms)
    : scripts_(std::move(scripts)), accept_wait_ms_(accept_wait_ms) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the system picks a free port
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    NoteProblem(std::string("cannot listen: ") + std::strerror(errno));
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

bool ScriptedPeer::Finish() {
  if (thread_.joinable()) thread_.join();
  return Problem().empty();
}

Lines ScriptedPeer::Transcript() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transcript_;
}

std::string ScriptedPeer::Problem() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problem_;
}

void ScriptedPeer::Record(std::string entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  transcript_.push_back(std::move(entry));
}

void ScriptedPeer::NoteProblem(const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (problem_.empty()) problem_ = what;
}

void ScriptedPeer::Run() {
  for (size_t i = 0; i < scripts_.size() && !stop_; ++i) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(accept_wait_ms_);
    int connection = -1;
    while (connection < 0 && !stop_) {
      const int left = MsLeft(deadline);
      if (left == 0) break;
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, left < kSliceMs ? left : kSliceMs) > 0) {
        connection = ::accept(listener_, nullptr, nullptr);
      }
    }
    if (connection < 0) {
      if (!stop_) NoteProblem("no connection for script " + std::to_string(i));
      return;
    }
    Play(connection, scripts_[i]);
  }
}

void ScriptedPeer::Play(int connection, const PeerScript& script) {
  std::string pending;  // bytes read from the client and not yet recorded
  bool open = true;

  // Reads until complete(pending) gives an end offset; records that much.
  auto read_until = [&](auto complete, int wait_ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      const size_t end = complete(pending);
      if (end != std::string::npos) {
        Record(pending.substr(0, end));
        pending.erase(0, end);
        return true;
      }
      const int left = MsLeft(deadline);
      if (stop_ || left == 0) {
        Record("<timeout>");
        NoteProblem("timed out waiting for the client; had: " + pending);
        return false;
      }
      pollfd waiting{connection, POLLIN, 0};
      if (::poll(&waiting, 1, left < kSliceMs ? left : kSliceMs) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
      if (got <= 0) {
        if (!pending.empty()) Record(pending);
        Record("<eof>");
        return false;
      }
      pending.append(chunk, static_cast<size_t>(got));
    }
  };

  for (const PeerScript::Step& step : script.steps()) {
    if (!open || stop_) break;
    switch (step.kind) {
      case PeerScript::Step::kSend: {
        size_t from = 0;
        std::vector<size_t> cuts = step.cuts;
        cuts.push_back(step.bytes.size());
        for (size_t cut : cuts) {
          if (cut < from || cut > step.bytes.size()) continue;
          if (from > 0 && step.ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
          size_t at = from;
          while (at < cut) {
            const ssize_t sent = ::send(connection, step.bytes.data() + at, cut - at, MSG_NOSIGNAL);
            if (sent <= 0) {
              NoteProblem("send failed: " + std::string(std::strerror(errno)));
              open = false;
              break;
            }
            at += static_cast<size_t>(sent);
          }
          if (!open) break;
          from = cut;
        }
        break;
      }
      case PeerScript::Step::kExpect:
        open = read_until(
            [](const std::string& data) {
              const size_t lf = data.find('\n');
              return lf == std::string::npos ? lf : lf + 1;
            },
            step.ms);
        break;
      case PeerScript::Step::kExpectData:
        open = read_until(DataEnd, step.ms);
        break;
      case PeerScript::Step::kSilence: {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(step.ms);
        while (!stop_ && MsLeft(until) > 0) {
          const int left = MsLeft(until);
          std::this_thread::sleep_for(std::chrono::milliseconds(left < kSliceMs ? left : kSliceMs));
        }
        break;
      }
      case PeerScript::Step::kClose:
        open = false;
        break;
      case PeerScript::Step::kReset: {
        linger abort_now{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
        open = false;
        break;
      }
    }
  }
  ::close(connection);
}

}  // namespace wrenmail::test
