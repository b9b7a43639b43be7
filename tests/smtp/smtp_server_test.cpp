// A step-by-step session against the real SMTP servers on loopback (aiosmtpd
// and Postfix): the message must arrive in the Maildir, with the lines the
// caller wrote and its dot lines unstuffed by the server.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "mail_servers.h"
#include "smtp_test_support.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

// The text of the first message in the Maildir that contains marker.
std::string FindMessage(const MailServers& servers, const std::string& marker) {
  for (const char* sub : {"new", "cur"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(servers.maildir + "/" + sub, error)) {
      const std::string text = ReadWholeFile(entry.path().string());
      if (text.find(marker) != std::string::npos) return text;
    }
  }
  return "";
}

std::string Printable(std::string text) {
  for (size_t at = 0; (at = text.find_first_of("\r\n", at)) != std::string::npos;) {
    text.replace(at, 1, text[at] == '\r' ? "\\r" : "\\n");
  }
  return text;
}

struct Server {
  const char* name;
  int MailServers::*port;
};

class SmtpServerTest : public ::testing::TestWithParam<Server> {};

TEST_P(SmtpServerTest, SendsAMailStepByStep) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  const Server& server = GetParam();
  const int port = servers.*server.port;
  if (port == 0) GTEST_SKIP() << server.name << " was not started";
  ClearMaildir(servers);

  const int h = smtp_LoginMailPort("127.0.0.1", port, "Ann Example", "ann", "example.test");
  ASSERT_GT(h, 0) << LastMessage();
  EXPECT_EQ(LastMessage().rfind("I2105 220", 0), 0u) << LastMessage();
  smtp_SetTimeOut(h, 10);

  const std::string marker = "step test " + std::to_string(
      std::chrono::steady_clock::now().time_since_epoch().count());
  const std::string recipient = "demo@" + servers.domain;
  ASSERT_EQ(smtp_InitMail(h), 0) << LastMessage();
  EXPECT_EQ(smtp_ReplyCode(h), 250);
  ASSERT_EQ(smtp_To(h, recipient.c_str()), 0) << LastMessage();
  ASSERT_EQ(smtp_OpenData(h), 0) << LastMessage();
  EXPECT_EQ(smtp_ReplyCode(h), 354);
  const std::string lines[] = {
      "From: \"Ann Example\" <ann@example.test>", "To: <" + recipient + ">", "Subject: " + marker, "",
      "first line", ".", ".leading dot", "a.b", "last line"};
  for (const std::string& line : lines) ASSERT_EQ(smtp_WriteRawData(h, line.c_str()), 0) << LastMessage();
  ASSERT_EQ(smtp_CloseData(h), 0) << LastMessage();
  EXPECT_EQ(smtp_ReplyCode(h) / 100, 2);

  EXPECT_EQ(smtp_Noop(h), 0) << LastMessage();
  char reply[512];
  const int verify = smtp_Verify(h, "demo", reply, sizeof reply);
  std::cout << server.name << " VRFY: " << verify << " " << Printable(reply) << " | "
            << LastMessage() << "\n";
  EXPECT_EQ(verify, 0);
  const int expand = smtp_Expand(h, "demo", reply, sizeof reply);
  std::cout << server.name << " EXPN: " << expand << " " << Printable(reply) << " | "
            << LastMessage() << "\n";
  const int help = smtp_Help(h, "", reply, sizeof reply);
  std::cout << server.name << " HELP: " << help << " " << Printable(reply) << " | "
            << LastMessage() << "\n";
  EXPECT_EQ(smtp_Abort(h), 0) << LastMessage();
  EXPECT_EQ(smtp_Quit(h), 0) << LastMessage();
  EXPECT_EQ(LastMessage().rfind("I2105 221", 0), 0u) << LastMessage();

  ASSERT_TRUE(WaitForMessages(servers, 1));
  const std::string message = FindMessage(servers, marker);
  ASSERT_FALSE(message.empty()) << "no message with " << marker;
  // The server removes the doubled dots again; Postfix stores LF line ends.
  for (const char* body : {"\nfirst line\r?\n", "\n.\r?\n", "\n.leading dot\r?\n", "\na.b\r?\n"}) {
    std::string pattern = body;
    const bool crlf = message.find("first line\r\n") != std::string::npos;
    const size_t at = pattern.find("\r?");
    pattern.replace(at, 2, crlf ? "\r" : "");
    EXPECT_NE(message.find(pattern), std::string::npos) << Printable(pattern) << " in\n" << message;
  }
  EXPECT_EQ(message.find(".."), std::string::npos) << message;
}

// The Cancel answered at the last meter update: the server has had every
// byte but the end of the data, and must not deliver the mail. A mail sent
// after it on a new login arrives, alone.
struct CancelAtWholeJob {
  int job = 0;
  bool cancel = false;
};

TEST_P(SmtpServerTest, MailCancelledAtTheLastUpdateIsNotDelivered) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  const Server& server = GetParam();
  const int port = servers.*server.port;
  if (port == 0) GTEST_SKIP() << server.name << " was not started";
  ClearMaildir(servers);
  CancelAtWholeJob host;
  wrenmail_display display{};
  display.context = &host;
  display.meter_begin = [](void* context, const char*, const char*, const char*, const char*, int job) {
    static_cast<CancelAtWholeJob*>(context)->job = job;
  };
  display.meter_update = [](void* context, const char* bytes_text, const char*, const char*, int) {
    auto& h = *static_cast<CancelAtWholeJob*>(context);
    h.cancel = h.cancel || std::stoi(bytes_text) == h.job;
  };
  wrenmail_SetDisplay(&display);
  wrenmail_SetDisplayCancel([](void* context) { return static_cast<CancelAtWholeJob*>(context)->cancel ? 1 : 0; });

  const std::string stamp = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::string cancelled = "cancelled " + stamp;
  const std::string after = "sent after " + stamp;
  const std::string recipient = "demo@" + servers.domain;
  const int h = smtp_LoginMailPort("127.0.0.1", port, "Ann Example", "ann", "example.test");
  ASSERT_GT(h, 0) << LastMessage();
  smtp_SetTimeOut(h, 10);
  smtp_SetProgressBar(h, 1);
  EXPECT_EQ(smtp_SendMail(h, recipient.c_str(), "", "", cancelled.c_str(), "must not arrive", nullptr, 0), -1);
  EXPECT_EQ(LastMessage(), "E2014 Transfer stopped");
  EXPECT_TRUE(host.cancel);
  smtp_Quit(h);
  wrenmail_SetDisplayCancel(nullptr);
  wrenmail_SetDisplay(nullptr);

  const int h2 = smtp_LoginMailPort("127.0.0.1", port, "Ann Example", "ann", "example.test");
  ASSERT_GT(h2, 0) << LastMessage();
  smtp_SetTimeOut(h2, 10);
  EXPECT_EQ(smtp_SendMail(h2, recipient.c_str(), "", "", after.c_str(), "arrives", nullptr, 0), 0) << LastMessage();
  smtp_Quit(h2);
  ASSERT_TRUE(WaitForMessages(servers, 1));
  // Bounded: the later mail is delivered within moments of the first.
  for (int i = 0; i < 200 && FindMessage(servers, after).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(FindMessage(servers, after).empty());
  EXPECT_EQ(FindMessage(servers, cancelled), "") << "the cancelled mail was delivered";
}

INSTANTIATE_TEST_SUITE_P(Smtp, SmtpServerTest,
                         ::testing::Values(Server{"aiosmtpd", &MailServers::smtp_port},
                                           Server{"Postfix", &MailServers::postfix_port}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wrenmail::test

namespace wrenmail::test {
namespace {

// Postfix gives up on a session that stays silent past its time-out: it says
// "421 ... timeout exceeded" and closes. The next call must report that, not
// an empty reply, and must not send into the dead connection.
TEST(SmtpIdleServer, ClosedIdleSessionReportsTheServersWords) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  if (servers.idle_smtp_port == 0) GTEST_SKIP() << "Postfix was not started";
  const int h = smtp_LoginMailPort("127.0.0.1", servers.idle_smtp_port, "Ann Example", "ann", "example.test");
  ASSERT_GT(h, 0) << LastMessage();
  // The server's time-out is 2 s; its words and close follow at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_EQ(smtp_InitMail(h), -1);
  const std::string message = LastMessage();
  EXPECT_EQ(message.rfind("E2109 Connection closed by the server: 421 ", 0), 0u) << message;
  EXPECT_NE(message.find("timeout"), std::string::npos) << message;
  // Its parting reply is the session's reply, with its code.
  EXPECT_EQ(smtp_ReplyCode(h), 421);
  char reply[512];
  EXPECT_EQ(smtp_GetReply(h, reply, sizeof reply), 0);
  EXPECT_EQ(std::string(reply).rfind("421 ", 0), 0u) << reply;
  // The session knows it has no connection now.
  EXPECT_EQ(smtp_Noop(h), -1);
  EXPECT_EQ(LastMessage(), "E2305 No control connection established");
  smtp_Quit(h);
}

}  // namespace
}  // namespace wrenmail::test
