/*
 * Plays PeerScript steps on a loopback listener from one background thread: Run accepts
 * connections one at a time with a bounded wait and hands each to Play with the script of the same
 * index, and Play walks that script's steps in order. Everything read is appended to transcript_
 * and the first failure to problem_, both guarded by mutex_, so the test thread can read them
 * while the peer thread writes. The stop_ flag is polled in slices of kSliceMs, so the destructor
 * can end any wait promptly. Finish joins the thread without setting stop_ before reporting.
 */
#include "scripted_peer.h"

#include <chrono>
#include <utility>

#include "peer_socket.h"
#include "peer_tls.h"

namespace wrenmail::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSliceMs = 20;  // how often a waiting step looks at the stop flag

// Milliseconds until the deadline, clamped to 0 once it has passed, so callers can treat left == 0
// as the end of a wait.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// End of the message data: the dot line, either right at the start of the
// data or after a line end.
// from: where to look, as far as earlier looks have already come, so that
// megabytes of data arriving in pieces are not searched again and again.
size_t DataEnd(const std::string& data, size_t from) {
  // A dot line at offset 0 means empty data: it ends at 3, whatever from says.
  if (data.rfind(".\r\n", 0) == 0) return 3;
  // Backs up 4 bytes so a terminator split across receives is still found: with from = 10 and
  // "\r\n.\r\n" starting at 8, the search begins at 6 and returns 8 + 5 = 13, just past the
  // terminator.
  const size_t at = data.find("\r\n.\r\n", from > 4 ? from - 4 : 0);
  return at == std::string::npos ? std::string::npos : at + 5;
}

}  // namespace

// Each builder appends one Step and returns *this so calls chain; a plain send has no cuts and ms
// 0, so it goes out in one piece with no pause.
PeerScript& PeerScript::Send(std::string bytes) {
  steps_.push_back(Step{Step::kSend, std::move(bytes), {}, 0});
  return *this;
}

// pause_ms lands in Step::ms, which the kSend case uses as the sleep before every piece after the
// first.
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

// Here ms is the whole reading time, not a per-read wait.
PeerScript& PeerScript::Discard(int ms) {
  steps_.push_back(Step{Step::kDiscard, {}, {}, ms});
  return *this;
}

PeerScript& PeerScript::StartTls(int wait_ms) {
  steps_.push_back(Step{Step::kStartTls, {}, {}, wait_ms});
  return *this;
}

// Delegates with default TLS options (no certificate, so no TLS server), IPv4 and the given accept
// wait.
ScriptedPeer::ScriptedPeer(std::vector<PeerScript> scripts, int accept_wait_ms)
    : ScriptedPeer(std::move(scripts), PeerOptions{PeerTls{}, false, accept_wait_ms}) {}

ScriptedPeer::ScriptedPeer(std::vector<PeerScript> scripts, PeerOptions options)
    : scripts_(std::move(scripts)), options_(std::move(options)), accept_wait_ms_(options_.accept_wait_ms) {
  // An empty cert means no TLS server, and any StartTls step then fails in Play. If the server
  // cannot be made, the peer never listens, port_ stays 0 and Problem reports why.
  if (!options_.tls.cert.empty()) {
    std::string why;
    tls_server_ = MakePeerTlsServer(options_.tls, &why);
    if (tls_server_ == nullptr) {
      NoteProblem(why);
      return;
    }
  }
  Listen();
}

void ScriptedPeer::Listen() {
  std::string why;
  // Port 0 lets the system pick a free port, which is written to port_.
  listener_ = PeerSocket::ListenOnLoopback(0, options_.ipv6, 8, &port_, &why);
  if (listener_ < 0) {
    NoteProblem("cannot listen: " + why);
    return;
  }
  // The thread starts only after listener_ and port_ are set, so Run always sees a listening
  // socket.
  thread_ = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
  // Setting stop_ first makes every sliced wait in Run and Play return within about kSliceMs, so
  // the join does not sit out a step's time-out.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) PeerSocket::Close(listener_);
}

std::string ScriptedPeer::ServerName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return server_name_;
}

bool ScriptedPeer::Finish() {
  // Joins without setting stop_, so every script runs to its end or to its own time-outs.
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
  // Only the first problem is kept; later ones are dropped.
  if (problem_.empty()) problem_ = what;
}

void ScriptedPeer::Run() {
  for (size_t i = 0; i < scripts_.size() && !stop_; ++i) {
    // Each connection gets a fresh accept_wait_ms window, counted from when the previous script
    // ended.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(accept_wait_ms_);
    int connection = -1;
    while (connection < 0 && !stop_) {
      const int left = MsLeft(deadline);
      if (left == 0) break;
      // Waits in slices of at most kSliceMs so stop_ is checked between them; with 7 ms left, the
      // last wait is 7 ms.
      if (PeerSocket::WaitReadable(listener_, left < kSliceMs ? left : kSliceMs) > 0) {
        connection = static_cast<int>(::accept(listener_, nullptr, nullptr));
      }
    }
    if (connection < 0) {
      // A missing connection ends Run, so later scripts are not played; during a stop it is not
      // counted as a problem.
      if (!stop_) NoteProblem("no connection for script " + std::to_string(i));
      return;
    }
    Play(connection, scripts_[i]);
  }
}

void ScriptedPeer::Play(int connection, const PeerScript& script) {
  std::string pending;  // bytes read from the client and not yet recorded
  bool open = true;
  std::unique_ptr<PeerTlsStream> tls;  // set once a handshake succeeded

  // Takes the server side of the handshake on the raw socket. The SNI name is stored even when the
  // handshake fails, and a false result ends the script.
  auto handshake = [&](int wait_ms) {
    if (tls_server_ == nullptr) {
      NoteProblem("StartTls without PeerOptions::tls");
      return false;
    }
    std::string server_name;
    tls = tls_server_->Accept(connection, wait_ms, &server_name);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      server_name_ = server_name;
    }
    if (tls == nullptr) Record("<tls failed>");
    return tls != nullptr;
  };
  // Bytes out and in, over TLS once it is up; receive returns -2 for "nothing
  // yet" after a wait of at most wait_ms.
  auto send_bytes = [&](const char* data, size_t size) -> long {
    if (tls == nullptr) return ::send(connection, data, static_cast<int>(size), PeerSocket::SendFlags());
    return tls->Send(data, size);
  };
  auto receive = [&](char* buffer, size_t size, int wait_ms) -> long {
    // Data the TLS layer already holds does not show on the socket, so the readiness wait is
    // skipped then. Otherwise a wait with no data yields -2.
    if (tls == nullptr || !tls->Pending()) {
      if (PeerSocket::WaitReadable(connection, wait_ms) <= 0) return -2;
    }
    if (tls == nullptr) return ::recv(connection, buffer, static_cast<int>(size), 0);
    return tls->Receive(buffer, size);
  };
  // With from_first_byte the handshake precedes the script's first step; a failure leaves open
  // false, so no step runs.
  if (options_.tls.from_first_byte) open = handshake(kPeerDefaultWaitMs);

  // Reads until complete(pending) gives an end offset; records that much.
  auto read_until = [&](auto complete, int wait_ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    size_t looked = 0;  // how much of pending complete has seen already
    for (;;) {
      // complete gets how far it already searched so it can skip rescanning; it returns npos or an
      // end offset.
      const size_t end = complete(pending, looked);
      looked = pending.size();
      if (end != std::string::npos) {
        Record(pending.substr(0, end));
        // Bytes past end stay in pending for the next read step, so two lines sent in one write
        // are recorded as two entries.
        pending.erase(0, end);
        return true;
      }
      const int left = MsLeft(deadline);
      // Covers both the step's time-out and a stop; either ends the script.
      if (stop_ || left == 0) {
        Record("<timeout>");
        NoteProblem("timed out waiting for the client; had: " + pending);
        return false;
      }
      char chunk[16384];
      const long got = receive(chunk, sizeof chunk, left < kSliceMs ? left : kSliceMs);
      // -2 is only a quiet slice; loop to recheck the result and the deadline.
      if (got == -2) continue;
      // 0 is an orderly close and a negative value a read error; both record what had arrived and
      // end the script.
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
        // A copy, so the step's end can be added as the final cut: cuts {2, 9} over 16 bytes send
        // [0,2), [2,9) and [9,16).
        std::vector<size_t> cuts = step.cuts;
        cuts.push_back(step.bytes.size());
        for (size_t cut : cuts) {
          // Offsets out of order or past the end are skipped; a cut equal to from sends nothing
          // but still pauses.
          if (cut < from || cut > step.bytes.size()) continue;
          if (from > 0 && step.ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
          size_t at = from;
          // Loops because one send may take fewer bytes than asked.
          while (at < cut) {
            const long sent = send_bytes(step.bytes.data() + at, cut - at);
            if (sent <= 0) {
              NoteProblem("send failed: " + PeerSocket::LastError());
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
            [](const std::string& data, size_t from) {
              const size_t lf = data.find('\n', from);
              return lf == std::string::npos ? lf : lf + 1;
            },
            step.ms);
        break;
      case PeerScript::Step::kExpectData:
        open = read_until(DataEnd, step.ms);
        break;
      case PeerScript::Step::kSilence: {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(step.ms);
        // Reads nothing: client bytes stay in the socket until the next read step.
        while (!stop_ && MsLeft(until) > 0) {
          const int left = MsLeft(until);
          std::this_thread::sleep_for(std::chrono::milliseconds(left < kSliceMs ? left : kSliceMs));
        }
        break;
      }
      case PeerScript::Step::kClose:
        open = false;
        break;
      case PeerScript::Step::kDiscard: {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(step.ms);
        while (!stop_ && MsLeft(until) > 0) {
          char chunk[4096];
          const int left = MsLeft(until);
          const long got = receive(chunk, sizeof chunk, left < kSliceMs ? left : kSliceMs);
          // Stops at a close (0) or an error (-1); -2, a quiet slice, keeps reading until the time
          // is up.
          if (got == 0 || got == -1) break;
        }
        // pending is dropped too, so the next read step sees only newer bytes.
        pending.clear();
        break;
      }
      case PeerScript::Step::kStartTls:
        open = handshake(step.ms);
        break;
      case PeerScript::Step::kReset: {
        // Marks the socket to reset on close; the close itself happens after the loop.
        PeerSocket::ResetOnClose(connection);
        open = false;
        break;
      }
    }
  }
  // The TLS stream is torn down before its socket is closed.
  tls.reset();
  PeerSocket::Close(connection);
}

}  // namespace wrenmail::test
