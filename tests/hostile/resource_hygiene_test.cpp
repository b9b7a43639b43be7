// What a session leaves behind: after smtp_Quit, pop3_Quit or the library's
// unload, every descriptor it opened (sockets, message files, temporary
// files, saved parts) is closed and its private temporary folder holds what
// it held before, on the good path and after failures alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "frame/lifecycle.h"
#include "hostile_support.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

int FilesIn(const std::string& dir) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

// An SMTP server that takes everything; with cut_data it closes as soon as
// the message text starts.
HostilePeer::Play SmtpSink(bool cut_data = false) {
  return [cut_data](HostileConnection& connection) {
    if (!connection.Send("220 sink\r\n")) return;
    for (int turn = 0; turn < 200; ++turn) {
      const std::string line = connection.ReadLine();
      if (line.empty()) return;
      const std::string verb = line.substr(0, 4);
      if (verb == "DATA") {
        if (!connection.Send("354 go\r\n") || cut_data) return;
        if (connection.ReadData().empty() || !connection.Send("250 queued\r\n")) return;
      } else if (!connection.Send(verb == "QUIT" ? "221 bye\r\n" : "250 ok\r\n") || verb == "QUIT") {
        return;
      }
    }
  };
}

constexpr char kMessage[] =
    "From: a@example.test\r\nSubject: hygiene\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
    "--B\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
    "--B\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "AAECAw==\r\n--B--\r\n";

// A POP3 server with one message; with cut_retr it closes inside the message.
HostilePeer::Play Pop3Box(bool cut_retr = false) {
  return [cut_retr](HostileConnection& connection) {
    if (!connection.Send("+OK ready\r\n")) return;
    for (int turn = 0; turn < 200; ++turn) {
      const std::string line = connection.ReadLine();
      if (line.empty()) return;
      const std::string verb = line.substr(0, 4);
      if (verb == "RETR" || verb == "TOP ") {
        const std::string message = kMessage;
        if (!connection.Send("+OK\r\n")) return;
        if (cut_retr) {
          connection.Send(message.substr(0, 40));
          return;
        }
        if (!connection.Send(message + ".\r\n")) return;
      } else if (verb == "LIST") {
        if (!connection.Send("+OK 1 " + std::to_string(sizeof kMessage - 1) + "\r\n")) return;
      } else if (!connection.Send(verb == "QUIT" ? "+OK bye\r\n" : "+OK\r\n") || verb == "QUIT") {
        return;
      }
    }
  };
}

class ResourceHygieneTest : public HostileTest {
 protected:
  void SetUp() override {
    HostileTest::SetUp();
    ASSERT_EQ(wrenmail_SetTempDir(temp_.path().c_str()), 0);
    // Made before the baseline: the peers and files the test itself needs.
    WriteWholeFile(files_.File("attach.bin"), std::string(3000, 'z'));
  }
  void TearDown() override {
    wrenmail_SetTempDir(std::filesystem::temp_directory_path().c_str());
    HostileTest::TearDown();
  }

  // Runs the session work with the peer, then checks that once the peer is
  // gone the process holds no more descriptors and the temporary folder no
  // more files than before.
  template <typename Work>
  void ExpectNothingLeft(const HostilePeer::Play& play, Work work) {
    const int descriptors = OpenDescriptors();
    const int temp_files = FilesIn(temp_.path());
    {
      HostilePeer peer(play);
      work(peer.port());
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(FilesIn(temp_.path()), temp_files);
    EXPECT_TRUE(SmtpSessions().Empty());
    EXPECT_TRUE(Pop3Sessions().Empty());
  }

  static int Pop3Login(int port) {
    const int handle = pop3_NewHandle();
    pop3_SetTimeOut(handle, kHostileTimeout);
    EXPECT_EQ(pop3_LoginPort(handle, "127.0.0.1", port, "demo", "secret"), 0) << LastMessage();
    return handle;
  }

  TempDir temp_;   // the library's temporary folder
  TempDir files_;  // the test's own files
};

TEST_F(ResourceHygieneTest, SmtpSendMailWithAttachmentThenQuit) {
  const std::string attachment = files_.File("attach.bin");
  ExpectNothingLeft(SmtpSink(), [&](int port) {
    const int h = smtp_LoginMailPort("127.0.0.1", port, "Ann", "ann", "example.test");
    ASSERT_GT(h, 0) << LastMessage();
    EXPECT_EQ(smtp_SendMail(h, "bob@example.test", "", "", "hi", "body\r\n", attachment.c_str(), 0), 0)
        << LastMessage();
    EXPECT_EQ(smtp_Quit(h), 0);
  });
}

TEST_F(ResourceHygieneTest, SmtpSendMailCutOffInTheDataThenQuit) {
  const std::string attachment = files_.File("attach.bin");
  ExpectNothingLeft(SmtpSink(true), [&](int port) {
    const int h = smtp_LoginMailPort("127.0.0.1", port, "Ann", "ann", "example.test");
    ASSERT_GT(h, 0) << LastMessage();
    EXPECT_EQ(smtp_SendMail(h, "bob@example.test", "", "", "hi", "body\r\n", attachment.c_str(), 0), -1);
    smtp_Quit(h);
  });
}

TEST_F(ResourceHygieneTest, SmtpLoginRefused) {
  ExpectNothingLeft(
      [](HostileConnection& connection) {
        if (connection.Send("554 go away\r\n")) connection.WaitForClose();
      },
      [](int port) { EXPECT_EQ(smtp_LoginMailPort("127.0.0.1", port, "Ann", "ann", "example.test"), -1); });
}

TEST_F(ResourceHygieneTest, Pop3RetrieveReadSaveThenQuit) {
  const std::string saved = files_.File("saved.bin");
  ExpectNothingLeft(Pop3Box(), [&](int port) {
    const int h = Pop3Login(port);
    EXPECT_GT(pop3_RetrieveMail(h, 1), 0) << LastMessage();
    EXPECT_EQ(pop3_GetAttachCount(h), 2);
    EXPECT_EQ(pop3_SaveAttachedTo(h, 2, saved.c_str(), 1), 0);
    EXPECT_GT(pop3_QuickScanMail(h, 1), 0) << LastMessage();
    EXPECT_EQ(pop3_Quit(h), 0);
  });
  EXPECT_EQ(ReadWholeFile(saved), std::string("\0\1\2\3", 4));
}

TEST_F(ResourceHygieneTest, Pop3RetrieveCutOffThenQuit) {
  ExpectNothingLeft(Pop3Box(true), [](int port) {
    const int h = Pop3Login(port);
    EXPECT_EQ(pop3_RetrieveMail(h, 1), -1);
    pop3_Quit(h);
  });
}

TEST_F(ResourceHygieneTest, Pop3RetrieveIntoFileThatCannotBeMade) {
  const std::string nowhere = files_.File("missing-folder/message.eml");
  ExpectNothingLeft(Pop3Box(), [&](int port) {
    const int h = Pop3Login(port);
    EXPECT_EQ(pop3_RetrieveIntoFile(h, 1, nowhere.c_str(), 1), -1);
    EXPECT_EQ(pop3_Quit(h), 0) << LastMessage();
  });
}

TEST_F(ResourceHygieneTest, MailFileOpenedWithoutServerThenQuit) {
  const std::string path = files_.File("message.eml");
  WriteWholeFile(path, std::string(kMessage) + ".\r\n");
  ExpectNothingLeft([](HostileConnection&) {}, [&](int) {
    const int h = pop3_NewHandle();
    EXPECT_EQ(pop3_OpenMailFile(h, path.c_str()), 0);
    EXPECT_EQ(pop3_OpenMailFile(h, path.c_str()), 0);  // the first file is closed, not leaked
    EXPECT_EQ(pop3_Quit(h), 0);
  });
}

// Unloading destroys the sessions without QUIT; their sockets, message files
// and the trace file go with them.
TEST_F(ResourceHygieneTest, UnloadReleasesEverySession) {
  const std::string trace = files_.File("trace.log");
  const int descriptors = OpenDescriptors();
  {
    HostilePeer smtp_peer(SmtpSink());
    HostilePeer pop3_peer(Pop3Box());
    ASSERT_EQ(smtp_EnableLog(trace.c_str(), 3), 0);
    const int smtp = smtp_LoginMailPort("127.0.0.1", smtp_peer.port(), "Ann", "ann", "example.test");
    ASSERT_GT(smtp, 0) << LastMessage();
    // A sent mail leaves the session's temporary files in place for the next one.
    const std::string attachment = files_.File("attach.bin");
    EXPECT_EQ(smtp_SendMail(smtp, "bob@example.test", "", "", "hi", "body\r\n", attachment.c_str(), 0), 0);
    const int h = Pop3Login(pop3_peer.port());
    EXPECT_GT(pop3_RetrieveMail(h, 1), 0) << LastMessage();
    LibraryStop();
    ASSERT_TRUE(LibraryStart());
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(FilesIn(temp_.path()), 0);
  smtp_DefaultTimeOut(kHostileTimeout);
}

}  // namespace
}  // namespace wrenmail::test
