// The mailbox commands against the local Dovecot: status, list, retrieve
// with the viewer, delete, and the refusals.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "bench_fixture.h"
#include "library_text.h"
#include "mail_form.h"
#include "mail_number_dialog.h"
#include "main_window.h"
#include "result_dialog.h"
#include "scripted_prompts.h"
#include "viewer_checks.h"

namespace {

// Answers the "Mail Number" dialog with `number`, and hands every other
// dialog to `rest`.
std::function<int(QDialog&)> NumberThen(int number,
                                        std::function<int(QDialog&)> rest = nullptr) {
  // The lambda keeps its own copies of number and rest, so it stays usable after NumberThen
  // returns and can answer several dialogs in a row.
  return [number, rest](QDialog& dialog) {
    // qobject_cast yields null for any dialog that is not a MailNumberDialog, and such a dialog
    // falls through to rest.
    if (auto* ask = qobject_cast<MailNumberDialog*>(&dialog)) {
      ask->setNumberText(QString::number(number));
      ask->accept();
      // After accept() the result is QDialog::Accepted, which reports the number as confirmed.
      return ask->result();
    }
    return rest ? rest(dialog) : int(QDialog::Accepted);
  };
}

}  // namespace

// QtTest runs each private slot as a test and calls init before every one, so each test starts
// with an emptied Maildir and fresh settings.
class BenchMailboxServersTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void statusShowsTheStatLine();
  void listOnAnEmptyMailboxShowsTheListMailBox();
  void listShowsTheListLines();
  void retrieveOpensTheViewerAndSavesDecodedParts();
  void retrieveOfNumberZeroShowsTheRefusal();
  void negativeNumberDoesNotLogOn();
  void quickScanShowsTheHeader();
  void retrieveToFileWritesTheMessage();
  void lastMailReadLogsTheServersAnswer();
  void deleteRemovesTheMessage();
  void deleteOfNumberZeroDoesNothing();
  void wrongPasswordShowsLogonError();

 private:
  MailForm* openForm();

  MailServers m_servers;
  std::unique_ptr<SettingsFolder> m_folder;
  std::unique_ptr<MainWindow> m_window;
};

void BenchMailboxServersTest::init() {
  // The previous test's window goes before m_folder is replaced, so it is never alive while the
  // settings folder it was built from is destroyed.
  m_window.reset();
  m_servers = MailServers::FromEnvironment();
  // Skipping or failing inside init ends the coming test before anything touches the servers.
  REQUIRE_MAIL_SERVERS(m_servers);
  QVERIFY(m_servers.clearMaildir());
  m_folder = std::make_unique<SettingsFolder>();
  // Written before openForm makes the window, so the window is built on a store that already holds
  // these settings.
  m_folder->store().write(m_servers.settingsFor(m_servers.smtpPort));
}

MailForm* BenchMailboxServersTest::openForm() {
  // Each call replaces m_window, destroying any window made earlier in the same test.
  m_window = std::make_unique<MainWindow>(m_folder->store());
  return m_window->newDocument();
}

void BenchMailboxServersTest::statusShowsTheStatLine() {
  // One message in the mailbox, so the reply should start with a count of 1.
  QVERIFY(m_servers.dropMessage(ReadTestData(QStringLiteral("plain.eml"))));
  ScriptedPrompts prompts;
  QString shown;
  prompts.onDialog = [&shown](QDialog& dialog) {
    // The cast takes the dialog to be a ResultDialog; the dialogsRun check below confirms it was
    // the only dialog shown.
    shown = static_cast<ResultDialog&>(dialog).text();
    return int(QDialog::Accepted);
  };
  MailForm* form = openForm();
  // The action is looked up by its command id and triggered as a menu choice would be.
  m_window->action(32776)->trigger();
  QCOMPARE(prompts.dialogsRun, QStringList{QStringLiteral("resultDialog")});
  QVERIFY2(shown.startsWith(QStringLiteral("+OK 1 ")), qPrintable(shown));
  QVERIFY(prompts.messages.isEmpty());
  QVERIFY(form->log().contains(QStringLiteral("+OK 1 ")));
}

void BenchMailboxServersTest::listOnAnEmptyMailboxShowsTheListMailBox() {
  ScriptedPrompts prompts;
  openForm();
  m_window->action(32777)->trigger();
  // With an empty mailbox the outcome is a single message box instead of the result dialog.
  QVERIFY(!prompts.dialogsRun.contains(QStringLiteral("resultDialog")));
  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).caption, QStringLiteral("List Mail"));
  QVERIFY2(prompts.messages.at(0).text.contains(QStringLiteral("+OK")),
           qPrintable(prompts.messages.at(0).text));
}

void BenchMailboxServersTest::listShowsTheListLines() {
  // Two messages, so the listing should hold lines numbered 1 and 2.
  QVERIFY(m_servers.dropMessage(ReadTestData(QStringLiteral("plain.eml"))));
  QVERIFY(m_servers.dropMessage(ReadTestData(QStringLiteral("multipart.eml"))));
  ScriptedPrompts prompts;
  QString shown;
  prompts.onDialog = [&shown](QDialog& dialog) {
    shown = static_cast<ResultDialog&>(dialog).text();
    return int(QDialog::Accepted);
  };
  openForm();
  m_window->action(32777)->trigger();
  QVERIFY(prompts.messages.isEmpty());
  QVERIFY2(shown.contains(QStringLiteral("1 ")) && shown.contains(QStringLiteral("2 ")),
           qPrintable(shown));
}

void BenchMailboxServersTest::retrieveOpensTheViewerAndSavesDecodedParts() {
  QVERIFY(m_servers.dropMessage(ReadTestData(QStringLiteral("multipart.eml"))));
  QTemporaryDir out;
  const QString savedPath = out.path() + QStringLiteral("/data.bin");
  ScriptedPrompts prompts;
  // The save-file prompt is answered with savedPath, so the part picked in the viewer is written
  // there.
  prompts.saveFileAnswers = QStringList{savedPath};
  bool viewed = false;
  // The number dialog gets 1; the next dialog is taken to be the viewer, where part index 4 is
  // clicked to save it.
  prompts.onDialog = NumberThen(1, [&viewed](QDialog& dialog) {
    auto& viewer = static_cast<MailViewerDialog&>(dialog);
    CheckMultipartViewer(viewer);
    ClickPart(viewer, 4);
    viewed = true;
    return int(QDialog::Accepted);
  });
  MailForm* form = openForm();
  m_window->action(32778)->trigger();
  // Proves the viewer was actually shown, not only the number dialog.
  QVERIFY(viewed);
  // Saving says where the part went.
  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).text, QStringLiteral("Part 5 saved to %1").arg(savedPath));
  QFile saved(savedPath);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  // Comparing with data.bin checks that the saved part was decoded back to its original bytes.
  QCOMPARE(saved.readAll(), ReadTestData(QStringLiteral("data.bin")));
  // The answer to QUIT is logged last.
  QVERIFY2(form->log().endsWith(QStringLiteral("+OK Logging out.\r\n")) ||
               form->log().contains(QStringLiteral("Logging out")),
           qPrintable(form->log()));
}

void BenchMailboxServersTest::retrieveOfNumberZeroShowsTheRefusal() {
  QVERIFY(m_servers.dropMessage(ReadTestData(QStringLiteral("plain.eml"))));
  ScriptedPrompts prompts;
  prompts.onDialog = NumberThen(0);
  openForm();
  // The 0 reaches the server, whose -ERR reply is shown in an error box; in
  // deleteOfNumberZeroDoesNothing the same 0 never reaches the server.
  m_window->action(32778)->trigger();
  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).caption, QStringLiteral("Retrieve Mail Error"));
  QVERIFY2(prompts.messages.at(0).text.contains(QStringLiteral("-ERR")),
           qPrintable(prompts.messages.at(0).text));
}

void BenchMailboxServersTest::negativeNumberDoesNotLogOn() {
  ScriptedPrompts prompts;
  prompts.onDialog = NumberThen(-1);
  MailForm* form = openForm();
  // The same prompts answer both commands with -1; the empty log shows that neither one connected.
  for (int command : {32778, 32788}) m_window->action(command)->trigger();
  QVERIFY(prompts.messages.isEmpty());
  QVERIFY(form->log().isEmpty());
}

void BenchMailboxServersTest::quickScanShowsTheHeader() {
  QVERIFY(m_servers.dropMessage(ReadTestData(QStringLiteral("multipart.eml"))));
  ScriptedPrompts prompts;
  QString subject;
  QString from;
  prompts.onDialog = NumberThen(1, [&](QDialog& dialog) {
    auto& viewer = static_cast<MailViewerDialog&>(dialog);
    subject = viewer.subject();
    from = viewer.from();
    return int(QDialog::Accepted);
  });
  openForm();
  m_window->action(32788)->trigger();
  QVERIFY(prompts.messages.isEmpty());
  QCOMPARE(subject, QStringLiteral("Parts for the viewer"));
  QCOMPARE(from, QStringLiteral("Bench Sender <sender@example.test>"));
  QCOMPARE(m_servers.messages().size(), 1);  // only looked at
}

void BenchMailboxServersTest::retrieveToFileWritesTheMessage() {
  QVERIFY(m_servers.dropMessage(ReadTestData(QStringLiteral("plain.eml"))));
  QTemporaryDir out;
  const QString path = out.path() + QStringLiteral("/message.txt");
  ScriptedPrompts prompts;
  prompts.onDialog = NumberThen(1);
  // The file prompt is answered with path, which becomes where the retrieved message is written.
  prompts.openFileAnswers = QStringList{path};
  openForm();
  m_window->action(32784)->trigger();
  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).text, QStringLiteral("Mail # 1 saved to %1").arg(path));
  // Success is shown as a plain information box, not a warning.
  QVERIFY(!prompts.messages.at(0).warning);
  // Only the file itself is left in its folder.
  QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"message.txt"});
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray stored = file.readAll();
  QVERIFY2(stored.contains("Subject: A plain message"), stored.constData());
  QVERIFY(stored.contains("Just one line of text."));
}

// Dovecot does not know LAST: the refusal goes into the log, and no number
// is shown.
void BenchMailboxServersTest::lastMailReadLogsTheServersAnswer() {
  ScriptedPrompts prompts;
  MailForm* form = openForm();
  // This command asks for no number and shows nothing; only the log records the outcome.
  m_window->action(32780)->trigger();
  QVERIFY(prompts.dialogsRun.isEmpty());
  QVERIFY(prompts.messages.isEmpty());
  QVERIFY2(form->log().contains(QStringLiteral("-ERR")), qPrintable(form->log()));
}

void BenchMailboxServersTest::deleteRemovesTheMessage() {
  QVERIFY(m_servers.dropMessage(ReadTestData(QStringLiteral("plain.eml"))));
  ScriptedPrompts prompts;
  prompts.onDialog = NumberThen(1);
  prompts.answerYes = true;  // to "Delete mail # 1 from the server?"
  openForm();
  // The number dialog gives 1 and the confirmation is answered yes.
  m_window->action(32781)->trigger();
  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).caption, QStringLiteral("Delete Mail"));
  QCOMPARE(prompts.messages.at(0).text, QStringLiteral("Delete mail # 1 successful."));
  // messages() reads the Maildir directly, so this checks the server really removed the file.
  QVERIFY(m_servers.messages().isEmpty());

  // The mailbox is empty now: deleting again fails.
  prompts.messages.clear();
  // prompts still answers 1 and yes, so the second attempt targets a message that no longer
  // exists.
  m_window->action(32781)->trigger();
  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).text, QStringLiteral("Delete mail # 1 failed."));
}

void BenchMailboxServersTest::deleteOfNumberZeroDoesNothing() {
  QVERIFY(m_servers.dropMessage(ReadTestData(QStringLiteral("plain.eml"))));
  ScriptedPrompts prompts;
  prompts.onDialog = NumberThen(0);
  MailForm* form = openForm();
  m_window->action(32781)->trigger();
  QVERIFY(prompts.messages.isEmpty());
  // An empty log means no connection was made, and the one message stays in the Maildir.
  QVERIFY(form->log().isEmpty());
  QCOMPARE(m_servers.messages().size(), 1);
}

void BenchMailboxServersTest::wrongPasswordShowsLogonError() {
  MailSettings settings = m_servers.settingsFor(m_servers.smtpPort);
  settings.pop3Password = QStringLiteral("not-the-password");
  // Only the POP3 password is wrong; the settings are stored before openForm so the new window
  // uses them.
  m_folder->store().write(settings);
  ScriptedPrompts prompts;
  MailForm* form = openForm();
  m_window->action(32776)->trigger();
  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).caption, QStringLiteral("Logon Error"));
  QVERIFY2(prompts.messages.at(0).text.startsWith(QStringLiteral("E2100")),
           qPrintable(prompts.messages.at(0).text));
  // The error text shown to the user is also the last thing written to the log.
  QVERIFY(form->log().endsWith(prompts.messages.at(0).text));
  QVERIFY(prompts.dialogsRun.isEmpty());
}

// QTEST_MAIN supplies main, creating the application object the widgets need and running every
// slot.
QTEST_MAIN(BenchMailboxServersTest)
#include "bench_mailbox_servers_test.moc"
