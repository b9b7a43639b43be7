// What the mailbench tests share: a private settings folder, the local mail
// servers' coordinates, and the Maildir behind them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "mail_settings.h"

class MainWindow;

// A settings file and key of their own for one test.
class SettingsFolder {
 public:
  SettingsFolder();
  const SettingsStore& store() const { return *m_store; }
  QString path() const { return m_dir.path(); }

 private:
  QTemporaryDir m_dir;
  std::unique_ptr<SettingsStore> m_store;
};

// The servers that scripts/servers/start runs, from its environment
// variables; present is false when they are not set.
struct MailServers {
  bool present = false;
  int smtpPort = 0;
  int postfixPort = 0;
  int pop3Port = 0;
  QString user;
  QString password;
  QString maildir;
  QString domain;
  QString serversDir;

  static MailServers FromEnvironment();
  // Settings for the demo user; SMTP through the given port.
  MailSettings settingsFor(int smtp) const;
  // Empties the Maildir (scripts/servers/clear-maildir).
  bool clearMaildir() const;
  // Drops a message into new/ as a delivery would.
  bool dropMessage(const QByteArray& message) const;
  // The stored messages, in file name order.
  QList<QByteArray> messages() const;
  // Waits (at most a few seconds) until the Maildir holds `count` messages.
  QList<QByteArray> waitForMessages(int count) const;
};

// Skips the test without servers, or fails it when WRENMAIL_REQUIRE_SERVERS
// is 1.
#define REQUIRE_MAIL_SERVERS(servers)                                                  \
  do {                                                                                 \
    if (!(servers).present) {                                                          \
      if (qEnvironmentVariable("WRENMAIL_REQUIRE_SERVERS") == QLatin1String("1"))      \
        QFAIL("the mail server variables are not set (scripts/servers/start)");        \
      QSKIP("no mail servers: run scripts/servers/start and export servers.env");      \
    }                                                                                  \
  } while (false)

QByteArray ReadTestData(const QString& name);
// About `bytes` of short text lines: many lines, so a display that works per
// line shows.
QByteArray LargeMessage(qsizetype bytes);
QString TestDataPath(const QString& name);
