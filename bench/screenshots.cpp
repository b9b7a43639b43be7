// Renders the pictures of the README: the main window with a filled form,
// the mail viewer on a stored multipart message and the progress dialog.
//
// usage: mailbench_screenshots OUTPUT_FOLDER MESSAGE_FILE
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "mail_form.h"
#include "mail_settings.h"
#include "mail_viewer_dialog.h"
#include "main_window.h"
#include "progress_dialog.h"
#include "prompts.h"
#include "wrenmail.h"

namespace {

// Nothing may wait for a user here.
class NoPrompts : public Prompts {
 public:
  // Each override answers at once: No, an empty name, or 0, which is QDialog::Rejected. As a
  // result, no step can stop on a box that waits for a click.
  void showMessage(QWidget*, const QString&, const QString&) override {}
  bool askYesNo(QWidget*, const QString&, const QString&) override { return false; }
  QString chooseOpenFile(QWidget*, const QString&, bool) override { return QString(); }
  QString chooseSaveFile(QWidget*, const QString&) override { return QString(); }
  int runDialog(QDialog&) override { return 0; }
};

// Showing the widget and running pending events once lets layout and painting happen before grab()
// renders it. A failed save is reported on stderr and returns false, which makes main exit with 1.
bool Save(QWidget& widget, const QString& path) {
  widget.show();
  QApplication::processEvents();
  if (!widget.grab().save(path)) {
    std::fprintf(stderr, "mailbench_screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// The settings go into a QTemporaryDir, removed when this function returns. The shot therefore
// reads fixed demo values and never touches the user's configuration.
bool MainWindowShot(const QString& folder) {
  QTemporaryDir settingsFolder;
  SettingsStore settings(SettingsLocationIn(settingsFolder.path()));
  MailSettings demo;
  demo.smtpHost = QStringLiteral("127.0.0.1");
  demo.pop3Host = QStringLiteral("127.0.0.1");
  demo.domain = QStringLiteral("example.test");
  demo.userName = QStringLiteral("Demo User");
  demo.smtpId = QStringLiteral("demo");
  demo.pop3Id = QStringLiteral("demo");
  settings.write(demo);
  MainWindow window(settings);
  window.resize(900, 680);
  MailForm* form = window.newDocument();
  form->setFields(QStringLiteral("demo@example.test"), QStringLiteral("team@example.test"),
                  QString(), QStringLiteral("Quarterly figures"),
                  QStringLiteral("Hello,\n\nthe figures are attached.\n\nRegards,\nDemo"));
  form->addAttachment(QStringLiteral("/home/demo/notes.txt"));
  form->addAttachment(QStringLiteral("/home/demo/figures.pdf"));
  // These lines are appended in order, so the log pane in the picture holds a filled session.
  for (const char* line :
       {"I2105 220 mail.example.test ESMTP ready\r\n250 mail.example.test\r\n",
        "250 OK\r\n", "250 OK\r\n", "250 OK\r\n", "I2105 250 Message accepted for delivery\r\n"}) {
    form->appendLog(QString::fromLatin1(line));
  }
  form->showMembers();
  return Save(window, folder + QStringLiteral("/mailbench-main.png"));
}

bool ViewerShot(const QString& folder, const QString& messageFile) {
  // A handle of 0 or below means none was made, so only a real handle is closed on failure.
  const int handle = pop3_NewHandle();
  if (handle <= 0 || pop3_OpenMailFile(handle, QFile::encodeName(messageFile).constData()) != 0) {
    char reason[512] = {};
    smtp_LastMsg(reason, sizeof reason);
    std::fprintf(stderr, "mailbench_screenshots: cannot open %s: %s\n", qPrintable(messageFile),
                 reason);
    if (handle > 0) pop3_Quit(handle);
    return false;
  }
  bool ok = false;
  {
    MailViewerDialog viewer(handle);
    viewer.resize(640, 480);
    ok = Save(viewer, folder + QStringLiteral("/mailbench-viewer.png"));
  }
  pop3_Quit(handle);
  return ok;
}

bool ProgressShot(const QString& folder) {
  ProgressDialog dialog;
  dialog.begin(QStringLiteral("Sending Mail"), QStringLiteral("1048576"), QStringLiteral("0 sec"),
               QStringLiteral("??? sec"), 1048576);
  dialog.update(QStringLiteral("393216"), QStringLiteral("00:03"),
                QStringLiteral("00:05 (131.07KB/sec)"), 393216);
  // The dialog shows an update at its next refresh, a twentieth of a
  // second later; a second is ample.
  QElapsedTimer waited;
  waited.start();
  // Waits until two refreshes have happened or one second has passed, whichever comes first.
  // Running events inside the loop lets the dialog's refresh timer fire.
  while (dialog.refreshes() < 2 && waited.elapsed() < 1000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return Save(dialog, folder + QStringLiteral("/mailbench-progress.png"));
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: mailbench_screenshots OUTPUT_FOLDER MESSAGE_FILE\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString messageFile = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(folder);
  NoPrompts prompts;
  // Installed before any window exists and removed just before returning.
  SetActivePrompts(&prompts);
  const bool main = MainWindowShot(folder);
  const bool progress = ProgressShot(folder);
  // All three shots run even if an earlier one fails; the exit code is 0 only when each one
  // succeeded.
  const bool viewer = ViewerShot(folder, messageFile);
  SetActivePrompts(nullptr);
  return main && progress && viewer ? 0 : 1;
}
