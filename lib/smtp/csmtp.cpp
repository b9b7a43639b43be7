// Construction, the connection and the reply state of a session.
#include "smtp/csmtp.h"

#include "frame/library_state.h"
#include "frame/messages.h"
#include "frame/socket_error.h"
#include "frame/trace.h"
#include "net/tls_transport.h"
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
  // Nothing is sent here; the transport closes the descriptor it still
  // holds (a session destroyed at unload), so none is left behind.
  m_link.reset();
  WriteTrace("CSmtp::Destroyed\n");
}

void CSmtp::ClearReply() {
  m_code = 0;
  m_reply.clear();
  WriteTrace("CSmtp::ClearReply\n");
}

void CSmtp::ReportReply() {
  if (!m_reply.empty()) SetLastMsg(kI2105, m_reply);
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
  SetLastMsg(kE2100, m_reply);
  return -1;
}

int CSmtp::Connect(const char* host) { return Connect(host, Xsoc::ServicePort("smtp", 25)); }

int CSmtp::OpenConnection(const char* host, int port, bool tls_first) {
  // A second login on a live session starts over rather than leak the old
  // connection.
  if (m_link != nullptr) Disconnect();
  m_lostWithoutQuit = false;
  m_unsolicited.clear();
  m_host = host;
  const int socket = Xsoc::Connect(host, port);
  if (socket == Xsoc::kNoSocket) {
    Disconnect();
    return -1;
  }
  m_link = MakePlainTransport(socket);
  if (tls_first) {
    m_link = StartTls(std::move(m_link), m_host, m_timeout, TlsStart::kFirstByte);
    if (m_link == nullptr) {
      Disconnect();
      return -1;
    }
  }
  if (GetReply() != 2) {
    // A server that turns us away says why in its greeting; no session is
    // left to ask afterwards, so its words go into the message.
    if (!m_reply.empty()) SetLastMsg(kE2100, m_reply);
    SetLastMsg(kE2104);
    Disconnect();
    return -1;
  }
  return 0;
}

int CSmtp::UpgradeToTls() {
  // Bytes after the go-ahead that came before our handshake were never
  // protected: a man in the middle can put replies there to be read once
  // TLS is up (response injection). Nothing of them is read as a reply.
  if (Buffered() > 0 || m_link->Readable(0)) {
    WriteTrace("CSmtp::UpgradeToTls: bytes before the handshake\n");
    SetLastMsg(kE2504);
    Disconnect();
    return -1;
  }
  m_link = StartTls(std::move(m_link), m_host, m_timeout);
  if (m_link == nullptr) {
    Disconnect();
    return -1;
  }
  return 0;
}

bool CSmtp::SecretMayGo() const {
  if (m_link == nullptr) return false;
  if (m_link->Secure()) return true;
  return !m_peerRemoteForTest && Xsoc::PeerIsLoopback(m_link->Socket());
}

std::string CSmtp::ReplySince(std::size_t from) const {
  return from < m_reply.size() ? m_reply.substr(from) : std::string();
}

void CSmtp::AttachConnectionForTest(int socket, SmtpState state, int timeout_seconds) {
  Disconnect();
  m_link = MakePlainTransport(socket);
  m_timeout = timeout_seconds;
  EnterState(state);
}

int CSmtp::Connect(const char* host, int port) {
  host = TextOrEmpty(host);
  WriteTrace("CSmtp::Connecting to %s\n", host);
  if (OpenConnection(host, port) != 0) return -1;
  const int result = Command("HELO " + m_domain + "\r\n");
  if (result == 2) {
    EnterState(SmtpState::kReady);
    WriteTrace("CSmtp::Connected to %s (%d)\n", host, SocketNumber());
    return 0;
  }
  // Only a 2xx greeting opens a session; a reply of any other class (a "099"
  // or a bare "25" included) is a refusal, and the connection goes with it.
  SetLastMsg(kE2100, m_reply);
  Disconnect();
  return -1;
}

void CSmtp::Disconnect() {
  WriteTrace("CSmtp::Disconnect to %d\n", SocketNumber());
  if (m_link != nullptr && m_state != SmtpState::kNoConnection) m_lostWithoutQuit = true;
  if (m_link != nullptr) {
    // A host's blocking hook may end the session from inside one of its
    // blocking calls; that call must stop before its socket goes.
    if (Xsoc::BlockingCallInProgress()) {
      WriteTrace("Cancelled blocking call");
      Xsoc::CancelBlockingCall();
    }
    if (!m_link->Close()) SetLastMsg(kE2306, SocketErrorText());
    m_link.reset();
    WriteTrace("CSmtp::Disconnected\n");
  }
  // Bytes of the old connection must not be read as the next one's greeting.
  m_socbuffer.clear();
  m_socstart = 0;
  EnterState(SmtpState::kNoConnection);
}

void CSmtp::LostServerConnect() {
  WriteTrace("CSmtp::LostServerConnect\n");
  if (m_link != nullptr) {
    Disconnect();
    SetLastMsg(kI2409);
  }
}

int CSmtp::SetTimeOut(int seconds) {
  const int previous = m_timeout;
  m_timeout = seconds;
  if (m_link != nullptr) m_link->SetTimeouts(seconds);
  return previous;
}

}  // namespace wrenmail
