// Keeps the POP3 password out of the settings file in clear text: the value
// stored there is sealed with AES-256-GCM under a random key that lives in a
// separate file readable only by the user. A copied settings file alone gives
// nothing away, and a changed value is detected instead of decrypted wrongly.
#pragma once

#include <QString>
#include <optional>

class PasswordVault {
 public:
  explicit PasswordVault(QString keyFile);

  // The text to store: "aes256gcm:" and base64 of nonce, ciphertext and tag.
  // An empty password stays empty. nullopt when no key can be had.
  // `use` names the setting the value belongs to: a value sealed for one
  // setting does not open as another.
  std::optional<QString> seal(const QString& password,
                              const QString& use = QStringLiteral("Pop3 passwd")) const;
  // The password behind a sealed value; nullopt when the key is missing or
  // the value was changed.
  std::optional<QString> open(const QString& stored,
                              const QString& use = QStringLiteral("Pop3 passwd")) const;
  static bool isSealed(const QString& stored);

 private:
  QString m_keyFile;
};
