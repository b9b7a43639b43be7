/*
 * Checks the global settings exports: setters that return the value they replace, the stored time
 * zone and temp directory, the temp directory chosen from TMPDIR, and the fixed version. Several
 * cases set a message first to show that a setting leaves an earlier last message in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "library_state.h"
#include "messages.h"
#include "temp_dir.h"
#include "test_environment.h"
#include "wrenmail.h"
#include "last_message.h"

namespace wrenmail {
namespace {

using test::LastMessage;

TEST(Settings, DefaultTimeOutReturnsTheValueItReplaces) {
  // Expects 60 at the start. The final call stores the original value again for the tests that
  // follow.
  const int original = smtp_DefaultTimeOut(30);
  EXPECT_EQ(original, 60);
  EXPECT_EQ(smtp_DefaultTimeOut(-4), 30);  // stored unchanged, no range check
  EXPECT_EQ(smtp_DefaultTimeOut(original), -4);
}

TEST(Settings, DefaultProgressBarReturnsTheValueItReplaces) {
  EXPECT_EQ(wrenmail_DefaultProgressBar(7), 0);
  EXPECT_EQ(wrenmail_DefaultProgressBar(0), 7);
}

TEST(Settings, TimeZoneTextIsStoredAsGivenAndLeavesTheLastMessage) {
  ClearLastMsg();
  SetLastMsg(kE2103);
  EXPECT_EQ(smtp_SetTimeZone("+0130"), 0);
  EXPECT_EQ(State().time_zone, "+0130");
  // A null text stores an empty time zone and still succeeds.
  EXPECT_EQ(smtp_SetTimeZone(nullptr), 0);
  EXPECT_EQ(State().time_zone, "");
  EXPECT_EQ(LastMessage(), "E2103 Command out of sync.");
}

TEST(Settings, TempDirAcceptsOnlyAnExistingDirectory) {
  test::TempDir dir;
  const std::string original = State().temp_dir;
  const std::string file = dir.File("plain-file");
  test::WriteWholeFile(file, "x");

  struct TempDirCase {
    const char* path;
    int result;
    std::string message;
  };
  const TempDirCase cases[] = {
      {nullptr, -1, "E2005 Error setting Temp Directory to <NULL>"},
      {file.c_str(), -1, "E2006 " + file + " is not a directory"},
      {"/no/such/folder", -1, "E2006 /no/such/folder is not a directory"},
  };
  for (const TempDirCase& c : cases) {
    EXPECT_EQ(wrenmail_SetTempDir(c.path), c.result);
    EXPECT_EQ(LastMessage(), c.message);
    // A rejected path leaves the stored directory as it was.
    EXPECT_EQ(State().temp_dir, original);
  }

  EXPECT_EQ(wrenmail_SetTempDir(dir.path().c_str()), 0);
  EXPECT_EQ(LastMessage(), "I2007 Temp Directory is set to " + dir.path());
  EXPECT_EQ(State().temp_dir, dir.path());
  // Restores the directory found at the start.
  EXPECT_EQ(wrenmail_SetTempDir(original.c_str()), 0);
}

TEST(Settings, PlatformTempDirFollowsTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  const std::string kept = saved != nullptr ? saved : "";
  test::SetEnvVar("TMPDIR", "/var/tmp");
  EXPECT_EQ(PlatformTempDir(), "/var/tmp");
  test::SetEnvVar("TMPDIR", std::string(600, 'x').c_str());
  EXPECT_EQ(PlatformTempDir(), "");  // too long: temporary files go to the current folder
  test::UnsetEnvVar("TMPDIR");
  EXPECT_EQ(PlatformTempDir(), "/tmp");
  // TMPDIR is restored only if it was set before; otherwise it stays unset.
  if (saved != nullptr) test::SetEnvVar("TMPDIR", kept.c_str());
}

TEST(Settings, VersionIsFixedAndQuiet) {
  ClearLastMsg();
  SetLastMsg(kE2103);
  EXPECT_EQ(smtp_Version(), 234);
  EXPECT_EQ(LastMessage(), "E2103 Command out of sync.");
}

}  // namespace
}  // namespace wrenmail
