#include "mail_settings.h"

#include <QSettings>
#include <QtGlobal>

namespace {

const QString kSection = QStringLiteral("Mail Address");
const QString kSmtpHost = QStringLiteral("Smtp Host");
const QString kPop3Host = QStringLiteral("Pop3 Host");
const QString kDomain = QStringLiteral("Domain");
const QString kUserName = QStringLiteral("User Name");
const QString kSmtpId = QStringLiteral("Smtp id");
const QString kPop3Id = QStringLiteral("Pop3 id");
const QString kPop3Password = QStringLiteral("Pop3 passwd");

const QString kRecentSection = QStringLiteral("Recent File List");
constexpr int kRecentFiles = 4;

}  // namespace

SettingsStore::SettingsStore(SettingsLocation location)
    : m_location(std::move(location)), m_vault(m_location.keyFile) {}

MailSettings SettingsStore::read() const {
  QSettings file(m_location.settingsFile, QSettings::IniFormat);
  file.beginGroup(kSection);
  MailSettings settings;
  settings.smtpHost = file.value(kSmtpHost).toString();
  settings.pop3Host = file.value(kPop3Host).toString();
  settings.domain = file.value(kDomain).toString();
  settings.userName = file.value(kUserName).toString();
  settings.smtpId = file.value(kSmtpId).toString();
  settings.pop3Id = file.value(kPop3Id).toString();
  const QString stored = file.value(kPop3Password).toString();
  settings.pop3Password = readPassword(stored);
  if (!stored.isEmpty() && !PasswordVault::isSealed(stored)) {
    // An older file kept the password in clear text: seal it now.
    file.setValue(kPop3Password, sealedPassword(settings.pop3Password));
  }
  file.endGroup();
  return settings;
}

void SettingsStore::write(const MailSettings& settings) const {
  QSettings file(m_location.settingsFile, QSettings::IniFormat);
  file.beginGroup(kSection);
  file.setValue(kDomain, settings.domain);
  file.setValue(kSmtpId, settings.smtpId);
  file.setValue(kUserName, settings.userName);
  file.setValue(kPop3Host, settings.pop3Host);
  file.setValue(kPop3Id, settings.pop3Id);
  file.setValue(kPop3Password, sealedPassword(settings.pop3Password));
  file.setValue(kSmtpHost, settings.smtpHost);
  file.endGroup();
  file.sync();
}

QString SettingsStore::readPassword(const QString& stored) const {
  if (!PasswordVault::isSealed(stored)) return stored;
  const std::optional<QString> password = m_vault.open(stored);
  if (!password) {
    qWarning("mailbench: the stored POP3 password cannot be decrypted with %s; enter it again "
             "in Mail Setup",
             qUtf8Printable(m_location.keyFile));
    return QString();
  }
  return *password;
}

QString SettingsStore::sealedPassword(const QString& password) const {
  const std::optional<QString> sealed = m_vault.seal(password);
  if (!sealed) {
    // Never fall back to clear text: the password is then not remembered.
    qWarning("mailbench: cannot protect the POP3 password with the key file %s; it is not stored",
             qUtf8Printable(m_location.keyFile));
    return QString();
  }
  return *sealed;
}

QStringList SettingsStore::recentFiles() const {
  QSettings file(m_location.settingsFile, QSettings::IniFormat);
  file.beginGroup(kRecentSection);
  QStringList files;
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString path = file.value(QStringLiteral("File%1").arg(i)).toString();
    if (!path.isEmpty()) files << path;
  }
  return files;
}

void SettingsStore::addRecentFile(const QString& path) const {
  QStringList files = recentFiles();
  files.removeAll(path);
  files.prepend(path);
  QSettings file(m_location.settingsFile, QSettings::IniFormat);
  file.beginGroup(kRecentSection);
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString key = QStringLiteral("File%1").arg(i);
    if (i <= files.size()) {
      file.setValue(key, files.at(i - 1));
    } else {
      file.remove(key);
    }
  }
  file.endGroup();
  file.sync();
}
