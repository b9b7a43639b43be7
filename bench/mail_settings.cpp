/*
 * Reads and writes the mail settings and the recent-file list in an INI file through QSettings,
 * opening it anew at every call. Secrets pass through PasswordVault under their setting names:
 * read unseals them and rewrites any clear-text one sealed, and write seals them. Every write
 * first runs prepareFile, which makes the folder and an empty file with owner-only modes. read and
 * each write end in protectFile, which sets mode 0600 again.
 */
#include "mail_settings.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
const QString kSmtpSecurity = QStringLiteral("Smtp security");
const QString kPop3Security = QStringLiteral("Pop3 security");
const QString kSmtpUser = QStringLiteral("Smtp user");
const QString kSmtpSecret = QStringLiteral("Smtp secret");
const QString kCaFile = QStringLiteral("CA file");

// Values outside 0 to 2 are clamped, and text that is not a number reads as 0. For example, 5
// reads as 2 and -1 as 0.
int SecurityOf(const QVariant& value) { return qBound(0, value.toInt(), 2); }

const QString kRecentSection = QStringLiteral("Recent File List");
// Keys File1 to File4 of the recent section.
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
  settings.smtpSecurity = SecurityOf(file.value(kSmtpSecurity));
  settings.pop3Security = SecurityOf(file.value(kPop3Security));
  settings.smtpUser = file.value(kSmtpUser).toString();
  settings.caFile = file.value(kCaFile).toString();
  // Both secrets take the same path, each sealed under its own key name.
  for (const auto& [key, value] : {std::pair{kPop3Password, &settings.pop3Password},
                                   std::pair{kSmtpSecret, &settings.smtpSecret}}) {
    const QString stored = file.value(key).toString();
    *value = readPassword(stored, key);
    if (!stored.isEmpty() && !PasswordVault::isSealed(stored)) {
      // An older file kept the secret in clear text: seal it now.
      prepareFile();
      // If sealing fails the key is written empty, so the clear text leaves the file while *value
      // still holds it for this read.
      file.setValue(key, sealedPassword(*value, key));
    }
  }
  file.endGroup();
  file.sync();
  // Runs even when nothing was written; without a file it does nothing.
  protectFile();
  return settings;
}

void SettingsStore::prepareFile() const {
  const QString folder = QFileInfo(m_location.settingsFile).absolutePath();
  if (!QFileInfo::exists(folder)) {
    // mkpath makes only the parents. The folder itself comes from mkdir with mode 0700, so it is
    // never there with wider rights.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
  }
  // The file is made empty with its final mode, so it never holds a
  // setting while others can read it.
  if (!QFileInfo::exists(m_location.settingsFile)) {
    QFile file(m_location.settingsFile);
    // NewOnly fails if the file appeared meanwhile; that file is left to protectFile.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) file.close();
  }
  protectFile();
}

void SettingsStore::protectFile() const {
  if (QFileInfo::exists(m_location.settingsFile)) {
    ::chmod(QFile::encodeName(m_location.settingsFile).constData(), 0600);
  }
}

void SettingsStore::write(const MailSettings& settings) const {
  prepareFile();
  QSettings file(m_location.settingsFile, QSettings::IniFormat);
  file.beginGroup(kSection);
  file.setValue(kDomain, settings.domain);
  file.setValue(kSmtpId, settings.smtpId);
  file.setValue(kUserName, settings.userName);
  file.setValue(kPop3Host, settings.pop3Host);
  file.setValue(kPop3Id, settings.pop3Id);
  // The POP3 password key is always written, sealed, even when the password is empty, unlike the
  // secure-login keys below.
  file.setValue(kPop3Password, sealedPassword(settings.pop3Password, kPop3Password));
  file.setValue(kSmtpHost, settings.smtpHost);
  // The keys of secure logins are there only while they are used, so a
  // file of plain logins stays as it always was.
  auto keep = [&file](const QString& key, const QVariant& value, bool used) {
    if (used) {
      file.setValue(key, value);
    } else {
      file.remove(key);
    }
  };
  keep(kSmtpSecurity, settings.smtpSecurity, settings.smtpSecurity != 0);
  keep(kPop3Security, settings.pop3Security, settings.pop3Security != 0);
  keep(kSmtpUser, settings.smtpUser, !settings.smtpUser.isEmpty());
  // An empty secret removes the key. A secret that cannot be sealed is stored as an empty value.
  keep(kSmtpSecret, sealedPassword(settings.smtpSecret, kSmtpSecret), !settings.smtpSecret.isEmpty());
  keep(kCaFile, settings.caFile, !settings.caFile.isEmpty());
  file.endGroup();
  file.sync();
  protectFile();
}

QString SettingsStore::readPassword(const QString& stored, const QString& key) const {
  // A value that is not sealed is clear text from an older file and is used as it is.
  if (!PasswordVault::isSealed(stored)) return stored;
  const std::optional<QString> password = m_vault.open(stored, key);
  if (!password) {
    qWarning("mailbench: the stored \"%s\" cannot be decrypted with %s; enter it again "
             "in Mail Setup",
             qUtf8Printable(key), qUtf8Printable(m_location.keyFile));
    return QString();
  }
  return *password;
}

QString SettingsStore::sealedPassword(const QString& password, const QString& key) const {
  const std::optional<QString> sealed = m_vault.seal(password, key);
  if (!sealed) {
    // Never fall back to clear text: the secret is then not remembered.
    qWarning("mailbench: cannot protect \"%s\" with the key file %s; it is not stored",
             qUtf8Printable(key), qUtf8Printable(m_location.keyFile));
    return QString();
  }
  return *sealed;
}

QStringList SettingsStore::recentFiles() const {
  QSettings file(m_location.settingsFile, QSettings::IniFormat);
  file.beginGroup(kRecentSection);
  QStringList files;
  // Empty slots are skipped: with only File1 and File3 set, two paths come back.
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString path = file.value(QStringLiteral("File%1").arg(i)).toString();
    if (!path.isEmpty()) files << path;
  }
  return files;
}

void SettingsStore::addRecentFile(const QString& path) const {
  QStringList files = recentFiles();
  // A listed path moves to the front instead of appearing twice. For example, [a,b,c,d] plus c
  // gives [c,a,b,d], and plus e gives [e,a,b,c], dropping d.
  files.removeAll(path);
  files.prepend(path);
  prepareFile();
  QSettings file(m_location.settingsFile, QSettings::IniFormat);
  file.beginGroup(kRecentSection);
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString key = QStringLiteral("File%1").arg(i);
    if (i <= files.size()) {
      file.setValue(key, files.at(i - 1));
    } else {
      // Slots past the list's length are removed, so a shorter list leaves no stale entries.
      file.remove(key);
    }
  }
  file.endGroup();
  file.sync();
  protectFile();
}
