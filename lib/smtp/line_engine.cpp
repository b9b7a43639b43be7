// Lines, replies and commands: the part of a session every protocol shares.
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/messages.h"
#include "frame/trace.h"
#include "net/xsoc.h"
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

bool IsPassCommand(std::string_view text) { return text.substr(0, 4) == "PASS"; }

}  // namespace

std::string CSmtp::GetLine() { return NextLine(0); }

std::string CSmtp::GetLinePiece(size_t max_bytes) { return NextLine(max_bytes); }

std::string CSmtp::NextLine(size_t piece_bytes) {
  WriteTrace("CSmtp::GetLine\n");
  std::string line;
  char chunk[kReceiveChunk];

  // Read ahead only what is already waiting, and only while little is kept.
  if (m_soc != -1 && m_socbuffer.size() < kReadAheadBelow && Xsoc::waitonread(m_soc, 0) > 0) {
    const int got = Xsoc::recv(m_soc, chunk, kReceiveChunk, 0);
    if (got > 0) {
      TraceBytes(chunk, static_cast<size_t>(got));
      m_socbuffer.append(chunk, static_cast<size_t>(got));
    }
  }

  while (line.empty()) {
    const size_t lf = m_socbuffer.find('\n');
    if (lf != std::string::npos && (piece_bytes == 0 || lf < piece_bytes)) {
      line.assign(m_socbuffer, 0, lf + 1);
      m_socbuffer.erase(0, lf + 1);
      WriteTrace("GetLine: %d\n", static_cast<int>(m_socbuffer.size()));
      WriteTrace("CSmtp:Getline: Still in buffer:\n%s\n", m_socbuffer.c_str());
      break;
    }
    if (piece_bytes > 0 && m_socbuffer.size() >= piece_bytes) {
      // Message data may hold lines of any length; they are handed out in
      // pieces so that memory does not grow with them.
      line.assign(m_socbuffer, 0, piece_bytes);
      m_socbuffer.erase(0, piece_bytes);
      break;
    }
    if (m_socbuffer.size() > m_maxLineBytes) {
      WriteTrace("CSmtp:Getline: no line end within %d bytes\n", static_cast<int>(m_maxLineBytes));
      LostServerConnect();
      break;
    }
    if (!m_socbuffer.empty()) {
      WriteTrace("CSmtp:Getline: Buffer = %s\n", m_socbuffer.c_str());
      WriteTrace("CSmtp:Getline: But need more data from server\n");
    } else {
      WriteTrace("CSmtp:Getline: Need more data from server\n");
    }
    const int got = Xsoc::recv(m_soc, chunk, kReceiveChunk, m_timeout);
    if (got < 1) {
      WriteTrace("CSmtp:Getline: Len = %d. No more data on socket.\n", got);
      break;  // a partial line stays buffered
    }
    TraceBytes(chunk, static_cast<size_t>(got));
    m_socbuffer.append(chunk, static_cast<size_t>(got));
    WriteTrace("CSmtp:Getline: m_socbuffer: %s", m_socbuffer.c_str());
  }
  WriteTrace("CSmtp:GetLine = %-.400s\n", line.c_str());
  return line;
}

// A reply is one line, or continuation lines ("250-...") up to the line that
// closes them. A continuation opened inside another waits for a closing line
// of its own code, so the open codes form a stack; reading them in a loop
// keeps a long reply from costing stack depth.
int CSmtp::GetReply() {
  int result = 0;
  std::vector<int> open_codes;
  size_t reply_bytes = 0;
  for (;;) {
    WriteTrace("GetReply: begin\n");
    m_code = 0;
    const std::string line = GetLine();
    if (line.empty()) {
      WriteTrace("GetReply: Line is empty\n");
      SetLastMsg(kE2308);
      result = -1;
      break;
    }
    reply_bytes += line.size();
    if (reply_bytes > kMaxReplyBytes) {
      WriteTrace("GetReply: reply longer than %d bytes\n", static_cast<int>(kMaxReplyBytes));
      LostServerConnect();
      m_code = -1;
      result = -1;
      break;
    }
    m_reply += line;
    result = 0;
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
      continue;
    }
    while (!open_codes.empty() && open_codes.back() == m_code) open_codes.pop_back();
    if (open_codes.empty()) break;
  }
  WriteTrace("GetReply: end, rc = %d\n", result);
  return result;
}

void CSmtp::FlushInBuffer() {
  WriteTrace("CSmtp::FlushInBuffer\n");
  int got = 0;
  if (m_soc != -1) {
    char chunk[kReceiveChunk];
    while (Xsoc::waitonread(m_soc, 0) > 0) {
      got = Xsoc::recv(m_soc, chunk, kReceiveChunk, 0);
      if (got <= 0) break;
    }
  }
  m_socbuffer.clear();
  if (got < 0) LostServerConnect();
}

int CSmtp::Command(std::string_view text) {
  FlushInBuffer();
  // A password never reaches the trace or a message.
  const std::string shown = IsPassCommand(text) ? "PASS xxxx" : std::string(text);
  WriteTrace("Command: m_soc = %d, cmd = %s\n", m_soc, shown.c_str());

  std::string_view line = text;
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") line.remove_suffix(2);

  int result = -1;
  if (RefuseLineBreak(line, shown.c_str())) {
    m_code = -1;
  } else if (m_soc == -1 || m_connected == 0) {
    m_code = -1;
    SetLastMsg(kE2305);
  } else if (Xsoc::waitsend(m_soc, text.data(), static_cast<int>(text.size()), m_timeout) !=
             static_cast<int>(text.size())) {
    m_code = -1;
    SetLastMsg(kE2303, shown.c_str());
    WriteTrace("COMMAND: Error sending %s\n", shown.c_str());
    LostServerConnect();
  } else if (text == "QUIT\r\n" && Xsoc::waitonread(m_soc, m_timeout) <= 0) {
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
  WriteTrace("CSmtp::GetBuffer. connected = %d\n", m_connected);
  if (m_connected == 0 || buffer == nullptr || size < 2) return 0;
  constexpr int kGetBufferTimeout = 10;
  const int got = Xsoc::recv(m_soc, buffer, size - 1, kGetBufferTimeout);
  if (got > 0) buffer[got] = '\0';
  return got;
}

}  // namespace wrenmail
