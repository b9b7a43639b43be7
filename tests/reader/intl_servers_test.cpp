// Text that is not ASCII end to end through the real servers: a subject, a
// sender name and an attachment name written as encoded words and RFC 2231
// values by the composer, carried by aiosmtpd into Dovecot, fetched with
// POP3, read back as UTF-8, and the attachment saved under its own name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "last_message.h"
#include "mail_servers.h"
#include "temp_dir.h"
#include "wrenmail.h"

namespace wrenmail::test {
namespace {

std::string Decoded(const char* text) {
  char out[1024];
  return wrenmail_DecodeHeaderText(text, out, sizeof out) == 0 ? out : "<cut>";
}

TEST(IntlServers, SubjectSenderAndAttachmentNameComeBackAsGiven) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  ClearMaildir(servers);
  TempDir sent_dir;
  TempDir saved_dir;
  const std::string name = "\u00dcbersicht 2026 \u5831\u544a.pdf";
  std::string content;
  for (int i = 0; i < 5000; ++i) content += static_cast<char>((i * 13 + 5) % 256);
  WriteWholeFile(sent_dir.File(name), content);
  const std::string subject = "Gr\u00fc\u00dfe aus K\u00f6ln";
  const std::string recipient = servers.user + "@" + servers.domain;

  const int smtp =
      smtp_LoginMailPort("127.0.0.1", servers.smtp_port, "Zo\u00eb \u00c5ng", "zoe", servers.domain.c_str());
  ASSERT_GT(smtp, 0) << LastMessage();
  smtp_SetTimeOut(smtp, 10);
  ASSERT_EQ(smtp_SendMail(smtp, recipient.c_str(), "", "", subject.c_str(), "Hallo\r\n",
                          sent_dir.File(name).c_str(), 0),
            0)
      << LastMessage();
  smtp_Quit(smtp);
  ASSERT_TRUE(WaitForMessages(servers, 1));

  const int pop3 = pop3_NewHandle();
  pop3_SetTimeOut(pop3, 10);
  ASSERT_EQ(pop3_LoginPort(pop3, "127.0.0.1", servers.pop3_port, servers.user.c_str(), servers.password.c_str()), 0)
      << LastMessage();
  ASSERT_GT(pop3_RetrieveMail(pop3, 1), 0) << LastMessage();

  char text[1024];
  ASSERT_EQ(pop3_GetMailSubject(pop3, text, sizeof text, 0), 0);
  EXPECT_NE(std::string(text), subject);  // on the wire it is encoded words
  EXPECT_EQ(Decoded(text), subject);
  ASSERT_EQ(pop3_GetMailFrom(pop3, text, sizeof text, 0), 0);
  EXPECT_EQ(Decoded(text), "Zo\u00eb \u00c5ng <zoe@" + servers.domain + ">");
  ASSERT_EQ(pop3_GetAttachCount(pop3), 2);
  ASSERT_EQ(wrenmail_GetAttachedNameUtf8(pop3, 2, text, sizeof text), 0);
  ASSERT_EQ(std::string(text), name);

  const std::string saved = saved_dir.File(text);
  ASSERT_EQ(pop3_SaveAttachedTo(pop3, 2, saved.c_str(), 1), 0) << LastMessage();
  EXPECT_EQ(ReadWholeFile(saved), content);
  pop3_Quit(pop3);
}

}  // namespace
}  // namespace wrenmail::test
