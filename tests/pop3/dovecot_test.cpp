// The mailbox functions against a real Dovecot server on loopback.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "mail_servers.h"
#include "temp_dir.h"
#include "wrenmail.h"
#include "last_message.h"

namespace wrenmail::test {
namespace {

// The message has a line holding a lone dot and a line that starts with a dot. In a POP3 answer,
// each of these gains one extra dot.
const std::string kDotMessage =
    "From: sender@example.test\r\n"
    "To: demo@example.test\r\n"
    "Subject: a lone dot\r\n"
    "\r\n"
    "before\r\n"
    ".\r\n"
    ".starts with a dot\r\n"
    "after\r\n";

// A few megabytes of printable lines, different on every line.
std::string BigMessage() {
  // The fixed seed 42 gives the same content on every run, with characters from '!' to 'z'. A line
  // begins with a dot whenever the size so far is a multiple of 7, so dot-stuffing also happens
  // inside the large transfer. Lines of 78 bytes are added until the message reaches 3 MiB.
  std::string message = "From: sender@example.test\r\nSubject: big\r\n\r\n";
  std::mt19937 random(42);
  while (message.size() < 3 * 1024 * 1024) {
    std::string line(76, ' ');
    for (char& c : line) c = static_cast<char>('!' + random() % 90);
    if (message.size() % 7 == 0) line[0] = '.';
    message += line + "\r\n";
  }
  return message;
}

class DovecotTest : public ::testing::Test {
 protected:
  // A failed ASSERT here ends only this helper, not the test. The 10-second time-out bounds each
  // server call.
  void Login(const MailServers& servers) {
    handle_ = pop3_NewHandle();
    pop3_SetTimeOut(handle_, 10);
    ASSERT_EQ(pop3_LoginPort(handle_, "127.0.0.1", servers.pop3_port, servers.user.c_str(),
                             servers.password.c_str()),
              0)
        << LastMessage();
  }
  // Tests that quit on their own set handle_ to -1, so the session is not quit twice.
  void TearDown() override {
    if (handle_ > 0) pop3_Quit(handle_);
  }
  int handle_ = -1;
};

TEST_F(DovecotTest, StatusListRetrieveAndTop) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  ClearMaildir(servers);
  const std::string big = BigMessage();
  DeliverToMaildir(servers, kDotMessage);
  DeliverToMaildir(servers, big);
  Login(servers);

  EXPECT_EQ(pop3_MailStatus(handle_), 2);
  EXPECT_EQ(LastMessage().substr(0, 12), "I2105 +OK 2 ");
  EXPECT_EQ(pop3_ListMails(handle_), 2);
  // The results hold the LIST lines "number size" without the +OK line or the final dot. Sizes are
  // counted as delivered, without stuffing.
  const std::string list = "1 " + std::to_string(kDotMessage.size()) + "\r\n2 " +
                           std::to_string(big.size()) + "\r\n";
  EXPECT_EQ(pop3_ResultsSize(handle_), static_cast<int>(list.size()));
  // The buffer has one byte more than the results, which leaves room for a terminating zero.
  std::string results(list.size() + 1, '\0');
  EXPECT_EQ(pop3_GetResults(handle_, results.data(), static_cast<int>(results.size())), 0);
  EXPECT_EQ(results.c_str(), list);
  EXPECT_EQ(pop3_GetMailSize(handle_, 2), static_cast<int>(big.size()));

  TempDir dir;
  struct Stored {
    int number;
    const std::string* content;
  };
  for (const Stored& s : {Stored{1, &kDotMessage}, Stored{2, &big}}) {
    const std::string path = dir.File("m" + std::to_string(s.number));
    // The stored file is the server's answer: dot-stuffed lines and the dot
    // line; undone, it is the message byte for byte.
    std::string expected;
    // Every line in both messages ends in '\n', so find never returns npos here. In kDotMessage,
    // ".\r\n" becomes "..\r\n" and ".starts" becomes "..starts".
    size_t start = 0;
    while (start < s.content->size()) {
      const size_t end = s.content->find('\n', start) + 1;
      if ((*s.content)[start] == '.') expected += '.';
      expected.append(*s.content, start, end - start);
      start = end;
    }
    EXPECT_EQ(pop3_RetrieveIntoFile(handle_, s.number, path.c_str(), 1),
              static_cast<int>(expected.size()));
    // The file also holds the closing ".\r\n", which the returned count leaves out.
    EXPECT_EQ(ReadWholeFile(path), expected + ".\r\n");
    // The plain form is the message as delivered, byte for byte.
    const std::string plain = path + ".eml";
    EXPECT_EQ(wrenmail_RetrieveIntoEml(handle_, s.number, plain.c_str(), 0), static_cast<int>(s.content->size()));
    EXPECT_TRUE(ReadWholeFile(plain) == *s.content) << "message " << s.number;
  }

  // The count is the stuffed size: the message plus the two added dots.
  EXPECT_EQ(pop3_RetrieveMail(handle_, 1), static_cast<int>(kDotMessage.size() + 2));  // two stuffed dots
  char subject[64];
  EXPECT_EQ(pop3_GetMailSubject(handle_, subject, sizeof subject, 0), 0);
  EXPECT_STREQ(subject, "a lone dot");

  const int header = pop3_QuickScanMail(handle_, 2);
  // The quick scan returns the length of the header, up to and including the blank line.
  EXPECT_EQ(header, static_cast<int>(big.find("\r\n\r\n") + 4));
  EXPECT_EQ(pop3_GetMailSubject(handle_, subject, sizeof subject, 0), 0);
  EXPECT_STREQ(subject, "big");

  EXPECT_EQ(pop3_Noop(handle_), 0);
  // LAST is refused by the server, and the message carries its -ERR answer.
  EXPECT_EQ(pop3_LastMailRead(handle_), -1);  // Dovecot does not know LAST
  EXPECT_EQ(LastMessage().substr(0, 6), "E2100 ");
  EXPECT_NE(LastMessage().find("-ERR"), std::string::npos);
  EXPECT_EQ(pop3_RetrieveMail(handle_, 99), -1);
}

TEST_F(DovecotTest, DeleteResetAndDeleteQuit) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  ClearMaildir(servers);
  DeliverToMaildir(servers, kDotMessage);
  DeliverToMaildir(servers, "Subject: second\r\n\r\nx\r\n");
  Login(servers);
  EXPECT_EQ(pop3_DeleteMail(handle_, 1), 0);
  EXPECT_EQ(pop3_ResetMail(handle_), 0);
  EXPECT_EQ(pop3_Quit(handle_), 0);
  handle_ = -1;

  Login(servers);
  // Two messages after the reset show that RSET undid the pending DELE before the QUIT.
  EXPECT_EQ(pop3_MailStatus(handle_), 2);  // the reset undid the deletion
  EXPECT_EQ(pop3_DeleteMail(handle_, 1), 0);
  EXPECT_EQ(pop3_Quit(handle_), 0);
  EXPECT_EQ(LastMessage().substr(0, 10), "I2105 +OK ");
  handle_ = -1;

  Login(servers);
  EXPECT_EQ(pop3_MailStatus(handle_), 1);  // the quit made it final
  EXPECT_GT(pop3_RetrieveMail(handle_, 1), 0);
  char subject[32];
  pop3_GetMailSubject(handle_, subject, sizeof subject, 0);
  EXPECT_STREQ(subject, "second");
}

TEST_F(DovecotTest, WrongPasswordAndEmptyMailbox) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  ClearMaildir(servers);
  const int handle = pop3_NewHandle();
  EXPECT_EQ(pop3_LoginPort(handle, "127.0.0.1", servers.pop3_port, servers.user.c_str(), "wrong"), -1);
  EXPECT_EQ(LastMessage().substr(0, 6), "E2100 ");
  EXPECT_NE(LastMessage().find("-ERR"), std::string::npos);
  // The rejected password must not appear in the message.
  EXPECT_EQ(LastMessage().find("wrong"), std::string::npos);
  pop3_Quit(handle);

  Login(servers);
  // An empty mailbox gives a status of 0, a list of 0, and no results.
  EXPECT_EQ(pop3_MailStatus(handle_), 0);
  EXPECT_EQ(pop3_ListMails(handle_), 0);
  EXPECT_EQ(pop3_ResultsSize(handle_), 0);
}

}  // namespace
}  // namespace wrenmail::test
