// A retrieval whose message file cannot grow. A file size limit (setrlimit)
// makes the write fail as a full disk would; Windows has no such limit, so
// its build of the tests leaves this file out.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "pop3_test_support.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

// A file size limit makes the copy fail the way a full disk or quota does,
// with an errno of its own; the log names that cause.
TEST(Pop3Retrieval, FailedWriteToTheMessageFileNamesItsCause) {
  TempDir dir;
  const std::string log = dir.File("trace.log");
  ASSERT_EQ(smtp_EnableLog(log.c_str(), 1), 0);
  const std::string body(256 * 1024, 'z');
  std::string message = "Subject: huge\r\n\r\n";
  for (int i = 0; i < 8; ++i) message += body + "\r\n";
  ScriptedPeer peer({Pop3LoggedIn().Expect().Send("+OK\r\n" + message + ".\r\n").Expect().Send("+OK\r\n")});
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0);
  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 1024 * 1024;
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = pop3_RetrieveMail(handle, 1);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(pop3_Noop(handle), 0);  // the rest of the answer was read unwritten
  pop3_SetTimeOut(handle, 0);
  pop3_Quit(handle);
  smtp_DisableLog();
  const std::string trace = ReadWholeFile(log);
  EXPECT_NE(trace.find("CPop3::WriteToFile. File error.\n"), std::string::npos);
  EXPECT_NE(trace.find("CPop3::WriteToFile. File too large\n"), std::string::npos);
}

}  // namespace
}  // namespace wrenmail::test
