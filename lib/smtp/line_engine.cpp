// Lines, replies and commands: the part of a session every protocol shares.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/messages.h"
#include "frame/socket_error.h"
#include "frame/trace.h"
#include "smtp/csmtp.h"
#include "smtp/line_break.h"

namespace wrenmail {
namespace {

// The number the first three characters of a reply line begin with, read as
// atoi would (a NUL among them ends the number); 0 when there is none.
int ReplyCodeOf(const std::string& line) {
  const std::string head(line.data(), 3);
  return std::atoi(head.c_str());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsPassCommand(std::string_view text) { return text.substr(0, 4) == "PASS"; }

// What a server said unasked, kept for the message when it then closes: the
// last lines are what explain the close ("421 ... closing connection"), and
// a line's head carries its code, so a line longer than this keeps its head.
constexpr std::size_t kUnsolicitedKept = 512;

// Adds received bytes to kept: the most recent whole lines that fit, or the
// head of the last line when that alone does not fit. Linear in the bytes.
void KeepParting(std::string& kept, const char* bytes, std::size_t length) {
  std::string all = kept;
  all.append(bytes, length);
  // Where the last line begins: after the last line feed that has bytes
  // behind it.
  std::size_t from = 0;
  if (all.size() >= 2) {
    const std::size_t lf = all.rfind('\n', all.size() - 2);
    if (lf != std::string::npos) from = lf + 1;
  }
  if (all.size() - from > kUnsolicitedKept) {
    // A line ended after its head was cut keeps its line feed, so that the
    // next bytes are known to start a line of their own.
    const bool ended = all.back() == '\n';
    kept.assign(all, from, kUnsolicitedKept);
    if (ended) kept.push_back('\n');
    return;
  }
  // Whole lines in front of it, as many as fit.
  while (from > 0) {
    const std::size_t lf = from >= 2 ? all.rfind('\n', from - 2) : std::string::npos;
    const std::size_t start = lf == std::string::npos ? 0 : lf + 1;
    if (all.size() - start > kUnsolicitedKept) break;
    from = start;
  }
  kept.assign(all, from, std::string::npos);
}

// Server words for a message: without the line end that closes them.
std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string CSmtp::GetLine() {
  std::string line;
  NextServerLine(0, line);
  return line;
}

std::string CSmtp::GetLinePiece(size_t max_bytes) {
  std::string piece;
  NextServerLine(max_bytes, piece);
  return piece;
}

void CSmtp::GetLinePieceInto(size_t max_bytes, std::string& piece) { NextServerLine(max_bytes, piece); }

void CSmtp::TraceBuffer(const char* format) const {
  if (!TraceOn()) return;
  const std::size_t held = Buffered();
  const int shown = held < static_cast<std::size_t>(kTracedBufferBytes) ? static_cast<int>(held)
                                                                         : kTracedBufferBytes;
  const std::string head(m_socbuffer, m_socstart, static_cast<std::size_t>(shown));
  WriteTrace(format, head.c_str());
  if (static_cast<std::size_t>(shown) < held) {
    WriteTrace("CSmtp:Getline: ... %d bytes in buffer in all\n", static_cast<int>(held));
  }
}

void CSmtp::BeginReplyDeadline() {
  m_replyDeadlineSet = m_timeout > 0;
  m_replyDeadlineMs = NowMs() + static_cast<std::int64_t>(m_timeout) * 1000;
}

int CSmtp::ReceiveWait() const {
  if (!m_replyDeadlineSet) return m_timeout;
  const std::int64_t left_ms = m_replyDeadlineMs - NowMs();
  if (left_ms <= 0) return -1;
  return static_cast<int>((left_ms + 999) / 1000);
}

int CSmtp::ReceiveMore(int seconds) {
  // Drop the consumed head once it is the larger part, so the buffer
  // neither grows with the message nor moves on every line.
  if (m_socstart > 0 && m_socstart >= Buffered()) {
    m_socbuffer.erase(0, m_socstart);
    m_socstart = 0;
  }
  // Received straight into the buffer's tail: no copy through the stack.
  const std::size_t held = m_socbuffer.size();
  m_socbuffer.resize(held + static_cast<std::size_t>(kReceiveChunk));
  const int got = m_link->Receive(m_socbuffer.data() + held, kReceiveChunk, seconds);
  m_socbuffer.resize(held + static_cast<std::size_t>(got > 0 ? got : 0));
  if (got > 0) TraceBytes(m_socbuffer.data() + held, static_cast<size_t>(got));
  return got;
}

bool CSmtp::WithinLimit(std::size_t* used, std::size_t more, std::size_t cap, const char* what) {
  *used += more;
  if (*used <= cap) return true;
  WriteTrace("CSmtp: %s longer than %d bytes, connection given up\n", what, static_cast<int>(cap));
  LostServerConnect();
  return false;
}

// Deliberate: "CSmtp::GetLine" here and "CSmtp:Getline" below are two trace
// forms that logs are searched for as they are; neither is a slip.
void CSmtp::NextServerLine(size_t piece_bytes, std::string& line) {
  // Message data passes here once per line: with the trace off, the one
  // test below is all the tracing costs.
  const bool tracing = TraceOn();
  if (tracing) WriteTrace("CSmtp::GetLine\n");
  line.clear();
  m_lastReadFailure = ReadFailure::kNone;
  if (m_link == nullptr) return;

  // Read ahead only what is already waiting, and only while little is kept.
  // A close or an error found here counts once the lines before it are used.
  int ahead = 1;
  if (Buffered() < kReadAheadBelow && m_link->Readable(0)) ahead = ReceiveMore(0);

  while (line.empty()) {
    const char* start = m_socbuffer.data() + m_socstart;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', Buffered()));
    const size_t line_bytes = lf == nullptr ? 0 : static_cast<size_t>(lf - start) + 1;
    if (lf != nullptr && (piece_bytes == 0 || line_bytes <= piece_bytes)) {
      line.assign(start, line_bytes);
      m_socstart += line_bytes;
      if (tracing) {
        WriteTrace("GetLine: %d\n", static_cast<int>(Buffered()));
        TraceBuffer("CSmtp:Getline: Still in buffer:\n%s\n");
      }
      break;
    }
    if (piece_bytes > 0 && Buffered() >= piece_bytes) {
      // Message data may hold lines of any length; they are handed out in
      // pieces so that memory does not grow with them.
      line.assign(start, piece_bytes);
      m_socstart += piece_bytes;
      break;
    }
    if (Buffered() > m_maxLineBytes) {
      WriteTrace("CSmtp:Getline: no line end within %d bytes\n", static_cast<int>(m_maxLineBytes));
      m_lastReadFailure = ReadFailure::kTooLong;
      LostServerConnect();
      break;
    }
    if (Buffered() > 0) {
      TraceBuffer("CSmtp:Getline: Buffer = %s\n");
      WriteTrace("CSmtp:Getline: But need more data from server\n");
    } else {
      WriteTrace("CSmtp:Getline: Need more data from server\n");
    }
    const int wait = ReceiveWait();
    const bool received = ahead <= 0 || wait >= 0;
    const int got = ahead <= 0 ? ahead : (wait < 0 ? 0 : ReceiveMore(wait));
    ahead = 1;
    if (got < 1) {
      WriteTrace("CSmtp:Getline: Len = %d. No more data on socket.\n", got);
      // A receive of nothing from a socket that was readable is the
      // server's close, not a time-out.
      if (got == 0 && received && m_link->Readable(0)) {
        m_lastReadFailure = ReadFailure::kClosed;
        if (piece_bytes > 0) {
          // Inside message data what is buffered is the sender's text, not
          // the server's parting words; the reader of the message says
          // which message the close cut.
          WriteTrace("CSmtp: connection closed by the server inside message data\n");
          Disconnect();
        } else {
          PeerClosed();
        }
        break;
      }
      m_lastReadFailure = got < 0 ? ReadFailure::kBroken : ReadFailure::kTimedOut;
      if (got < 0) SetLastMsg(kE2306, SocketErrorText());
      // Whatever arrives later would be read as the answer to the next
      // command; a session out of step with its server is worse than none.
      Disconnect();
      break;
    }
    TraceBuffer("CSmtp:Getline: m_socbuffer: %s");
  }
  if (tracing) WriteTrace("CSmtp:GetLine = %-.400s\n", line.c_str());
}

// A reply is one line, or continuation lines ("250-...") up to the line that
// closes them. A continuation opened inside another waits for a closing line
// of its own code, so the open codes form a stack; reading them in a loop
// keeps a long reply from costing stack depth.
int CSmtp::GetReply() {
  WriteTrace("GetReply: begin\n");
  int result = 0;
  std::vector<int> open_codes;
  m_code = 0;
  const ReplyEnd end = ReadReplyLines([&](const std::string& line) {
    result = 0;
    m_code = 0;
    if (line.size() >= 3) {
      m_code = ReplyCodeOf(line);
      if (m_code == 0) {
        m_code = -1;
        result = -1;
      } else {
        result = m_code / 100;
      }
    }
    if (line.size() >= 4 && line[3] == '-') {
      open_codes.push_back(m_code);
      m_code = 0;
      WriteTrace("GetReply: Continue\n");
      return ReplyLine::kMore;
    }
    while (!open_codes.empty() && open_codes.back() == m_code) open_codes.pop_back();
    return open_codes.empty() ? ReplyLine::kLast : ReplyLine::kMore;
  });
  if (end == ReplyEnd::kNoLine) {
    WriteTrace("GetReply: Line is empty\n");
    // A close or a socket error has said so already. A time-out has dropped
    // the connection too, and the caller must know that the next call
    // needs a new login.
    if (m_lastReadFailure == ReadFailure::kTimedOut) {
      SetLastMsg(kE2308, m_timeout);
    } else {
      SetLastMsg(kE2107);
    }
    m_code = 0;
    result = -1;
  } else if (end == ReplyEnd::kTooLong) {
    m_code = -1;
    result = -1;
  }
  WriteTrace("GetReply: end, rc = %d\n", result);
  return result;
}

bool CSmtp::FlushInBuffer() {
  WriteTrace("CSmtp::FlushInBuffer\n");
  std::string dropped(m_socbuffer, m_socstart, std::string::npos);
  m_socbuffer.clear();
  m_socstart = 0;
  int got = 1;
  if (m_link != nullptr) {
    // What is thrown away needs no buffer as large as a receive.
    char chunk[4096];
    while (m_link->Readable(0)) {
      got = m_link->Receive(chunk, static_cast<int>(sizeof chunk), 0);
      if (got <= 0) break;
      KeepParting(dropped, chunk, static_cast<std::size_t>(got));
    }
  }
  if (!dropped.empty()) m_unsolicited = dropped;
  // Readable, yet nothing to receive: the server has closed. Sending the
  // command now would only put it into a dead connection.
  bool parted = false;
  if (got == 0) {
    parted = TakePartingReply();
    PeerClosed();
  } else if (got < 0) {
    LostServerConnect();
  }
  return parted;
}

// A server that ends an idle session says why in a reply of its own ("421
// 4.4.2 ... timeout exceeded", RFC 5321 3.8): that reply and its code are
// the caller's way to tell such a close from others, as for any reply.
bool CSmtp::TakePartingReply() {
  const std::string said = WithoutLineEnd(m_unsolicited);
  const std::size_t last_line = said.find_last_of('\n') + 1;  // npos + 1 is 0
  const std::string_view line = std::string_view(said).substr(last_line);
  const bool coded = line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
                     (line.size() == 3 || line[3] == ' ' || line[3] == '-' || line[3] == '\r');
  if (!coded) return false;
  m_lastReplyFrom = m_reply.size();
  m_reply += m_unsolicited;
  m_code = ReplyCodeOf(std::string(line));
  return true;
}

void CSmtp::PeerClosed() {
  WriteTrace("CSmtp: connection closed by the server\n");
  std::string said = m_unsolicited;
  said.append(m_socbuffer, m_socstart, std::string::npos);
  said = WithoutLineEnd(said);
  if (said.empty()) {
    SetLastMsg(kE2108);
  } else {
    SetLastMsg(kE2109, said);
  }
  m_unsolicited.clear();
  Disconnect();
}

int CSmtp::SendRaw(const char* data, int length) {
  if (m_link == nullptr) return -1;
  return m_link->Send(data, length, m_timeout);
}

int CSmtp::Command(std::string_view text) {
  // A password never reaches the trace or a message.
  return CommandShown(text, IsPassCommand(text) ? "PASS xxxx" : std::string(text));
}

int CSmtp::CommandShown(std::string_view text, const std::string& shown) {
  const bool parted = FlushInBuffer();
  WriteTrace("Command: m_soc = %d, cmd = %s\n", SocketNumber(), shown.c_str());

  std::string_view line = text;
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") line.remove_suffix(2);

  int result = -1;
  if (RefuseLineBreak(line, shown.c_str())) {
    m_code = -1;
  } else if (m_link == nullptr) {
    if (!parted) m_code = -1;
    SetLastMsg(kE2305);
  } else if (SendRaw(text.data(), static_cast<int>(text.size())) != static_cast<int>(text.size())) {
    m_code = -1;
    SetLastMsg(kE2303, shown.c_str());
    WriteTrace("COMMAND: Error sending %s\n", shown.c_str());
    LostServerConnect();
  } else if (text == "QUIT\r\n" && !m_link->Readable(m_timeout)) {
    // A server that keeps the line open and silent after QUIT has nothing
    // left to say; the session is over either way.
    m_code = 250;
    SetLastMsg(kI2304);
    result = 2;
  } else {
    result = GetReply();
  }
  WriteTrace("Command: reply rc = %d, m_code = %d\n", result, m_code);
  return result;
}

int CSmtp::GetBuffer(char* buffer, int size) {
  WriteTrace("CSmtp::GetBuffer. connected = %d\n", connected() ? 1 : 0);
  if (m_link == nullptr || buffer == nullptr || size < 2) return 0;
  constexpr int kGetBufferTimeout = 10;
  const int got = m_link->Receive(buffer, size - 1, kGetBufferTimeout);
  if (got > 0) buffer[got] = '\0';
  return got;
}

}  // namespace wrenmail
