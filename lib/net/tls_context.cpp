#include "net/tls_context.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "frame/library_state.h"
#include "frame/messages.h"

namespace wrenmail {
namespace {

// Plain pointers released by ReleaseTls, for the same reason as the library
// state: the unload hook runs when other globals may already be gone.
// Every thread's connections share them: the lock covers building and
// swapping, not the handshakes. A context replaced after a CA change is kept
// until the stop, since a thread that was handed it may not have made its
// connection from it yet (CA changes are rare, so few ever pile up).
std::mutex g_tls_lock;
SSL_CTX* g_context = nullptr;
std::string* g_context_ca = nullptr;  // the CA setting g_context was built for
std::vector<SSL_CTX*>* g_retired = nullptr;
BIO_METHOD* g_socket_method = nullptr;

int SocketOf(BIO* bio) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE on a
// closed connection; the host program's signal handlers are not ours to
// change, so the bytes go out with MSG_NOSIGNAL instead.
int SocketWrite(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  ssize_t sent;
  do {
    sent = ::send(SocketOf(bio), data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_write(bio);
  return static_cast<int>(sent);
}

int SocketRead(BIO* bio, char* buffer, int length) {
  BIO_clear_retry_flags(bio);
  ssize_t got;
  do {
    got = ::recv(SocketOf(bio), buffer, static_cast<size_t>(length), 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
  return static_cast<int>(got);
}

long SocketControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int SocketCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

int SocketDestroy(BIO*) { return 1; }  // the transport owns the socket

const char* OpenSslReason() {
  const char* reason = ERR_reason_error_string(ERR_peek_last_error());
  return reason != nullptr ? reason : "unknown reason";
}

SSL_CTX* BuildContext(const std::string& ca_file) {
  ERR_clear_error();
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) {
    SetLastMsg(kE2500, OpenSslReason());
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  // A server that drops the connection without a close alert reads as an
  // ordinary close: both protocols end their answers with their own markers,
  // so a cut answer is still seen as incomplete.
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  const bool trusted = ca_file.empty() ? SSL_CTX_set_default_verify_paths(context) == 1
                                       : SSL_CTX_load_verify_file(context, ca_file.c_str()) == 1;
  if (!trusted) {
    if (ca_file.empty()) {
      SetLastMsg(kE2500, OpenSslReason());
    } else {
      SetLastMsg(kE2508, ca_file.c_str(), "no certificate could be loaded");
    }
    SSL_CTX_free(context);
    return nullptr;
  }
  return context;
}

}  // namespace

SSL_CTX* TlsClientContext() {
  // The calling thread's CA setting: the one in force when its call began.
  const std::string ca_file = State().ca_file;
  std::lock_guard<std::mutex> lock(g_tls_lock);
  if (g_context != nullptr && g_context_ca != nullptr && *g_context_ca == ca_file) return g_context;
  SSL_CTX* fresh = BuildContext(ca_file);
  if (fresh == nullptr) return nullptr;
  if (g_context != nullptr) {
    if (g_retired == nullptr) g_retired = new std::vector<SSL_CTX*>();
    g_retired->push_back(g_context);
  }
  g_context = fresh;
  if (g_context_ca == nullptr) g_context_ca = new std::string();
  *g_context_ca = ca_file;
  return g_context;
}

bool CheckCaFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    SetLastMsg(kE2508, path.c_str(), std::strerror(errno));
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    SetLastMsg(kE2508, path.c_str(), "not a regular file");
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    SetLastMsg(kE2508, path.c_str(), std::strerror(errno));
    return false;
  }
  std::fclose(file);
  ERR_clear_error();
  X509_STORE* store = X509_STORE_new();
  const bool loaded = store != nullptr && X509_STORE_load_file(store, path.c_str()) == 1;
  X509_STORE_free(store);
  ERR_clear_error();
  if (!loaded) SetLastMsg(kE2508, path.c_str(), "no PEM certificate in it");
  return loaded;
}

BIO* NewSocketBio(int socket) {
  std::unique_lock<std::mutex> lock(g_tls_lock);
  if (g_socket_method == nullptr) {
    BIO_METHOD* method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "wrenmail socket");
    if (method == nullptr) return nullptr;
    BIO_meth_set_write(method, SocketWrite);
    BIO_meth_set_read(method, SocketRead);
    BIO_meth_set_ctrl(method, SocketControl);
    BIO_meth_set_create(method, SocketCreate);
    BIO_meth_set_destroy(method, SocketDestroy);
    g_socket_method = method;
  }
  lock.unlock();
  BIO* bio = BIO_new(g_socket_method);
  if (bio != nullptr) BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(socket)));
  return bio;
}

void ReleaseTls() {
  std::lock_guard<std::mutex> lock(g_tls_lock);
  if (g_retired != nullptr) {
    for (SSL_CTX* context : *g_retired) SSL_CTX_free(context);
    delete g_retired;
    g_retired = nullptr;
  }
  SSL_CTX_free(g_context);
  g_context = nullptr;
  delete g_context_ca;
  g_context_ca = nullptr;
  BIO_meth_free(g_socket_method);
  g_socket_method = nullptr;
}

}  // namespace wrenmail
