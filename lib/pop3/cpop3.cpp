// The POP3 session: login, status-line replies, queries and the LIST answer.
#include "pop3/cpop3.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "frame/messages.h"
#include "frame/trace.h"
#include "net/xsoc.h"
#include "smtp/line_break.h"

namespace wrenmail {
namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool IsBlankLine(const std::string& line) { return line == "\n" || line == "\r\n"; }

bool IsDotLine(const std::string& line) { return line == ".\r\n" || line == ".\n" || line == "."; }

// Cuts text at the first occurrence of c, when there is one past position 0.
bool CutBefore(const std::string& text, char c, std::string* out) {
  const size_t at = text.find(c);
  if (at == std::string::npos || at == 0) return false;
  *out = text.substr(0, at);
  return true;
}

// The number a status line field holds; -1 when it holds none (a 0 counts
// only when the text is exactly "0").
int StatusNumber(std::string text) {
  const auto is_space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && is_space(static_cast<unsigned char>(text.back()))) text.pop_back();
  size_t first = 0;
  while (first < text.size() && is_space(static_cast<unsigned char>(text[first]))) ++first;
  text.erase(0, first);
  errno = 0;
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  if (value == 0 && text != "0") return -1;
  return static_cast<int>(value);
}

// What follows "+OK " in a status line.
std::string StatusRest(const std::string& line) { return line.size() > 4 ? line.substr(4) : ""; }

}  // namespace

CPop3::CPop3() { WriteTrace("CPop3: Initialized\n"); }

CPop3::~CPop3() {
  Close();
  WriteTrace("CPop3: Destroyed\n");
}

int CPop3::GetReply() {
  WriteTrace("CPop3: Get reply: begin\n");
  m_replyline = GetLine();
  // Blank lines between replies are skipped, but a server that sends nothing
  // else must not keep us here forever.
  size_t skipped = 0;
  while (IsBlankLine(m_replyline)) {
    skipped += m_replyline.size();
    if (skipped > kMaxReplyBytes) {
      WriteTrace("CPop3: GetReply: only blank lines for %d bytes\n", static_cast<int>(skipped));
      LostServerConnect();
      m_replyline.clear();
      break;
    }
    m_replyline = GetLine();
  }
  int result = -1;
  if (m_replyline.empty()) {
    WriteTrace("GetReply: Line is empty\n");
  } else {
    m_reply += m_replyline;
    if (m_replyline.size() < 3) {
      WriteTrace("CPop3: GetReply: Out-of-Sync %s\n", m_replyline.c_str());
    } else if (StartsWith(m_replyline, "+OK")) {
      result = 2;
    } else if (m_replyline.size() > 3 && StartsWith(m_replyline, "-ERR")) {
      result = -1;
    } else {
      WriteTrace("CPop3: GetReply: Unknown type %s\n", m_replyline.c_str());
    }
  }
  WriteTrace("CPop3: Get reply: rc = %d\n", result);
  return result;
}

int CPop3::Login(const char* host, const char* user, const char* password) {
  return LoginPort(host, Xsoc::ServicePort("pop3", 110), user, password);
}

int CPop3::LoginPort(const char* host, int port, const char* user, const char* password) {
  host = TextOrEmpty(host);
  user = TextOrEmpty(user);
  password = TextOrEmpty(password);
  WriteTrace("CPop3: Connecting to %s\n", host);
  // Both go into command lines: a line break would let the rest of the text
  // reach the server as a command of its own. Nothing is sent for them.
  if (RefuseLineBreak(user, user) || RefuseLineBreak(password, "PASS xxxx")) return -1;
  // A second login on a live session starts over rather than leak the old
  // connection.
  if (m_soc != -1) Disconnect();
  m_soc = Xsoc::Connect(host, port);
  if (m_soc != -1) {
    m_connected = 1;
    if (GetReply() != 2) {
      SetLastMsg(kE2104);
    } else if (Command("USER " + std::string(user) + "\r\n") != 2 ||
               Command("PASS " + std::string(password) + "\r\n") != 2) {
      SetLastMsg(kE2100, m_reply.c_str());
    } else {
      EnterState(SmtpState::kReady);
      WriteTrace("CPop3: Connected\n");
      return 0;
    }
  }
  Disconnect();
  return -1;
}

int CPop3::Query(const std::string& command) {
  WriteTrace("CPop3::Query. State = %d\n", static_cast<int>(m_state));
  m_results.clear();
  m_resultsize = 0;
  int result = -1;
  if (RequireState(SmtpState::kReady)) {
    if (Command(command + "\r\n") == 2) {
      result = HowManyMsgs();
      EnterState(SmtpState::kReady);
    } else {
      SetLastMsg(kE2100, m_reply.c_str());
    }
  }
  WriteTrace("CPop3::Query. rc = %ld\n", static_cast<long>(result));
  return result;
}

int CPop3::Execute(const std::string& command) {
  WriteTrace("CPop3::Execute. State = %d\n", static_cast<int>(m_state));
  m_results.clear();
  m_resultsize = 0;
  int result = -1;
  if (RequireState(SmtpState::kReady)) {
    if (Command(command + "\r\n") == 2) {
      result = 0;
      EnterState(SmtpState::kReady);
    } else {
      SetLastMsg(kE2100, m_reply.c_str());
    }
  }
  WriteTrace("CPop3::Execute. rc = %d\n", result);
  return result;
}

int CPop3::HowManyMsgs() {
  WriteTrace("CPop3::HowManyMsgs: String = %s\n", m_replyline.c_str());
  const std::string rest = StatusRest(m_replyline);
  std::string text;
  if (!CutBefore(rest, ' ', &text) && !CutBefore(rest, '\r', &text) &&
      !CutBefore(rest, '\n', &text)) {
    text.clear();
  }
  const int value = StatusNumber(text);
  WriteTrace("CPop3::HowManyMsgs: Value = %ld\n", static_cast<long>(value));
  return value;
}

int CPop3::HowManyBytes() {
  WriteTrace("CPop3::HowManyBytes: String = %s\n", m_replyline.c_str());
  const std::string rest = StatusRest(m_replyline);
  const size_t blank = rest.find(' ');
  std::string text = blank == std::string::npos ? "" : rest.substr(blank + 1);
  const size_t cr = text.find('\r');
  const size_t lf = text.find('\n');
  if (cr != std::string::npos) {
    text.erase(cr);
  } else if (lf != std::string::npos) {
    text.erase(lf);
  } else {
    text.clear();
  }
  const int value = StatusNumber(text);
  WriteTrace("CPop3::HowManyBytes: Value = %ld\n", static_cast<long>(value));
  return value;
}

int CPop3::RetrResults() {
  WriteTrace("CPop3::RetrResults. State = %d\n", static_cast<int>(m_state));
  if (!RequireState(SmtpState::kReady)) return -1;
  int count = 0;
  for (std::string line = GetLine(); !line.empty() && !IsDotLine(line); line = GetLine()) {
    if (m_results.size() + line.size() > kMaxListResultBytes) {
      WriteTrace("CPop3::RetrResults. list longer than %d bytes\n",
                 static_cast<int>(kMaxListResultBytes));
      LostServerConnect();
      count = -1;
      break;
    }
    ++count;
    m_results += line;
  }
  // A server that closes ends the list where it stopped; but a line too long
  // to take made us drop the connection ourselves (I2409), and a list cut
  // there is a failed one, not a short one.
  if (m_connected == 0) count = -1;
  m_resultsize = static_cast<int32_t>(m_results.size());
  WriteTrace("CPop3::RetrResults. rc = %ld\n", static_cast<long>(count));
  return count;
}

int CPop3::ListMails() {
  const int result = Execute("LIST");
  if (result < 0) return result;
  if (m_replyline.size() >= 7 && HowManyMsgs() == 0) {
    // "+OK 0 messages": only the dot line follows, and nothing is listed.
    FlushInBuffer();
    return 0;
  }
  return RetrResults();
}

int CPop3::ListSize(int n) {
  if (n <= 0) return 0;
  ClearReply();
  return Query("LIST " + std::to_string(n)) > 0 ? HowManyBytes() : 0;
}

}  // namespace wrenmail
