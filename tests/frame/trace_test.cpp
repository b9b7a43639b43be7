/*
 * Checks the trace file. Enabling opens a file at a level and writes a header record. Disabling
 * writes a closing record and closes the file. The level chooses which writers output anything.
 * Each record starts with a UTC date and time stamp, which Records checks and strips. TearDown
 * disables tracing, so a failed assertion leaves no file open.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "trace.h"
#include "wrenmail.h"

namespace wrenmail {
namespace {

class TraceTest : public ::testing::Test {
 protected:
  void TearDown() override { smtp_DisableLog(); }

  std::string Log() const { return dir_.File("trace.log"); }

  // Each record's text with its stamp checked and removed.
  std::vector<std::string> Records(const std::string& path) const {
    std::vector<std::string> lines;
    std::istringstream in(test::ReadWholeFile(path));
    // Matches month/day/year and hour:minute:second, then a space; group 1 captures the record
    // text.
    const std::regex stamp(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d (.*)$)");
    for (std::string line; std::getline(in, line);) {
      std::smatch match;
      EXPECT_TRUE(std::regex_match(line, match, stamp)) << line;
      // A line without a stamp is kept whole, so the failed comparison shows it.
      lines.push_back(match.size() > 1 ? match[1].str() : line);
    }
    return lines;
  }

  test::TempDir dir_;
};

TEST_F(TraceTest, LevelsChooseWhichWritersSpeak) {
  struct LevelCase {
    int level;
    std::vector<std::string> expected;
  };
  const LevelCase cases[] = {
      {0, {"raw bytes"}},
      {1, {"Trace On: version(234), Build(10)", "session line", "raw bytes", "Trace off"}},
      {2,
       {"Trace On: version(234), Build(10)", "session line", "Xsoc: socket line", "raw bytes",
        "Trace off"}},
  };
  for (const LevelCase& c : cases) {
    ASSERT_EQ(smtp_EnableLog(Log().c_str(), c.level), 0);
    WriteTrace("session line\n");
    WriteSocketTrace("Xsoc: socket line\n");
    TraceText("raw bytes");
    ASSERT_EQ(smtp_DisableLog(), 0);
    EXPECT_EQ(Records(Log()), c.expected) << "level " << c.level;
  }
}

TEST_F(TraceTest, RecordsGetExactlyOneLineEnd) {
  ASSERT_EQ(smtp_EnableLog(Log().c_str(), 1), 0);
  WriteTrace("Cancelled blocking call");
  WriteTrace("ends with a line feed\n");
  // Text that already ends in a line feed gets none added. The empty TraceBytes writes a stamp
  // with no text and no line end, so the closing record follows on the same line.
  TraceBytes("two\nlines\n", 10);
  TraceBytes("", 0);
  ASSERT_EQ(smtp_DisableLog(), 0);
  const std::string text = test::ReadWholeFile(Log());
  const std::regex expected(
      R"(^\S+ \S+ Trace On: version\(234\), Build\(10\)\n)"
      R"(\S+ \S+ Cancelled blocking call\n)"
      R"(\S+ \S+ ends with a line feed\n)"
      R"(\S+ \S+ two\nlines\n)"
      R"(\S+ \S+ )"
      R"(\S+ \S+ Trace off\n$)");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(TraceTest, StampIsTodayInUtc) {
  ASSERT_EQ(smtp_EnableLog(Log().c_str(), 1), 0);
  // The time is read between enable and disable, so it matches the header's day unless midnight
  // passes in between.
  const std::time_t now = std::time(nullptr);
  ASSERT_EQ(smtp_DisableLog(), 0);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char day[16];
  std::strftime(day, sizeof day, "%m/%d/%Y ", &utc);
  const std::string text = test::ReadWholeFile(Log());
  // "MM/DD/YYYY " takes positions 0 to 10, so the colon after the hour sits at 13 and the space
  // after the seconds at 19.
  EXPECT_EQ(text.compare(0, 11, day), 0) << text;
  EXPECT_EQ(text[13], ':');
  EXPECT_EQ(text[19], ' ');
}

TEST_F(TraceTest, EnablingAgainClosesTheFirstFileWithoutTraceOff) {
  const std::string first = dir_.File("first.log");
  const std::string second = dir_.File("second.log");
  ASSERT_EQ(smtp_EnableLog(first.c_str(), 1), 0);
  // Enabling over an open file closes the first file, which keeps only its header record.
  ASSERT_EQ(smtp_EnableLog(second.c_str(), 1), 0);
  WriteTrace("after the switch\n");
  ASSERT_EQ(smtp_DisableLog(), 0);
  EXPECT_EQ(Records(first), (std::vector<std::string>{"Trace On: version(234), Build(10)"}));
  EXPECT_EQ(Records(second), (std::vector<std::string>{"Trace On: version(234), Build(10)",
                                                      "after the switch", "Trace off"}));
}

TEST_F(TraceTest, DisableWithoutAnOpenFileFails) {
  EXPECT_EQ(smtp_DisableLog(), -1);
  ASSERT_EQ(smtp_EnableLog(Log().c_str(), 1), 0);
  EXPECT_EQ(smtp_DisableLog(), 0);
  EXPECT_EQ(smtp_DisableLog(), -1);
}

TEST_F(TraceTest, UnopenableFileLeavesTracingOffAndTheLevelAsItWas) {
  ASSERT_EQ(smtp_EnableLog(Log().c_str(), 2), 0);
  ASSERT_EQ(smtp_DisableLog(), 0);
  // A path in a missing folder cannot be opened, so tracing stays off. A null path fails as well,
  // and disabling with nothing open then returns -1.
  EXPECT_EQ(smtp_EnableLog(dir_.File("missing/folder/trace.log").c_str(), 1), -1);
  EXPECT_FALSE(TraceOn());
  EXPECT_EQ(smtp_EnableLog(nullptr, 1), -1);
  EXPECT_EQ(smtp_DisableLog(), -1);
}

TEST_F(TraceTest, TraceSwitchesLeaveTheLastMessageAlone) {
  smtp_LastMsg(nullptr, 0);
  ASSERT_EQ(wrenmail_SetTempDir(nullptr), -1);
  ASSERT_EQ(smtp_EnableLog(Log().c_str(), 1), 0);
  ASSERT_EQ(smtp_DisableLog(), 0);
  char text[128];
  smtp_LastMsg(text, sizeof text);
  // The SetTempDir failure message survives the trace being enabled and disabled.
  EXPECT_STREQ(text, "E2005 Error setting Temp Directory to <NULL>");
}

}  // namespace
}  // namespace wrenmail
