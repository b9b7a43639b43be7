// The program's shell without mail servers: menus, first start, the log,
// logon errors, options commands, the part naming rules and the display
// callbacks.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "about_dialog.h"
#include "bench_fixture.h"
#include "display_bridge.h"
#include "host_port.h"
#include "input_dialog.h"
#include "library_text.h"
#include "library_thread.h"
#include "mail_form.h"
#include "mail_log.h"
#include "main_window.h"
#include "meter_widget.h"
#include "part_label.h"
#include "progress_dialog.h"
#include "scripted_prompts.h"
#include "temp_dir_dialog.h"
#include "timeout_dialog.h"
#include "wrenmail.h"

namespace {

// Loopback hosts count as configured, so new forms open without Mail Setup.
MailSettings SomeHosts() {
  MailSettings settings;
  settings.smtpHost = QStringLiteral("127.0.0.1");
  settings.pop3Host = QStringLiteral("127.0.0.1");
  return settings;
}

// Menu texts as the user sees them, by command number.
const QList<QPair<int, QString>> kMenuTexts = {
    {57600, "&New\tCtrl+N"},        {57601, "&Open...\tCtrl+O"},  {57602, "&Close"},
    {57603, "&Save\tCtrl+S"},       {57604, "Save &As..."},       {57607, "&Print...\tCtrl+P"},
    {57609, "Print Pre&view"},      {57606, "P&rint Setup..."},   {57665, "E&xit"},
    {57616, "Recent File"},         {57643, "&Undo\tCtrl+Z"},     {57635, "Cu&t\tCtrl+X"},
    {57634, "&Copy\tCtrl+C"},       {57637, "&Paste\tCtrl+V"},    {59392, "&Toolbar"},
    {59393, "&Status Bar"},         {57648, "&New Window"},       {57650, "&Cascade"},
    {57651, "&Tile"},               {57649, "&Arrange Icons"},    {57664, "&About mailbench..."},
    {32783, "Attach File"},         {32773, "S&etup"},            {32772, "&Send"},
    {32775, "Send&Mail"},           {32776, "M&ail Box Status"},  {32777, "&List Mail"},
    {32778, "&Retrieve Mail"},      {32781, "&Delete Mail"},      {32782, "&OpenMailFile"},
    {32784, "RetrieveTo&File"},     {32788, "&QuickScanMail"},    {32780, "L&astMailRead"},
    {32790, "GetPartHeaders"},      {32786, "Tracce O&n"},        {32787, "Trace O&ff"},
    {32791, "Default TimeOut"},     {32793, "ProgressBarON"},     {32794, "ProgressBarOff"},
    {32795, "SetTempDir"},
};

// Counts the queued calls that reach one object.
class QueuedCallCounter : public QObject {
 public:
  // The filter sits on the object itself and counts QEvent::MetaCall, the event a queued
  // invocation posts. It returns false so every event is still delivered as usual.
  explicit QueuedCallCounter(QObject* object) { object->installEventFilter(this); }
  int calls = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++calls;
    return false;
  }
};

// Returns whether the menu-bar entry with exactly this title is visible; an unknown title gives
// false.
bool MenuShown(MainWindow& window, const QString& title) {
  for (QAction* menu : window.menuBar()->actions()) {
    if (menu->text() == title) return menu->isVisible();
  }
  return false;
}

}  // namespace

class BenchShellTest : public QObject {
  Q_OBJECT

 private slots:
  void menusCarryTheirTextsAndKeys();
  void menusFollowTheOpenDocuments();
  void firstStartWithoutHostsOpensMailSetup();
  void everyNewFormSwitchesTheProgressMeterOn();
  void aboutShowsTheLibraryVersion();
  void logNeverGetsTwoLineEnds_data();
  void logNeverGetsTwoLineEnds();
  void logonErrorShowsExactlyTheLastMessage();
  void typedTextSurvivesEveryCommand();
  void attachFileChoosesTheTypeByExtension();
  void defaultTimeOutReportsOldAndNewValue();
  void setTempDirLogsTheLibraryAnswer();
  void traceOnOffersSmtpLogAndWritesTheTrace();
  void partLabelsAndSaveNames_data();
  void partLabelsAndSaveNames();
  void hostSettingMayCarryAPort_data();
  void hostSettingMayCarryAPort();
  void displayCallbacksDriveTheProgressDialog();
  void replaceQuestionIsAYesNoBox();
  void callbacksFromTheLibraryThreadReachTheDialog();
  void meterUpdatesNeverWaitForTheGuiThread();
  void saveNeverWritesOverAFile();
  void closingAnUnsentMessageAsksFirst();
  void deleteMailAsksBeforeLoggingOn();
  void inputDialogTakesTypingOverItsText();
  void cascadeAndTileLeaveEveryFormUsable();
  void printPreviewOpensReadable();
};

void BenchShellTest::menusCarryTheirTextsAndKeys() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  MainWindow window(folder.store());
  // Each command number must have an action, and its text must match in full, including the tab
  // and the shortcut shown after it.
  for (const auto& [command, text] : kMenuTexts) {
    QAction* action = window.action(command);
    QVERIFY2(action != nullptr, qPrintable(QString::number(command)));
    QCOMPARE(action->text(), text);
  }
  const QList<QPair<int, QList<QKeySequence>>> keys = {
      {57600, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
      {57601, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
      {57603, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
      {57607, {QKeySequence(Qt::CTRL | Qt::Key_P)}},
      {57643, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
      {57635, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
      {57634, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
      {57637, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
  };
  // Shortcut lists are compared in order, so the primary key must come first.
  for (const auto& [command, sequences] : keys) {
    QCOMPARE(window.action(command)->shortcuts(), sequences);
  }
  window.newDocument();
  // With a form open, 32790 (GetPartHeaders) stays disabled while 32772 (&Send) is enabled.
  QVERIFY(!window.action(32790)->isEnabled());
  QVERIFY(window.action(32772)->isEnabled());

  // Within one menu, and across the menu bar, an underlined letter picks
  // one entry; the only pair allowed is the one the command names force.
  const QStringList forcedPair = {QStringLiteral("M&ail Box Status"),
                                  QStringLiteral("L&astMailRead")};
  // The first list is the menu bar itself, so menu titles are also checked against each other.
  QList<QList<QAction*>> menus{window.menuBar()->actions()};
  for (QAction* menu : window.menuBar()->actions()) {
    if (menu->menu() != nullptr) {
      // Emitting aboutToShow lets a menu that builds its entries on opening fill itself before its
      // mnemonics are read.
      emit menu->menu()->aboutToShow();  // the Window menu fills itself then
      menus << menu->menu()->actions();
    }
  }
  for (const QList<QAction*>& entries : menus) {
    QHash<QKeySequence, QString> taken;
    for (QAction* entry : entries) {
      if (!entry->isVisible() || entry->isSeparator()) continue;
      // mnemonic gives the Alt+letter sequence of the & letter, or an empty sequence when the text
      // has none.
      const QKeySequence key = QKeySequence::mnemonic(entry->text());
      if (key.isEmpty()) continue;
      // A second entry with a taken letter is accepted only if both texts are in forcedPair. For
      // example, "M&ail Box Status" and "L&astMailRead" both use Alt+A.
      if (taken.contains(key)) {
        QVERIFY2(forcedPair.contains(taken.value(key)) && forcedPair.contains(entry->text()),
                 qPrintable(taken.value(key) + QStringLiteral(" / ") + entry->text()));
      }
      taken.insert(key, entry->text());
    }
  }
}

void BenchShellTest::menusFollowTheOpenDocuments() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  MainWindow window(folder.store());
  // Before any form exists, File is shown, while the Mail menu and Save are hidden.
  QVERIFY(MenuShown(window, QStringLiteral("&File")));
  QVERIFY(!MenuShown(window, QStringLiteral("&Mail")));
  QVERIFY(!window.action(57603)->isVisible());
  MailForm* first = window.newDocument();
  MailForm* second = window.newDocument();
  QVERIFY(MenuShown(window, QStringLiteral("&Mail")));
  QVERIFY(MenuShown(window, QStringLiteral("&Options")));
  QVERIFY(window.action(57603)->isVisible());
  QCOMPARE(window.forms().size(), 2);
  QVERIFY(first != second);
  // The newest form becomes the active one, and the window title names it.
  QCOMPARE(window.activeForm(), second);
  QCOMPARE(window.windowTitle(), QStringLiteral("mailbench - Mailbench2"));
}

void BenchShellTest::firstStartWithoutHostsOpensMailSetup() {
  SettingsFolder folder;
  ScriptedPrompts prompts;
  // The callback enters a host and accepts Mail Setup, which the first newDocument raises because
  // the folder has no hosts yet.
  prompts.onDialog = [](QDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("smtpHost"))->setText(QStringLiteral("smtp.test"));
    dialog.accept();
    return int(QDialog::Accepted);
  };
  MainWindow window(folder.store());
  window.newDocument();
  QCOMPARE(prompts.dialogsRun, QStringList{QStringLiteral("mailSetupDialog")});
  QCOMPARE(folder.store().read().smtpHost, QStringLiteral("smtp.test"));

  // With a host set, the next window opens straight away.
  window.newDocument();
  // Once a host is stored, a further form opens without the dialog, so still only one dialog has
  // run.
  QCOMPARE(prompts.dialogsRun.size(), 1);
}

void BenchShellTest::everyNewFormSwitchesTheProgressMeterOn() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  MainWindow window(folder.store());
  window.newDocument();
  // Command 32794 is ProgressBarOff. wrenmail_DefaultProgressBar(0) then reports the setting in
  // force when it is called: 0 after ProgressBarOff, 1 again once a new form has been opened.
  window.action(32794)->trigger();  // ProgressBarOff
  QCOMPARE(wrenmail_DefaultProgressBar(0), 0);
  window.newDocument();
  QCOMPARE(wrenmail_DefaultProgressBar(0), 1);
}

void BenchShellTest::aboutShowsTheLibraryVersion() {
  // The version number is shown as major.minor with two minor digits: 234 becomes 2.34 and 100
  // becomes 1.00.
  QCOMPARE(LibraryVersionText(234), QStringLiteral("Wrenmail.dll version 2.34"));
  QCOMPARE(LibraryVersionText(100), QStringLiteral("Wrenmail.dll version 1.00"));
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  ScriptedPrompts prompts;
  QString shown;
  prompts.onDialog = [&shown](QDialog& dialog) {
    shown = dialog.findChild<QLineEdit*>(QStringLiteral("libraryVersion"))->text();
    return int(QDialog::Accepted);
  };
  MainWindow window(folder.store());
  window.action(57664)->trigger();
  // The About dialog formats smtp_Version(), and this library answers 234.
  QCOMPARE(shown, LibraryVersionText(smtp_Version()));
  QCOMPARE(shown, QStringLiteral("Wrenmail.dll version 2.34"));
}

void BenchShellTest::logNeverGetsTwoLineEnds_data() {
  QTest::addColumn<QStringList>("entries");
  QTest::addColumn<QString>("log");
  // The first entry goes in unchanged, with no leading line end.
  QTest::newRow("first entry as it is") << QStringList{"one"} << "one";
  QTest::newRow("line end in between") << QStringList{"one", "two"} << "one\r\ntwo";
  // An entry that already ends in CR LF gets no second one before the next entry.
  QTest::newRow("entry ending in CR LF") << QStringList{"one\r\n", "two"} << "one\r\ntwo";
  // Trace: "one" gives "one"; the empty entry adds a single CR LF, giving "one\r\n"; "two" then
  // follows straight on, because the text already ends in CR LF.
  QTest::newRow("empty entry adds one line end") << QStringList{"one", "", "two"}
                                                 << "one\r\ntwo";
  QTest::newRow("multi-line reply") << QStringList{"250-a\r\n250 b\r\n", "I2105 ok"}
                                    << "250-a\r\n250 b\r\nI2105 ok";
  // A lone LF does not count as a line end, so CR LF is still added after it.
  QTest::newRow("bare LF is not a line end") << QStringList{"one\n", "two"} << "one\n\r\ntwo";
}

void BenchShellTest::logNeverGetsTwoLineEnds() {
  QFETCH(QStringList, entries);
  QFETCH(QString, log);
  QString text;
  for (const QString& entry : entries) AppendLogEntry(text, entry);
  QCOMPARE(text, log);
  QVERIFY(!text.contains(QStringLiteral("\r\n\r\n")));
}

// A closed loopback port: the library refuses the connection, and the box
// shows exactly its last message.
void BenchShellTest::logonErrorShowsExactlyTheLastMessage() {
  SettingsFolder folder;
  MailSettings settings = SomeHosts();
  // Port 1 on loopback is closed. The host:port form is split by SplitHostPort, as its table below
  // shows.
  settings.smtpHost = QStringLiteral("127.0.0.1:1");
  settings.pop3Host = QStringLiteral("127.0.0.1:1");
  folder.store().write(settings);
  ScriptedPrompts prompts;
  MainWindow window(folder.store());
  MailForm* form = window.newDocument();

  for (int command : {32775, 32772, 32776}) {  // SendMail, Send, Mail Box Status
    // Clearing before each command makes every command show exactly one message of its own.
    prompts.messages.clear();
    window.action(command)->trigger();
    QCOMPARE(prompts.messages.size(), 1);
    QCOMPARE(prompts.messages.at(0).caption, QStringLiteral("Logon Error"));
    const QString shown = prompts.messages.at(0).text;
    QVERIFY2(shown.startsWith(QStringLiteral("E2402 Error connecting to 127.0.0.1: ")),
             qPrintable(shown));
    // The logon error in the box must be exactly the last entry of the form's log.
    QVERIFY(form->log().endsWith(shown));
    // The SMTP logon leaves no session to drop, so the library still holds
    // the same words for the thread that made the calls (the last message
    // is kept per thread).
    if (command != 32776) QCOMPARE(shown, OnLibrary([] { return LibraryLastMessage(); }));
  }
  QVERIFY(!form->log().contains(QStringLiteral("\r\n\r\n")));
}

// Commands put the members back into the controls when they end; what was
// typed since the last command must not be lost by that.
void BenchShellTest::typedTextSurvivesEveryCommand() {
  SettingsFolder folder;
  MailSettings settings = SomeHosts();
  // The POP3 host points at a closed port, so the POP3 commands fail at logon; the typed text must
  // survive a failing command too.
  settings.pop3Host = QStringLiteral("127.0.0.1:1");
  folder.store().write(settings);
  ScriptedPrompts prompts;
  // Only the temp-directory dialog is accepted, with a folder that does not exist. Every other
  // dialog is rejected.
  prompts.onDialog = [](QDialog& dialog) {
    if (auto* directory = qobject_cast<TempDirDialog*>(&dialog)) {
      directory->setDirectory(QStringLiteral("/nonexistent-folder"));
      return int(QDialog::Accepted);
    }
    return int(QDialog::Rejected);
  };
  MainWindow window(folder.store());
  MailForm* form = window.newDocument();
  auto* to = form->findChild<QLineEdit*>(QStringLiteral("to"));
  // By the menu table these are Mail Box Status, List Mail, LastMailRead, SetTempDir, Retrieve
  // Mail and OpenMailFile.
  for (int command : {32776, 32777, 32780, 32795, 32778, 32782}) {
    const QString typed = QStringLiteral("typed-%1@example.test").arg(command);
    to->setText(typed);
    window.action(command)->trigger();
    // Whatever a command puts back into the controls, the To field must still hold what was typed
    // just before it.
    QCOMPARE(to->text(), typed);
  }
}

void BenchShellTest::attachFileChoosesTheTypeByExtension() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  ScriptedPrompts prompts;
  prompts.openFileAnswers = QStringList{"/data/NOTES.TXT", "/data/report.pdf", "/data/README"};
  MainWindow window(folder.store());
  MailForm* form = window.newDocument();
  for (int i = 0; i < 4; ++i) window.action(32783)->trigger();  // the last one is cancelled
  QCOMPARE(form->attachments(),
           (QStringList{"/data/NOTES.TXT", "/data/report.pdf", "/data/README"}));
  auto* list = form->findChild<QListWidget*>(QStringLiteral("attachments"));
  // UserRole holds the kind chosen from the extension: 0 for the upper-case .TXT, so the match
  // ignores case, and 1 for the PDF and for the file with no extension.
  QCOMPARE(list->item(0)->data(Qt::UserRole).toInt(), 0);
  QCOMPARE(list->item(1)->data(Qt::UserRole).toInt(), 1);
  QCOMPARE(list->item(2)->data(Qt::UserRole).toInt(), 1);

  // A file can be taken off the list again before sending (Delete).
  list->setCurrentRow(1);
  // The removeAttachment action belongs to the list and removes the current row, here the PDF.
  list->findChild<QAction*>(QStringLiteral("removeAttachment"))->trigger();
  QCOMPARE(form->attachments(), (QStringList{"/data/NOTES.TXT", "/data/README"}));

  // Many files wrap onto more lines instead of running off to the side.
  window.show();
  // Twelve more names are added so the list has to use more than one line.
  for (int i = 0; i < 12; ++i) form->addAttachment(QStringLiteral("/data/quarter-%1.pdf").arg(i));
  QApplication::processEvents();
  // The layout settles only once events run, hence the retry. A last item lower than the first
  // means the items wrapped.
  QTRY_VERIFY(list->visualItemRect(list->item(list->count() - 1)).top() >
              list->visualItemRect(list->item(0)).top());
  // A horizontal scroll maximum of 0 means nothing runs off to the side.
  QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
}

void BenchShellTest::defaultTimeOutReportsOldAndNewValue() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  ScriptedPrompts prompts;
  MainWindow window(folder.store());
  window.newDocument();
  // smtp_DefaultTimeOut sets a new value and returns the old one. Here it puts in a known 60 and
  // keeps the original so it can be restored at the end.
  const int original = smtp_DefaultTimeOut(60);
  QString shownFirst;
  prompts.onDialog = [&shownFirst](QDialog& dialog) {
    auto& timeOut = static_cast<TimeOutDialog&>(dialog);
    // The dialog opens with the time-out in force.
    shownFirst = timeOut.findChild<QLineEdit*>(QStringLiteral("seconds"))->text();
    // The field is filled through setSecondsText, then the dialog is accepted.
    timeOut.setSecondsText(QStringLiteral("30"));
    timeOut.accept();
    return timeOut.result();
  };
  window.action(32791)->trigger();
  QCOMPARE(prompts.messages.size(), 1);
  QCOMPARE(prompts.messages.at(0).caption, QStringLiteral("Default Time Out"));
  // The message reports the new value first, then the old one.
  QCOMPARE(prompts.messages.at(0).text, QStringLiteral("Default time set to 30 from 60"));
  QCOMPARE(shownFirst, QStringLiteral("60"));

  // Cancel changes nothing and shows nothing.
  prompts.onDialog = nullptr;
  // With no callback the dialog is not accepted, so no message is added to the one already
  // counted.
  window.action(32791)->trigger();
  QCOMPARE(prompts.messages.size(), 1);

  // 0 (no time-out at all) and an empty field are refused with a reason;
  // the time-out stays.
  for (const char* refused : {"0", "000", ""}) {
    prompts.messages.clear();
    prompts.onDialog = [refused](QDialog& dialog) {
      auto& timeOut = static_cast<TimeOutDialog&>(dialog);
      timeOut.setSecondsText(QString::fromLatin1(refused));
      timeOut.accept();
      return timeOut.result();
    };
    window.action(32791)->trigger();
    QCOMPARE(prompts.messages.size(), 1);
    QVERIFY(prompts.messages.at(0).warning);
    // The refusal names its reason, in seconds or as an integer.
    QVERIFY2(prompts.messages.at(0).text.contains(QStringLiteral("second")) ||
                 prompts.messages.at(0).text.contains(QStringLiteral("integer")),
             qPrintable(prompts.messages.at(0).text));
  }
  // Getting 30 back proves that none of the refused values was applied. The call also restores the
  // original time-out for later tests.
  QCOMPARE(smtp_DefaultTimeOut(original), 30);
}

void BenchShellTest::setTempDirLogsTheLibraryAnswer() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  QTemporaryDir temp;
  ScriptedPrompts prompts;
  MainWindow window(folder.store());
  MailForm* form = window.newDocument();
  // The lambda captures the directory by reference, so the second trigger uses the changed path.
  QString directory = temp.path();
  prompts.onDialog = [&directory](QDialog& dialog) {
    static_cast<TempDirDialog&>(dialog).setDirectory(directory);
    return int(QDialog::Accepted);
  };
  window.action(32795)->trigger();
  // The library's I2007 answer, naming the directory it took, is the log's last entry.
  QVERIFY2(form->log().endsWith(QStringLiteral("I2007 Temp Directory is set to ") + temp.path()),
           qPrintable(form->log()));
  directory = temp.path() + QStringLiteral("/missing");
  window.action(32795)->trigger();
  // The refusal for the missing folder follows the earlier entry after exactly one CR LF.
  QVERIFY2(form->log().endsWith(QStringLiteral("\r\nE2006 ") + directory +
                                QStringLiteral(" is not a directory")),
           qPrintable(form->log()));
}

void BenchShellTest::traceOnOffersSmtpLogAndWritesTheTrace() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  QTemporaryDir temp;
  ScriptedPrompts prompts;
  const QString traceFile = temp.path() + QStringLiteral("/smtp.log");
  prompts.openFileAnswers = QStringList{traceFile};
  MainWindow window(folder.store());
  window.newDocument();
  window.action(32786)->trigger();  // Tracce On
  // Trace On offers smtp.log as the starting name of its file question.
  QCOMPARE(prompts.openInitialNames, QStringList{QStringLiteral("smtp.log")});
  window.action(32795)->trigger();  // any library call; cancelled here
  window.action(32787)->trigger();  // Trace Off
  // Trace Off closes the trace, and the file must exist by then.
  QVERIFY(QFile::exists(traceFile));
}

void BenchShellTest::partLabelsAndSaveNames_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("subparts");
  QTest::addColumn<QString>("label");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("proposal");
  // PartLabel joins the type and name with a colon. PartKind is 0 only for text types.
  // ProposedSaveName takes the name after the label's first colon and gives an empty string when
  // it is empty.
  QTest::newRow("text part") << "text/plain" << "" << 0 << "text/plain:" << 0 << "";
  // The upper-case TEXT still counts as text, and the label keeps the type's case as given.
  QTest::newRow("named text") << "TEXT/html" << "page.html" << 0 << "TEXT/html:page.html" << 0
                              << "page.html";
  QTest::newRow("attachment") << "application/pdf" << "a b.pdf" << 0
                              << "application/pdf:a b.pdf" << 1 << "a b.pdf";
  // For a multipart type the label shows the subpart count in place of the name, and nothing is
  // offered for saving.
  QTest::newRow("multipart") << "multipart/alternative" << "x" << 2
                             << "multipart/alternative - (2)" << 1 << "";
  // The word multipart matches in any case, and a count of -1 is shown as it is.
  QTest::newRow("multipart any case") << "MultiPart/mixed" << "" << -1
                                      << "MultiPart/mixed - (-1)" << 1 << "";
  // The name after the first colon still holds a colon, so it is not offered as a file name.
  QTest::newRow("colon in name") << "application/octet-stream" << "a:b.bin" << 0
                                 << "application/octet-stream:a:b.bin" << 1 << "";
  // A name with a path in it is not offered either.
  QTest::newRow("path in name") << "image/gif" << "../x.gif" << 0 << "image/gif:../x.gif" << 1
                                << "";
  // A type of just "/" is not text, so its kind is 1, and the empty name offers nothing.
  QTest::newRow("plain message") << "/" << "" << 0 << "/:" << 1 << "";
}

void BenchShellTest::partLabelsAndSaveNames() {
  QFETCH(QString, type);
  QFETCH(QString, name);
  QFETCH(int, subparts);
  QFETCH(QString, label);
  QFETCH(int, kind);
  QFETCH(QString, proposal);
  QCOMPARE(PartLabel(type, name, subparts), label);
  QCOMPARE(PartKind(type), kind);
  QCOMPARE(ProposedSaveName(label), proposal);
}

void BenchShellTest::hostSettingMayCarryAPort_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("host");
  QTest::addColumn<int>("port");
  // A port is split off only when it is 1 to 65535 in digits. Otherwise the host comes back as the
  // whole text and the port as 0.
  QTest::newRow("plain host") << "mail.example.test" << "mail.example.test" << 0;
  QTest::newRow("with port") << "127.0.0.1:2525" << "127.0.0.1" << 2525;
  // The surrounding blanks are trimmed before the split.
  QTest::newRow("blanks around") << " 127.0.0.1:110 " << "127.0.0.1" << 110;
  QTest::newRow("port 0 is no port") << "host:0" << "host:0" << 0;
  QTest::newRow("port too big") << "host:65536" << "host:65536" << 0;
  QTest::newRow("not digits") << "host:pop3" << "host:pop3" << 0;
  // More than one colon without brackets is read as a bare IPv6 address, so no port is split off.
  QTest::newRow("two colons") << "::1:25" << "::1:25" << 0;
  QTest::newRow("bare v6") << "::1" << "::1" << 0;
  // A port after an IPv6 address needs brackets, and the brackets are dropped from the host.
  QTest::newRow("v6 in brackets with port") << "[::1]:2525" << "::1" << 2525;
  QTest::newRow("v6 in brackets") << "[::1]" << "::1" << 0;
  QTest::newRow("long v6 with port") << "[2001:db8::25]:587" << "2001:db8::25" << 587;
  // A bracketed address with port 0 is refused as a whole, so the text stays unchanged, brackets
  // included.
  QTest::newRow("v6 with port 0") << "[::1]:0" << "[::1]:0" << 0;
  QTest::newRow("v6 text after bracket") << "[::1]x25" << "[::1]x25" << 0;
  QTest::newRow("empty brackets") << "[]:25" << "[]:25" << 0;
  QTest::newRow("empty") << "" << "" << 0;
}

void BenchShellTest::hostSettingMayCarryAPort() {
  QFETCH(QString, text);
  QFETCH(QString, host);
  QFETCH(int, port);
  const HostPort split = SplitHostPort(text);
  QCOMPARE(split.host, host);
  QCOMPARE(split.port, port);
}

void BenchShellTest::displayCallbacksDriveTheProgressDialog() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  MainWindow window(folder.store());
  ProgressDialog* dialog = window.progressDialog();
  const wrenmail_display& display = window.displayBridge().display();
  QVERIFY(!dialog->isVisible());

  // meter_begin shows the dialog at once. It takes the title, the total text, the elapsed and
  // remaining texts, and the job size the meter runs to.
  display.meter_begin(display.context, "Retrieving Mail", "1000", "0 sec", "??? sec", 1000);
  QVERIFY(dialog->isVisible());
  QCOMPARE(dialog->windowTitle(), QStringLiteral("Retrieving Mail"));
  auto text = [dialog](const char* name) {
    return dialog->findChild<QLabel*>(QString::fromLatin1(name))->text();
  };
  const QList<QPair<const char*, QString>> begun = {
      {"totalCaption", "Total bytes: "},     {"bytesCaption", "Bytes transferred: "},
      {"elapsedCaption", "Elapsed time:"},   {"remainingCaption", "Estimated time left:"},
      {"totalValue", "1000"},                {"bytesValue", "0"},
      {"elapsedValue", "0 sec"},             {"remainingValue", "??? sec"}};
  for (const auto& [name, expected] : begun) QCOMPARE(text(name), expected);
  // The eight labels are four captions and their four values; the meter is the ninth control.
  QCOMPARE(dialog->findChildren<QLabel*>().size(), 8);  // and the meter: nine controls
  QCOMPARE(dialog->meter()->job(), 1000);
  QCOMPARE(dialog->meter()->complete(), 0);

  // An update right after the first showing waits for the next refresh.
  display.meter_update(display.context, "250", "00:02", "00:06 (0.12KB/sec)", 250);
  QTRY_COMPARE(text("bytesValue"), QStringLiteral("250"));
  QCOMPARE(text("elapsedValue"), QStringLiteral("00:02"));
  QCOMPARE(text("remainingValue"), QStringLiteral("00:06 (0.12KB/sec)"));
  QCOMPARE(dialog->meter()->complete(), 250);

  // The last update of a job is shown however soon the job ends.
  display.meter_update(display.context, "1000", "00:03", "00:00 (0.33KB/sec)", 1000);
  // Hiding right after the last update must still leave that update on show, checked without
  // waiting.
  display.meter_hide(display.context);
  QCOMPARE(text("bytesValue"), QStringLiteral("1000"));
  QCOMPARE(dialog->meter()->complete(), 1000);
  // A second job starts, and its first update again arrives through a later refresh.
  display.meter_begin(display.context, "Retrieving Mail", "1000", "0 sec", "??? sec", 1000);
  display.meter_update(display.context, "250", "00:02", "00:06 (0.12KB/sec)", 250);
  QTRY_COMPARE(text("bytesValue"), QStringLiteral("250"));

  // Centred across, at a third of the screen's height.
  const QRect screen = dialog->screen()->geometry();
  // Example: a 1920×1080 screen with a 600×300 dialog gives x = left + 660 and y = top + 260,
  // centred across and a third of the way down.
  QCOMPARE(dialog->x(), screen.left() + (screen.width() - dialog->width()) / 2);
  QCOMPARE(dialog->y(), screen.top() + (screen.height() - dialog->height()) / 3);

  display.meter_hide(display.context);
  QVERIFY(!dialog->isVisible());
  // Hiding keeps the last values in the labels until the next meter_begin.
  QCOMPARE(text("bytesValue"), QStringLiteral("250"));  // kept until the next job
}

void BenchShellTest::replaceQuestionIsAYesNoBox() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  MainWindow window(folder.store());
  const wrenmail_display& display = window.displayBridge().display();
  ScriptedPrompts prompts;
  // With answerYes left false the box answers No, which the callback reports as 0; Yes gives 1.
  // Both questions are recorded.
  QCOMPARE(display.ask_yes_no(display.context, "File Exists", "Replace /tmp/a.bin"), 0);
  prompts.answerYes = true;
  QCOMPARE(display.ask_yes_no(display.context, "File Exists", "Replace /tmp/b.bin"), 1);
  QCOMPARE(prompts.questions.size(), 2);
  QCOMPARE(prompts.questions.at(1).caption, QStringLiteral("File Exists"));
  QCOMPARE(prompts.questions.at(1).text, QStringLiteral("Replace /tmp/b.bin"));
}

// The library calls the display on its own thread: the dialog follows
// once the GUI thread runs, a question waits for its answer, and Cancel is
// what the library's stop question reads.
void BenchShellTest::callbacksFromTheLibraryThreadReachTheDialog() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  MainWindow window(folder.store());
  ProgressDialog* dialog = window.progressDialog();
  const DisplayBridge& bridge = window.displayBridge();
  const wrenmail_display& display = bridge.display();
  ScriptedPrompts prompts;
  prompts.answerYes = true;

  int answer = -1;
  // RunOnLibraryThread returns only after the block has run, so answer can be read straight after
  // it.
  RunOnLibraryThread([&] {
    display.meter_begin(display.context, "Sending Mail", "4000", "0 sec", "??? sec", 4000);
    // The loop sends fifty updates of 40 bytes each, reaching 2000 of 4000. Each step is 1% of the
    // job, which is where the bound of 51 refreshes comes from.
    for (int done = 40; done <= 2000; done += 40) {
      display.meter_update(display.context, qPrintable(QString::number(done)), "00:01", "00:01",
                           done);
    }
    answer = display.ask_yes_no(display.context, "File Exists", "Replace /tmp/c.bin");
  });
  // The question was answered Yes on the GUI thread while the library thread waited for it.
  QCOMPARE(answer, 1);
  QCOMPARE(prompts.questions.size(), 1);
  QTRY_VERIFY(dialog->isVisible());
  QCOMPARE(dialog->windowTitle(), QStringLiteral("Sending Mail"));
  QTRY_COMPARE(dialog->meter()->complete(), 2000);
  QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("bytesValue"))->text(), QStringLiteral("2000"));
  // Fifty updates, far fewer refreshes: at most one per whole percent.
  QVERIFY2(dialog->refreshes() <= 51, qPrintable(QString::number(dialog->refreshes())));

  // cancelled() reads 0 until Cancel is clicked and 1 afterwards, also when asked from the library
  // thread.
  QCOMPARE(bridge.cancelled()(display.context), 0);
  dialog->cancelButton()->click();
  RunOnLibraryThread([&] { answer = bridge.cancelled()(display.context); });
  QCOMPARE(answer, 1);
  RunOnLibraryThread([&] {
    display.meter_hide(display.context);
    // The next transfer starts without the old Cancel.
    display.meter_begin(display.context, "Retrieving Mail", "10", "0 sec", "??? sec", 10);
    answer = bridge.cancelled()(display.context);
  });
  QCOMPARE(answer, 0);
  QTRY_COMPARE(dialog->windowTitle(), QStringLiteral("Retrieving Mail"));
  // The Cancel button is enabled again for the new transfer.
  QVERIFY(dialog->cancelButton()->isEnabled());
  RunOnLibraryThread([&] { display.meter_hide(display.context); });
  QTRY_VERIFY(!dialog->isVisible());
}

// A transfer's thread reports thousands of blocks while the GUI thread
// is busy elsewhere: not one update waits for the GUI thread or sends it
// an event; the GUI thread later shows the last one.
void BenchShellTest::meterUpdatesNeverWaitForTheGuiThread() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  MainWindow window(folder.store());
  ProgressDialog* dialog = window.progressDialog();
  const wrenmail_display& display = window.displayBridge().display();
  // The counter watches the progress dialog, so it sees every queued call posted to it.
  QueuedCallCounter queued(dialog);
  constexpr int kBlocks = 5000;
  // The transfer runs on a plain thread while this thread blocks in wait and runs no events. An
  // update that waited for the GUI thread would stall until the 20-second deadline and fail the
  // test.
  QThread* transfer = QThread::create([&display] {
    display.meter_begin(display.context, "Retrieving Mail", "5000", "0 sec", "??? sec", kBlocks);
    for (int done = 1; done <= kBlocks; ++done) {
      const QByteArray bytes = QByteArray::number(done);
      display.meter_update(display.context, bytes.constData(), "00:01", "00:00 (5.00KB/sec)",
                           done);
    }
  });
  transfer->start();
  // This thread runs no events meanwhile.
  const bool ended = transfer->wait(QDeadlineTimer(20000));
  QVERIFY2(ended, "a meter update waited for the GUI thread");
  // The thread is deleted only after wait has returned.
  delete transfer;
  QTRY_VERIFY(dialog->isVisible());
  // The meter ends at the last update, 5000, even though the GUI thread only looked after the
  // thread had finished.
  QTRY_COMPARE(dialog->meter()->complete(), kBlocks);
  QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("bytesValue"))->text(),
           QString::number(kBlocks));
  // The begin is the only call the transfer's thread sent.
  QCOMPARE(queued.calls, 1);

  // The next transfer begins and reports before the GUI thread saw the
  // first one end: its update is shown under its own begin.
  QThread* next = QThread::create([&display] {
    // Hide, begin and update all arrive before the GUI thread runs. The dialog must end with the
    // second job's title, size and value.
    display.meter_hide(display.context);
    display.meter_begin(display.context, "Sending Mail", "10", "0 sec", "??? sec", 10);
    display.meter_update(display.context, "10", "00:01", "00:00 (0.01KB/sec)", 10);
  });
  next->start();
  QVERIFY(next->wait(QDeadlineTimer(20000)));
  delete next;
  QTRY_COMPARE(dialog->windowTitle(), QStringLiteral("Sending Mail"));
  QTRY_COMPARE(dialog->meter()->complete(), 10);
  // The job size is that of the second transfer, 10, not the earlier 5000.
  QCOMPARE(dialog->meter()->job(), 10);
  QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("bytesValue"))->text(), QStringLiteral("10"));
  RunOnLibraryThread([&] { display.meter_hide(display.context); });
  QTRY_VERIFY(!dialog->isVisible());
}

// A document holds nothing: Save and Save As leave a file that is there
// byte for byte as it was.
void BenchShellTest::saveNeverWritesOverAFile() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("notes.txt"));
  const QByteArray bytes = "Something the user wrote elsewhere.\n";
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  auto bytesOf = [](const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
  };
  ScriptedPrompts prompts;
  MainWindow window(folder.store());
  window.show();
  prompts.openFileAnswers = QStringList{path};
  // Command 57601, Open, turns the chosen file into one form.
  window.action(57601)->trigger();  // Open
  QCOMPARE(window.forms().size(), 1);
  window.action(57603)->trigger();  // Save
  // Ctrl+S gives Save a second chance to write, and the file must still be unchanged.
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(bytesOf(path), bytes);
  // Save asked no save-file question.
  QVERIFY(prompts.saveProposals.isEmpty());

  // Save As onto the same file, and onto a new name.
  const QString fresh = dir.filePath(QStringLiteral("fresh.txt"));
  // Two queued answers serve the two Save As commands, in order.
  prompts.saveFileAnswers = QStringList{path, fresh};
  window.action(57604)->trigger();
  window.action(57604)->trigger();
  QCOMPARE(bytesOf(path), bytes);
  // The new name is created empty. A file that did not exist would read as "missing" through
  // bytesOf.
  QCOMPARE(bytesOf(fresh), QByteArray());
  // Neither Save As showed a message.
  QVERIFY(prompts.messages.isEmpty());
}

void BenchShellTest::closingAnUnsentMessageAsksFirst() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  ScriptedPrompts prompts;
  MainWindow window(folder.store());
  window.show();
  window.newDocument();  // nothing typed: closes without a question
  window.action(57602)->trigger();
  QVERIFY(prompts.questions.isEmpty());
  QCOMPARE(window.forms().size(), 0);

  MailForm* form = window.newDocument();
  // Typing into the message turns the form into one with unsent text.
  QTest::keyClicks(form->findChild<QPlainTextEdit*>(QStringLiteral("message")), "Dear Ann,");
  window.action(57602)->trigger();
  QCOMPARE(prompts.questions.size(), 1);
  QCOMPARE(window.forms().size(), 1);  // No: it stays

  // Quitting asks as well; Yes lets everything go.
  QVERIFY(!window.close());
  QCOMPARE(prompts.questions.size(), 2);
  prompts.answerYes = true;
  // With Yes set, Close asks once more and lets the form go. The form disappears only after events
  // run, hence QTRY_COMPARE.
  window.action(57602)->trigger();
  QCOMPARE(prompts.questions.size(), 3);
  QTRY_COMPARE(window.forms().size(), 0);
  // Close is also on the keys a desktop user expects.
  QCOMPARE(window.action(57602)->shortcuts(),
           (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_F4),
                                QKeySequence(Qt::CTRL | Qt::Key_W)}));
}

// The number is asked first, then whether to delete: No logs nothing on.
void BenchShellTest::deleteMailAsksBeforeLoggingOn() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  ScriptedPrompts prompts;
  prompts.onDialog = [](QDialog& dialog) {
    // The first line edit found is the message-number field; it gets 3.
    dialog.findChild<QLineEdit*>()->setText(QStringLiteral("3"));
    dialog.accept();
    return dialog.result();
  };
  MainWindow window(folder.store());
  MailForm* form = window.newDocument();
  window.action(32781)->trigger();
  QCOMPARE(prompts.questions.size(), 1);
  QCOMPARE(prompts.questions.at(0).caption, QStringLiteral("Delete Mail"));
  // The question names the message number as "# 3".
  QVERIFY(prompts.questions.at(0).text.contains(QStringLiteral("# 3")));
  // After No, an empty log shows that no logon was attempted.
  QVERIFY(form->log().isEmpty());
  QVERIFY(prompts.messages.isEmpty());
}

void BenchShellTest::inputDialogTakesTypingOverItsText() {
  InputDialog dialog(QStringLiteral("Enter header name:"));
  dialog.setInput(QStringLiteral("Content-Type"));
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // Typing into the focused field replaces the preset text instead of adding to it.
  QTest::keyClicks(QApplication::focusWidget(), "Subject");
  QCOMPARE(dialog.input(), QStringLiteral("Subject"));
}


// A new form shows whole in the main window of its default size; however
// many forms there are, Cascade and Tile give each one room for its fields
// and a few lines of message and log: the area scrolls instead.
void BenchShellTest::cascadeAndTileLeaveEveryFormUsable() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  MainWindow window(folder.store());
  window.show();
  window.newDocument();
  const QMdiArea* area = window.findChild<QMdiArea*>();
  // The first form's frame must lie wholly inside the area's visible viewport.
  QVERIFY(area->viewport()->rect().contains(area->subWindowList().constFirst()->geometry()));
  for (int i = 1; i < 12; ++i) window.newDocument();
  // The height of one line of the window font is the unit for the minimum sizes below.
  const int line = QFontMetrics(window.font()).height();
  for (const int command : {57650, 57651}) {  // Cascade, Tile
    window.action(command)->trigger();
    QApplication::processEvents();
    for (MailForm* form : window.forms()) {
      const auto* message = form->findChild<QPlainTextEdit*>(QStringLiteral("message"));
      const auto* log = form->findChild<QPlainTextEdit*>(QStringLiteral("mailLog"));
      const auto* to = form->findChild<QLineEdit*>(QStringLiteral("to"));
      // Every form must keep at least four message lines, three log lines and a To field about
      // twenty characters wide.
      QVERIFY2(message->height() >= 4 * line, qPrintable(QString::number(message->height())));
      QVERIFY2(log->height() >= 3 * line, qPrintable(QString::number(log->height())));
      QVERIFY2(to->width() >= 20 * QFontMetrics(to->font()).averageCharWidth(),
               qPrintable(QString::number(to->width())));
    }
  }
}

// The preview opens large, its page filling the width.
void BenchShellTest::printPreviewOpensReadable() {
  SettingsFolder folder;
  folder.store().write(SomeHosts());
  MainWindow window(folder.store());
  window.show();
  window.newDocument();
  ScriptedPrompts prompts;
  // The mode starts as FitInView, so a dialog without a preview widget fails the comparison below.
  QPrintPreviewWidget::ZoomMode mode = QPrintPreviewWidget::FitInView;
  QSize size;
  prompts.onDialog = [&](QDialog& dialog) {
    if (auto* pages = dialog.findChild<QPrintPreviewWidget*>()) mode = pages->zoomMode();
    size = dialog.size();
    return int(QDialog::Rejected);
  };
  window.action(57609)->trigger();
  QCOMPARE(prompts.dialogsRun.size(), 1);
  QCOMPARE(mode, QPrintPreviewWidget::FitToWidth);
  // The preview must be at least 80% as wide as the main window; for example, a 1000-pixel window
  // needs 800 pixels.
  QVERIFY2(size.width() >= window.width() * 8 / 10, qPrintable(QString::number(size.width())));
}

QTEST_MAIN(BenchShellTest)
#include "bench_shell_test.moc"
