// The secure logins against the real servers on loopback: Postfix's
// submission (STARTTLS, then AUTH) and submissions (TLS from the first
// byte) ports, Dovecot's POP3 with STLS and POP3 over TLS. Mail sent with
// attachments comes back byte for byte; every mailbox and every SMTP step
// works over TLS, and so does the progress meter.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "last_message.h"
#include "mail_servers.h"
#include "temp_dir.h"
#include "wrenmail.h"

namespace wrenmail::test {
namespace {

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

// Printable lines of 76 characters, some starting with a dot, up to size.
std::string MessageOfSize(size_t size, const std::string& subject) {
  std::string message = "From: sender@example.test\r\nTo: demo@example.test\r\nSubject: " + subject + "\r\n\r\n";
  std::mt19937 random(7);
  while (message.size() < size) {
    std::string line(76, ' ');
    for (char& c : line) c = static_cast<char>('!' + random() % 90);
    if (random() % 11 == 0) line[0] = '.';
    message += line + "\r\n";
  }
  return message;
}

// What RetrieveIntoFile stores for a message: the server's answer, lines
// dot-stuffed, and the dot line.
std::string AsRetrieved(const std::string& message) {
  std::string stuffed;
  stuffed.reserve(message.size() + message.size() / 50);
  size_t start = 0;
  while (start < message.size()) {
    const size_t end = message.find('\n', start) + 1;
    if (message[start] == '.') stuffed += '.';
    stuffed.append(message, start, end - start);
    start = end;
  }
  return stuffed + ".\r\n";
}

// Counts what the progress meter shows.
struct MeterCounts {
  int begun = 0;
  int updates = 0;
  int job = 0;
  int last = 0;
};

wrenmail_display CountingDisplay(MeterCounts* counts) {
  wrenmail_display display{};
  display.context = counts;
  display.meter_begin = [](void* context, const char*, const char*, const char*, const char*, int job) {
    auto* c = static_cast<MeterCounts*>(context);
    ++c->begun;
    c->job = job;
  };
  display.meter_update = [](void* context, const char*, const char*, const char*, int complete) {
    auto* c = static_cast<MeterCounts*>(context);
    ++c->updates;
    c->last = complete;
  };
  return display;
}

class SecureServers : public ::testing::Test {
 protected:
  void SetUp() override { previous_timeout_ = smtp_DefaultTimeOut(60); }
  void TearDown() override {
    if (pop3_ > 0) pop3_Quit(pop3_);
    wrenmail_SetDisplay(nullptr);
    wrenmail_SetCaFile(nullptr);
    smtp_DefaultTimeOut(previous_timeout_);
  }
  // The CA file of the servers, trusted from here on.
  static void TrustServers(const MailServers& servers) {
    ASSERT_EQ(wrenmail_SetCaFile(servers.ca_file.c_str()), 0) << LastMessage();
  }
  static std::string Recipient(const MailServers& servers) {
    return servers.user + "@" + (servers.domain.empty() ? std::string("example.test") : servers.domain);
  }
  // To the port of the mode unless port is given.
  static int SmtpLogin(const MailServers& servers, const char* host, int security, int port = 0) {
    if (port == 0) port = security == 1 ? servers.submission_port : servers.smtps_port;
    return wrenmail_SmtpLoginSecure(host, port, security, "Wren Tester", "tester", "example.test",
                                    servers.smtp_auth_user.c_str(), servers.smtp_auth_secret.c_str(), "");
  }
  void Pop3Login(const MailServers& servers, const char* host, int security) {
    if (pop3_ > 0) pop3_Quit(pop3_);
    pop3_ = pop3_NewHandle();
    pop3_SetTimeOut(pop3_, 30);
    const int port = security == 1 ? servers.pop3_port : servers.pop3_tls_port;
    ASSERT_EQ(wrenmail_Pop3LoginSecure(pop3_, host, port, security, servers.user.c_str(),
                                       servers.password.c_str(), ""),
              0)
        << LastMessage();
  }

  int pop3_ = -1;
  int previous_timeout_ = 60;
};

// A mail with two attachments, one of a few megabytes, goes out over each
// secure submission and comes back over each secure POP3, over IPv4 and,
// where the servers listen there, IPv6.
TEST_F(SecureServers, AttachmentsMakeTheRoundTripByteForByte) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  if (servers.submission_port == 0) GTEST_SKIP() << "Postfix was not started";
  TrustServers(servers);
  TempDir dir;
  const std::string notes = "Notes\r\n.a line with a dot\r\nlast line without an end";
  const std::string picture = RandomBytes(3 * 1024 * 1024 + 17, 5);
  WriteWholeFile(dir.File("notes.txt"), notes);
  WriteWholeFile(dir.File("picture.bin"), picture);
  const std::string attachments = dir.File("notes.txt") + ", " + dir.File("picture.bin");

  struct Case {
    const char* host;
    int smtp_security;
    int pop3_security;
  };
  std::vector<Case> cases = {{"127.0.0.1", 1, 1}, {"localhost", 2, 2}};
  if (servers.ipv6) {
    cases.push_back({"::1", 1, 2});
    cases.push_back({"::1", 2, 1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " smtp " + std::to_string(c.smtp_security) + " pop3 " +
                 std::to_string(c.pop3_security));
    ClearMaildir(servers);
    const int smtp = SmtpLogin(servers, c.host, c.smtp_security);
    ASSERT_GT(smtp, 0) << LastMessage();
    MeterCounts counts;
    const wrenmail_display display = CountingDisplay(&counts);
    wrenmail_SetDisplay(&display);
    smtp_SetProgressBar(smtp, 1);
    EXPECT_EQ(smtp_SendMail(smtp, Recipient(servers).c_str(), "", "", "secure round trip",
                            "Hello,\r\nthe files are attached.\r\n", attachments.c_str(), 0),
              0)
        << LastMessage();
    wrenmail_SetDisplay(nullptr);
    EXPECT_GE(counts.begun, 1);
    EXPECT_GT(counts.updates, 1);  // the meter moved while the bytes went over TLS
    EXPECT_EQ(smtp_Quit(smtp), 0) << LastMessage();
    ASSERT_TRUE(WaitForMessages(servers, 1, 30000)) << "Postfix delivered nothing";

    Pop3Login(servers, c.host, c.pop3_security);
    ASSERT_EQ(pop3_MailStatus(pop3_), 1) << LastMessage();
    ASSERT_GT(pop3_RetrieveMail(pop3_, 1), static_cast<int>(picture.size())) << LastMessage();
    ASSERT_EQ(pop3_GetAttachCount(pop3_), 3);  // the body text and the two files
    int saved = 0;
    for (int part = 1; part <= 3; ++part) {
      char name[256] = "";
      pop3_GetAttachedName(pop3_, part, name, sizeof name, 0);
      const std::string file = name;
      if (file != "notes.txt" && file != "picture.bin") continue;
      const std::string target = dir.File("saved-" + file);
      ASSERT_EQ(pop3_SaveAttachedTo(pop3_, part, target.c_str(), 1), 0) << LastMessage();
      EXPECT_TRUE(ReadWholeFile(target) == (file == "notes.txt" ? notes : picture)) << file << " differs";
      ++saved;
    }
    EXPECT_EQ(saved, 2);
    EXPECT_EQ(pop3_DeleteMail(pop3_, 1), 0);
    EXPECT_EQ(pop3_Quit(pop3_), 0);
    pop3_ = -1;
  }
}

// The step-by-step functions of a session that logged in with STARTTLS and
// AUTH; the mail they build arrives as written.
TEST_F(SecureServers, SmtpStepsOverStartTls) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  if (servers.submission_port == 0) GTEST_SKIP() << "Postfix was not started";
  TrustServers(servers);
  ClearMaildir(servers);
  const int h = SmtpLogin(servers, "127.0.0.1", 1);
  ASSERT_GT(h, 0) << LastMessage();
  EXPECT_EQ(smtp_Noop(h), 0) << LastMessage();
  char answer[512] = "";
  smtp_Verify(h, Recipient(servers).c_str(), answer, sizeof answer);
  EXPECT_GT(smtp_ReplyCode(h), 0);  // an answer from the server, whatever it allows
  const std::string to = Recipient(servers);
  EXPECT_EQ(smtp_InitMail(h), 0) << LastMessage();
  EXPECT_EQ(smtp_To(h, to.c_str()), 0) << LastMessage();
  EXPECT_EQ(smtp_Cc(h, to.c_str()), 0) << LastMessage();
  EXPECT_EQ(smtp_Bcc(h, to.c_str()), 0) << LastMessage();
  EXPECT_EQ(smtp_OpenData(h), 0) << LastMessage();
  EXPECT_EQ(smtp_WriteData(h, "Subject: steps over TLS\r\n\r\n"), 0) << LastMessage();
  EXPECT_EQ(smtp_WriteData(h, "first line\r\n.a dot line\r\n"), 0) << LastMessage();
  EXPECT_EQ(smtp_CloseData(h), 0) << LastMessage();
  EXPECT_EQ(smtp_Noop(h), 0) << LastMessage();
  EXPECT_EQ(smtp_Quit(h), 0) << LastMessage();
  ASSERT_TRUE(WaitForMessages(servers, 1, 30000)) << "Postfix delivered nothing";

  Pop3Login(servers, "127.0.0.1", 2);
  ASSERT_GE(pop3_MailStatus(pop3_), 1);
  ASSERT_GT(pop3_RetrieveMail(pop3_, 1), 0) << LastMessage();
  char subject[64] = "";
  pop3_GetMailSubject(pop3_, subject, sizeof subject, 0);
  EXPECT_STREQ(subject, "steps over TLS");
  char body[256] = "";
  ASSERT_EQ(pop3_OpenReadBodyText(pop3_), 0) << LastMessage();
  pop3_ReadBodyText(pop3_, body, sizeof body);
  EXPECT_NE(std::string(body).find("first line\r\n.a dot line"), std::string::npos) << body;
}

// Every mailbox function of a session over TLS from the first byte.
TEST_F(SecureServers, MailboxFunctionsOverTls) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  TrustServers(servers);
  ClearMaildir(servers);
  const std::string first = MessageOfSize(2000, "first");
  const std::string second = MessageOfSize(300000, "second");
  DeliverToMaildir(servers, first);
  DeliverToMaildir(servers, second);
  DeliverToMaildir(servers, "Subject: third\r\n\r\nx\r\n");
  Pop3Login(servers, "127.0.0.1", 2);

  EXPECT_EQ(pop3_MailStatus(pop3_), 3);
  EXPECT_EQ(pop3_ListMails(pop3_), 3);
  EXPECT_EQ(pop3_GetMailSize(pop3_, 2), static_cast<int>(second.size()));
  EXPECT_GT(pop3_RetrieveMail(pop3_, 1), static_cast<int>(first.size()) - 1);
  char subject[64] = "";
  pop3_GetMailSubject(pop3_, subject, sizeof subject, 0);
  EXPECT_STREQ(subject, "first");
  TempDir dir;
  const std::string path = dir.File("second.eml");
  const std::string expected = AsRetrieved(second);
  EXPECT_EQ(pop3_RetrieveIntoFile(pop3_, 2, path.c_str(), 1), static_cast<int>(expected.size()) - 3);
  EXPECT_TRUE(ReadWholeFile(path) == expected);
  EXPECT_EQ(pop3_QuickScanMail(pop3_, 3), static_cast<int>(std::string("Subject: third\r\n\r\n").size()));
  pop3_GetMailSubject(pop3_, subject, sizeof subject, 0);
  EXPECT_STREQ(subject, "third");
  EXPECT_EQ(pop3_Noop(pop3_), 0);
  EXPECT_EQ(pop3_LastMailRead(pop3_), -1);  // Dovecot does not know LAST
  EXPECT_NE(LastMessage().find("-ERR"), std::string::npos);
  EXPECT_EQ(pop3_DeleteMail(pop3_, 1), 0);
  EXPECT_EQ(pop3_ResetMail(pop3_), 0);
  EXPECT_EQ(pop3_DeleteMail(pop3_, 3), 0);
  EXPECT_EQ(pop3_Quit(pop3_), 0);
  pop3_ = -1;

  Pop3Login(servers, "127.0.0.1", 1);
  EXPECT_EQ(pop3_MailStatus(pop3_), 2);  // the reset kept the first, the quit removed the third
}

// A large message over STLS arrives whole, and the meter follows it.
TEST_F(SecureServers, LargeMessageOverStlsWithTheMeter) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  TrustServers(servers);
  ClearMaildir(servers);
  const std::string big = MessageOfSize(20 * 1024 * 1024, "big");
  DeliverToMaildir(servers, big);
  Pop3Login(servers, "localhost", 1);
  MeterCounts counts;
  const wrenmail_display display = CountingDisplay(&counts);
  wrenmail_SetDisplay(&display);
  pop3_SetProgressBar(pop3_, 1);
  TempDir dir;
  const std::string path = dir.File("big.eml");
  const std::string expected = AsRetrieved(big);
  EXPECT_EQ(pop3_RetrieveIntoFile(pop3_, 1, path.c_str(), 1), static_cast<int>(expected.size()) - 3)
      << LastMessage();
  wrenmail_SetDisplay(nullptr);
  const std::string stored = ReadWholeFile(path);
  EXPECT_TRUE(stored == expected) << "stored " << stored.size() << " of " << expected.size() << " bytes";
  EXPECT_EQ(counts.begun, 1);
  EXPECT_GT(counts.updates, 10);
  EXPECT_GE(counts.last, counts.job);  // the bar reaches its end
}

// The servers' own certificate is refused when the client does not trust
// its CA: the system's store knows nothing of the test CA.
TEST_F(SecureServers, UntrustedServerIsRefusedBeforeAnySecret) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  ASSERT_EQ(wrenmail_SetCaFile(""), 0);
  pop3_ = pop3_NewHandle();
  EXPECT_EQ(wrenmail_Pop3LoginSecure(pop3_, "localhost", servers.pop3_tls_port, 2, servers.user.c_str(),
                                     servers.password.c_str(), ""),
            -1);
  EXPECT_EQ(LastMessage(), "E2501 Certificate of localhost refused: unable to get local issuer certificate");
  if (servers.submission_port != 0) {
    EXPECT_EQ(SmtpLogin(servers, "localhost", 1), -1);
    EXPECT_EQ(LastMessage(), "E2501 Certificate of localhost refused: unable to get local issuer certificate");
  }
}

// The servers' own refusals reach the caller as the login's reason, and
// the secret is in none of them. Postfix offers AUTH only over TLS, so a
// plain login with a user ends before any secret is sent.
TEST_F(SecureServers, ServersRefusalsAreReported) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  TrustServers(servers);
  const std::string wrong = "not-the-Secret-42";
  pop3_ = pop3_NewHandle();
  pop3_SetTimeOut(pop3_, 30);
  EXPECT_EQ(wrenmail_Pop3LoginSecure(pop3_, "127.0.0.1", servers.pop3_tls_port, 2, servers.user.c_str(),
                                     wrong.c_str(), ""),
            -1);
  EXPECT_EQ(LastMessage().substr(0, 36), "E2505 Authentication refused: -ERR [") << LastMessage();
  EXPECT_EQ(LastMessage().find(wrong), std::string::npos);
  if (servers.submission_port == 0) return;
  EXPECT_EQ(wrenmail_SmtpLoginSecure("127.0.0.1", servers.submission_port, 1, "Wren Tester", "tester",
                                     "example.test", servers.smtp_auth_user.c_str(), wrong.c_str(), ""),
            -1);
  EXPECT_EQ(LastMessage().substr(0, 34), "E2505 Authentication refused: 535 ") << LastMessage();
  EXPECT_EQ(wrenmail_SmtpLoginSecure("127.0.0.1", servers.submission_port, 0, "Wren Tester", "tester",
                                     "example.test", servers.smtp_auth_user.c_str(),
                                     servers.smtp_auth_secret.c_str(), ""),
            -1);
  EXPECT_EQ(LastMessage(), "E2502 AUTH not offered by the server");
}

// The host as a mail program may write it: an address in brackets (SMTP's
// address literal, and a URL's IPv6 form) or in a short form. Each is
// connected to and its certificate checked as that one address, over IPv4
// and, where the servers listen there, IPv6.
TEST_F(SecureServers, AddressLiteralsLogInInEveryMode) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  TrustServers(servers);
  std::vector<const char*> hosts = {"[127.0.0.1]", "127.1"};
  if (servers.ipv6) hosts.push_back("[::1]");
  for (const char* host : hosts) {
    for (int security = 1; security <= 2; ++security) {
      SCOPED_TRACE(std::string(host) + " security " + std::to_string(security));
      Pop3Login(servers, host, security);
      EXPECT_GE(pop3_MailStatus(pop3_), 0) << LastMessage();
      if (servers.submission_port == 0) continue;
      const int smtp = SmtpLogin(servers, host, security);
      EXPECT_GT(smtp, 0) << LastMessage();
      if (smtp > 0) {
        EXPECT_EQ(smtp_Quit(smtp), 0) << LastMessage();
      }
    }
  }
}

// TLS from the first byte asked of a port that starts plain: the servers'
// greetings are no TLS, and the message points to the other mode.
TEST_F(SecureServers, TlsFromTheFirstByteToAPlainPortSaysSo) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  TrustServers(servers);
  const std::string expected = "E2500 TLS error: the server did not start TLS; this port may want security 1";
  pop3_ = pop3_NewHandle();
  pop3_SetTimeOut(pop3_, 30);
  EXPECT_EQ(wrenmail_Pop3LoginSecure(pop3_, "127.0.0.1", servers.pop3_port, 2, servers.user.c_str(),
                                     servers.password.c_str(), ""),
            -1);
  EXPECT_EQ(LastMessage(), expected);
  if (servers.submission_port == 0) return;
  EXPECT_EQ(SmtpLogin(servers, "127.0.0.1", 2, servers.submission_port), -1);
  EXPECT_EQ(LastMessage(), expected);
}

}  // namespace
}  // namespace wrenmail::test
