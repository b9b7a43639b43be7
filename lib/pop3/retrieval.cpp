// Retrieval: RETR and TOP answers copied line by line into a file, exactly as
// the server sent them, ending with the terminating dot line.
#include <sys/stat.h>

#include <climits>
#include <string>

#include "frame/host_display.h"
#include "frame/messages.h"
#include "frame/trace.h"
#include "pop3/cpop3.h"
#include "pop3/message_file.h"

namespace wrenmail {
namespace {

// Message data is read in pieces of this size at most, whatever its lines.
constexpr size_t kMessagePieceBytes = 16 * 1024;

bool IsTerminator(const std::string& line) { return line == ".\r\n" || line == ".\n"; }

std::string RetrCommand(int n) { return "RETR " + std::to_string(n > 0 ? n : 0); }

// Reads an answer with nowhere to go to its end, in pieces like the copy,
// so the next command does not take message lines for its reply.
void DiscardAnswer(CSmtp& session) {
  bool at_line_start = true;
  for (std::string piece = session.GetLinePiece(kMessagePieceBytes);
       !piece.empty() && !(at_line_start && IsTerminator(piece));
       piece = session.GetLinePiece(kMessagePieceBytes)) {
    at_line_start = piece.back() == '\n';
  }
}

bool FileExists(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0;
}

}  // namespace

int CPop3::WriteToFile(std::FILE* file) {
  WriteTrace("CPop3::WriteToFile: Begin");
  int count = 0;
  if (m_showProgress != 0) m_meter.Begin(m_expected, "Retrieving Mail");
  // Lines of any length reach the file in pieces; only a whole line that
  // starts at a line start can be the terminating dot line.
  bool at_line_start = true;
  const auto is_end = [&](const std::string& piece) { return at_line_start && IsTerminator(piece); };
  const auto next_piece = [&](const std::string& piece) {
    at_line_start = !piece.empty() && piece.back() == '\n';
    return GetLinePiece(kMessagePieceBytes);
  };
  std::string line = GetLinePiece(kMessagePieceBytes);
  if (line.empty()) count = -1;
  while (count >= 0 && !line.empty()) {
    if (is_end(line)) break;
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) {
      // The rest of the answer is still read, so the next command does not
      // take message lines for its reply.
      do {
        line = next_piece(line);
      } while (!line.empty() && !is_end(line));
      WriteTrace("CPop3::WriteToFile. File error.\n");
      count = -1;
      break;
    }
    count = count > INT_MAX - static_cast<int>(line.size()) ? INT_MAX : count + static_cast<int>(line.size());
    if (m_showProgress != 0 && m_meter.Update(count) != 0) break;
    line = next_piece(line);
    if (line.empty()) {
      WriteTrace("CPop3::WriteToFile. Line empty.\n");
      count = -1;
      break;
    }
  }
  std::fwrite(line.data(), 1, line.size(), file);
  WriteTrace("CPop3::WriteToFile. total bytes = %ld\n", static_cast<long>(count));
  if (m_showProgress != 0) m_meter.Hide();
  return count;
}

int CPop3::RetrieveIntoMessageFile(const char* name, int n, const std::string& command,
                                   bool always_size, int failed_state) {
  WriteTrace("CPop3::%s(%d). State = %d\n", name, n, static_cast<int>(m_state));
  if (!RequireState(SmtpState::kReady)) return failed_state;
  if (always_size || m_showProgress != 0) m_expected = ListSize(n);
  Close();
  m_mailsize = 0;
  int result = -1;
  if (Execute(command) == 0) {
    std::FILE* file = CreateMessageFile();
    if (file == nullptr) {
      DiscardAnswer(*this);
      result = m_mailsize;
    } else {
      AdoptMessageFile(file);
      m_mailsize = WriteToFile(file);
      if (m_mailsize > 0) {
        ScanMail();
        result = m_mailsize;
      }
    }
  }
  WriteTrace("CPop3::%s. rc = %ld\n", name, static_cast<long>(result));
  return result;
}

int CPop3::RetrMail(int n) { return RetrieveIntoMessageFile("RetrMail", n, RetrCommand(n), false, 0); }

int CPop3::MailTop(int n) {
  return RetrieveIntoMessageFile("MailTop", n, "TOP " + std::to_string(n > 0 ? n : 1) + " 0",
                                 true, -2);
}

int CPop3::RetrIntoFile(int n, const char* path, int overwrite) {
  path = TextOrEmpty(path);
  WriteTrace("CPop3::RetrIntoFile(%d) %s\n", n, path);
  int result = -1;
  if (m_state == SmtpState::kReady) {
    Close();
    const std::string question = std::string("Replace ") + path;
    if (overwrite != 0 || !FileExists(path) || AskYesNo("File Exists", question.c_str())) {
      if (m_showProgress != 0) m_expected = ListSize(n);
      if (Execute(RetrCommand(n)) == 0) {
        if (std::FILE* file = std::fopen(path, "wb")) {
          result = WriteToFile(file);
          if (std::fclose(file) != 0 && result >= 0) result = -1;
        } else {
          SetLastMsg(kReaderTable, 2, path);
          DiscardAnswer(*this);
        }
      }
    }
  }
  WriteTrace("Total bytes = %d\n", result);
  return result;
}

}  // namespace wrenmail
