// The "Mail Address" settings: Mail Setup writes them, a later start reads
// them back, and the POP3 password is never stored in clear text.
#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QSettings>
#include <QtTest>

#include "bench_fixture.h"
#include "mail_setup_dialog.h"
#include "main_window.h"
#include "password_vault.h"
#include "scripted_prompts.h"

namespace {

// The non-ASCII letter checks that the password survives sealing and the ini file as UTF-8.
const QString kPassword = QStringLiteral("s3cret-pässword");

// Every field of the seven-key group is set, so Compare checks a full round trip.
MailSettings Filled() {
  MailSettings settings;
  settings.smtpHost = QStringLiteral("smtp.example.test");
  settings.pop3Host = QStringLiteral("pop.example.test");
  settings.domain = QStringLiteral("example.test");
  settings.userName = QStringLiteral("Demo User");
  settings.smtpId = QStringLiteral("demo");
  settings.pop3Id = QStringLiteral("demo-pop");
  settings.pop3Password = kPassword;
  return settings;
}

// A missing or unreadable file gives an empty array, so a comparison of bytes before and after
// still works.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Comparing field by field makes a failing QCOMPARE name the field that differs.
void Compare(const MailSettings& a, const MailSettings& b) {
  QCOMPARE(a.smtpHost, b.smtpHost);
  QCOMPARE(a.pop3Host, b.pop3Host);
  QCOMPARE(a.domain, b.domain);
  QCOMPARE(a.userName, b.userName);
  QCOMPARE(a.smtpId, b.smtpId);
  QCOMPARE(a.pop3Id, b.pop3Id);
  QCOMPARE(a.pop3Password, b.pop3Password);
}

}  // namespace

class BenchSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void mailSetupIsPersistedAndReused();
  void fileHoldsTheSevenKeysOfMailAddress();
  void cancelWritesNothing();
  void passwordIsSealedWithAKeyOnlyTheUserReads();
  void clearTextPasswordOfAnOlderFileIsUsedAndSealed();
  void changedOrForeignValueIsNotDecrypted();
  void secureLoginSettingsRoundTripWithTheSecretSealed();
  void freshStartKeepsFolderAndFilesPrivate();
};

// Old values are written first so the test can show that the dialog opens with what the file
// holds.
void BenchSettingsTest::mailSetupIsPersistedAndReused() {
  SettingsFolder folder;
  MailSettings old;
  old.smtpHost = QStringLiteral("old-smtp");
  old.pop3Host = QStringLiteral("old-pop");
  folder.store().write(old);
  ScriptedPrompts prompts;
  const MailSettings wanted = Filled();
  QString startedWith;
  {
    // The window lives only in this block, so it is gone before the settings are read back.
    MainWindow window(folder.store());
    window.newDocument();
    prompts.onDialog = [&wanted, &startedWith](QDialog& dialog) {
      auto set = [&dialog](const char* name, const QString& value) {
        dialog.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(value);
      };
      // The dialog starts with what the file holds.
      startedWith = dialog.findChild<QLineEdit*>(QStringLiteral("smtpHost"))->text();
      set("smtpHost", wanted.smtpHost);
      set("pop3Host", wanted.pop3Host);
      set("domain", wanted.domain);
      set("userName", wanted.userName);
      set("smtpId", wanted.smtpId);
      set("pop3Id", wanted.pop3Id);
      set("pop3Password", wanted.pop3Password);
      // Accepting before returning result() lets the caller see Accepted, and the dialog writes
      // its fields as it is accepted.
      dialog.accept();
      return dialog.result();
    };
    // Command 32773 is S&etup, which runs the Mail Setup dialog.
    window.action(32773)->trigger();
  }
  QCOMPARE(prompts.dialogsRun, QStringList{QStringLiteral("mailSetupDialog")});
  QCOMPARE(startedWith, QStringLiteral("old-smtp"));

  // A later start, with a store of its own on the same files.
  SettingsStore again(SettingsLocationIn(folder.path()));
  Compare(again.read(), wanted);
  MailSetupDialog reopened(again);
  auto* password = reopened.findChild<QLineEdit*>(QStringLiteral("pop3Password"));
  QCOMPARE(password->text(), kPassword);
  // The reopened dialog shows the decrypted password, but masked.
  QCOMPARE(password->echoMode(), QLineEdit::Password);
  QCOMPARE(reopened.findChild<QLineEdit*>(QStringLiteral("userName"))->text(),
           QStringLiteral("Demo User"));
}

// The [Mail Address] group must hold exactly these seven keys, with the spaced names as stored.
void BenchSettingsTest::fileHoldsTheSevenKeysOfMailAddress() {
  SettingsFolder folder;
  folder.store().write(Filled());
  QSettings file(folder.store().location().settingsFile, QSettings::IniFormat);
  QVERIFY(file.childGroups().contains(QStringLiteral("Mail Address")));
  file.beginGroup(QStringLiteral("Mail Address"));
  QStringList keys = file.childKeys();
  // The keys are sorted before comparing, so their order in the file does not matter.
  keys.sort();
  QCOMPARE(keys, (QStringList{"Domain", "Pop3 Host", "Pop3 id", "Pop3 passwd", "Smtp Host",
                              "Smtp id", "User Name"}));
  QCOMPARE(file.value(QStringLiteral("Smtp Host")).toString(), QStringLiteral("smtp.example.test"));
  QCOMPARE(file.value(QStringLiteral("User Name")).toString(), QStringLiteral("Demo User"));
}

void BenchSettingsTest::cancelWritesNothing() {
  SettingsFolder folder;
  folder.store().write(Filled());
  const QByteArray before = FileBytes(folder.store().location().settingsFile);
  MailSetupDialog dialog(folder.store());
  dialog.findChild<QLineEdit*>(QStringLiteral("smtpHost"))->setText(QStringLiteral("changed"));
  // Rejecting the dialog must not touch the file, even with a changed field; the bytes stay
  // identical.
  dialog.reject();
  QCOMPARE(FileBytes(folder.store().location().settingsFile), before);
}

void BenchSettingsTest::passwordIsSealedWithAKeyOnlyTheUserReads() {
  SettingsFolder folder;
  folder.store().write(Filled());
  const QByteArray ini = FileBytes(folder.store().location().settingsFile);
  QVERIFY(!ini.isEmpty());
  // Neither the whole password nor its first word may appear. The stored value carries the
  // aes256gcm: prefix instead.
  QVERIFY(!ini.contains(kPassword.toUtf8()));
  QVERIFY(!ini.contains("s3cret"));
  QVERIFY(ini.contains("aes256gcm:"));

  struct stat info {};
  QCOMPARE(::stat(QFile::encodeName(folder.store().location().keyFile).constData(), &info), 0);
  // The key file is readable only by its owner and holds 32 bytes, a 256-bit key.
  QCOMPARE(info.st_mode & 0777, 0600u);
  QCOMPARE(int(info.st_size), 32);

  // Two seals of the same password differ (a fresh nonce each time), and
  // an empty password stays empty.
  PasswordVault vault(folder.store().location().keyFile);
  // seal and open return optionals; the test dereferences them because sealing with a working key
  // file is expected to succeed.
  QVERIFY(*vault.seal(kPassword) != *vault.seal(kPassword));
  QCOMPARE(*vault.open(*vault.seal(kPassword)), kPassword);
  QCOMPARE(*vault.seal(QString()), QString());
}

void BenchSettingsTest::clearTextPasswordOfAnOlderFileIsUsedAndSealed() {
  SettingsFolder folder;
  const QString ini = folder.store().location().settingsFile;
  // The file is written in the older layout, with the password in clear text.
  WriteFile(ini, "[Mail Address]\nPop3 Host=pop.example.test\nPop3 id=demo\n"
                 "Pop3 passwd=plain-old-secret\n");
  // The first read returns the clear password and rewrites the file sealed. The third read, after
  // the file no longer holds the clear text, proves the sealed value opens to the same password.
  QCOMPARE(folder.store().read().pop3Password, QStringLiteral("plain-old-secret"));
  QCOMPARE(folder.store().read().pop3Host, QStringLiteral("pop.example.test"));
  const QByteArray after = FileBytes(ini);
  QVERIFY2(!after.contains("plain-old-secret"), after.constData());
  QVERIFY(after.contains("aes256gcm:"));
  QCOMPARE(folder.store().read().pop3Password, QStringLiteral("plain-old-secret"));
}

void BenchSettingsTest::changedOrForeignValueIsNotDecrypted() {
  SettingsFolder folder;
  folder.store().write(Filled());
  const QString iniPath = folder.store().location().settingsFile;
  QSettings file(iniPath, QSettings::IniFormat);
  const QString sealed = file.value(QStringLiteral("Mail Address/Pop3 passwd")).toString();
  PasswordVault vault(folder.store().location().keyFile);
  QCOMPARE(*vault.open(sealed), kPassword);

  // One changed character of the ciphertext: refused, not garbled.
  QString changed = sealed;
  // The changed character is eight from the end, inside the encoded ciphertext. Flipping between A
  // and B makes sure it really differs from before.
  const qsizetype at = changed.size() - 8;
  changed[at] = changed.at(at) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  QVERIFY(!vault.open(changed).has_value());
  // Both a bare prefix and a body that is not valid encoding are refused outright.
  QVERIFY(!vault.open(QStringLiteral("aes256gcm:")).has_value());
  QVERIFY(!vault.open(QStringLiteral("aes256gcm:!!!")).has_value());

  // Another user's key (another folder) cannot open it either.
  SettingsFolder other;
  PasswordVault otherVault(other.store().location().keyFile);
  // Sealing once with the other vault makes sure its own key is in place, so the refusal below
  // comes from the key not matching.
  QVERIFY(otherVault.seal(QStringLiteral("x")).has_value());
  QVERIFY(!otherVault.open(sealed).has_value());

  // Without its key the setting reads as no password.
  QVERIFY(QFile::remove(folder.store().location().keyFile));
  // With the key file gone, reading gives an empty password rather than failing.
  QCOMPARE(folder.store().read().pop3Password, QString());
}

void BenchSettingsTest::secureLoginSettingsRoundTripWithTheSecretSealed() {
  SettingsFolder folder;
  const QString secret = QStringLiteral("smtp-sëcret-42");
  ScriptedPrompts prompts;
  // The queued path is the answer to the browseCaFile button's file question.
  prompts.openFileAnswers = QStringList{QStringLiteral("/etc/ssl/private-ca.pem")};
  {
    folder.store().write(Filled());
    MailSetupDialog dialog(folder.store());
    // The security choices are stored as combo-box indices and read back as the same integers; 1
    // for SMTP and 2 for POP3 both count as secure below.
    dialog.findChild<QComboBox*>(QStringLiteral("smtpSecurity"))->setCurrentIndex(1);
    dialog.findChild<QComboBox*>(QStringLiteral("pop3Security"))->setCurrentIndex(2);
    dialog.findChild<QLineEdit*>(QStringLiteral("smtpUser"))->setText(QStringLiteral("demo"));
    auto* secretEdit = dialog.findChild<QLineEdit*>(QStringLiteral("smtpSecret"));
    QCOMPARE(secretEdit->echoMode(), QLineEdit::Password);
    secretEdit->setText(secret);
    dialog.findChild<QPushButton*>(QStringLiteral("browseCaFile"))->click();
    // Accepting writes the settings, and the block ends the dialog before the read.
    dialog.accept();
  }
  const MailSettings read = SettingsStore(SettingsLocationIn(folder.path())).read();
  Compare(read, Filled());
  QCOMPARE(read.smtpSecurity, 1);
  QCOMPARE(read.pop3Security, 2);
  QCOMPARE(read.smtpUser, QStringLiteral("demo"));
  QCOMPARE(read.smtpSecret, secret);
  QCOMPARE(read.caFile, QStringLiteral("/etc/ssl/private-ca.pem"));
  QVERIFY(read.wantsSecureSmtp() && read.wantsSecurePop3());

  const QByteArray ini = FileBytes(folder.store().location().settingsFile);
  // Neither the SMTP secret nor its first six characters may appear in the file.
  QVERIFY2(!ini.contains(secret.toUtf8()) && !ini.contains("smtp-s"), ini.constData());
  // A sealed value is bound to its key: the SMTP secret copied over the
  // POP3 password does not open.
  QSettings file(folder.store().location().settingsFile, QSettings::IniFormat);
  const QString sealedSecret = file.value(QStringLiteral("Mail Address/Smtp secret")).toString();
  QVERIFY(PasswordVault::isSealed(sealedSecret));
  PasswordVault vault(folder.store().location().keyFile);
  // open without a second argument, the form that opened the POP3 password earlier, refuses this
  // value. Only with the value's own key name, "Smtp secret", does it open.
  QVERIFY(!vault.open(sealedSecret).has_value());
  QCOMPARE(*vault.open(sealedSecret, QStringLiteral("Smtp secret")), secret);

  // Plain settings again: the secure keys leave the file.
  folder.store().write(Filled());
  QSettings plain(folder.store().location().settingsFile, QSettings::IniFormat);
  plain.beginGroup(QStringLiteral("Mail Address"));
  QCOMPARE(plain.childKeys().size(), 7);
  QVERIFY(!folder.store().read().wantsSecureSmtp());
}

void BenchSettingsTest::freshStartKeepsFolderAndFilesPrivate() {
  QTemporaryDir home;
  const QString folderPath = home.filePath(QStringLiteral("config/wrenmail"));
  SettingsStore store(SettingsLocationIn(folderPath));
  // A umask of 022 would leave new files group- and world-readable, so the store has to set
  // private modes itself. The old mask is put back right after.
  const mode_t oldMask = ::umask(022);
  store.write(Filled());
  // Adding a recent file is a second write into the same folder.
  store.addRecentFile(QStringLiteral("/tmp/some.eml"));
  ::umask(oldMask);
  auto modeOf = [](const QString& path) {
    struct stat info {};
    // A failed stat returns 0777, so a missing file fails every mode comparison.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0777u;
  };
  QCOMPARE(modeOf(folderPath), 0700u);
  QCOMPARE(modeOf(store.location().settingsFile), 0600u);
  QCOMPARE(modeOf(store.location().keyFile), 0600u);

  // A file an older version left readable to all is made private again.
  QVERIFY(::chmod(QFile::encodeName(store.location().settingsFile).constData(), 0644) == 0);
  // Rewriting the settings must bring a loosened file back to owner-only access.
  store.write(Filled());
  QCOMPARE(modeOf(store.location().settingsFile), 0600u);
}

QTEST_MAIN(BenchSettingsTest)
#include "bench_settings_test.moc"
