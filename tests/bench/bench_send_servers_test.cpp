// Sending from the form to the local SMTP servers: "&Send" step by step and
// "Send&Mail" in one call, checked in the server's Maildir.
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "bench_fixture.h"
#include "mail_form.h"
#include "main_window.h"
#include "scripted_prompts.h"

namespace {

// The millisecond clock makes each run's subject different, so FindBySubject can pick this run's
// message even if others sit in the Maildir.
QString UniqueSubject(const char* what) {
  return QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(QDateTime::currentMSecsSinceEpoch());
}

// Returns a pointer into messages, which is only valid while that list lives. It matches the
// subject's UTF-8 bytes anywhere in the raw message, and returns nullptr when no message holds
// them.
const QByteArray* FindBySubject(const QList<QByteArray>& messages, const QString& subject) {
  for (const QByteArray& message : messages) {
    if (message.contains(subject.toUtf8())) return &message;
  }
  return nullptr;
}

}  // namespace

class BenchSendServersTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void sendDeliversStepByStep();
  void sendMailDeliversWithAttachments();
  void refusedRecipientEndsInMailSentFailed();

 private:
  MailForm* openForm(int smtpPort);

  MailServers m_servers;
  std::unique_ptr<SettingsFolder> m_folder;
  std::unique_ptr<MainWindow> m_window;
};

// The window is reset first, as it was built on the previous folder's store. Clearing the Maildir
// makes waitForMessages(1) count only this test's mail.
void BenchSendServersTest::init() {
  m_window.reset();
  m_servers = MailServers::FromEnvironment();
  REQUIRE_MAIL_SERVERS(m_servers);
  QVERIFY(m_servers.clearMaildir());
  m_folder = std::make_unique<SettingsFolder>();
}

// The settings for the chosen SMTP port are written before the window is built, so the window
// reads them when it is constructed. Any earlier window is replaced here.
MailForm* BenchSendServersTest::openForm(int smtpPort) {
  m_folder->store().write(m_servers.settingsFor(smtpPort));
  m_window = std::make_unique<MainWindow>(m_folder->store());
  return m_window->newDocument();
}

void BenchSendServersTest::sendDeliversStepByStep() {
  ScriptedPrompts prompts;
  MailForm* form = openForm(m_servers.smtpPort);
  const QString subject = UniqueSubject("Step by step");
  const QString to = m_servers.user + QLatin1Char('@') + m_servers.domain;
  form->setFields(to, QString(), QString(), subject,
                  QStringLiteral("First line of the body.\nSecond line."));
  // Command 32772 is &Send, which returns only after its success message, so the checks below can
  // run straight away.
  m_window->action(32772)->trigger();  // &Send

  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).caption, QStringLiteral("Send Mail"));
  QCOMPARE(prompts.messages.at(0).text, QStringLiteral("Mail sent successful."));
  // waitForMessages gives the server time to drop the message into the Maildir.
  const QList<QByteArray> stored = m_servers.waitForMessages(1);
  QCOMPARE(stored.size(), 1);
  const QByteArray& message = stored.at(0);
  QVERIFY2(message.contains("Subject: " + subject.toUtf8()), message.constData());
  // The body's bare line break arrives in the stored message as CR LF.
  QVERIFY(message.contains("First line of the body.\r\nSecond line."));
  QVERIFY(message.contains(to.toUtf8()));
  // Each reply went into the log, one line end between entries.
  QVERIFY2(form->log().contains(QStringLiteral("250")), qPrintable(form->log()));
  // AppendLogEntry keeps exactly one CR LF between entries, so a blank line in the log would mean
  // an entry was joined wrongly.
  QVERIFY(!form->log().contains(QStringLiteral("\r\n\r\n")));
}

void BenchSendServersTest::sendMailDeliversWithAttachments() {
  QTemporaryDir files;
  const QString textFile = files.path() + QStringLiteral("/notes.txt");
  const QString binaryFile = files.path() + QStringLiteral("/blob.bin");
  {
    QFile text(textFile);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("attached notes\r\n");
    QFile binary(binaryFile);
    QVERIFY(binary.open(QIODevice::WriteOnly));
    // The explicit length of 13 keeps the leading zero byte and the bytes after it; a plain
    // C-string would stop at the first zero.
    binary.write(QByteArray("\x00\x01\x02\xff wrenmail", 13));
  }
  ScriptedPrompts prompts;
  // The two queued paths are consumed by the two Attach File commands, in that order.
  prompts.openFileAnswers = QStringList{textFile, binaryFile};
  MailForm* form = openForm(m_servers.smtpPort);
  const QString subject = UniqueSubject("In one call");
  form->setFields(m_servers.user + QLatin1Char('@') + m_servers.domain, QString(), QString(),
                  subject, QStringLiteral("Body with two attachments."));
  // Command 32783 is Attach File. Each trigger takes the next open-file answer.
  m_window->action(32783)->trigger();
  m_window->action(32783)->trigger();
  m_window->action(32775)->trigger();  // Send&Mail

  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).text, QStringLiteral("Mail sent successful."));
  const QList<QByteArray> stored = m_servers.waitForMessages(1);
  const QByteArray* message = FindBySubject(stored, subject);
  QVERIFY(message != nullptr);
  QVERIFY(message->contains("multipart/mixed"));
  QVERIFY(message->contains("notes.txt"));
  QVERIFY(message->contains("blob.bin"));
  // The binary attachment is looked for in its base64 form, as it travels inside the MIME message.
  QVERIFY(message->contains(QByteArray("\x00\x01\x02\xff wrenmail", 13).toBase64()));
  QVERIFY(message->contains("Body with two attachments."));
  // The library's I2105 entry has to reach the form's log after the send.
  QVERIFY(form->log().contains(QStringLiteral("I2105")));
}

// Postfix refuses mail for a domain it does not serve. Without Postfix the
// test is skipped.
void BenchSendServersTest::refusedRecipientEndsInMailSentFailed() {
  // A port of 0 means the environment started no Postfix server.
  if (m_servers.postfixPort == 0) QSKIP("Postfix was not started");
  ScriptedPrompts prompts;
  MailForm* form = openForm(m_servers.postfixPort);
  // The reserved .invalid domain is not served by the local Postfix, so the recipient is refused.
  form->setFields(QStringLiteral("someone@elsewhere.invalid"), QString(), QString(),
                  UniqueSubject("Refused"), QStringLiteral("Never delivered."));
  m_window->action(32772)->trigger();  // &Send

  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).caption, QStringLiteral("Send Mail"));
  QCOMPARE(prompts.messages.at(0).text, QStringLiteral("Mail sent failed."));
  // The server's refusal of the recipient is the last entry of the log.
  const QString log = form->log();
  // Either the 554 reply code or the refusal text in the log is accepted as proof of the refusal.
  QVERIFY2(log.contains(QStringLiteral("554")) || log.contains(QStringLiteral("Relay access denied")),
           qPrintable(log));
  // A refused recipient must leave the Maildir empty.
  QVERIFY(m_servers.messages().isEmpty());
}

QTEST_MAIN(BenchSendServersTest)
#include "bench_send_servers_test.moc"
