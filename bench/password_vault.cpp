/*
 * Seals a password for storage and opens it again with AES-256-GCM from OpenSSL. seal loads the
 * key file or creates it, draws a random nonce, encrypts with the setting's name as associated
 * data, and returns the prefix followed by base64. open checks the prefix and the length,
 * decrypts, and accepts the result only if the tag verifies. The key and the plaintext buffers are
 * wiped on every path out.
 */
#include "password_vault.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <memory>

namespace {

// A 32-byte key for AES-256, a 12-byte GCM nonce and a 16-byte tag: every sealed value carries 28
// bytes on top of its plaintext.
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
const QString kPrefix = QStringLiteral("aes256gcm:");
// Binds a sealed value to its use: it cannot be moved into another key.
QByteArray AssociatedData(const QString& key) {
  // Example: the default use "Pop3 passwd" gives "mailbench/Mail Address/Pop3 passwd".
  return QByteArrayLiteral("mailbench/Mail Address/") + key.toUtf8();
}

using Key = std::array<unsigned char, kKeyBytes>;

// Because it wipes the key in its destructor, the early nullopt returns in seal and open also
// leave no key bytes on the stack.
struct KeyWiper {
  Key& key;
  ~KeyWiper() { OPENSSL_cleanse(key.data(), key.size()); }
};

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// A single read may return fewer bytes than asked for, so it loops. End of file or an error counts
// as failure.
bool ReadExactly(int fd, unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool LoadKey(const QString& path, Key& key) {
  // O_NOFOLLOW refuses a key path whose last component is a symbolic link.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // The key is used only from a regular file owned by the current user that is exactly 32 bytes
  // long.
  const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                  info.st_uid == ::getuid() && info.st_size == kKeyBytes &&
                  ReadExactly(fd, key.data(), key.size());
  ::close(fd);
  return ok;
}

// The key file is made once, exclusively, with mode 0600; a second program
// that races us simply reads the key the first one wrote.
bool CreateKey(const QString& path, Key& key) {
  // A folder made here is the user's alone, as the settings' is.
  const QString folder = QFileInfo(path).absolutePath();
  if (!QFileInfo::exists(folder)) {
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
  }
  if (!QFileInfo(folder).isDir()) return false;
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return false;
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // EEXIST means another process created the file first, so its key is read and replaces the
  // random one drawn here.
  if (fd < 0) return errno == EEXIST && LoadKey(path, key);
  const bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                  ::fsync(fd) == 0;
  ::close(fd);
  // A short file left behind would fail LoadKey on size, and every later CreateKey would then hit
  // EEXIST, so no key could ever be had.
  if (!ok) ::unlink(QFile::encodeName(path).constData());
  return ok;
}

}  // namespace

PasswordVault::PasswordVault(QString keyFile) : m_keyFile(std::move(keyFile)) {}

bool PasswordVault::isSealed(const QString& stored) { return stored.startsWith(kPrefix); }

std::optional<QString> PasswordVault::seal(const QString& password, const QString& use) const {
  // An empty password is stored as an empty string, not as a sealed value, so open would refuse
  // it.
  if (password.isEmpty()) return QString();
  const QByteArray associated = AssociatedData(use);
  Key key{};
  KeyWiper wiper{key};
  // Only seal creates a key; open fails if the file is missing.
  if (!LoadKey(m_keyFile, key) && !CreateKey(m_keyFile, key)) return std::nullopt;

  QByteArray plain = password.toUtf8();
  // The layout is nonce, then ciphertext, then tag. GCM ciphertext has the length of the
  // plaintext, so an 8-byte password takes 36 bytes, which is 48 base64 characters.
  QByteArray sealed(kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  if (RAND_bytes(out, kNonceBytes) != 1) return std::nullopt;

  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  bool ok = context != nullptr &&
            EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), out) == 1 &&
            EVP_EncryptUpdate(context.get(), nullptr, &length,
                              reinterpret_cast<const unsigned char*>(associated.constData()),
                              static_cast<int>(associated.size())) == 1 &&
            EVP_EncryptUpdate(context.get(), out + kNonceBytes, &length,
                              reinterpret_cast<const unsigned char*>(plain.constData()),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(context.get(), out + kNonceBytes + length, &length) == 1 &&
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes,
                                out + kNonceBytes + plain.size()) == 1;
  // The UTF-8 copy of the password is wiped whether or not encryption succeeded.
  OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
  if (!ok) return std::nullopt;
  return kPrefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> PasswordVault::open(const QString& stored, const QString& use) const {
  if (!isSealed(stored)) return std::nullopt;
  const QByteArray associated = AssociatedData(use);
  // With the abort flag, a malformed encoding yields no usable bytes and fails the length check
  // below.
  QByteArray sealed = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1(),
                                             QByteArray::AbortOnBase64DecodingErrors);
  // At least 28 bytes must be present to hold the nonce and the tag.
  if (sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
  Key key{};
  KeyWiper wiper{key};
  if (!LoadKey(m_keyFile, key)) return std::nullopt;

  const int cipherBytes = static_cast<int>(sealed.size()) - kNonceBytes - kTagBytes;
  auto* in = reinterpret_cast<unsigned char*>(sealed.data());
  QByteArray plain(cipherBytes + 1, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int total = 0;
  bool ok = context != nullptr &&
            EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), in) == 1 &&
            EVP_DecryptUpdate(context.get(), nullptr, &length,
                              reinterpret_cast<const unsigned char*>(associated.constData()),
                              static_cast<int>(associated.size())) == 1 &&
            EVP_DecryptUpdate(context.get(), out, &length, in + kNonceBytes, cipherBytes) == 1;
  total = length;
  // The expected tag has to be set before the final step, which fails if the value, the use or the
  // key differs from the one used to seal.
  ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes,
                                 in + kNonceBytes + cipherBytes) == 1 &&
       EVP_DecryptFinal_ex(context.get(), out + total, &length) == 1;
  std::optional<QString> result;
  // The plaintext length is the update output plus the final output.
  if (ok) result = QString::fromUtf8(plain.constData(), total + length);
  OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
  return result;
}
