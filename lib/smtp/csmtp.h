// One client session with a mail server, and the line engine every protocol
// of the library shares: it owns the connection, turns the byte stream into
// lines (GetLine) and replies (GetReply), sends commands (Command) and keeps
// the small state that says which SMTP step may come next. The POP3 session
// derives from it and replaces only GetReply, so line framing, command
// sending, time-outs and the lost-connection handling live here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "meter/progress_meter.h"
#include "net/transport.h"
#include "smtp/attached_file.h"
#include "smtp/dot_stuffing.h"

namespace wrenmail {

// Protocol state; the values show up in the trace ("State = %d").
enum class SmtpState : std::int16_t {
  kNoConnection = -1,
  kReady = 0,           // connected and greeted, no mail open
  kSenderAccepted = 2,  // MAIL FROM accepted, recipients may follow
  kData = 3,            // DATA accepted, message text may be sent
};

struct SmtpCapabilities;

// Which recipient list an accepted address is added to.
enum class RecipientKind { kTo = 0, kCc = 1, kBcc = 2 };

// Receives are at most this big; read-ahead happens only below the second.
// A large receive lets one system call bring many lines of message data,
// while the read-ahead still takes only what is already waiting.
inline constexpr int kReceiveChunk = 64 * 1024;
inline constexpr std::size_t kReadAheadBelow = 512;
// A trace line shows at most this much of the receive buffer, with its
// length: a line per received line that printed the whole buffer would write
// the square of a message's size.
inline constexpr int kTracedBufferBytes = 64;
// One reply (all its lines), and one line while it is still incomplete, may
// not grow beyond this: a server that sends more is treated as lost instead
// of being allowed to fill our memory.
inline constexpr std::size_t kMaxReplyBytes = 64 * 1024;

class CSmtp {
 public:
  CSmtp();  // the POP3 session's constructor
  CSmtp(const char* full_name, const char* user, const char* domain);
  virtual ~CSmtp();
  CSmtp(const CSmtp&) = delete;
  CSmtp& operator=(const CSmtp&) = delete;

  // The engine. Every call between these goes through the virtual table so
  // that a derived session's GetReply serves Command and Connect.
  virtual int GetReply();  // reply class (code / 100), or -1
  virtual int Connect(const char* host, int port);
  virtual int Connect(const char* host);
  virtual int GetBuffer(char* buffer, int size);
  // One line with its end; empty: none came within the time-out, or the
  // connection ended, and the connection is dropped (a late reply would
  // otherwise be taken as the answer to the next command).
  virtual std::string GetLine();
  // Like GetLine, but a line longer than max_bytes comes in pieces of
  // max_bytes without a line end; only the last piece of a line ends in LF.
  std::string GetLinePiece(size_t max_bytes);
  // The same into piece, whose storage is reused: message data is read a
  // line at a time, and a new string per line would cost an allocation each.
  void GetLinePieceInto(size_t max_bytes, std::string& piece);
  virtual int Command(std::string_view text);  // text ends in CR LF
  virtual void Disconnect();

  void ClearReply();
  void ReportReply();
  // Drops what the server sent unasked before a command; a server that has
  // closed meanwhile is noticed here, before the command goes out. True
  // when it closed after a parting reply, which is then the session's reply.
  bool FlushInBuffer();
  void LostServerConnect();
  int SetTimeOut(int seconds);
  // Stops a running transfer at its next block (its meter's stop flag).
  void StopTransfer() { m_meter.RequestStop(); }

  // For harnesses that drive a session over a socket they made themselves:
  // the session takes the socket as its connection, in the given state.
  void AttachConnectionForTest(int socket, SmtpState state, int timeout_seconds);
  // For tests, whose peers are all on loopback: the peer counts as remote,
  // so the rule that keeps a secret off an unencrypted connection applies.
  void TreatPeerAsRemoteForTest() { m_peerRemoteForTest = true; }

  // A login with EHLO, STARTTLS or TLS from the first byte, and AUTH
  // (smtp_secure_login.cpp); security 0 without a user is Connect itself.
  int ConnectSecure(const char* host, int port, int security, const char* auth_user,
                    const char* auth_secret, const char* mechanism);

  // SMTP steps.
  int OpenData();
  int SendLine(const char* text);
  int CloseData();
  int Quit();
  int Noop();
  int Verify(const char* address, char* buffer, int size);
  int Expand(const char* list, char* buffer, int size);
  int Help(const char* topic, char* buffer, int size);
  int Abort();
  void ResetState();
  void ClearMail();
  void ClearAttachedList();

  // The envelope (envelope.cpp).
  int MailFrom();
  int MailTo(const std::string& address, const std::string& header_form, RecipientKind kind);
  int MailTos(const char* recipients, RecipientKind kind);
  int SetFromAddr(const char* sender);

  // Settings a caller changes on a live session.
  int SetCharSet(const char* charset);
  int SetProgressBar(int on);
  int SetDefEncodeMethod(const char* encoding);
  int SetSubject(const char* subject);
  int SetDate(const char* date);

  int code() const { return m_code; }
  const std::string& reply() const { return m_reply; }
  SmtpState state() const { return m_state; }
  int timeout() const { return m_timeout; }
  bool connected() const { return m_link != nullptr; }
  const std::string& to() const { return m_to; }
  const std::string& cc() const { return m_cc; }
  const std::string& bcc() const { return m_bcc; }
  const std::string& subject() const { return m_subject; }
  const std::string& date() const { return m_date; }
  const std::string& charset() const { return m_charset; }
  const std::string& encoding() const { return m_encoding; }
  const std::string& domain() const { return m_domain; }
  const std::string& sender() const { return m_sender; }
  const std::string& fromHeader() const { return m_fromHeader; }
  bool showProgress() const { return m_showProgress != 0; }

  // Composition (composition.cpp, send_files.cpp, send_flow.cpp,
  // attachments.cpp, temp_files.cpp).
  enum class TempFile { kHeader, kAttach };
  int SendMail(const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
               const char* attachments);
  int SendFinalMail(const char* body);
  int MailData(const std::string& header_block, std::string_view body);
  int SendMailFiles();  // bytes sent, or -1
  int AddAttachFile(const char* path, const char* type, const char* subtype, int encode);
  // while_sending: a base64 part is only opened here and encoded as it is sent.
  int AddAttachment(const char* path, const char* type, const char* subtype, int encode, bool while_sending);
  int AttachFileList(const char* list);
  std::string MakeBoundary() const;
  int ProcessAttachedFile(const AttachedFile& record);
  void SetTempFilename();
  int OpenTempFile(TempFile which);  // empty and ready for writing: 0, else -1
  void RemoveTempFiles();
  const std::string& headerFileName() const { return m_headerFileName; }
  const std::string& attachFileName() const { return m_attachFileName; }
  const std::string& boundary() const { return m_boundary; }
  const std::vector<AttachedFile>& attachList() const { return m_attachList; }
  ProgressMeter& meter() { return m_meter; }

 protected:
  // The one check behind every step that needs a state: E2107 without a
  // connection, E2103 in any other wrong state.
  bool RequireState(SmtpState needed);
  // The only writer of m_state.
  void EnterState(SmtpState next);
  // Copies m_reply out by the copy-out rule.
  int CopyReply(char* buffer, int size) const;
  // Command for a text that carries a secret: the trace and every message
  // show it as shown ("AUTH PLAIN xxxx").
  int CommandShown(std::string_view text, const std::string& shown);
  // Sends a command that must be answered with class 2: 0 when it was,
  // else E2100 with the reply text and -1.
  int CommandOk(std::string_view text);

  // The connection and its greeting: a transport to host and port (TLS from
  // the first byte when tls_first), then the greeting read as a reply of
  // class 2. 0, or -1 with a message set and no connection. With
  // UpgradeToTls and Disconnect the only writers of the connection.
  int OpenConnection(const char* host, int port, bool tls_first = false);
  // After the server's go-ahead for STARTTLS or STLS: the plain face gives
  // its socket to a TLS face. 0, or -1 with a message set and no connection.
  int UpgradeToTls();
  // Whether a secret may be sent now: over TLS, or to a loopback address.
  bool SecretMayGo() const;
  // The reply text received since m_reply held from bytes.
  std::string ReplySince(std::size_t from) const;
  // The last reply read alone: m_reply may hold a whole exchange, and a
  // refusal at its end must not be cut off by the replies before it.
  std::string LastReply() const { return ReplySince(m_lastReplyFrom); }

  // Why the last line could not be read.
  enum class ReadFailure {
    kNone,
    kTimedOut,  // nothing within the time-out
    kClosed,    // the server closed the connection
    kBroken,    // a socket error (a reset, say)
    kTooLong,   // past a cap
  };
  ReadFailure lastReadFailure() const { return m_lastReadFailure; }
  // Whether a session that was logged in lost its connection other than by
  // QUIT: whatever the server was to do at QUIT it has not confirmed.
  bool lostWithoutQuit() const { return m_lostWithoutQuit; }
  // Message text or commands as they are: length when every byte went out
  // within the time-out, else -1 with the cause noted for SocketErrorText.
  int SendRaw(const char* data, int length);
  // The socket number for trace lines, -1 without a connection.
  int SocketNumber() const { return m_link != nullptr ? m_link->Socket() : -1; }

  // What one line means for the reply being read.
  enum class ReplyLine {
    kMore,  // part of the reply, more lines follow
    kLast,  // the reply's last line
    kSkip,  // not part of any reply (blank lines between POP3 replies)
  };
  enum class ReplyEnd {
    kComplete,  // judge saw the last line
    kNoLine,    // nothing within the time-out, or the connection ended
    kTooLong,   // past the reply cap
  };
  // The engine's reply loop: lines until judge(line) says kLast, every line
  // counted against the reply cap and the whole reply bounded by the time-out
  // rather than each receive (a server that drips a byte just inside every
  // wait cannot stretch one reply without end). Without a complete reply the
  // connection is gone. The protocol's judge says only where a reply ends.
  template <class Judge>
  ReplyEnd ReadReplyLines(Judge&& judge);
  // Adds bytes to a count kept against a cap; past the cap the connection
  // is given up (I2409) with a trace line saying which limit it was.
  bool WithinLimit(std::size_t* used, std::size_t more, std::size_t cap, const char* what);
  void BeginReplyDeadline();

  std::unique_ptr<Transport> m_link;  // null: no connection
  bool m_peerRemoteForTest = false;
  int m_code = 0;
  int m_timeout;
  SmtpState m_state = SmtpState::kNoConnection;
  std::string m_to;
  std::string m_cc;
  std::string m_bcc;
  std::string m_subject;
  std::string m_date;
  std::string m_charset = "us-ascii";
  std::string m_domain;
  std::string m_fromHeader;
  std::string m_sender;
  std::string m_reply;
  std::vector<AttachedFile> m_attachList;
  int m_showProgress;
  std::string m_boundary;
  ProgressMeter m_meter;
  std::string m_encoding = "7bit";
  // Received bytes not yet returned as lines (NULs are data), from
  // m_socstart on; the consumed head is dropped only now and then, so taking
  // a line costs its own length, not the buffer's.
  std::string m_socbuffer;
  std::size_t m_socstart = 0;
  // While a reply is read: when it must be complete; without one, each
  // receive waits the time-out on its own (message data).
  bool m_replyDeadlineSet = false;
  std::int64_t m_replyDeadlineMs = 0;
  // Where the reply being read (or read last) starts in m_reply.
  std::size_t m_lastReplyFrom = 0;
  ReadFailure m_lastReadFailure = ReadFailure::kNone;
  // What the server sent unasked and FlushInBuffer dropped (its tail): a
  // server that closes an idle session often says why first ("421 ...").
  std::string m_unsolicited;
  bool m_lostWithoutQuit = false;
  std::FILE* m_attachFile = nullptr;
  std::FILE* m_headerFile = nullptr;
  std::string m_host;
  std::string m_headerFileName;
  std::string m_attachFileName;

  // Longest line GetLine will gather before giving the connection up. A
  // derived session that reads message data may raise it.
  std::size_t m_maxLineBytes = kMaxReplyBytes;
  // Line ends and leading dots of the message text sent with SendLine,
  // carried from one call to the next; fresh each time DATA is accepted.
  DataLines m_dataLines;

 private:
  // EHLO, its answer read into offered; 0, or -1 with the connection gone.
  int Ehlo(SmtpCapabilities* offered);
  int Authenticate(const SmtpCapabilities& offered, const char* user, const char* secret,
                   const char* mechanism);
  void InitSession();
  // The line reader over the connection (the stored-message reader has its
  // own over a file).
  void NextServerLine(size_t piece_bytes, std::string& line);
  // Receives once into the buffer: bytes received, 0 for nothing within the
  // time-out or a close, -1 for an error.
  int ReceiveMore(int seconds);
  // The server closed the connection: says so, with what it said last when
  // that was not a reply, and drops the connection.
  void PeerClosed();
  // What the server said unasked before closing, when it ends in a reply
  // line: appended to m_reply, its code in m_code. False when it does not.
  bool TakePartingReply();
  // Seconds one receive may wait now: the time-out, or what is left of the
  // reply's deadline.
  int ReceiveWait() const;
  std::size_t Buffered() const { return m_socbuffer.size() - m_socstart; }
  void TraceBuffer(const char* format) const;
};

template <class Judge>
CSmtp::ReplyEnd CSmtp::ReadReplyLines(Judge&& judge) {
  std::size_t reply_bytes = 0;
  m_lastReplyFrom = m_reply.size();
  BeginReplyDeadline();
  ReplyEnd end = ReplyEnd::kNoLine;
  for (;;) {
    const std::string line = GetLine();
    if (line.empty()) break;
    if (!WithinLimit(&reply_bytes, line.size(), kMaxReplyBytes, "reply")) {
      end = ReplyEnd::kTooLong;
      break;
    }
    const ReplyLine kind = judge(line);
    if (kind == ReplyLine::kSkip) continue;
    m_reply += line;
    if (kind == ReplyLine::kLast) {
      end = ReplyEnd::kComplete;
      m_unsolicited.clear();  // answered since: it was no parting word
      break;
    }
  }
  m_replyDeadlineSet = false;
  return end;
}

}  // namespace wrenmail
