// Attachments named by paths that are not plain files: a FIFO, a device,
// and a file of /proc that fails at its first read. Windows programs meet
// none of them, so its build of the tests leaves this file out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "compose_test_support.h"

namespace wrenmail::test {
namespace {

// Only a regular file has an end: a device never ends, and a FIFO without a
// writer would block the open for good. Both are refused, and the
// attachment file stays as it was.
TEST_F(ComposeTest, OnlyRegularFilesAreAttached) {
  const std::string fifo = inputs_.File("pipe.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Should an open block after all, a writer that comes and goes now and
  // then lets it return, so the test ends either way.
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  std::thread unblocker([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (int round = 0; round < 20; ++round) {
      if (done_signal.wait_for(lock, std::chrono::seconds(2), [&] { return done; })) return;
      const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  });

  const int h = Offline();
  const std::string good = Input("good.bin", "x");
  ASSERT_EQ(smtp_AddAttachFile(h, good.c_str(), 1, "", 1), 0);
  const std::string written = ReadWholeFile(Session(h).attachFileName());
  for (const std::string& path : {std::string("/dev/null"), fifo}) {
    for (const int encode : {0, 1}) {
      EXPECT_EQ(smtp_AddAttachFile(h, path.c_str(), 0, "", encode), -1) << path;
      EXPECT_EQ(LastMessage(), "E2307 Error opening file " + path + ": not a regular file");
      EXPECT_EQ(Session(h).attachList().size(), 1u) << path;
      EXPECT_EQ(ReadWholeFile(Session(h).attachFileName()), written) << path;
    }
  }
  EXPECT_EQ(Session(h).AttachFileList(("/dev/null," + good).c_str()), -1);
  EXPECT_EQ(Session(h).attachList().size(), 1u);
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  done_signal.notify_one();
  unblocker.join();
}

// A file that fails while it is being added is taken back whole, record
// and written bytes alike: what is left is the attachments before it, and
// the next one follows them directly. /proc/self/mem is a regular file whose
// first bytes cannot be read.
TEST_F(ComposeTest, AFileThatFailsIsTakenBack) {
  const std::string a = Input("a.bin", "a");
  const std::string b = Input("b.txt", "b");
  for (const int encode : {1, 0}) {
    SCOPED_TRACE(encode);
    const int h = Offline();
    ASSERT_EQ(smtp_AddAttachFile(h, a.c_str(), 1, "", 1), 0);
    const std::string written = ReadWholeFile(Session(h).attachFileName());
    EXPECT_EQ(smtp_AddAttachFile(h, "/proc/self/mem", 0, "", encode), -1);
    EXPECT_EQ(LastMessage(), "E2307 Error opening file /proc/self/mem: Input/output error");
    EXPECT_EQ(Session(h).attachList().size(), 1u);
    EXPECT_EQ(ReadWholeFile(Session(h).attachFileName()), written);
    ASSERT_EQ(smtp_AddAttachFile(h, b.c_str(), 0, "", 0), 0);
    EXPECT_EQ(ReadWholeFile(Session(h).attachFileName()),
              written + "--" + Session(h).boundary() +
                  "\r\ncontent-type: text/plain; charset=\"us-ascii\"; name=\"b.txt\"\r\n"
                  "Content-Transfer-Encoding: 7bit\r\n\r\nb\r\n");
    ASSERT_EQ(Session(h).attachList().size(), 2u);
    EXPECT_EQ(Session(h).attachList()[1].name, "b.txt");

    // The first attachment of a message failing leaves an empty file.
    const int first = Offline();
    EXPECT_EQ(smtp_AddAttachFile(first, "/proc/self/mem", 1, "", encode), -1);
    EXPECT_TRUE(Session(first).attachList().empty());
    EXPECT_EQ(ReadWholeFile(Session(first).attachFileName()), "");
    DestroySmtpSessions();
  }
}

}  // namespace
}  // namespace wrenmail::test
