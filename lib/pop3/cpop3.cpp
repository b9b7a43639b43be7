// The POP3 session: login, status-line replies, queries and the LIST answer.
#include "pop3/cpop3.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "frame/messages.h"
#include "frame/trace.h"
#include "net/xsoc.h"
#include "reader/line_kinds.h"
#include "smtp/line_break.h"

namespace wrenmail {
namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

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
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value == 0 && text != "0") return -1;
  // A count or a size is never negative, and one that does not fit is no
  // number we could pass on.
  if (value < 0 || value > INT_MAX || errno == ERANGE) return -1;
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

// A POP3 reply is its status line; blank lines before it belong to no reply
// and are skipped (within the engine's reply cap).
int CPop3::GetReply() {
  WriteTrace("CPop3: Get reply: begin\n");
  m_replyline.clear();
  ReadReplyLines([&](const std::string& line) {
    if (IsBlankLine(line)) return ReplyLine::kSkip;
    m_replyline = line;
    return ReplyLine::kLast;
  });
  int result = -1;
  if (m_replyline.empty()) {
    WriteTrace("GetReply: Line is empty\n");
    // A close or a socket error has said so already.
    if (lastReadFailure() == ReadFailure::kTimedOut) SetLastMsg(kE2308, m_timeout);
  } else if (m_replyline.size() < 3) {
    WriteTrace("CPop3: GetReply: Out-of-Sync %s\n", m_replyline.c_str());
  } else if (StartsWith(m_replyline, "+OK")) {
    result = 2;
  } else if (m_replyline.size() > 3 && StartsWith(m_replyline, "-ERR")) {
    result = -1;
  } else {
    WriteTrace("CPop3: GetReply: Unknown type %s\n", m_replyline.c_str());
  }
  WriteTrace("CPop3: Get reply: rc = %d\n", result);
  return result;
}

int CPop3::Quit() {
  WriteTrace("CSmtp::Quit\n");
  if (!connected() && !lostWithoutQuit()) return 0;
  int result = -1;
  bool answered = false;
  if (connected()) {
    m_replyline.clear();
    if (Command("QUIT\r\n") == 2) {
      SetLastMsg(kI2105, m_reply);  // the goodbye is the news
      result = 0;
    } else if (!m_replyline.empty()) {
      SetLastMsg(kE2100, m_reply);
    }
    answered = result == 0 || !m_replyline.empty();
  }
  if (!answered) {
    // The server makes its deletions only at a QUIT it answers: a session
    // that lost its connection first, or a server that closed instead of
    // answering, leaves them undone or unknown, and the caller must know.
    // That is the news here, whatever socket message came before it.
    ClearLastMsg();
    SetLastMsg(kE2110);
  }
  EnterState(SmtpState::kReady);
  Disconnect();
  m_lostWithoutQuit = false;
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
  if (OpenConnection(host, port) != 0) return -1;
  if (Command("USER " + std::string(user) + "\r\n") != 2 ||
      Command("PASS " + std::string(password) + "\r\n") != 2) {
    SetLastMsg(kE2100, m_reply);
    Disconnect();
    return -1;
  }
  EnterState(SmtpState::kReady);
  WriteTrace("CPop3: Connected\n");
  return 0;
}

int CPop3::Query(const std::string& command) {
  WriteTrace("CPop3::Query. State = %d\n", static_cast<int>(m_state));
  m_results.clear();
  m_resultsize = 0;
  int result = -1;
  if (RequireState(SmtpState::kReady)) {
    if (Command(command + "\r\n") == 2) {
      result = HowManyMsgs();
      // Deliberate: the state is already ready; the write is kept where every
      // step that ends in the ready state makes it.
      EnterState(SmtpState::kReady);
    } else {
      SetLastMsg(kE2100, m_reply);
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
      EnterState(SmtpState::kReady);  // Deliberate: as in Query.
    } else {
      SetLastMsg(kE2100, m_reply);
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

int CPop3::ReadDotList(std::string* lines, std::size_t cap, const char* what) {
  int count = 0;
  std::size_t list_bytes = 0;
  for (std::string line = GetLine(); !line.empty(); line = GetLine()) {
    if (IsDotLine(line)) return count;
    if (!WithinLimit(&list_bytes, line.size(), cap, what)) break;
    ++count;
    *lines += line;
  }
  return -1;
}

int CPop3::RetrResults() {
  WriteTrace("CPop3::RetrResults. State = %d\n", static_cast<int>(m_state));
  if (!RequireState(SmtpState::kReady)) return -1;
  const int count = ReadDotList(&m_results, kMaxListResultBytes, "list");
  // A list without its dot line (the server closed or fell silent, or sent
  // more than we take) is a failed one, not a short one.
  if (count < 0) SetLastMsg(kE2107);
  m_resultsize = static_cast<int32_t>(m_results.size());
  WriteTrace("CPop3::RetrResults. rc = %ld\n", static_cast<long>(count));
  return count;
}

int CPop3::ListMails() {
  const int result = Execute("LIST");
  if (result < 0) return result;
  // Even "+OK 0" is followed by its dot line, which may come in a later
  // packet: it is read, or every later reply would be one command late.
  return RetrResults();
}

int CPop3::ListSize(int n) {
  if (n <= 0) return 0;
  ClearReply();
  return Query("LIST " + std::to_string(n)) > 0 ? HowManyBytes() : 0;
}

}  // namespace wrenmail
