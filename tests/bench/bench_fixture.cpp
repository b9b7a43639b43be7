/*
 * Gives each bench test a settings store in a throwaway directory, the local mail servers' ports
 * and login read from environment variables, and direct access to their Maildir. MailServers is a
 * plain value: FromEnvironment fills it, settingsFor turns it into client settings, and the
 * Maildir methods only touch files under maildir. Messages go in through tmp/ and are read back
 * from new/ and cur/.
 */
#include "bench_fixture.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

// m_dir is declared before m_store, so the temporary directory already exists when the store is
// built from its path.
SettingsFolder::SettingsFolder()
    : m_store(std::make_unique<SettingsStore>(SettingsLocationIn(m_dir.path()))) {}

MailServers MailServers::FromEnvironment() {
  MailServers servers;
  const QString pop3 = qEnvironmentVariable("WRENMAIL_POP3_PORT");
  const QString smtp = qEnvironmentVariable("WRENMAIL_SMTP_PORT");
  servers.maildir = qEnvironmentVariable("WRENMAIL_MAILDIR");
  // Only the POP3 port, SMTP port and Maildir decide present; the Postfix port is optional and
  // reads 0 when unset, as toInt on an empty string gives 0.
  servers.present = !pop3.isEmpty() && !smtp.isEmpty() && !servers.maildir.isEmpty();
  servers.pop3Port = pop3.toInt();
  servers.smtpPort = smtp.toInt();
  servers.postfixPort = qEnvironmentVariable("WRENMAIL_POSTFIX_PORT").toInt();
  servers.user = qEnvironmentVariable("WRENMAIL_POP3_USER", QStringLiteral("demo"));
  servers.password = qEnvironmentVariable("WRENMAIL_POP3_PASS", QStringLiteral("demo-pass"));
  servers.domain = qEnvironmentVariable("WRENMAIL_MAIL_DOMAIN", QStringLiteral("example.test"));
  servers.serversDir = qEnvironmentVariable("WRENMAIL_SERVERS_DIR");
  return servers;
}

// The SMTP port is a parameter so a test can send through smtpPort or postfixPort, while POP3
// always uses pop3Port.
MailSettings MailServers::settingsFor(int smtp) const {
  MailSettings settings;
  settings.smtpHost = QStringLiteral("127.0.0.1:%1").arg(smtp);
  settings.pop3Host = QStringLiteral("127.0.0.1:%1").arg(pop3Port);
  settings.domain = domain;
  settings.userName = QStringLiteral("Bench Tester");
  settings.smtpId = user;
  settings.pop3Id = user;
  settings.pop3Password = password;
  return settings;
}

bool MailServers::clearMaildir() const {
  if (!serversDir.isEmpty()) {
    // QProcess::execute returns the script's exit code, or a negative value when bash cannot start
    // or crashes, so only a clean exit counts.
    return QProcess::execute(QStringLiteral("bash"),
                             {QStringLiteral(WRENMAIL_SOURCE_DIR "/scripts/servers/clear-maildir"),
                              serversDir}) == 0;
  }
  // Without the servers folder, remove the message files directly.
  for (const char* sub : {"new", "cur", "tmp"}) {
    QDir dir(maildir + QLatin1Char('/') + QLatin1String(sub));
    for (const QString& name : dir.entryList(QDir::Files)) dir.remove(name);
  }
  return true;
}

bool MailServers::dropMessage(const QByteArray& message) const {
  static int sequence = 0;
  // Seconds, a process-wide counter and the process id keep names distinct when several messages
  // are dropped within one second.
  const QString name = QStringLiteral("%1.M%2P%3.mailbench")
                           .arg(QDateTime::currentSecsSinceEpoch())
                           .arg(++sequence)
                           .arg(QCoreApplication::applicationPid());
  const QString temporary = maildir + QStringLiteral("/tmp/") + name;
  QFile file(temporary);
  if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size()) return false;
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  // Dovecot reads the Maildir as the user mail.
  if (const passwd* mail = ::getpwnam("mail"); mail != nullptr && ::geteuid() == 0) {
    // Only when running as root and a mail user exists; a refused chown fails the drop.
    if (::chown(QFile::encodeName(temporary).constData(), mail->pw_uid, mail->pw_gid) != 0) {
      return false;
    }
  }
  // Writing in tmp/ and renaming into new/ means a reader of new/ never sees a half-written file.
  return QFile::rename(temporary, maildir + QStringLiteral("/new/") + name);
}

QList<QByteArray> MailServers::messages() const {
  QStringList paths;
  // new/ is read before cur/, each folder sorted by name on its own, so a message the server moved
  // from new/ to cur/ still counts.
  for (const char* sub : {"new", "cur"}) {
    const QString folder = maildir + QLatin1Char('/') + QLatin1String(sub);
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
      paths << folder + QLatin1Char('/') + name;
    }
  }
  QList<QByteArray> result;
  for (const QString& path : paths) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) result << file.readAll();
  }
  return result;
}

QList<QByteArray> MailServers::waitForMessages(int count) const {
  QElapsedTimer timer;
  timer.start();
  // Polls every 50 ms; when time runs out the result may hold fewer than count messages, so
  // callers check its size.
  QList<QByteArray> found = messages();
  // Postfix delivers a little after it answered; bounded at ten seconds.
  while (found.size() < count && timer.elapsed() < 10000) {
    QThread::msleep(50);
    found = messages();
  }
  return found;
}

QString TestDataPath(const QString& name) {
  return QStringLiteral(BENCH_TEST_DATA_DIR "/") + name;
}

QByteArray ReadTestData(const QString& name) {
  QFile file(TestDataPath(name));
  // A missing data file yields an empty array rather than a failure.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray LargeMessage(qsizetype bytes) {
  QByteArray message =
      "From: Bench Sender <sender@example.test>\r\n"
      "To: demo@example.test\r\n"
      "Subject: A large message\r\n"
      "\r\n";
  const QByteArray line = "The quick brown fox jumps over the lazy dog, line after line.\r\n";
  // The loop stops at the first line that reaches bytes, so the result overshoots by less than one
  // 63-byte line, which the reserve covers; when bytes is below the header size only the headers
  // come back.
  message.reserve(bytes + line.size());
  while (message.size() < bytes) message += line;
  return message;
}
