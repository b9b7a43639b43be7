// The trace file shared by several threads: every record is a whole line of
// its own, and once more than one thread works, it names its session.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "wrenmail.h"

namespace wrenmail::test {
namespace {

TEST(TraceLines, RecordsOfSeveralThreadsAreWholeLinesNamingTheirSession) {
  TempDir dir;
  const std::string log = dir.File("threads.log");
  ASSERT_EQ(smtp_EnableLog(log.c_str(), 1), 0);
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  std::vector<int> handles(kThreads, 0);
  // Every thread has opened its session before any works on it, so that all
  // of their records come while several threads use the library.
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      handles[t] = pop3_NewHandle();
      ++ready;
      for (int spin = 0; ready.load() < kThreads && spin < 1000000; ++spin) std::this_thread::yield();
      for (int i = 0; i < kCalls; ++i) pop3_Noop(handles[t]);  // not logged in: a message each time
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int handle : handles) pop3_Quit(handle);
  ASSERT_EQ(smtp_DisableLog(), 0);

  std::istringstream lines(ReadWholeFile(log));
  const std::regex stamped(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d (\[h(\d+)\] )?(.*)$)");
  int noop_records = 0;
  std::string line;
  for (int count = 0; std::getline(lines, line) && count < 100000; ++count) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(line, parts, stamped)) << line;
    if (parts[3].str().rfind("Set LastMsg:", 0) != 0 || !parts[2].matched) continue;
    const int handle = std::stoi(parts[2].str());
    EXPECT_NE(std::find(handles.begin(), handles.end(), handle), handles.end()) << line;
    ++noop_records;
  }
  EXPECT_GE(noop_records, kThreads * kCalls);
}

}  // namespace
}  // namespace wrenmail::test
