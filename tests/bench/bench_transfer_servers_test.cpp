// Long transfers against the local servers: how often the progress dialog
// repaints during a large retrieval and what the meter costs, Cancel during
// a large retrieval and a large send, UTF-8 text, and secure logins.
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "bench_fixture.h"
#include "mail_form.h"
#include "mail_number_dialog.h"
#include "main_window.h"
#include "meter_widget.h"
#include "progress_dialog.h"
#include "scripted_prompts.h"

namespace {

// Command identifiers passed to MainWindow::action; the tests fire each one with trigger() as if
// the user chose it.
constexpr int kRetrieveToFile = 32784;
constexpr int kProgressBarOn = 32793;
constexpr int kProgressBarOff = 32794;
constexpr int kMailBoxStatus = 32776;
constexpr int kSend = 32772;
constexpr int kSendMail = 32775;

// Counts the paint events of one widget.
class PaintCounter : public QObject {
 public:
  // The filter stays installed for the counter's whole life, so paints from every round of a test
  // add into the one total.
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false only counts the event, and the widget still paints as normal.
    return false;
  }
};

// Presses the progress dialog's Cancel as soon as a transfer's dialog
// shows (its first refresh of the bar comes a twentieth of a second later,
// after many a fast transfer is over); bounded by the dialog's own life.
class CancelWhenShown : public QObject {
 public:
  explicit CancelWhenShown(ProgressDialog* dialog) : m_dialog(dialog) {
    // Polling every 2 ms catches the dialog well inside the 50 ms before its first refresh;
    // pressed is read right after the trigger call returns, so the click has to land while that
    // call is still handling events.
    m_timer.setInterval(2);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
      // The Cancel button has to be enabled as well as visible, so a click on a dialog that is
      // still being set up is not counted as pressed.
      if (m_dialog->isVisible() && m_dialog->cancelButton()->isEnabled()) {
        m_dialog->cancelButton()->click();
        pressed = true;
        // Stopping after the first click keeps Cancel from being pressed again during the same
        // transfer or a later one.
        m_timer.stop();
      }
    });
    m_timer.start();
  }
  bool pressed = false;

 private:
  ProgressDialog* m_dialog;
  QTimer m_timer;
};

// The subject and the body of the one stored message, a line between
// them, as Python's email package decodes them.
QString DecodedSubjectAndBody(const QByteArray& message) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, email, email.policy\n"
                               "m = email.message_from_bytes(sys.stdin.buffer.read(), "
                               "policy=email.policy.default)\n"
                               "sys.stdout.buffer.write((str(m['subject']) + '\\n' + "
                               "m.get_body(('plain',)).get_content()).encode('utf-8'))\n")});
  // Failures come back as text rather than an empty string, so the QCOMPARE that follows fails and
  // shows the cause.
  if (!python.waitForStarted(10000)) return QStringLiteral("<no python>");
  python.write(message);
  python.closeWriteChannel();
  // A timeout or a non-zero exit (for example, no plain body part) returns Python's error output
  // in place of the decoded text.
  if (!python.waitForFinished(30000) || python.exitCode() != 0) {
    return QString::fromUtf8(python.readAllStandardError());
  }
  return QString::fromUtf8(python.readAllStandardOutput());
}

std::function<int(QDialog&)> AnswerNumber(int number) {
  return [number](QDialog& dialog) {
    // Only the mail-number prompt is filled in; any other dialog is reported as accepted without
    // being touched.
    if (auto* ask = qobject_cast<MailNumberDialog*>(&dialog)) {
      ask->setNumberText(QString::number(number));
      ask->accept();
      // The result is whatever accept() set, which is QDialog::Accepted.
      return ask->result();
    }
    return int(QDialog::Accepted);
  };
}

}  // namespace

class BenchTransferServersTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void meterCostOfALargeRetrieval();
  void cancelStopsALargeRetrieval();
  void cancelStopsALargeSend();
  void textThatIsNotAsciiIsDeclaredUtf8();
  void recipientWithAnUnquotedNameIsExplained();
  void secureLoginsVerifyTheCertificate();

 private:
  MailServers m_servers;
  std::unique_ptr<SettingsFolder> m_folder;
  std::unique_ptr<MainWindow> m_window;
};

void BenchTransferServersTest::init() {
  // The old window was built on the old folder's store, so it is destroyed before m_folder is
  // replaced below.
  m_window.reset();
  m_servers = MailServers::FromEnvironment();
  REQUIRE_MAIL_SERVERS(m_servers);
  // Each test starts from an empty maildir, so message counts and waits see only what that test
  // stored.
  QVERIFY(m_servers.clearMaildir());
  m_folder = std::make_unique<SettingsFolder>();
  // The settings are written before the window is built, so the window reads them from the start.
  m_folder->store().write(m_servers.settingsFor(m_servers.smtpPort));
  m_window = std::make_unique<MainWindow>(m_folder->store());
  m_window->show();
  m_window->newDocument();
}

void BenchTransferServersTest::meterCostOfALargeRetrieval() {
  QVERIFY(m_servers.dropMessage(LargeMessage(5 * 1024 * 1024)));
  QTemporaryDir out;
  ScriptedPrompts prompts;
  prompts.onDialog = AnswerNumber(1);
  ProgressDialog* dialog = m_window->progressDialog();
  PaintCounter meterPaints(dialog->meter());
  // Each round uses its own output file, so the size check below sees only the data that round
  // saved.
  for (const bool meterOn : {true, false}) {
    // Turning the meter off in the second round gives a timing with no bar repaints to set against
    // the first.
    m_window->action(meterOn ? kProgressBarOn : kProgressBarOff)->trigger();
    const QString path = out.filePath(meterOn ? QStringLiteral("on.eml") : QStringLiteral("off.eml"));
    // The save prompt takes its answer from this list, so each retrieval writes to that round's
    // path.
    prompts.openFileAnswers = QStringList{path};
    QElapsedTimer timer;
    timer.start();
    m_window->action(kRetrieveToFile)->trigger();
    const qint64 elapsed = timer.elapsed();
    // A file larger than the 5 MiB payload shows that the whole message reached disk.
    QVERIFY2(QFileInfo(path).size() > 5 * 1024 * 1024, qPrintable(path));
    // One round each, the first on a cold server: for figures that compare,
    // see mailbench_meter_bench.
    qInfo("5 MB retrieval with the meter %s: %lld ms", meterOn ? "on" : "off", elapsed);
    if (meterOn) {
      // Bounded by the percentage steps and the refresh rate, not by the
      // hundreds of blocks (or tens of thousands of lines).
      const int bound = 101 + 2 * int(elapsed / 50) + 4;
      qInfo("refreshes %d, meter paints %d, bound %d", dialog->refreshes(), meterPaints.paints,
            bound);
      // More than one refresh shows that the bar was updated while the data arrived, not only at
      // the end.
      QVERIFY(dialog->refreshes() > 1);
      QVERIFY(dialog->refreshes() <= bound);
      QVERIFY(meterPaints.paints <= 2 * bound);
      // complete equal to job shows that the meter reached its end instead of stopping partway.
      QCOMPARE(dialog->meter()->complete(), dialog->meter()->job());
    }
  }
}

void BenchTransferServersTest::cancelStopsALargeRetrieval() {
  QVERIFY(m_servers.dropMessage(LargeMessage(8 * 1024 * 1024)));
  QTemporaryDir out;
  const QString path = out.filePath(QStringLiteral("large.eml"));
  ScriptedPrompts prompts;
  prompts.onDialog = AnswerNumber(1);
  prompts.openFileAnswers = QStringList{path};
  m_window->action(kProgressBarOn)->trigger();
  MailForm* form = m_window->activeForm();
  CancelWhenShown cancel(m_window->progressDialog());
  m_window->action(kRetrieveToFile)->trigger();
  // Cancel must have been pressed during the trigger call, or the retrieval ran to its end and
  // this test shows nothing.
  QVERIFY(cancel.pressed);
  QCOMPARE(prompts.messages.size(), 1);
  QVERIFY(prompts.messages.at(0).warning);
  QVERIFY2(prompts.messages.at(0).text.contains(QStringLiteral("E2014")),
           qPrintable(prompts.messages.at(0).text));
  // Nothing under the chosen name, and no piece of it beside.
  QVERIFY(!QFileInfo::exists(path));
  // Hidden files are listed too, so a partly written temporary file left in the folder would fail
  // the test.
  QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  QVERIFY(form->log().contains(QStringLiteral("E2014")));
  // QTRY_VERIFY keeps checking while events run, because the dialog may hide only after the
  // command returns.
  QTRY_VERIFY(!m_window->progressDialog()->isVisible());

  // The server was left cleanly: the next command works, the message is
  // still there.
  prompts.messages.clear();
  // From here on, every dialog is simply accepted, so the status command asks for no message
  // number.
  prompts.onDialog = [](QDialog&) { return int(QDialog::Accepted); };
  m_window->action(kMailBoxStatus)->trigger();
  // value(0) gives an empty entry when there are no messages, so the failure text is safe to build
  // either way.
  QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.messages.value(0).text));
  // The canceled retrieval left the message on the server.
  QCOMPARE(m_servers.messages().size(), 1);
}

void BenchTransferServersTest::cancelStopsALargeSend() {
  QTemporaryDir dir;
  const QString attachment = dir.filePath(QStringLiteral("large.bin"));
  {
    // The file sits in its own block so that QFile closes and flushes it before the form attaches
    // it.
    QFile file(attachment);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(LargeMessage(6 * 1024 * 1024)) > 0);
  }
  ScriptedPrompts prompts;
  m_window->action(kProgressBarOn)->trigger();
  MailForm* form = m_window->activeForm();
  form->setFields(QStringLiteral("demo@example.test"), {}, {}, QStringLiteral("Stopped send"),
                  QStringLiteral("With a large file."));
  form->addAttachment(attachment);
  CancelWhenShown cancel(m_window->progressDialog());
  m_window->action(kSendMail)->trigger();
  QVERIFY(cancel.pressed);
  QCOMPARE(prompts.messages.size(), 1);
  // Only the failure notice is shown; the log below carries the E2014 code.
  QCOMPARE(prompts.messages.at(0).text, QStringLiteral("Mail sent failed."));
  QVERIFY2(form->log().contains(QStringLiteral("E2014")), qPrintable(form->log()));
  QTRY_VERIFY(!m_window->progressDialog()->isVisible());
  QVERIFY(m_servers.messages().isEmpty());
  // After a canceled send the form still holds the message, and nothing reached the server.
  QVERIFY(form->hasUnsentMessage());
}

void BenchTransferServersTest::textThatIsNotAsciiIsDeclaredUtf8() {
  const QString body = QStringLiteral("Schöne Grüße – €5");
  ScriptedPrompts prompts;
  MailForm* form = m_window->activeForm();
  // Both send commands must declare UTF-8, so each command runs once on the same form.
  for (const int command : {kSend, kSendMail}) {
    // The maildir and the messages are cleared each round, so waitForMessages(1) returns only this
    // round's message.
    QVERIFY(m_servers.clearMaildir());
    prompts.messages.clear();
    form->setFields(QStringLiteral("demo@example.test"), {}, {}, QStringLiteral("Grüße"), body);
    m_window->action(command)->trigger();
    QCOMPARE(prompts.messages.size(), 1);
    QCOMPARE(prompts.messages.at(0).text, QStringLiteral("Mail sent successful."));
    QVERIFY(!form->hasUnsentMessage());
    const QList<QByteArray> stored = m_servers.waitForMessages(1);
    QCOMPARE(stored.size(), 1);
    // The raw message must name utf-8 as its charset, and the decoded round trip below must give
    // back the exact text.
    QVERIFY2(stored.at(0).contains("charset=\"utf-8\""), stored.at(0).constData());
    // The decoded text is the subject, a newline, then the body; trimmed() drops any trailing line
    // end the body decoding adds.
    QCOMPARE(DecodedSubjectAndBody(stored.at(0)).trimmed(), QStringLiteral("Grüße\n") + body);
  }
}

void BenchTransferServersTest::recipientWithAnUnquotedNameIsExplained() {
  ScriptedPrompts prompts;
  MailForm* form = m_window->activeForm();
  form->setFields(QStringLiteral("Ann Other <ann@example.test>"), {}, {}, QStringLiteral("Hi"),
                  QStringLiteral("Hello"));
  m_window->action(kSend)->trigger();
  qInfo("%s", qPrintable(form->log()));
  // If the library accepts the display name without quotes there is nothing to explain, so the
  // check is skipped rather than failed.
  if (prompts.messages.value(0).text == QStringLiteral("Mail sent successful.")) {
    QSKIP("the library sent the named recipient as it is");
  }
  QVERIFY2(form->log().contains(QStringLiteral("needs double quotes")), qPrintable(form->log()));
}

// STARTTLS with AUTH on the submission port and POP3 over TLS, against the
// servers' own CA.
void BenchTransferServersTest::secureLoginsVerifyTheCertificate() {
  const int submission = qEnvironmentVariableIntValue("WRENMAIL_SUBMISSION_PORT");
  const int pop3Tls = qEnvironmentVariableIntValue("WRENMAIL_POP3_TLS_PORT");
  const QString caFile = qEnvironmentVariable("WRENMAIL_CA_FILE");
  // Without all three variables the TLS servers are not there to test against.
  if (submission == 0 || pop3Tls == 0 || caFile.isEmpty()) QSKIP("no TLS servers");
  MailSettings settings = m_servers.settingsFor(submission);
  settings.smtpSecurity = 1;
  settings.smtpUser = qEnvironmentVariable("WRENMAIL_SMTP_AUTH_USER", QStringLiteral("demo"));
  settings.smtpSecret = qEnvironmentVariable("WRENMAIL_SMTP_AUTH_SECRET", QStringLiteral("demo-pass"));
  settings.pop3Host = QStringLiteral("127.0.0.1:%1").arg(pop3Tls);
  settings.pop3Security = 2;
  settings.caFile = caFile;
  // The new settings are written to the store that the existing window already uses.
  m_folder->store().write(settings);

  ScriptedPrompts prompts;
  MailForm* form = m_window->activeForm();
  form->setFields(QStringLiteral("demo@example.test"), {}, {}, QStringLiteral("Over TLS"),
                  QStringLiteral("Sent after STARTTLS."));
  m_window->action(kSendMail)->trigger();
  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).text, QStringLiteral("Mail sent successful."));
  QVERIFY2(form->log().contains(QStringLiteral("SMTP over TLS (STARTTLS), certificate verified")),
           qPrintable(form->log()));
  QCOMPARE(m_servers.waitForMessages(1).size(), 1);
  // The login secret must not show up anywhere in the form's log.
  QVERIFY(!form->log().contains(settings.smtpSecret));

  prompts.messages.clear();
  prompts.onDialog = [](QDialog&) { return int(QDialog::Accepted); };
  m_window->action(kMailBoxStatus)->trigger();
  // No message means the POP3 login over TLS succeeded.
  QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.messages.value(0).text));
  QVERIFY2(form->log().contains(QStringLiteral("POP3 over TLS, certificate verified")),
           qPrintable(form->log()));

  // Without the servers' CA (the system's store) the certificate is refused.
  settings.caFile.clear();
  // The same settings with no CA file are expected to fail verification; the warning must come as
  // a Logon Error.
  m_folder->store().write(settings);
  prompts.messages.clear();
  m_window->action(kMailBoxStatus)->trigger();
  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).caption, QStringLiteral("Logon Error"));
  QVERIFY(prompts.messages.at(0).warning);
}

// QTEST_MAIN runs every private slot as a test and calls init() before each one.
QTEST_MAIN(BenchTransferServersTest)
#include "bench_transfer_servers_test.moc"
