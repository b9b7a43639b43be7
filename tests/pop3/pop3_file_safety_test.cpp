// Files the POP3 session reads and writes by a caller's path: only regular
// files, never a FIFO or device that would hold the caller forever, and
// never written through a symbolic link.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "planted_path.h"
#include "pop3_test_support.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

TEST(Pop3FileSafety, OpenMailFileReadsRegularFilesOnly) {
  for (const PathKindCase& c : kNotPlainFiles) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PlantedPath planted(dir, dir.File("m.eml"), c.kind);
    const std::string& path = planted.path();
    // Reading through a link is the caller's own business; it leads nowhere
    // the caller could not read anyway.
    std::string expected = "E2307 Error opening file " + path + ": not a regular file";
    int result = -1;
    if (c.kind == PathKind::kLinkToFile) {
      expected = "";
      result = 0;
    } else if (c.kind == PathKind::kDanglingLink) {
      expected = "E1202 Error opening file: " + path;
    }
    const int handle = pop3_NewHandle();
    EXPECT_EQ(pop3_OpenMailFile(handle, path.c_str()), result);
    EXPECT_EQ(LastMessage(), expected);
    if (result != 0) {
      EXPECT_EQ(pop3_QuickScanFile(handle, path.c_str()), -1);
    }
    EXPECT_TRUE(planted.Untouched());
    pop3_Quit(handle);
  }
}

int g_questions = 0;

int AnswerNo(void*, const char*, const char*) {
  ++g_questions;
  return 0;
}

TEST(Pop3FileSafety, RetrieveIntoFileWritesRegularFilesOnly) {
  wrenmail_display display{};
  display.ask_yes_no = AnswerNo;
  wrenmail_SetDisplay(&display);
  for (const PathKindCase& c : kNotPlainFiles) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PlantedPath planted(dir, dir.File("m.eml"), c.kind);
    const std::string& path = planted.path();
    ScriptedPeer peer({Pop3LoggedIn().Expect().Send("+OK\r\n")});
    const int handle = LoginTo(peer);
    ASSERT_GT(handle, 0);
    g_questions = 0;
    EXPECT_EQ(pop3_RetrieveIntoFile(handle, 1, path.c_str(), 1), -1);
    EXPECT_EQ(LastMessage(), "E2307 Error opening file " + path + ": " + c.write_refusal);
    EXPECT_EQ(g_questions, 0);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(pop3_Noop(handle), 0);
    pop3_SetTimeOut(handle, 0);
    pop3_Quit(handle);
    peer.Finish();
    // Refused before the message was asked for, not after downloading it.
    Lines sent = peer.Transcript();
    sent.resize(3);
    EXPECT_EQ(sent, WithLogin({"NOOP\r\n"}));
  }
  wrenmail_SetDisplay(nullptr);
}

TEST(Pop3FileSafety, ADanglingLinkCountsAsAnExistingFile) {
  wrenmail_display display{};
  display.ask_yes_no = AnswerNo;
  wrenmail_SetDisplay(&display);
  TempDir dir;
  PlantedPath planted(dir, dir.File("m.eml"), PathKind::kDanglingLink);
  ScriptedPeer peer({Pop3LoggedIn().Expect(1000)});
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0);
  g_questions = 0;
  EXPECT_EQ(pop3_RetrieveIntoFile(handle, 1, planted.path().c_str(), 0), -1);
  EXPECT_EQ(g_questions, 1);
  EXPECT_TRUE(planted.Untouched());
  pop3_SetTimeOut(handle, 0);
  pop3_Quit(handle);
  peer.Finish();
  EXPECT_EQ(peer.Transcript()[2], "QUIT\r\n");  // nothing was asked of the server
  wrenmail_SetDisplay(nullptr);
}

// The message is written beside the target and renamed over it, yet the
// file the caller ends up with has the permission bits it had (a private
// mailbox copy stays private), or those of any new file when there was none.
TEST(Pop3FileSafety, RetrievedFileKeepsTheBitsOfTheFileItReplaces) {
  const mode_t mask = ::umask(022);
  const struct {
    const char* name;
    bool exists;
    mode_t before;
    mode_t after;
  } cases[] = {
      {"new file", false, 0, 0644},
      {"private file replaced", true, 0600, 0600},
      {"group-readable file replaced", true, 0640, 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("m.eml");
    if (c.exists) {
      WriteWholeFile(path, "old");
      ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    }
    ScriptedPeer peer({Pop3LoggedIn().Expect().Send("+OK\r\nA: b\r\n\r\n.\r\n")});
    const int handle = LoginTo(peer);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(pop3_RetrieveIntoFile(handle, 1, path.c_str(), 1), 8) << LastMessage();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.after);
    pop3_SetTimeOut(handle, 0);
    pop3_Quit(handle);
  }
  ::umask(mask);
}

}  // namespace
}  // namespace wrenmail::test
