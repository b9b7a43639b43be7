// The section "Mail Address" of the settings file: the seven mail settings,
// and those of secure logins. The folder is the user's alone (0700) and so
// is the file (0600): it names servers, accounts and sealed secrets.
#pragma once

#include <QString>
#include <QStringList>

#include "password_vault.h"
#include "settings_location.h"

struct MailSettings {
  QString smtpHost;     // "Smtp Host"
  QString pop3Host;     // "Pop3 Host"
  QString domain;       // "Domain"
  QString userName;     // "User Name"
  QString smtpId;       // "Smtp id"
  QString pop3Id;       // "Pop3 id"
  QString pop3Password; // "Pop3 passwd", sealed in the file
  // Secure logins: 0 none, 1 STARTTLS, 2 TLS from the first byte.
  int smtpSecurity = 0;  // "Smtp security"
  int pop3Security = 0;  // "Pop3 security"
  QString smtpUser;      // "Smtp user", for AUTH; empty: no AUTH
  QString smtpSecret;    // "Smtp secret", sealed in the file
  QString caFile;        // "CA file" (PEM); empty: the system's store

  // Any of these asks for the secure logins; without them the plain ones
  // are used exactly as before.
  bool wantsSecureSmtp() const { return smtpSecurity != 0 || !smtpUser.isEmpty() || !caFile.isEmpty(); }
  bool wantsSecurePop3() const { return pop3Security != 0 || !caFile.isEmpty(); }
};

class SettingsStore {
 public:
  explicit SettingsStore(SettingsLocation location);

  // Reads the file anew at every call. A password that an older file holds
  // in clear text is used as it is and written back sealed.
  MailSettings read() const;
  // Writes the keys in the order Mail Setup gives them.
  void write(const MailSettings& settings) const;

  // The recently used files, newest first, at most four.
  QStringList recentFiles() const;
  void addRecentFile(const QString& path) const;

  const SettingsLocation& location() const { return m_location; }

 private:
  QString readPassword(const QString& stored, const QString& key) const;
  QString sealedPassword(const QString& password, const QString& key) const;
  // Makes the folder (0700) and the file (0600) before anything is written.
  void prepareFile() const;
  void protectFile() const;

  SettingsLocation m_location;
  PasswordVault m_vault;
};
