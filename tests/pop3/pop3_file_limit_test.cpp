// A retrieval whose file cannot grow. A file size limit (setrlimit) makes the
// write fail as a full disk would; Windows has no such limit, so its build of
// the tests leaves this file out.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "pop3_test_support.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

// Runs call under a file size limit of 1 MiB.
int UnderFileSizeLimit(const std::function<int()>& call) {
  rlimit saved {};
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return -100;
  rlimit small = saved;
  small.rlim_cur = 1024 * 1024;
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) return -100;
  const int result = call();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  return result;
}

// A file size limit makes the copy fail the way a full disk or quota does,
// with an errno of its own: the caller is told that cause, not the +OK that
// began the answer, and a named file keeps what it held before.
TEST(Pop3Retrieval, FailedWriteNamesItsCause) {
  TempDir dir;
  const std::string log = dir.File("trace.log");
  const std::string path = dir.File("kept.eml");
  const std::string body(256 * 1024, 'z');
  std::string message = "Subject: huge\r\n\r\n";
  for (int i = 0; i < 8; ++i) message += body + "\r\n";
  const struct {
    const char* name;
    std::function<int(int)> call;
    std::string message;
  } cases[] = {
      {"message file", [](int h) { return pop3_RetrieveMail(h, 1); },
       "E1221 Error writing temporary message file: File too large"},
      {"named file", [&](int h) { return pop3_RetrieveIntoFile(h, 1, path.c_str(), 1); },
       "E1221 Error writing " + path + ": File too large"},
      {"plain message", [&](int h) { return wrenmail_RetrieveIntoEml(h, 1, path.c_str(), 1); },
       "E1221 Error writing " + path + ": File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(path, "complete\r\n");
    ASSERT_EQ(smtp_EnableLog(log.c_str(), 1), 0);
    ScriptedPeer peer({Pop3LoggedIn().Expect().Send("+OK\r\n" + message + ".\r\n").Expect().Send("+OK\r\n")});
    const int handle = LoginTo(peer);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(UnderFileSizeLimit([&] { return c.call(handle); }), -1);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(pop3_Noop(handle), 0);  // the rest of the answer was read unwritten
    pop3_SetTimeOut(handle, 0);
    pop3_Quit(handle);
    smtp_DisableLog();
    const std::string trace = ReadWholeFile(log);
    EXPECT_NE(trace.find("CPop3::WriteToFile. File error.\n"), std::string::npos);
    EXPECT_NE(trace.find("CPop3::WriteToFile. File too large\n"), std::string::npos);
    EXPECT_TRUE(ReadWholeFile(path) == "complete\r\n");  // not printed: it may be a megabyte
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // the log and kept.eml
    std::filesystem::remove(log);
  }
}

}  // namespace
}  // namespace wrenmail::test
