// A send into a connection whose far end reads no more. A socket pair whose
// other end is shut for reading makes it at once on POSIX; Windows has no
// socket pairs, so its build of the tests leaves this file out.
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "frame/trace.h"
#include "smtp_test_support.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

using SmtpSession = SmtpPeerTest;

// A session on one end of a socket pair whose other end reads no more: the
// send fails while nothing can be read (a close would be noticed before the
// command goes out), the path on which E2303 is reported.
class PairedSession : public CSmtp {
 public:
  PairedSession() {
    int ends[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    other_end_ = ends[1];
    ::shutdown(other_end_, SHUT_RD);
    AttachConnectionForTest(ends[0], SmtpState::kReady, 1);
  }
  ~PairedSession() override { ::close(other_end_); }

 private:
  int other_end_ = -1;
};

TEST_F(SmtpSession, FailedPassIsNeverShownInClear) {
  TempDir dir;
  const std::string path = dir.File("trace");
  ASSERT_EQ(smtp_EnableLog(path.c_str(), 2), 0);
  PairedSession session;
  EXPECT_EQ(session.Command("PASS secret-word\r\n"), -1);
  EXPECT_EQ(LastMessage(), "E2303 Error sending \"PASS xxxx\", possible connection severed");
  EXPECT_EQ(session.code(), -1);
  EXPECT_EQ(session.state(), SmtpState::kNoConnection);
  ClearLastMsg();
  EXPECT_EQ(session.Command("PASS a\r\nb\r\n"), -1);
  EXPECT_EQ(LastMessage(), "E2004 Line break not allowed in: PASS xxxx");
  smtp_DisableLog();
  const std::string trace = ReadWholeFile(path);
  EXPECT_EQ(trace.find("secret"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Command: m_soc = "), std::string::npos);
  EXPECT_NE(trace.find("cmd = PASS xxxx\n"), std::string::npos);
  EXPECT_NE(trace.find("COMMAND: Error sending PASS xxxx\n"), std::string::npos);
}

}  // namespace
}  // namespace wrenmail::test
