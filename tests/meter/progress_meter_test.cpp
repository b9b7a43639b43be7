#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "meter/meter_class.h"
#include "meter/progress_meter.h"
#include "wrenmail.h"

namespace wrenmail {
namespace {

// A meter on a clock the test moves by hand.
struct MeterOnTestClock {
  std::int64_t now = 1'700'000'000;
  ProgressMeter meter{[this] { return now; }};
};

struct Texts {
  std::string total, bytes, elapsed, remaining;
  bool operator==(const Texts&) const = default;
};

Texts TextsOf(const ProgressMeter& m) { return {m.TotalText(), m.BytesText(), m.ElapsedText(), m.RemainingText()}; }

void PrintTo(const Texts& t, std::ostream* os) {
  *os << "{" << t.total << " | " << t.bytes << " | " << t.elapsed << " | " << t.remaining << "}";
}

TEST(ProgressMeter, BeginShowsUnknownTimes) {
  MeterOnTestClock t;
  t.meter.Begin(0, "Sending Mail");
  EXPECT_EQ(TextsOf(t.meter), (Texts{"???", "0", "0 sec", "??? sec"}));
  t.meter.Begin(-5, "Sending Mail");
  EXPECT_EQ(t.meter.TotalText(), std::string("???"));
  t.meter.Begin(1234, "Sending Mail");
  EXPECT_EQ(t.meter.TotalText(), std::string("1234"));
}

TEST(ProgressMeter, UpdateWithinTheFirstSecondChangesOnlyTheBytes) {
  MeterOnTestClock t;
  t.meter.Begin(0, "Retrieving Mail");
  t.meter.Update(4096);
  EXPECT_EQ(TextsOf(t.meter), (Texts{"???", "4096", "0 sec", "??? sec"}));
}

TEST(ProgressMeter, TimesAndRate) {
  struct Case {
    int total;
    int done;
    std::int64_t elapsed;
    Texts texts;
  };
  const Case cases[] = {
      // A quarter of a million bytes after 125 seconds.
      {1'000'000, 250'000, 125, {"1000000", "250000", "02:05", "06:15 (2.00KB/sec)"}},
      // Hours are not shown.
      {1'000'000, 1'000, 3700, {"1000000", "1000", "01:40", "45:00 (0.00KB/sec)"}},
      {10'000, 2'345, 1, {"10000", "2345", "00:01", "00:03 (2.34KB/sec)"}},
      // Unknown size: no estimate, the rate all the same.
      {0, 5'000, 2, {"???", "5000", "00:02", "??:?? (2.50KB/sec)"}},
      // Nothing done yet: the estimate stays as Begin set it.
      {5'000, 0, 10, {"5000", "0", "00:10", "??? sec"}},
      // (total - done) * elapsed is far beyond 32 bits here: 5,997,000 s left.
      {2'000'000'000, 1'000'000, 3000, {"2000000000", "1000000", "50:00", "50:00 (0.33KB/sec)"}},
      // More done than announced leaves no time rather than a negative one.
      {1'000, 1'500, 10, {"1000", "1500", "00:10", "00:00 (0.15KB/sec)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts.remaining);
    MeterOnTestClock t;
    t.meter.Begin(c.total, "Sending Mail");
    t.now += c.elapsed;
    EXPECT_EQ(t.meter.Update(c.done), 0);
    EXPECT_EQ(TextsOf(t.meter), c.texts);
  }
}

TEST(ProgressMeter, BarMovesOnlyWhenTheWholePercentGrows) {
  MeterOnTestClock t;
  t.meter.Begin(1000, "Sending Mail");
  for (int done = 1; done <= 1000; ++done) t.meter.Update(done);
  EXPECT_EQ(t.meter.BarMoves(), 100);
  EXPECT_EQ(t.meter.ShownPercent(), 100);
  EXPECT_EQ(t.meter.BarComplete(), 1000);

  // Large jobs in 1024-byte blocks still move it about a hundred times.
  t.meter.Begin(3'000'000, "Sending Mail");
  for (int done = 1024; done < 3'000'000 + 1024; done += 1024) t.meter.Update(done);
  EXPECT_EQ(t.meter.BarMoves(), 100);

  // A new job starts the bar from empty.
  t.meter.Begin(10, "Retrieving Mail");
  EXPECT_EQ(t.meter.BarMoves(), 0);
  EXPECT_EQ(t.meter.ShownPercent(), 0);
  t.meter.Update(5);
  EXPECT_EQ(t.meter.ShownPercent(), 50);
  EXPECT_EQ(t.meter.BarComplete(), 5);
  t.meter.Update(4);  // never moves backwards
  EXPECT_EQ(t.meter.BarComplete(), 5);
}

TEST(ProgressMeter, WithoutASizeTheBarStays) {
  MeterOnTestClock t;
  t.meter.Begin(0, "Retrieving Mail");
  for (int done = 0; done <= 100'000; done += 1000) t.meter.Update(done);
  EXPECT_EQ(t.meter.BarMoves(), 0);
  EXPECT_EQ(t.meter.BarComplete(), 0);
}

TEST(ProgressMeter, HugeProgressOnATinyJobDoesNotOverflowThePercent) {
  MeterOnTestClock t;
  t.meter.Begin(1, "Retrieving Mail");
  t.now += 1;
  t.meter.Update(2'147'483'647);
  EXPECT_GT(t.meter.ShownPercent(), 100);
}

// Records what the host display is told.
struct Recorder {
  std::vector<std::string> calls;
};

void RecordBegin(void* context, const char* title, const char* total_text, const char* elapsed_text,
                 const char* remaining_text, int job) {
  static_cast<Recorder*>(context)->calls.push_back(std::string("begin ") + title + " | " + total_text + " | " +
                                                   elapsed_text + " | " + remaining_text + " | " +
                                                   std::to_string(job));
}

void RecordUpdate(void* context, const char* bytes_text, const char* elapsed_text, const char* remaining_text,
                  int complete) {
  static_cast<Recorder*>(context)->calls.push_back(std::string("update ") + bytes_text + " | " + elapsed_text +
                                                   " | " + remaining_text + " | " + std::to_string(complete));
}

void RecordHide(void* context) { static_cast<Recorder*>(context)->calls.push_back("hide"); }

TEST(ProgressMeter, ARegisteredDisplayReceivesEveryCall) {
  Recorder recorder;
  wrenmail_display display{};
  display.context = &recorder;
  display.meter_begin = RecordBegin;
  display.meter_update = RecordUpdate;
  display.meter_hide = RecordHide;
  ASSERT_EQ(wrenmail_SetDisplay(&display), 0);

  MeterOnTestClock t;
  t.meter.Begin(1'000'000, "Sending Mail");
  t.meter.Update(1024);  // less than a whole percent: the bar keeps its value
  t.now += 125;
  t.meter.Update(250'000);
  t.meter.Hide();
  wrenmail_SetDisplay(nullptr);
  t.meter.Begin(10, "Sending Mail");  // no display any more: nothing recorded

  const std::vector<std::string> expected = {
      "begin Sending Mail | 1000000 | 0 sec | ??? sec | 1000000",
      "update 1024 | 0 sec | ??? sec | 0",
      "update 250000 | 02:05 | 06:15 (2.00KB/sec) | 250000",
      "hide",
  };
  EXPECT_EQ(recorder.calls, expected);
}

TEST(ProgressMeter, ADisplayMayLeaveCallbacksOut) {
  Recorder recorder;
  wrenmail_display display{};
  display.context = &recorder;
  display.meter_hide = RecordHide;
  ASSERT_EQ(wrenmail_SetDisplay(&display), 0);
  MeterOnTestClock t;
  t.meter.Begin(100, nullptr);
  t.meter.Update(50);
  t.meter.Hide();
  wrenmail_SetDisplay(nullptr);
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"hide"});
  EXPECT_EQ(t.meter.ShownPercent(), 50);
}

TEST(MeterClass, RegistrationIsRecorded) {
  UnregisterMeterClass();
  EXPECT_FALSE(MeterClassRegistered());
  EXPECT_TRUE(RegisterMeterClass());
  EXPECT_TRUE(MeterClassRegistered());
  UnregisterMeterClass();
  EXPECT_FALSE(MeterClassRegistered());
  RegisterMeterClass();  // as the library leaves it after loading
}

}  // namespace
}  // namespace wrenmail
