// The file buffer, the line readers and the message header.
#include <gtest/gtest.h>

#include <string>

#include "frame/messages.h"
#include "reader_fixture.h"

namespace wrenmail::test {
namespace {

// One line-end form of four_lines.eml and the header length and body offset it must produce.
struct EolCase {
  std::string eol;
  int header_len;
  int body_start;
};

class FourLines : public ::testing::TestWithParam<EolCase> {};

TEST_P(FourLines, HeaderEndsAtTheBlankLine) {
  const EolCase& c = GetParam();
  OpenedMail mail(LoadFixture("four_lines.eml", c.eol));
  ASSERT_EQ(mail.open_result(), 0);
  ReaderProbe& r = mail.reader();
  // m_headerLen counts the header lines with their line ends but not the blank line; m_bodyStart
  // is the first byte after the blank line.
  EXPECT_EQ(r.m_mail.m_headerLen, c.header_len);
  EXPECT_EQ(r.m_mail.m_bodyStart, c.body_start);
  EXPECT_EQ(r.m_mail.m_mailFrom, "a");
  EXPECT_EQ(r.m_mail.m_mailSubject, "b");
  EXPECT_EQ(r.GetHeader(), WithLineEnds("From: a\nSubject: b\n", c.eol));

  // A fresh reader's QuickScanFile returns the same header length without building a part table.
  ReaderProbe quick;
  EXPECT_EQ(quick.QuickScanFile(mail.path().c_str()), c.header_len);
  EXPECT_TRUE(quick.m_parts.empty());
}

// With CR LF, "From: a" is 9 bytes and "Subject: b" 12, so the header is 21 bytes and the body
// starts after the 2-byte blank line at 23; with LF it is 8 + 11 = 19 and 20.
INSTANTIATE_TEST_SUITE_P(LineEnds, FourLines,
                         ::testing::Values(EolCase{kCrlf, 21, 23}, EolCase{kLf, 19, 20}));

TEST(MailHeader, HeaderFollowedDirectlyByTheDotLine) {
  for (const std::string& eol : {kCrlf, kLf}) {
    OpenedMail mail(LoadFixture("header_only.eml", eol));
    ReaderProbe& r = mail.reader();
    const int header_len = static_cast<int>(WithLineEnds("From: a\nSubject: b\n", eol).size());
    EXPECT_EQ(r.QuickScanFile(mail.path().c_str()), header_len);
    // The quick scan stops right after the header, where the dot line begins.
    EXPECT_EQ(r.cur_pos, header_len);  // at the dot line
    EXPECT_EQ(r.m_mail.m_mailSubject, "b");
    // The full scan sees a message without body.
    EXPECT_EQ(r.OpenMailFile(mail.path().c_str()), 0);
    EXPECT_EQ(r.m_mail.m_bodyLen, 0);
    EXPECT_EQ(r.AttachCount(), 1);
    char buffer[16];
    ASSERT_EQ(r.OpenMailBody(), 0);
    // With no body, reading it yields nothing: either 0 or -1 passes.
    EXPECT_LE(r.ReadAttached(buffer, sizeof buffer), 0);
  }
}

// The blank line that ends the header falls at every offset around the end
// of the first 1024-byte read, including split between its CR and LF.
TEST(MailHeader, BlankLineAcrossTheFirstRead) {
  for (const std::string& eol : {kCrlf, kLf}) {
    // With CR LF the header is pad + 18 bytes, so pad 1005 puts the blank line's CR at offset 1023
    // and its LF at 1024; with LF the header is pad + 16 bytes and pad 1008 puts the blank line
    // exactly at 1024.
    for (int pad = 990; pad <= 1030; ++pad) {
      const std::string header = "From: a" + eol + "X-Pad: " + std::string(static_cast<size_t>(pad), 'p') + eol;
      const std::string body = "body line" + eol;
      OpenedMail mail(header + eol + body + "." + eol);
      ReaderProbe& r = mail.reader();
      SCOPED_TRACE(pad);
      ASSERT_EQ(r.m_mail.m_headerLen, static_cast<int>(header.size()));
      ASSERT_EQ(r.m_mail.m_bodyStart, static_cast<int>(header.size() + eol.size()));
      // The body length is 9, "body line" without the line end in front of the dot line.
      ASSERT_EQ(r.m_mail.m_bodyLen, 9);
      char buffer[64];
      ASSERT_EQ(r.OpenMailBody(), 0);
      ASSERT_EQ(r.ReadAttached(buffer, sizeof buffer), 9);
      ASSERT_EQ(std::string(buffer, 9), "body line");
    }
  }
}

TEST(MailHeader, GetMailHeaderInPieces) {
  OpenedMail mail(LoadFixture("four_lines.eml", kCrlf));
  ReaderProbe& r = mail.reader();
  char buffer[10];
  // The result is the number of header bytes that did not fit: 9 bytes and the NUL fit, and 21 - 9
  // = 12 remain.
  EXPECT_EQ(r.GetMailHeader(buffer, 10, 0), 12);
  EXPECT_STREQ(buffer, "From: a\r\n");
  // Starting at 9 copies "Subject: " and leaves 21 - 18 = 3; starting at 18 copies the last 3 and
  // returns 0.
  EXPECT_EQ(r.GetMailHeader(buffer, 10, 9), 3);
  EXPECT_STREQ(buffer, "Subject: ");
  EXPECT_EQ(r.GetMailHeader(buffer, 10, 18), 0);
  EXPECT_STREQ(buffer, "b\r\n");
  r.Close();
  // After Close the header text is gone and the getter returns -1, unlike the message getters
  // further on.
  EXPECT_EQ(r.GetMailHeader(buffer, 10, 0), -1);
}

TEST(MailHeader, MessageGettersCopyOutWithStart) {
  OpenedMail mail(LoadFixture("entity.eml", kCrlf));
  ReaderProbe& r = mail.reader();
  char buffer[1024];
  EXPECT_EQ(r.GetMailTo(buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "First <first@example.test>, second@example.test");
  EXPECT_EQ(r.GetMailCc(buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "cc@example.test");
  EXPECT_EQ(r.GetMailSubject(buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "second subject");
  EXPECT_EQ(r.GetMailDate(buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "Wed, 16 Dec 2026 08:00:00 +0000");
  EXPECT_EQ(r.GetMailFrom(buffer, 1, 0), 1);
  // The date is 31 characters; from offset 8 there are 23, of which 9 fit and 14 are left over.
  EXPECT_EQ(r.GetMailDate(buffer, 10, 8), 14);
  EXPECT_STREQ(buffer, "Dec 2026 ");
  // After Close the last scanned message still answers.
  r.Close();
  // A second Close is allowed.
  r.Close();
  EXPECT_EQ(r.GetMailCc(buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "cc@example.test");
}

TEST(MailHeader, FilesThatCannotBeOpened) {
  TempDir dir;
  ReaderProbe r;
  const std::string missing = dir.File("missing.eml");
  ClearLastMsg();
  EXPECT_EQ(r.OpenMailFile(missing.c_str()), -1);
  // The expected message carries at most the first 80 characters of the path.
  EXPECT_EQ(LastMsg(), "E1202 Error opening file: " + missing.substr(0, 80));
  ClearLastMsg();
  EXPECT_EQ(r.QuickScanFile(missing.c_str()), -1);
  // QuickScanFile fails without setting a last message.
  EXPECT_FALSE(HasLastMsg());
  EXPECT_EQ(r.OpenMailFile(dir.path().c_str()), -1);  // a folder is no mail file
  // Even after a failed open AttachCount reports 1, yet every read on the reader fails with -1.
  EXPECT_EQ(r.AttachCount(), 1);
  char buffer[8];
  EXPECT_EQ(r.OpenAttached(0), -1);
  EXPECT_EQ(r.ReadAttached(buffer, sizeof buffer), -1);
  EXPECT_EQ(r.ReadFile(buffer, sizeof buffer), -1);
}

// An empty file has no header text. A file that is only the dot line has
// that line as its header text, in each of its three forms: the header
// reading drops a final "." only together with a line end in front of it.
TEST(MailHeader, EmptyFileAndEmptyMessage) {
  struct Case {
    std::string bytes;
    int header_len;
  };
  // A header_len of -1 means no header: ScanHeader and QuickScanFile return it for the empty file,
  // while m_headerLen stays 0.
  const Case cases[] = {{"", -1}, {".\r\n", 3}, {".\n", 2}, {".", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    OpenedMail mail(c.bytes);
    ReaderProbe& r = mail.reader();
    // Opening succeeds even for an empty file.
    EXPECT_EQ(mail.open_result(), 0);
    EXPECT_EQ(r.m_mail.m_headerLen, c.header_len > 0 ? c.header_len : 0);
    EXPECT_EQ(r.ScanHeader(), c.header_len);
    EXPECT_EQ(r.AttachCount(), 1);
    EXPECT_EQ(r.m_mail.m_bodyLen, 0);
    ReaderProbe quick;
    EXPECT_EQ(quick.QuickScanFile(mail.path().c_str()), c.header_len);
  }
}

TEST(LineReaders, ReadNextTextLineEndsAtTheDotLine) {
  for (const std::string& eol : {kCrlf, kLf}) {
    OpenedMail mail("text" + eol + eol + "..dots" + eol + "." + eol);
    ReaderProbe& r = mail.reader();
    // These two calls start line reading at the file's first byte, header included.
    r.ResetFilePointer();
    r.InitializeFileBuffer(0);
    EXPECT_EQ(r.ReadNextTextLine(), "text");
    // The empty line after "text" is not handed out and the stuffing dot of "..dots" is removed,
    // so "" from this reader only means the dot line was reached.
    EXPECT_EQ(r.ReadNextTextLine(), ".dots");
    // dot_offset is where "." starts: 4 bytes of "text", two line ends, 6 bytes of "..dots" and
    // one more line end; with CR LF that is 16, and cur_pos stops at 14.
    const int dot_offset = static_cast<int>(4 + 2 * eol.size() + 6 + eol.size());
    EXPECT_EQ(r.ReadNextTextLine(), "");
    // Left in front of the line end before the dot line, and at the file's end.
    EXPECT_EQ(r.cur_pos, dot_offset - static_cast<int>(eol.size()));
    EXPECT_TRUE(r.m_lineBuf.empty());
    // Once at the end, further calls keep returning "".
    EXPECT_EQ(r.ReadNextTextLine(), "");
  }
}

TEST(LineReaders, ReadNextLineKeepsEndsAndTheTerminator) {
  OpenedMail mail("a\r\n..b\r\n\r\n.\r\n");
  ReaderProbe& r = mail.reader();
  r.ResetFilePointer();
  r.InitializeFileBuffer(0);
  // ReadNextLine keeps each line end and returns the blank line as "\r\n"; prev_pos and cur_pos
  // bracket the line just read, 0 to 3 here.
  EXPECT_EQ(r.ReadNextLine(), "a\r\n");
  EXPECT_EQ(r.prev_pos, 0);
  EXPECT_EQ(r.cur_pos, 3);
  EXPECT_EQ(r.ReadNextLine(), ".b\r\n");
  EXPECT_EQ(r.ReadNextLine(), "\r\n");
  // Unlike ReadNextTextLine, it hands out the terminator ".\r\n" before returning "" at the end.
  EXPECT_EQ(r.ReadNextLine(), ".\r\n");
  EXPECT_EQ(r.ReadNextLine(), "");
}

TEST(LineReaders, LongLineWithoutEndComesBackWhole) {
  const std::string long_line(5000, 'L');
  OpenedMail mail("From: a\r\n\r\n" + long_line);
  ReaderProbe& r = mail.reader();
  r.ResetFilePointer();
  // Offset 11 is the body: 9 bytes of "From: a\r\n" and 2 of the blank line. A 5000-byte line, far
  // past one 1024-byte read, comes back in one piece, and with no dot line the body runs to the
  // end of the file.
  r.InitializeFileBuffer(11);
  EXPECT_EQ(r.ReadNextLine(), long_line);
  EXPECT_EQ(r.m_mail.m_bodyLen, 5000);
}

TEST(LineReaders, WindowReadersAndUnreadLine) {
  const std::string body = "one\r\n\r\n..two\r\nthree";
  OpenedMail mail("From: a\r\n\r\n" + body + "\r\n.\r\n");
  ReaderProbe& r = mail.reader();
  // SetReadParms bounds reading to a window: 11 is the body's offset, and the length is the body
  // without its last line end and the dot line.
  r.SetReadParms(11, static_cast<int>(body.size()), 0);
  EXPECT_EQ(r.ReadTextLine(), "one");
  const std::string two = r.ReadTextLine();
  EXPECT_EQ(two, ".two");
  // UnreadLine hands the same text back on the next read.
  r.UnreadLine(two);
  EXPECT_EQ(r.ReadTextLine(), ".two");
  // "three" has no line end inside the window and still comes back; past the window, "" follows.
  EXPECT_EQ(r.ReadTextLine(), "three");
  EXPECT_EQ(r.ReadTextLine(), "");

  r.SetReadParms(11, static_cast<int>(body.size()), 0);
  EXPECT_EQ(r.ReadLine(), "one\r\n");
  // ReadLine returns the blank line that ReadTextLine skipped.
  EXPECT_EQ(r.ReadLine(), "\r\n");
  const std::string stuffed = r.ReadLine();
  EXPECT_EQ(stuffed, ".two\r\n");
  r.UnreadLine(stuffed);
  EXPECT_EQ(r.ReadLine(), ".two\r\n");
  EXPECT_EQ(r.ReadLine(), "three");
  EXPECT_EQ(r.ReadLine(), "");
}

TEST(ReadWindow, ReadFileStopsAtTheWindowEnd) {
  OpenedMail mail("From: a\r\n\r\n0123456789abcdef\r\n.\r\n");
  ReaderProbe& r = mail.reader();
  char buffer[8];
  // A 10-byte window at offset 11 holds "0123456789": reads give 4, 4 and the remaining 2, then -1
  // once the window is used up.
  r.SetReadParms(11, 10, 0);
  EXPECT_EQ(r.ReadFile(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(r.ReadFile(buffer, 4), 4);
  EXPECT_EQ(r.ReadFile(buffer, 4), 2);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(r.ReadFile(buffer, 4), -1);
  // A window that starts past the file gives 0 rather than -1; a reader with no file open gives
  // -1.
  r.SetReadParms(1000, 10, 0);  // beyond the end of the file
  EXPECT_EQ(r.ReadFile(buffer, 4), 0);
  ReaderProbe fresh;
  EXPECT_EQ(fresh.ReadFile(buffer, 4), -1);
}

}  // namespace
}  // namespace wrenmail::test
