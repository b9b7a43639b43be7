// What the hostile-server tests share: short time-outs, the last message,
// a byte-at-a-time sender, and a per-case report of time and peak memory.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "frame/messages.h"
#include "hostile_peer.h"
#include "last_message.h"
#include "pop3/pop3_sessions.h"
#include "smtp/smtp_sessions.h"
#include "wrenmail.h"

namespace wrenmail::test {

// Every wait on a hostile server is bounded by this.
inline constexpr int kHostileTimeout = 2;
// A budget for endless streams: far more than any cap of the library, so
// only the library's own limit can end them early.
inline constexpr size_t kEndless = size_t{512} * 1024 * 1024;

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Each byte in its own send, a moment apart, so the client sees every
// receive return a single byte.
inline bool SendByteByByte(HostileConnection& connection, std::string_view bytes) {
  for (const char c : bytes) {
    if (!connection.Send(std::string_view(&c, 1))) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

// Measures one hostile case: wall time and the growth of the peak resident
// set, printed (never asserted on time) and kept as test properties.
class CaseMeter {
 public:
  explicit CaseMeter(std::string name) : name_(std::move(name)) {
    ResetPeakRss();
    base_kib_ = PeakRssKib();
    start_ = std::chrono::steady_clock::now();
  }
  // Peak growth in KiB since construction.
  long PeakGrowthKib() const { return PeakRssKib() - base_kib_; }
  void Report() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    std::printf("[hostile] %-44s %7lld ms, peak RSS %ld KiB (+%ld KiB)\n", name_.c_str(),
                static_cast<long long>(ms.count()), PeakRssKib(), PeakGrowthKib());
    ::testing::Test::RecordProperty("peak_rss_growth_kib", std::to_string(PeakGrowthKib()));
  }

 private:
  std::string name_;
  long base_kib_ = 0;
  std::chrono::steady_clock::time_point start_;
};

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_timeout_ = smtp_DefaultTimeOut(kHostileTimeout);
    ClearLastMsg();
  }
  void TearDown() override {
    DestroySmtpSessions();
    DestroyPop3Sessions();
    smtp_DefaultTimeOut(previous_timeout_);
  }

  int previous_timeout_ = 60;
};

}  // namespace wrenmail::test
