// The section "Mail Address" of the settings file: the seven mail settings.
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
  QString readPassword(const QString& stored) const;
  QString sealedPassword(const QString& password) const;

  SettingsLocation m_location;
  PasswordVault m_vault;
};
