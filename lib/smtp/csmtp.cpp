// Construction, the connection and the reply state of a session.
#include "smtp/csmtp.h"

#include "frame/library_state.h"
#include "frame/messages.h"
#include "frame/socket_error.h"
#include "frame/trace.h"
#include "net/xsoc.h"
#include "smtp/part_header.h"

namespace wrenmail {

CSmtp::CSmtp() { InitSession(); }

CSmtp::CSmtp(const char* full_name, const char* user, const char* domain) {
  InitSession();
  full_name = TextOrEmpty(full_name);
  user = TextOrEmpty(user);
  domain = TextOrEmpty(domain);
  WriteTrace("CSmtp::Initialized mail info: %s %s %s\n", full_name, user, domain);
  m_domain = domain;
  m_sender = std::string("<") + user + "@" + domain + ">";
  // The name is written as a quoted string: a " or \ of its own is escaped,
  // so it cannot end the quotes early and put an address of its choosing
  // into the From line.
  m_fromHeader = *full_name != '\0' ? "\"" + QuotedStringBody(full_name) + "\" " + m_sender : m_sender;
}

void CSmtp::InitSession() {
  const LibraryState& state = State();
  m_timeout = state.default_timeout;
  m_showProgress = state.default_progress;
  WriteTrace("CSmtp::Initialized Smtp\n");
  SetTempFilename();
}

CSmtp::~CSmtp() {
  ClearAttachedList();
  if (m_attachFile != nullptr) std::fclose(m_attachFile);
  if (m_headerFile != nullptr) std::fclose(m_headerFile);
  RemoveTempFiles();
  // Nothing is sent here, but the descriptor is not left behind: a session
  // destroyed at unload still holds its socket.
  if (m_soc != -1) Xsoc::Close(m_soc);
  WriteTrace("CSmtp::Destroyed\n");
}

void CSmtp::ClearReply() {
  m_code = 0;
  m_reply.clear();
  WriteTrace("CSmtp::ClearReply\n");
}

void CSmtp::ReportReply() {
  if (!m_reply.empty()) SetLastMsg(kI2105, m_reply.c_str());
}

bool CSmtp::RequireState(SmtpState needed) {
  if (m_state == needed) return true;
  if (m_state == SmtpState::kNoConnection) {
    SetLastMsg(kE2107);
  } else {
    SetLastMsg(kE2103);
  }
  return false;
}

void CSmtp::EnterState(SmtpState next) {
  m_state = next;
  if (next == SmtpState::kData) m_dataLines = DataLines();
}

int CSmtp::CopyReply(char* buffer, int size) const { return CopyOut(m_reply, buffer, size); }

int CSmtp::CommandOk(std::string_view text) {
  if (Command(text) == 2) return 0;
  SetLastMsg(kE2100, m_reply.c_str());
  return -1;
}

int CSmtp::Connect(const char* host) { return Connect(host, Xsoc::ServicePort("smtp", 25)); }

int CSmtp::Connect(const char* host, int port) {
  host = TextOrEmpty(host);
  WriteTrace("CSmtp::Connecting to %s\n", host);
  m_host = host;
  m_soc = Xsoc::Connect(host, port);
  if (m_soc == -1) {
    Disconnect();
    return -1;
  }
  m_connected = 1;
  if (GetReply() != 2) {
    SetLastMsg(kE2104);
    Disconnect();
    return -1;
  }
  const int result = Command("HELO " + m_domain + "\r\n");
  if (result == 2) {
    EnterState(SmtpState::kReady);
    WriteTrace("CSmtp::Connected to %s (%d)\n", host, m_soc);
    return 0;
  }
  SetLastMsg(kE2100, m_reply.c_str());
  if (result == -1) Disconnect();
  // Any other class leaves the connection open; the login discards the session.
  return result;
}

void CSmtp::Disconnect() {
  WriteTrace("CSmtp::Disconnect to %d\n", m_soc);
  if (m_soc != -1) {
    // No socket call of ours can be in progress on this thread, so there is
    // no blocking call to cancel. POSIX releases the descriptor even when
    // close reports an error; keeping the number could later close a file
    // that reused it, so it is forgotten either way.
    if (!Xsoc::Close(m_soc)) SetLastMsg(kE2306, SocketErrorText());
    m_soc = -1;
    WriteTrace("CSmtp::Disconnected\n");
  }
  // Bytes of the old connection must not be read as the next one's greeting.
  m_socbuffer.clear();
  EnterState(SmtpState::kNoConnection);
  m_connected = 0;
}

void CSmtp::LostServerConnect() {
  WriteTrace("CSmtp::LostServerConnect\n");
  if (m_connected != 0) {
    if (m_soc != -1) Disconnect();
    SetLastMsg(kI2409);
  }
}

int CSmtp::SetTimeOut(int seconds) {
  const int previous = m_timeout;
  m_timeout = seconds;
  if (m_state != SmtpState::kNoConnection) {
    Xsoc::SetRecvTimeout(m_soc, seconds);
    Xsoc::SetSendTimeout(m_soc, seconds);
  }
  return previous;
}

}  // namespace wrenmail
