#include "net/tls_context.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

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
// swapping, not the handshakes. A context is reference-counted, so one that
// is replaced stays alive exactly as long as a connection still uses it.
std::mutex g_tls_lock;
SSL_CTX* g_context = nullptr;
std::string* g_context_ca = nullptr;  // the CA setting g_context was built for

// What the CA file was when it was read. A file replaced (a new inode),
// rewritten in place (new times) or grown no longer matches, and is read
// again before the next handshake trusts anything from it.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};
FileStamp g_context_stamp;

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

// The CA file as it is now, or false with E2508 saying why it cannot serve.
bool StampCaFile(const std::string& path, FileStamp* stamp) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    SetLastMsg(kE2508, path.c_str(), std::strerror(errno));
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    SetLastMsg(kE2508, path.c_str(), "not a regular file");
    return false;
  }
  *stamp = FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  return true;
}

// Whether the context's store trusts at least one certificate. Loading a
// file succeeds on CRLs alone, and a context that trusts nothing refuses
// every server with a reason that points away from the file.
bool TrustsACertificate(SSL_CTX* context) {
  const STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(context));
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    if (X509_OBJECT_get_type(sk_X509_OBJECT_value(objects, i)) == X509_LU_X509) return true;
  }
  return false;
}

// A fresh context trusting ca_file ("" for the system's store), or nullptr
// with E2508 or E2500 set.
SSL_CTX* BuildContext(const std::string& ca_file) {
  if (!ca_file.empty()) {
    // Opened once ourselves for the system's reason (OpenSSL's says only
    // that loading failed).
    std::FILE* file = std::fopen(ca_file.c_str(), "r");
    if (file == nullptr) {
      SetLastMsg(kE2508, ca_file.c_str(), std::strerror(errno));
      return nullptr;
    }
    std::fclose(file);
  }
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
  if (ca_file.empty()) {
    if (SSL_CTX_set_default_verify_paths(context) != 1) {
      SetLastMsg(kE2500, OpenSslReason());
      SSL_CTX_free(context);
      return nullptr;
    }
  } else if (SSL_CTX_load_verify_file(context, ca_file.c_str()) != 1 || !TrustsACertificate(context)) {
    SetLastMsg(kE2508, ca_file.c_str(), "no PEM certificate in it");
    SSL_CTX_free(context);
    context = nullptr;
  }
  ERR_clear_error();
  return context;
}

// Makes context the shared one for ca_file as stamped. Under g_tls_lock.
void Install(SSL_CTX* context, const std::string& ca_file, const FileStamp& stamp) {
  SSL_CTX_free(g_context);
  g_context = context;
  if (g_context_ca == nullptr) g_context_ca = new std::string();
  *g_context_ca = ca_file;
  g_context_stamp = stamp;
}

}  // namespace

SSL_CTX* TlsClientContext() {
  // The calling thread's CA setting: the one in force when its call began.
  const std::string ca_file = State().ca_file;
  FileStamp stamp;
  if (!ca_file.empty() && !StampCaFile(ca_file, &stamp)) return nullptr;
  std::lock_guard<std::mutex> lock(g_tls_lock);
  const bool current = g_context != nullptr && g_context_ca != nullptr && *g_context_ca == ca_file &&
                       g_context_stamp == stamp;
  if (!current) {
    SSL_CTX* fresh = BuildContext(ca_file);
    if (fresh == nullptr) return nullptr;
    Install(fresh, ca_file, stamp);
  }
  SSL_CTX_up_ref(g_context);
  return g_context;
}

bool ReadCaFile(const std::string& path) {
  // Stamped before reading: a change while it is read shows at the next
  // handshake, which then reads it again.
  FileStamp stamp;
  if (!StampCaFile(path, &stamp)) return false;
  std::lock_guard<std::mutex> lock(g_tls_lock);
  SSL_CTX* fresh = BuildContext(path);
  if (fresh == nullptr) return false;
  Install(fresh, path, stamp);
  return true;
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
  SSL_CTX_free(g_context);
  g_context = nullptr;
  delete g_context_ca;
  g_context_ca = nullptr;
  g_context_stamp = FileStamp();
  BIO_meth_free(g_socket_method);
  g_socket_method = nullptr;
}

}  // namespace wrenmail
