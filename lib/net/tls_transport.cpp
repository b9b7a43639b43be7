#include "net/tls_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "frame/library_state.h"
#include "frame/messages.h"
#include "frame/socket_error.h"
#include "frame/trace.h"
#include "net/host_name.h"
#include "net/tls_context.h"
#include "net/xsoc.h"

namespace wrenmail {
namespace {

using Clock = std::chrono::steady_clock;

constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
constexpr short kWritable = POLLOUT | POLLHUP | POLLERR;

// The end of a wait of seconds; seconds <= 0 means no end.
struct Deadline {
  explicit Deadline(int seconds)
      : bounded(seconds > 0), at(Clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 0)) {}
  bool bounded;
  Clock::time_point at;

  int PollMs() const {
    if (!bounded) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
  }
};

// Whether the socket shows one of events before the deadline. A time-out is
// noted as ETIMEDOUT, a failed poll with its errno.
bool Await(int socket, short events, const Deadline& deadline) {
  for (;;) {
    pollfd waiting{socket, events, 0};
    const int result = ::poll(&waiting, 1, deadline.PollMs());
    if (result > 0) return true;
    if (result < 0 && errno == EINTR) continue;
    NoteSocketErrno(result == 0 ? ETIMEDOUT : errno);
    return false;
  }
}

const char* OpenSslReason(const char* otherwise) {
  const char* reason = ERR_reason_error_string(ERR_peek_last_error());
  return reason != nullptr ? reason : otherwise;
}

class TlsTransport final : public Transport {
 public:
  TlsTransport(int socket, SSL* ssl, int timeout) : socket_(socket), ssl_(ssl), timeout_(timeout) {}
  ~TlsTransport() override { Close(); }

  int Receive(char* buffer, int length, int seconds) override {
    WriteSocketTrace("Tls:recv: begin, buffer len = %d, sec = %d\n", length, seconds);
    const int received = ReceiveWithin(buffer, length, seconds);
    WriteSocketTrace("Tls:recv: end, received len = %d\n", received);
    return received;
  }

  bool Readable(int seconds) override {
    if (ssl_ == nullptr) return false;
    const Deadline deadline(seconds > 0 ? seconds : 0);
    for (;;) {
      if (SSL_pending(ssl_) > 0) return true;
      pollfd waiting{socket_, kReadable, 0};
      const int ready = ::poll(&waiting, 1, seconds > 0 ? deadline.PollMs() : 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      // Bytes on the socket may be a partial record or only a session ticket;
      // a peek tells whether application data (or a close) is really there.
      ERR_clear_error();
      char byte;
      if (SSL_peek(ssl_, &byte, 1) > 0) return true;
      const int error = SSL_get_error(ssl_, 0);
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return true;
      if (seconds <= 0 || deadline.PollMs() == 0) return false;
    }
  }

  int Send(const char* data, int length, int seconds) override {
    WriteSocketTrace("Tls:send: begin, len = %d, timeout = %d\n", length, seconds);
    if (ssl_ == nullptr || broken_) {
      NoteSocketErrno(ENOTCONN);
      return -1;
    }
    const int limit = seconds > 0 ? seconds : timeout_;
    int sent = 0;
    while (sent < length) {
      ERR_clear_error();
      const int wrote = SSL_write(ssl_, data + sent, length - sent);
      if (wrote > 0) {
        sent += wrote;
        continue;
      }
      const int error = SSL_get_error(ssl_, wrote);
      const short events = error == SSL_ERROR_WANT_READ ? kReadable : kWritable;
      if ((error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) &&
          Await(socket_, events, Deadline(limit))) {
        continue;
      }
      if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) Fail(error);
      break;
    }
    WriteSocketTrace("Tls:send: end, len remain = %d\n", length - sent);
    return sent == length ? length : -1;
  }

  void SetTimeouts(int seconds) override {
    timeout_ = seconds > 0 ? seconds : 0;
    if (socket_ < 0) return;
    Xsoc::SetRecvTimeout(socket_, seconds);
    Xsoc::SetSendTimeout(socket_, seconds);
  }

  bool Close() override {
    if (ssl_ != nullptr) {
      // One try at the close alert, without waiting for the socket or the
      // peer's answer: a closing session must not hang on a stalled server.
      if (!broken_) {
        ERR_clear_error();
        SSL_shutdown(ssl_);
      }
      SSL_free(ssl_);
      ssl_ = nullptr;
      ERR_clear_error();
    }
    if (socket_ < 0) return true;
    const bool closed = Xsoc::Close(socket_);
    socket_ = Xsoc::kNoSocket;
    return closed;
  }

  // The socket cannot leave: its bytes belong to the TLS session.
  int Release() override {
    NoteSocketErrno(EOPNOTSUPP);
    return Xsoc::kNoSocket;
  }

  int Socket() const override { return socket_; }
  bool Secure() const override { return true; }

 private:
  int ReceiveWithin(char* buffer, int length, int seconds) {
    if (ssl_ == nullptr || broken_ || length < 0) {
      NoteSocketErrno(ssl_ == nullptr || broken_ ? ENOTCONN : EINVAL);
      return -1;
    }
    if (length == 0) return 0;
    // As over the plain socket: a positive seconds is a wait for data that
    // ends in 0, otherwise the receive time-out bounds it and ends in -1.
    const Deadline deadline(seconds > 0 ? seconds : timeout_);
    for (;;) {
      ERR_clear_error();
      const int got = SSL_read(ssl_, buffer, length);
      if (got > 0) return got;
      const int error = SSL_get_error(ssl_, got);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        if (Await(socket_, error == SSL_ERROR_WANT_READ ? kReadable : kWritable, deadline)) continue;
        return seconds > 0 ? 0 : -1;
      }
      if (error == SSL_ERROR_ZERO_RETURN) return 0;
      if (error == SSL_ERROR_SYSCALL && errno == 0) return 0;  // closed without an alert
      Fail(error);
      return -1;
    }
  }

  // Notes why the connection broke; after a fatal error OpenSSL allows
  // neither reads, writes nor a close alert.
  void Fail(int error) {
    broken_ = true;
    if (error == SSL_ERROR_SYSCALL && errno != 0) {
      NoteSocketErrno(errno);
    } else {
      NoteSocketErrno(ECONNABORTED);
      if (error == SSL_ERROR_SSL) SetLastMsg(kE2500, OpenSslReason("protocol error"));
    }
    ERR_clear_error();
  }

  int socket_;
  SSL* ssl_;
  int timeout_;
  bool broken_ = false;
};

// The receive time-out the session gave the socket, in whole seconds.
int SocketTimeout(int socket) {
  timeval limit{};
  socklen_t size = sizeof limit;
  if (::getsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, &size) != 0) return State().default_timeout;
  return static_cast<int>(limit.tv_sec + (limit.tv_usec > 0 ? 1 : 0));
}

// The handshake's outcome as the last message: the verifier's reason when it
// refused the certificate, else what went wrong on the wire.
void ReportHandshakeFailure(SSL* ssl, int error, const std::string& host, TlsStart start, bool timed_out,
                            int saved_errno) {
  const long verdict = SSL_get_verify_result(ssl);
  if (verdict != X509_V_OK) {
    SetLastMsg(kE2501, host.c_str(), X509_verify_cert_error_string(verdict));
  } else if (timed_out) {
    SetLastMsg(kE2500, "no answer to the handshake in time");
  } else if (error == SSL_ERROR_SSL) {
    const unsigned long code = ERR_peek_last_error();
    const int reason = ERR_GET_REASON(code);
    if (reason == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
      SetLastMsg(kE2500, "connection closed during the handshake");
    } else if (reason == SSL_R_WRONG_VERSION_NUMBER && start == TlsStart::kFirstByte) {
      // What came back is no TLS record: most often the greeting of a port
      // that starts plain and offers STARTTLS or STLS later.
      SetLastMsg(kE2500, "the server did not start TLS; this port may want security 1");
    } else if (reason == SSL_R_TLSV1_ALERT_PROTOCOL_VERSION || reason == SSL_R_UNSUPPORTED_PROTOCOL ||
               reason == SSL_R_NO_PROTOCOLS_AVAILABLE) {
      // Either side may find out first; the cause is the same.
      SetLastMsg(kE2500, "the server does not speak TLS 1.2 or later");
    } else {
      SetLastMsg(kE2500, OpenSslReason("handshake failed"));
    }
  } else if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && saved_errno == 0)) {
    SetLastMsg(kE2500, "connection closed during the handshake");
  } else {
    NoteSocketErrno(saved_errno);
    SetLastMsg(kE2500, SocketErrorText());
  }
}

void TraceSession(SSL* ssl, const std::string& host) {
  if (!TraceOn()) return;
  WriteTrace("TLS: connected to %s with %s, cipher %s\n", host.c_str(), SSL_get_version(ssl),
             SSL_get_cipher_name(ssl));
  X509* certificate = SSL_get1_peer_certificate(ssl);
  if (certificate == nullptr) return;
  char subject[256];
  X509_NAME_oneline(X509_get_subject_name(certificate), subject, sizeof subject);
  WriteTrace("TLS: certificate verified: %s\n", subject);
  X509_free(certificate);
}

}  // namespace

std::unique_ptr<Transport> StartTls(std::unique_ptr<Transport> plain, const std::string& written_host,
                                    int seconds, TlsStart start) {
  const HostName target = ReadHost(written_host);
  const std::string& host = target.text;
  const int socket = plain != nullptr ? plain->Release() : Xsoc::kNoSocket;
  plain.reset();
  if (socket < 0) {
    NoteSocketErrno(ENOTCONN);
    SetLastMsg(kE2500, SocketErrorText());
    return nullptr;
  }
  WriteTrace("TLS: handshake with %s\n", host.c_str());
  SSL_CTX* context = TlsClientContext();
  SSL* ssl = context != nullptr ? SSL_new(context) : nullptr;
  SSL_CTX_free(context);  // the SSL holds its own reference
  if (context == nullptr) {
    SSL_free(ssl);
    ::close(socket);
    return nullptr;
  }
  BIO* bio = ssl != nullptr ? NewSocketBio(socket) : nullptr;
  if (bio == nullptr) {
    SetLastMsg(kE2500, OpenSslReason("out of memory"));
    SSL_free(ssl);
    ::close(socket);
    return nullptr;
  }
  SSL_set_bio(ssl, bio, bio);
  SSL_set_connect_state(ssl);
  X509_VERIFY_PARAM* check = SSL_get0_param(ssl);
  // RFC 9525: the server's identity is in its subjectAltName alone; a
  // common name that looks like a host name proves nothing.
  X509_VERIFY_PARAM_set_hostflags(check,
                                  X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  bool named = false;
  if (target.IsAddress()) {
    // RFC 6066 allows no address as SNI: an address goes out unnamed.
    named = X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str()) == 1;
  } else if (!host.empty()) {
    named = X509_VERIFY_PARAM_set1_host(check, host.c_str(), host.size()) == 1 &&
            SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
  }
  if (!named) {
    // Without a name to check any trusted certificate would pass.
    SetLastMsg(kE2501, host.c_str(), "no host name to check the certificate against");
    SSL_free(ssl);
    ::close(socket);
    return nullptr;
  }

  const int flags = ::fcntl(socket, F_GETFL, 0);
  ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
  const Deadline deadline(seconds > 0 ? seconds : State().default_timeout);
  int error = SSL_ERROR_NONE;
  bool timed_out = false;
  int saved_errno = 0;
  for (;;) {
    ERR_clear_error();
    errno = 0;
    const int result = SSL_connect(ssl);
    if (result == 1) break;
    error = SSL_get_error(ssl, result);
    saved_errno = errno;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (Await(socket, error == SSL_ERROR_WANT_READ ? kReadable : kWritable, deadline)) continue;
      timed_out = LastSocketError() == 10060;
      saved_errno = timed_out ? ETIMEDOUT : errno;
    }
    ReportHandshakeFailure(ssl, error, host, start, timed_out, saved_errno);
    WriteTrace("TLS: handshake with %s failed\n", host.c_str());
    ERR_clear_error();
    SSL_free(ssl);  // no close alert: nothing more goes to this peer
    ::close(socket);
    return nullptr;
  }
  TraceSession(ssl, host);
  return std::make_unique<TlsTransport>(socket, ssl, SocketTimeout(socket));
}

}  // namespace wrenmail
