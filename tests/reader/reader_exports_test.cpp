// The pop3_ reading exports through the C interface: part numbers from 1,
// the frame's handle checks, and no reply text copied into the last message.
#include <gtest/gtest.h>

#include <string>

#include "reader_fixture.h"
#include "wrenmail.h"
#include "last_message.h"

namespace wrenmail::test {
namespace {

// In nested.eml, part 1 holds two subparts, parts 2 and 3 are text/plain and text/html, and part 4
// is the base64 attachment data.bin.
TEST(ReaderExports, ReadAStoredMessageByPartNumber) {
  TempDir dir;
  const std::string path = dir.File("m.eml");
  WriteWholeFile(path, LoadFixture("nested.eml", kCrlf));
  const int h = pop3_NewHandle();
  ASSERT_GT(h, 0);
  ASSERT_EQ(pop3_OpenMailFile(h, path.c_str()), 0);
  EXPECT_EQ(LastMessage(), "");

  char buffer[128];
  EXPECT_EQ(pop3_GetMailFrom(h, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "Ann <ann@example.test>");
  // A short buffer makes the call return how many characters did not fit: the 22-character sender
  // in 10 bytes keeps 9 plus the terminator, which leaves 13.
  EXPECT_EQ(pop3_GetMailFrom(h, buffer, 10, 0), 13);
  EXPECT_EQ(pop3_GetAttachCount(h), 4);
  EXPECT_EQ(pop3_GetMultipartCount(h, 1), 2);
  // Part numbers outside 1 to 4 give -2 here; INT_MIN is written as -2147483647 - 1 because
  // 2147483648 is no int literal, and it must be rejected like any other out-of-range number.
  EXPECT_EQ(pop3_GetMultipartCount(h, 5), -2);
  EXPECT_EQ(pop3_GetMultipartCount(h, -2147483647 - 1), -2);
  // The other part getters answer -1 for a part outside the table, and part 0 counts as outside
  // because numbering starts at 1.
  EXPECT_EQ(pop3_GetAttachedName(h, 5, buffer, sizeof buffer, 0), -1);
  EXPECT_EQ(pop3_GetAttachedType(h, 0, buffer, sizeof buffer, 0), -1);
  EXPECT_EQ(pop3_GetAttachedType(h, 2, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "text/plain");
  EXPECT_EQ(pop3_GetAttachedName(h, 4, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "data.bin");
  EXPECT_EQ(pop3_GetDispositionType(h, 4, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "attachment");
  EXPECT_EQ(pop3_GetDispositionFname(h, 4, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "data.bin");
  // Field names match in any case; GetHeaderType gives only the value, while GetHeaderField gives
  // the whole line with its name.
  EXPECT_EQ(pop3_GetHeaderType(h, 2, "CONTENT-TYPE", buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "text/plain");
  EXPECT_EQ(pop3_GetParmValue(h, 2, "content-type", "charset", buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "us-ascii");
  EXPECT_EQ(pop3_GetHeaderField(h, 4, "content-transfer-encoding", buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "Content-Transfer-Encoding: base64");
  // The part's header text comes back with its trailing line end.
  EXPECT_EQ(pop3_GetPartHeaders(h, 3, buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "Content-Type: text/html\r\n");
  // The same short-buffer rule applies: a buffer of 5 keeps 4 characters, so the result is the
  // header length less 4.
  EXPECT_EQ(pop3_GetMailHeader(h, buffer, 5, 0), static_cast<int>(
      std::string("From: Ann <ann@example.test>\r\nTo: bob@example.test\r\nSubject: nested\r\n"
                  "Content-Type: multipart/mixed; boundary=\"outer\"\r\n").size()) - 4);

  // The body can only be read after OpenReadBodyText has opened it.
  EXPECT_EQ(pop3_ReadBodyText(h, buffer, sizeof buffer), -1);  // nothing opened yet
  ASSERT_EQ(pop3_OpenReadBodyText(h), 0);
  EXPECT_EQ(pop3_ReadBodyText(h, buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer, 10), "plain text");

  // A raw read gives the part as stored, which is 8 base64 characters, and answers -1 once they
  // are used up; the part must be opened again before the decoded read, which yields 6 bytes and
  // then 0.
  ASSERT_EQ(pop3_OpenAttached(h, 4), 0);
  EXPECT_EQ(pop3_ReadAttachedRaw(h, buffer, sizeof buffer), 8);
  EXPECT_EQ(std::string(buffer, 8), "AAECAwQF");
  EXPECT_EQ(pop3_ReadAttachedRaw(h, buffer, sizeof buffer), -1);
  ASSERT_EQ(pop3_OpenAttached(h, 4), 0);
  EXPECT_EQ(pop3_ReadAttached(h, buffer, sizeof buffer), 6);
  EXPECT_EQ(pop3_ReadAttached(h, buffer, sizeof buffer), 0);

  const std::string saved = dir.File("saved.bin");
  EXPECT_EQ(pop3_SaveAttachedTo(h, 4, saved.c_str(), 1), 0);
  EXPECT_EQ(ReadWholeFile(saved), std::string("\x00\x01\x02\x03\x04\x05", 6));
  EXPECT_EQ(pop3_SaveAttachedTo(h, 0, saved.c_str(), 1), -1);

  // A failed open answers -1 and leaves an E1202 message, yet the handle stays usable:
  // QuickScanFile returns the header length, counted up to the blank line.
  EXPECT_EQ(pop3_OpenMailFile(h, dir.File("missing").c_str()), -1);
  EXPECT_EQ(LastMessage().substr(0, 5), "E1202");
  EXPECT_EQ(pop3_QuickScanFile(h, path.c_str()), static_cast<int>(
      std::string("From: Ann <ann@example.test>\r\nTo: bob@example.test\r\nSubject: nested\r\n"
                  "Content-Type: multipart/mixed; boundary=\"outer\"\r\n").size()));

  // After Quit, a getter on the handle answers -1, and either invalid-handle message is accepted.
  EXPECT_EQ(pop3_Quit(h), 0);
  EXPECT_EQ(pop3_GetAttachCount(h), -1);
  const std::string after_quit = LastMessage();
  EXPECT_TRUE(after_quit == "E2000 There is no opened handle" || after_quit == "E1200 Invalid handle") << after_quit;
}

TEST(ReaderExports, UnknownHandleAndNullTexts) {
  const int h = pop3_NewHandle();
  ASSERT_GT(h, 0);
  char buffer[16];
  // A handle number that was never handed out fails with E1200.
  EXPECT_EQ(pop3_GetAttachCount(h + 1000), -1);
  EXPECT_EQ(LastMessage(), "E1200 Invalid handle");
  EXPECT_EQ(pop3_OpenMailFile(h, nullptr), -1);
  // Null texts fail without a crash. The open answers -1 and the field lookup answers 0; a handle
  // with no message still counts one part, but nothing is opened for raw reading.
  EXPECT_EQ(pop3_GetHeaderField(h, 1, nullptr, buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(pop3_GetAttachCount(h), 1);
  EXPECT_EQ(pop3_ReadAttachedRaw(h, buffer, sizeof buffer), -1);
  EXPECT_EQ(pop3_Quit(h), 0);
}

}  // namespace
}  // namespace wrenmail::test
