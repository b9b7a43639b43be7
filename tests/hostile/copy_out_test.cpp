// Every export that copies into a caller's buffer, for every size from 0 to a
// little past its text: not one byte at or past the size is written (guard
// bytes), and the result follows the function's rule. A table row names the
// call, the text it must hand out and the rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "hostile_support.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

// Fill byte for the whole buffer. Any byte at or past the size that no longer holds it counts as
// written by the call.
constexpr unsigned char kGuard = 0xA5;
// Extra room past the text, so the largest size tried, length + 3, still lies inside the vector
// and stray writes land on guard bytes.
constexpr int kSlack = 16;

enum class Rule {
  kCopyOut,     // at most size - 1 characters and a NUL; result: characters left out; -1 below size 1
  kPartStatus,  // the text as kCopyOut, but the result is 0 whenever the part exists
  kHeader,      // pop3_GetMailHeader: nothing touched when nothing fits; result: header bytes left
  kBytes,       // a read: at most size bytes, no NUL; result: bytes placed
};

// One call under test with its handle and arguments already bound, so it takes only the buffer and
// size.
struct Row {
  std::string name;
  std::function<int(char*, int)> call;
  std::string text;  // what the call hands out (for a read: everything it can give)
  Rule rule;
};

// Calls the row for every size and checks the guard bytes and the result.
void CheckRow(const Row& row) {
  const int length = static_cast<int>(row.text.size());
  // Sizes cover no room, a cut text, exactly enough room and spare room.
  for (int size = 0; size <= length + 3; ++size) {
    SCOPED_TRACE(row.name + ", size " + std::to_string(size));
    // A fresh buffer for each size, so bytes left by an earlier size cannot hide a short write.
    std::vector<unsigned char> buffer(static_cast<size_t>(length + kSlack), kGuard);
    const int result = row.call(reinterpret_cast<char*>(buffer.data()), size);
    size_t first_written_guard = buffer.size();
    // Scanning starts at size, so bytes inside the caller's room may hold anything.
    for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i) {
      if (buffer[i] != kGuard) {
        first_written_guard = i;
        break;
      }
    }
    // ASSERT stops the row at the first size that writes past its bound.
    ASSERT_EQ(first_written_guard, buffer.size()) << "wrote at or past the size";
    const auto text_at = [&buffer](int n) { return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n)); };
    // Room for characters once the NUL is placed; this is -1 at size 0.
    const int room = size - 1;
    switch (row.rule) {
      case Rule::kCopyOut:
      case Rule::kPartStatus: {
        // Below size 1 only kCopyOut has a fixed result; kPartStatus is checked there only for
        // guard bytes.
        if (size < 1) {
          if (row.rule == Rule::kCopyOut) {
            EXPECT_EQ(result, -1);
          }
          break;
        }
        // For example, a 31-character text at size 10 has room 9. Nine characters are copied, the
        // NUL goes at index 9 and a kCopyOut result is 22.
        const int copied = std::min(length, room);
        EXPECT_EQ(result, row.rule == Rule::kPartStatus ? 0 : length - copied);
        EXPECT_EQ(text_at(copied), row.text.substr(0, static_cast<size_t>(copied)));
        EXPECT_EQ(buffer[static_cast<size_t>(copied)], '\0');
        break;
      }
      case Rule::kHeader: {
        // max turns the room of -1 at size 0 into zero. At size 1 nothing is copied either, and
        // the buffer must stay untouched even though a NUL would fit.
        const int copied = std::max(0, std::min(length, room));
        EXPECT_EQ(result, length - copied);
        if (copied == 0) {
          EXPECT_EQ(buffer[0], kGuard) << "nothing fits, nothing is touched";
        } else {
          EXPECT_EQ(text_at(copied), row.text.substr(0, static_cast<size_t>(copied)));
          EXPECT_EQ(buffer[static_cast<size_t>(copied)], '\0');
        }
        break;
      }
      case Rule::kBytes:
        // Only the bytes the read says it placed are compared with the start of the full text.
        ASSERT_LE(result, std::max(size, 0));
        if (result > 0) {
          EXPECT_EQ(text_at(result), row.text.substr(0, static_cast<size_t>(result)));
        }
        break;
    }
  }
}

// --- The last message ---------------------------------------------------------

TEST_F(HostileTest, LastMessageCopyOutForEverySize) {
  // No session is open, so the call leaves the no-opened-handle message that both names then copy
  // out.
  ASSERT_EQ(smtp_Noop(4711), -1);  // no session at all
  const std::string text = "E2000 There is no opened handle";
  ASSERT_EQ(LastMessage(), text);
  CheckRow({"smtp_LastMsg", [](char* b, int s) { return smtp_LastMsg(b, s); }, text, Rule::kCopyOut});
  CheckRow({"pop3_LastMsg", [](char* b, int s) { return pop3_LastMsg(b, s); }, text, Rule::kCopyOut});
}

// --- SMTP replies -----------------------------------------------------------------

TEST_F(HostileTest, SmtpReplyCopyOutForEverySize) {
  const std::string greeting = "220 copy-out peer\r\n";
  const std::string hello = "250-hello\r\n250 there\r\n";
  const std::string verify = "252-cannot verify\r\n252 but will try\r\n";
  const std::string expand = "250-<a@example.test>\r\n250 <b@example.test>\r\n";
  const std::string help = "214 no help here\r\n";
  // The peer answers each command by its first four characters. Anything else, QUIT included, gets
  // 221, and QUIT ends the conversation.
  HostilePeer peer([&](HostileConnection& connection) {
    if (!connection.Send(greeting)) return;
    // Bounded: the client asks a known number of questions, then quits.
    for (int turn = 0; turn < 1000; ++turn) {
      const std::string line = connection.ReadLine();
      if (line.empty()) return;
      const std::string verb = line.substr(0, 4);
      const std::string& reply = verb == "HELO" ? hello : verb == "VRFY" ? verify : verb == "EXPN" ? expand
                                 : verb == "HELP" ? help : std::string("221 bye\r\n");
      if (!connection.Send(reply) || verb == "QUIT") return;
    }
  });
  // smtp_GetReply is expected to hand out the greeting and the HELO answer together, so the reply
  // kept after login holds both.
  const int handle = smtp_LoginMailPort("127.0.0.1", peer.port(), "Ann", "ann", "example.test");
  ASSERT_GT(handle, 0) << LastMessage();
  const std::vector<Row> rows = {
      {"smtp_GetReply", [handle](char* b, int s) { return smtp_GetReply(handle, b, s); }, greeting + hello,
       Rule::kCopyOut},
      {"smtp_Verify", [handle](char* b, int s) { return smtp_Verify(handle, "bob", b, s); }, verify, Rule::kCopyOut},
      {"smtp_Expand", [handle](char* b, int s) { return smtp_Expand(handle, "staff", b, s); }, expand,
       Rule::kCopyOut},
      {"smtp_Help", [handle](char* b, int s) { return smtp_Help(handle, "", b, s); }, help, Rule::kCopyOut},
  };
  // Verify, Expand and Help send their command again on every call, and the peer answers the same
  // way each time, so every size sees the same text.
  for (const Row& row : rows) CheckRow(row);
  EXPECT_EQ(smtp_Quit(handle), 0);
}

// --- POP3 replies and the list ----------------------------------------------------

TEST_F(HostileTest, Pop3ReplyAndResultsCopyOutForEverySize) {
  const std::string status = "+OK 3 messages\r\n";
  const std::string list = "1 120\r\n2 4500\r\n3 17\r\n";
  HostilePeer peer([&](HostileConnection& connection) {
    // Replies are scripted in order, each sent only after the previous command line arrived. There
    // are three for the login, one multi-line answer ending with the dot line, then the closing
    // reply.
    if (!connection.Send("+OK ready\r\n") || connection.ReadLine().empty()) return;
    if (!connection.Send("+OK\r\n") || connection.ReadLine().empty()) return;
    if (!connection.Send("+OK in\r\n") || connection.ReadLine().empty()) return;
    if (!connection.Send(status + list + ".\r\n") || connection.ReadLine().empty()) return;
    connection.Send("+OK bye\r\n");
  });
  const int handle = pop3_NewHandle();
  pop3_SetTimeOut(handle, kHostileTimeout);
  ASSERT_EQ(pop3_LoginPort(handle, "127.0.0.1", peer.port(), "demo", "secret"), 0) << LastMessage();
  // Three entries. The expected texts show GetResults hands out the lines without the status line
  // or the final dot, while GetReply keeps only the status line.
  ASSERT_EQ(pop3_ListMails(handle), 3);
  CheckRow({"pop3_GetResults", [handle](char* b, int s) { return pop3_GetResults(handle, b, s); }, list,
            Rule::kCopyOut});
  CheckRow({"pop3_GetReply", [handle](char* b, int s) { return pop3_GetReply(handle, b, s); }, status,
            Rule::kCopyOut});
  EXPECT_EQ(pop3_Quit(handle), 0);
}

// --- The reader's getters and reads --------------------------------------------

constexpr char kHeader[] =
    "From: \"Ann Example\" <ann@example.test>\r\n"
    "To: bob@example.test\r\n"
    "Cc: carol@example.test\r\n"
    "Subject: Copy-out of every size\r\n"
    "Date: Wed, 16 Dec 2026 08:00:00 +0000\r\n"
    "Content-Type: multipart/mixed; boundary=\"SEP\"\r\n";
constexpr char kBodyText[] = "Hello Bob,\r\nthe report is attached.\r\n";
constexpr char kPartHeaders[] =
    "Content-Type: application/pdf; name=\"report-2026.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"report-2026.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n";
constexpr char kEncoded[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\r\nOTo7\r\n";

// Bytes 0 through 59 in order, the output the decoded attachment read is expected to give.
std::string Decoded() {
  std::string bytes;
  for (int i = 0; i < 60; ++i) bytes += static_cast<char>(i);
  return bytes;
}

// Builds a multipart message: the header block, a blank line, then a plain text part and the
// encoded attachment between SEP boundaries, then the closing boundary and a lone dot line.
std::string MessageFile() {
  return std::string(kHeader) + "\r\n" + "--SEP\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + kBodyText +
         "\r\n--SEP\r\n" + kPartHeaders + "\r\n" + kEncoded + "\r\n--SEP--\r\n.\r\n";
}

TEST_F(HostileTest, ReaderCopyOutForEverySize) {
  TempDir dir;
  const std::string path = dir.File("message.eml");
  WriteWholeFile(path, MessageFile());
  const int h = pop3_NewHandle();
  ASSERT_EQ(pop3_OpenMailFile(h, path.c_str()), 0) << LastMessage();
  // Two parts are counted, and the attachment getters below address the attachment as part 2.
  ASSERT_EQ(pop3_GetAttachCount(h), 2);

  const std::string header = kHeader;
  // Each read row opens its part afresh, so every size starts at the beginning.
  const auto read_part = [h](int (*read)(int, char*, int), int part) {
    return [h, read, part](char* b, int s) {
      // Returns -2 if the part cannot be opened; part 0 selects the body text.
      if (part == 0 ? pop3_OpenReadBodyText(h) != 0 : pop3_OpenAttached(h, part) != 0) return -2;
      return read(h, b, s);
    };
  };
  // Getters take a part number where they have one and a final offset; from 40 or 7, the expected
  // text drops that many leading characters. The two attachment getters use kPartStatus, so their
  // result stays 0 while the text is cut. Header field names match in either letter case, as the
  // lower and upper case names show. GetHeaderField hands out the whole field line, while
  // GetHeaderType gives only its value.
  const std::vector<Row> rows = {
      {"pop3_GetMailHeader", [h](char* b, int s) { return pop3_GetMailHeader(h, b, s, 0); }, header, Rule::kHeader},
      {"pop3_GetMailHeader from 40", [h](char* b, int s) { return pop3_GetMailHeader(h, b, s, 40); },
       header.substr(40), Rule::kHeader},
      {"pop3_GetMailFrom", [h](char* b, int s) { return pop3_GetMailFrom(h, b, s, 0); },
       "\"Ann Example\" <ann@example.test>", Rule::kCopyOut},
      {"pop3_GetMailFrom from 7", [h](char* b, int s) { return pop3_GetMailFrom(h, b, s, 7); },
       std::string("\"Ann Example\" <ann@example.test>").substr(7), Rule::kCopyOut},
      {"pop3_GetMailTo", [h](char* b, int s) { return pop3_GetMailTo(h, b, s, 0); }, "bob@example.test",
       Rule::kCopyOut},
      {"pop3_GetMailCc", [h](char* b, int s) { return pop3_GetMailCc(h, b, s, 0); }, "carol@example.test",
       Rule::kCopyOut},
      {"pop3_GetMailSubject", [h](char* b, int s) { return pop3_GetMailSubject(h, b, s, 0); },
       "Copy-out of every size", Rule::kCopyOut},
      {"pop3_GetMailDate", [h](char* b, int s) { return pop3_GetMailDate(h, b, s, 0); },
       "Wed, 16 Dec 2026 08:00:00 +0000", Rule::kCopyOut},
      {"pop3_GetAttachedType", [h](char* b, int s) { return pop3_GetAttachedType(h, 2, b, s, 0); },
       "application/pdf", Rule::kPartStatus},
      {"pop3_GetAttachedName", [h](char* b, int s) { return pop3_GetAttachedName(h, 2, b, s, 0); },
       "report-2026.pdf", Rule::kPartStatus},
      {"pop3_GetDispositionType", [h](char* b, int s) { return pop3_GetDispositionType(h, 2, b, s, 0); },
       "attachment", Rule::kCopyOut},
      {"pop3_GetDispositionFname", [h](char* b, int s) { return pop3_GetDispositionFname(h, 2, b, s, 0); },
       "report-2026.pdf", Rule::kCopyOut},
      {"pop3_GetPartHeaders", [h](char* b, int s) { return pop3_GetPartHeaders(h, 2, b, s, 0); }, kPartHeaders,
       Rule::kCopyOut},
      {"pop3_GetHeaderField", [h](char* b, int s) { return pop3_GetHeaderField(h, 2, "content-type", b, s, 0); },
       "Content-Type: application/pdf; name=\"report-2026.pdf\"", Rule::kCopyOut},
      {"pop3_GetHeaderType", [h](char* b, int s) { return pop3_GetHeaderType(h, 2, "CONTENT-TYPE", b, s, 0); },
       "application/pdf", Rule::kCopyOut},
      {"pop3_GetParmValue",
       [h](char* b, int s) { return pop3_GetParmValue(h, 2, "content-disposition", "filename", b, s, 0); },
       "report-2026.pdf", Rule::kCopyOut},
      {"pop3_ReadAttached", read_part(pop3_ReadAttached, 2), Decoded(), Rule::kBytes},
      {"pop3_ReadAttachedRaw", read_part(pop3_ReadAttachedRaw, 2), kEncoded, Rule::kBytes},
      {"pop3_ReadBodyText", read_part(pop3_ReadBodyText, 0), kBodyText, Rule::kBytes},
  };
  for (const Row& row : rows) CheckRow(row);
  EXPECT_EQ(pop3_Quit(h), 0);
}

}  // namespace
}  // namespace wrenmail::test
