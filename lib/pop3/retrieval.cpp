// Retrieval: RETR and TOP answers copied line by line into a file, exactly as
// the server sent them, ending with the terminating dot line.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "frame/host_display.h"
#include "frame/messages.h"
#include "frame/trace.h"
#include "pop3/cpop3.h"
#include "reader/line_kinds.h"
#include "pop3/message_file.h"
#include "pop3/target_file.h"

namespace wrenmail {
namespace {

// Message data is read in pieces of this size at most, whatever its lines.
constexpr size_t kMessagePieceBytes = 16 * 1024;

std::string RetrCommand(int n) { return "RETR " + std::to_string(n > 0 ? n : 0); }

// Hands out a RETR or TOP answer piece by piece. Lines of any length come in
// bounded pieces, and only a whole line at a line start can be the
// terminating dot line, so the reader remembers where each piece began.
class AnswerPieces {
 public:
  explicit AnswerPieces(CSmtp& session) : session_(session) {}

  // The next piece; the reference stays good until the next call, which
  // reuses its storage.
  const std::string& Next() {
    at_line_start_ = last_.empty() || last_.back() == '\n';
    session_.GetLinePieceInto(kMessagePieceBytes, last_);
    return last_;
  }

  bool IsEnd(const std::string& piece) const { return at_line_start_ && IsDotLine(piece); }
  // Whether the last piece began a line (and so may carry a stuffing dot).
  bool StartsLine() const { return at_line_start_; }

  // Reads the rest of an answer that has nowhere to go, so the next command
  // does not take message lines for its reply.
  void Discard() {
    for (const std::string* piece = &Next(); !piece->empty() && !IsEnd(*piece); piece = &Next()) {
    }
  }

 private:
  CSmtp& session_;
  std::string last_;
  bool at_line_start_ = true;
};

// The meter is told once per this many bytes copied, and once more at the
// end: a call per line would cost more than the copy itself.
constexpr int kMeterStepBytes = 16 * 1024;

// Lines are gathered and written in blocks of this size: a write per line
// would cost more than the copy.
class WriteBatch {
 public:
  explicit WriteBatch(std::FILE* file) : file_(file), bytes_(new char[kBatchBytes]) {}
  ~WriteBatch() = default;
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;

  // false when a write failed, with errno saying why.
  bool Add(const std::string& piece) {
    if (held_ + piece.size() > kBatchBytes && !Flush()) return false;
    if (piece.size() >= kBatchBytes) return std::fwrite(piece.data(), 1, piece.size(), file_) == piece.size();
    std::memcpy(bytes_.get() + held_, piece.data(), piece.size());
    held_ += piece.size();
    return true;
  }

  bool Flush() {
    const size_t held = held_;
    held_ = 0;
    return held == 0 || std::fwrite(bytes_.get(), 1, held, file_) == held;
  }

 private:
  static constexpr size_t kBatchBytes = 64 * 1024;
  std::FILE* file_;
  std::unique_ptr<char[]> bytes_;
  size_t held_ = 0;
};

// The longest line that can end an answer (".\r\n").
constexpr int64_t kTerminatorRoom = 3;

}  // namespace

int CPop3::WriteToFile(std::FILE* file, const RetrievalTarget& target, bool* too_large) {
  WriteTrace("CPop3::WriteToFile: Begin");
  int count = 0;
  int64_t stored = 0;
  if (too_large != nullptr) *too_large = false;
  if (m_showProgress != 0) m_meter.Begin(m_expected, "Retrieving Mail");
  const bool meter = m_showProgress != 0;
  int metered = 0;
  static const std::string kNothing;
  const bool plain = target.form == RetrievedForm::kPlainMessage;
  const int64_t room = target.room;
  WriteBatch batch(file);
  AnswerPieces answer(*this);
  std::string unstuffed;
  // An answer cut inside: the caller learns what cut it rather than the +OK
  // that began it. A server that stalls has been dropped by the line reader
  // (it cannot be known where the server stands); one that closed is named
  // against the message, since what it left in the buffer is message text.
  const auto report_cut = [this, &target] {
    if (lastReadFailure() == ReadFailure::kTimedOut) SetLastMsg(kE2111, m_timeout);
    if (lastReadFailure() == ReadFailure::kClosed) SetLastMsg(kE2108InMessage, target.message);
  };
  const auto report_write = [&target](int error) {
    const char* cause = std::strerror(error);
    WriteTrace("CPop3::WriteToFile. File error.\n");
    WriteTrace("CPop3::WriteToFile. %s\n", cause);
    SetLastMsg(kE1221, target.name, cause);
  };
  const std::string* line = &answer.Next();
  if (line->empty()) {
    report_cut();
    count = -1;
  }
  while (count >= 0 && !line->empty()) {
    if (answer.IsEnd(*line)) break;
    if (plain && answer.StartsLine() && !line->empty() && line->front() == '.') {
      // The plain message as its sender wrote it: the server doubled every
      // dot that began a line, and only for the wire.
      unstuffed.assign(*line, 1, std::string::npos);
      line = &unstuffed;
    }
    const size_t size = line->size();
    const bool fits = room < 0 || stored + static_cast<int64_t>(size) <= room - kTerminatorRoom;
    // What fitted before a line that does not is in the file, as always.
    if (!fits || !batch.Add(*line)) {
      if (!fits) batch.Flush();
      // errno is read before the rest of the answer is fetched, which may
      // overwrite it.
      const int error = errno;
      answer.Discard();
      line = &kNothing;
      if (fits) {
        report_write(error);
      } else {
        WriteTrace("CPop3::WriteToFile. File error.\n");
        WriteTrace("CPop3::WriteToFile. too large\n");
        if (too_large != nullptr) *too_large = true;
      }
      count = -1;
      break;
    }
    stored += static_cast<int64_t>(size);
    count = count > INT_MAX - static_cast<int>(size) ? INT_MAX : count + static_cast<int>(size);
    if (meter && count - metered >= kMeterStepBytes && (metered = count, m_meter.Update(count) != 0)) {
      // Stopped from the display: the rest of the answer is still on the
      // wire, so this connection cannot carry another command.
      WriteTrace("CPop3::WriteToFile. Stopped.\n");
      SetLastMsg(kE2014);
      Disconnect();
      line = &kNothing;
      count = -1;
      break;
    }
    line = &answer.Next();
    if (line->empty()) {
      WriteTrace("CPop3::WriteToFile. Line empty.\n");
      report_cut();
      count = -1;
      break;
    }
  }
  if (!batch.Flush() && count >= 0) {
    report_write(errno);
    count = -1;
  }
  if (!plain && count >= 0 && std::fwrite(line->data(), 1, line->size(), file) != line->size()) {
    report_write(errno);
    count = -1;
  }
  WriteTrace("CPop3::WriteToFile. total bytes = %ld\n", static_cast<long>(count));
  if (meter && count > 0 && count != metered) m_meter.Update(count);
  if (meter) m_meter.Hide();
  return count;
}

int CPop3::RetrieveIntoMessageFile(const char* name, int n, const std::string& command, int asked,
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
      AnswerPieces(*this).Discard();
      // With no file the scan finds nothing, and so clears what the
      // previous message left for the getters.
      ScanMail();
      result = m_mailsize;
    } else {
      AdoptMessageFile(file);
      bool too_large = false;
      RetrievalTarget target;
      target.message = asked;
      target.room = MessageFileRoom();
      m_mailsize = WriteToFile(file, target, &too_large);
      if (too_large) SetLastMsg(kE1220, n);
      // The scan reads through the same stream; a write it would flush is
      // checked here, where its cause can still be told.
      if (m_mailsize > 0 && std::fflush(file) != 0) {
        SetLastMsg(kE1221, target.name, std::strerror(errno));
        m_mailsize = -1;
      }
      if (m_mailsize > 0) {
        ScanMail();
        result = m_mailsize;
      } else {
        // A failed retrieval leaves nothing to read: neither the part it got
        // of this message nor what the getters held of the one before.
        Close();
        ScanMail();
      }
    }
  }
  WriteTrace("CPop3::%s. rc = %ld\n", name, static_cast<long>(result));
  return result;
}

int CPop3::RetrMail(int n) { return RetrieveIntoMessageFile("RetrMail", n, RetrCommand(n), n, false, 0); }

int CPop3::MailTop(int n) {
  const int asked = n > 0 ? n : 1;
  return RetrieveIntoMessageFile("MailTop", n, "TOP " + std::to_string(asked) + " 0", asked, true, -2);
}

int CPop3::RetrIntoFile(int n, const char* path, int overwrite, RetrievedForm form) {
  path = TextOrEmpty(path);
  WriteTrace("CPop3::RetrIntoFile(%d) %s\n", n, path);
  int result = -1;
  if (m_state == SmtpState::kReady) {
    Close();
    const std::string question = std::string("Replace ") + path;
    TargetFile target;
    // Everything about the target is settled before RETR: a message is not
    // downloaded only to find that it has nowhere to go.
    if ((overwrite != 0 || !TargetFile::Exists(path) || AskYesNo("File Exists", question.c_str())) &&
        target.Prepare(path)) {
      if (m_showProgress != 0) m_expected = ListSize(n);
      if (Execute(RetrCommand(n)) == 0) {
        RetrievalTarget copy;
        copy.message = n;
        copy.name = path;
        copy.form = form;
        result = WriteToFile(target.file(), copy);
        if (result >= 0 && !target.Commit()) result = -1;
      }
    }
  }
  WriteTrace("Total bytes = %d\n", result);
  return result;
}

}  // namespace wrenmail
