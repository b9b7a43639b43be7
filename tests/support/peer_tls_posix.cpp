/*
 * Implements the peer's TLS server with OpenSSL. MakePeerTlsServer builds an SSL_CTX that holds
 * the certificate chain and key. OpenSslServer::Accept runs one blocking handshake per connected
 * socket, and each success yields an OpenSslStream that owns its SSL object and shuts it down and
 * frees it when destroyed. The server owns the context and frees it in its destructor.
 */
#include "peer_tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "peer_socket.h"
#include "scripted_peer.h"

namespace wrenmail::test {
namespace {

class OpenSslStream : public PeerTlsStream {
 public:
  explicit OpenSslStream(SSL* ssl) : ssl_(ssl) {}
  ~OpenSslStream() override {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  long Send(const char* data, size_t size) override {
    // Clearing the error queue first keeps an older error from being read as the cause of this
    // call's failure.
    ERR_clear_error();
    return SSL_write(ssl_, data, static_cast<int>(size));
  }
  long Receive(char* buffer, size_t size) override {
    ERR_clear_error();
    const int got = SSL_read(ssl_, buffer, static_cast<int>(size));
    // Every failure or close maps to 0, matching the end-of-stream result of recv.
    return got > 0 ? got : 0;
  }
  bool Pending() override { return SSL_pending(ssl_) > 0; }

 private:
  SSL* ssl_;
};

class OpenSslServer : public PeerTlsServer {
 public:
  explicit OpenSslServer(SSL_CTX* context) : context_(context) {}
  ~OpenSslServer() override { SSL_CTX_free(context_); }

  std::unique_ptr<PeerTlsStream> Accept(int socket, int wait_ms, std::string* server_name) override {
    // The socket time-outs bound the blocking SSL_accept, so a silent client cannot hold the
    // handshake past wait_ms.
    PeerSocket::SetTimeouts(socket, wait_ms);
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, socket);
    const bool done = SSL_accept(ssl) == 1;
    // The name the client sent is recorded even when the handshake failed, and the error queue is
    // cleared either way.
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    *server_name = name != nullptr ? name : "";
    ERR_clear_error();
    if (!done) {
      SSL_free(ssl);
      return nullptr;
    }
    return std::make_unique<OpenSslStream>(ssl);
  }

 private:
  SSL_CTX* context_;
};

}  // namespace

std::unique_ptr<PeerTlsServer> MakePeerTlsServer(const PeerTls& tls, std::string* why) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) {
    *why = "SSL_CTX_new failed";
    return nullptr;
  }
  // With this option, a client that closes without close_notify reads as a plain end of stream
  // instead of an error.
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  if (tls.max_version != 0) {
    // An old peer: lower the floor and the security level so that OpenSSL 3
    // still speaks the old protocol at all.
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(context, tls.max_version);
  }
  // On a load failure the context is freed here, since no server object owns it yet.
  if (SSL_CTX_use_certificate_chain_file(context, tls.cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, tls.key.c_str(), SSL_FILETYPE_PEM) != 1) {
    *why = "cannot load " + tls.cert + " / " + tls.key;
    SSL_CTX_free(context);
    return nullptr;
  }
  return std::make_unique<OpenSslServer>(context);
}

}  // namespace wrenmail::test
