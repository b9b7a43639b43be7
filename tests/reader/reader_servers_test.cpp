// End to end through the real servers: a mail with attachments sent with
// smtp_SendMail, fetched back from Dovecot with pop3_RetrieveMail, its parts
// read and saved, and the bytes compared with the originals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail_servers.h"
#include "temp_dir.h"
#include "wrenmail.h"
#include "last_message.h"

namespace wrenmail::test {
namespace {

struct Original {
  std::string name;
  std::string bytes;
};

// Each original tests a transfer rule. Lines that start with a dot test dot stuffing over SMTP and
// POP3. The pattern runs through all 256 byte values, because 7 and 256 share no factor. 57 bytes
// fill exactly one 76-character base64 line. Every third line of lines.txt starts with a dot.
std::vector<Original> Originals() {
  std::string pattern;
  for (int i = 0; i < 3000; ++i) pattern += static_cast<char>((i * 7 + 3) % 256);
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += (i % 3 == 0 ? "." : "") + std::string("line ") + std::to_string(i) + "\r\n";
  return {
      {"notes.txt", "Meeting notes\r\n.a line that starts with a dot\r\n..two\r\n.\r\nend\r\n"},
      {"picture.bin", pattern},
      {"exact57.dat", pattern.substr(0, 57)},
      {"lines.txt", lines},
  };
}

TEST(ReaderServers, SentAttachmentsComeBackByteForByte) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  ClearMaildir(servers);
  TempDir dir;
  const std::vector<Original> originals = Originals();
  std::string attachments;
  for (const Original& original : originals) {
    WriteWholeFile(dir.File(original.name), original.bytes);
    // smtp_SendMail takes the attachment paths as a single string, separated by comma and blank.
    attachments += (attachments.empty() ? "" : ", ") + dir.File(original.name);
  }
  // The body also has a line that starts with a dot, which must survive the round trip.
  const std::string body = "Hello,\r\n.the files are attached.\r\n";
  const std::string recipient = servers.user + "@" + servers.domain;

  const int smtp = smtp_LoginMailPort("127.0.0.1", servers.smtp_port, "Reader Test", "sender", servers.domain.c_str());
  ASSERT_GT(smtp, 0) << LastMessage();
  smtp_SetTimeOut(smtp, 10);
  ASSERT_EQ(smtp_SendMail(smtp, recipient.c_str(), "", "", "reader round trip", body.c_str(), attachments.c_str(), 0),
            0)
      << LastMessage();
  smtp_Quit(smtp);
  // Waits until the mailbox holds the message before logging in with POP3.
  ASSERT_TRUE(WaitForMessages(servers, 1));

  const int pop3 = pop3_NewHandle();
  pop3_SetTimeOut(pop3, 10);
  ASSERT_EQ(pop3_LoginPort(pop3, "127.0.0.1", servers.pop3_port, servers.user.c_str(), servers.password.c_str()), 0)
      << LastMessage();
  ASSERT_GT(pop3_RetrieveMail(pop3, 1), 0) << LastMessage();

  char text[512];
  EXPECT_EQ(pop3_GetMailSubject(pop3, text, sizeof text, 0), 0);
  EXPECT_STREQ(text, "reader round trip");
  // Part 1 is the body text, so the count is one more than the number of attachments, and
  // attachment i sits at part i + 2.
  ASSERT_EQ(pop3_GetAttachCount(pop3), static_cast<int>(1 + originals.size()));

  ASSERT_EQ(pop3_OpenReadBodyText(pop3), 0);
  std::string read_body;
  char chunk[1024];
  // The call counter ends the loop even if ReadBodyText never returns 0 or less.
  for (int got = pop3_ReadBodyText(pop3, chunk, sizeof chunk), calls = 0; got > 0 && calls < 1000;
       got = pop3_ReadBodyText(pop3, chunk, sizeof chunk), ++calls) {
    read_body.append(chunk, static_cast<size_t>(got));
  }
  EXPECT_EQ(read_body, body);

  for (size_t i = 0; i < originals.size(); ++i) {
    const Original& original = originals[i];
    const int part = static_cast<int>(i) + 2;
    SCOPED_TRACE(original.name);
    EXPECT_EQ(pop3_GetAttachedName(pop3, part, text, sizeof text, 0), 0);
    EXPECT_EQ(text, original.name);
    const std::string saved = dir.File("saved-" + original.name);
    ASSERT_EQ(pop3_SaveAttachedTo(pop3, part, saved.c_str(), 1), 0) << LastMessage();
    EXPECT_EQ(ReadWholeFile(saved), original.bytes);

    ASSERT_EQ(pop3_OpenAttached(pop3, part), 0);
    std::string read;
    // Reads in calls of 228 bytes, the decoded size of four 76-character base64 lines; the joined
    // result must equal the original, just as the saved file must.
    for (int got = pop3_ReadAttached(pop3, chunk, 57 * 4), calls = 0; got > 0 && calls < 10000;
         got = pop3_ReadAttached(pop3, chunk, 57 * 4), ++calls) {
      read.append(chunk, static_cast<size_t>(got));
    }
    EXPECT_EQ(read, original.bytes);
  }
  pop3_Quit(pop3);
}

}  // namespace
}  // namespace wrenmail::test
