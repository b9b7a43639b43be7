// OpenMailFile and the mail viewer on stored message files: no server, only
// the library's reader.
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPushButton>
#include <QtTest>

#include "bench_fixture.h"
#include "input_dialog.h"
#include "mail_form.h"
#include "mail_viewer_dialog.h"
#include "main_window.h"
#include "open_mail_file_dialog.h"
#include "result_dialog.h"
#include "scripted_prompts.h"
#include "viewer_checks.h"

namespace {

// The "Open Mail File" dialog opens one stored file and is then cancelled;
// the viewer goes to `onViewer`.
std::function<int(QDialog&)> OpenOnce(const QString& file,
                                      std::function<void(MailViewerDialog&)> onViewer) {
  // The same callback receives the Open Mail File dialog and every viewer that opening a file
  // brings up, so it tells them apart by type before doing anything else.
  return [file, onViewer](QDialog& dialog) {
    // A viewer is handed to onViewer and then accepted, which closes it and lets the open dialog
    // go on.
    if (auto* viewer = qobject_cast<MailViewerDialog*>(&dialog)) {
      onViewer(*viewer);
      return int(QDialog::Accepted);
    }
    // Anything that is not a viewer is taken to be the Open Mail File dialog. The static_cast
    // assumes no other dialog appears during this command.
    auto& open = static_cast<OpenMailFileDialog&>(dialog);
    open.setFileName(TestDataPath(file));
    open.openFile();
    // Rejecting the open dialog after its one file has been handled ends the command.
    return int(QDialog::Rejected);
  };
}

}  // namespace

class BenchReaderTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test function. Each test gets a fresh settings folder whose SMTP and POP3
  // hosts are already set, so the first form opens without Mail Setup appearing.
  void init();
  void openMailFileShowsTheMessageAndStaysOpen();
  void clickingPartsReadsTextAndSavesDecodedBytes();
  void headerButtonsQueryTheCurrentPart();
  void nameOfferedOnlyWhenAFileMayTakeIt();
  void returnOpensAPartAndTextPartsCanBeSaved();

 private:
  std::unique_ptr<SettingsFolder> m_folder;
  std::unique_ptr<MainWindow> m_window;
};

void BenchReaderTest::init() {
  // The old window was built on the old folder's store, so it is destroyed before that folder is
  // replaced.
  m_window.reset();
  m_folder = std::make_unique<SettingsFolder>();
  MailSettings hosts;
  hosts.smtpHost = QStringLiteral("127.0.0.1");
  hosts.pop3Host = QStringLiteral("127.0.0.1");
  m_folder->store().write(hosts);
  m_window = std::make_unique<MainWindow>(m_folder->store());
  // An open form is needed before the mail commands can be triggered on the window.
  m_window->newDocument();
}

// One Open Mail File dialog handles three files in a row. Each existing file brings up a viewer,
// and the missing one only produces a warning, so exactly two viewers are expected.
void BenchReaderTest::openMailFileShowsTheMessageAndStaysOpen() {
  ScriptedPrompts prompts;
  QStringList subjects;
  bool checked = false;
  prompts.onDialog = [&](QDialog& dialog) {
    if (auto* viewer = qobject_cast<MailViewerDialog*>(&dialog)) {
      subjects << viewer->subject();
      // Only the first viewer, the one for multipart.eml, gets the full structure check; later
      // viewers only give their subject.
      if (!checked) {
        CheckMultipartViewer(*viewer);
        checked = true;
      }
      return int(QDialog::Accepted);
    }
    auto& open = static_cast<OpenMailFileDialog&>(dialog);
    // Three files one after the other; the missing one is named as such.
    for (const QString& name : {QStringLiteral("multipart.eml"), QStringLiteral("missing.eml"),
                                QStringLiteral("plain.eml")}) {
      open.setFileName(TestDataPath(name));
      open.openFile();
    }
    return int(QDialog::Rejected);
  };
  // Command 32782 is the &OpenMailFile entry of the menu table in the shell test.
  m_window->action(32782)->trigger();
  QVERIFY(checked);
  // Subjects arrive in file order, and the missing file adds none.
  QCOMPARE(subjects, (QStringList{"Parts for the viewer", "A plain message"}));
  QCOMPARE(prompts.dialogsRun,
           (QStringList{"openMailFileDialog", "mailViewerDialog", "mailViewerDialog"}));
  // Loading the two existing files shows no message, so the single message must be the warning for
  // the missing one.
  QCOMPARE(prompts.messages.size(), 1);
  QVERIFY(prompts.messages.at(0).warning);
  QCOMPARE(prompts.messages.at(0).text,
           QStringLiteral("No such file: %1").arg(TestDataPath(QStringLiteral("missing.eml"))));
}

// Clicking a text part shows its decoded text in the viewer. Clicking a binary part asks where to
// save it, and that question is answered with savedPath.
void BenchReaderTest::clickingPartsReadsTextAndSavesDecodedBytes() {
  QTemporaryDir out;
  ScriptedPrompts prompts;
  const QString savedPath = out.path() + QStringLiteral("/saved.bin");
  // One queued answer serves the one save question that clicking data.bin raises.
  prompts.saveFileAnswers = QStringList{savedPath};
  QString notesText;
  prompts.onDialog = OpenOnce(QStringLiteral("multipart.eml"), [&](MailViewerDialog& viewer) {
    ClickPart(viewer, 3);  // notes.txt, quoted-printable
    notesText = viewer.text();
    ClickPart(viewer, 4);  // data.bin, base64
  });
  m_window->action(32782)->trigger();
  // The quoted-printable part must come out decoded, with its soft line break joined and its
  // non-ASCII letter intact.
  QVERIFY2(notesText.startsWith(QStringLiteral("Caf\u00e9 notes, soft wrapped.")),
           qPrintable(notesText));
  // The name offered for the save is the part's own name.
  QCOMPARE(prompts.saveProposals, QStringList{QStringLiteral("data.bin")});
  QFile saved(savedPath);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  // The written file must equal the original data.bin byte for byte, which shows the base64 body
  // was decoded before saving.
  QCOMPARE(saved.readAll(), ReadTestData(QStringLiteral("data.bin")));
}

// The four answers are taken in the order the prompts come. getHeaderField asks once
// ("Content-Type"). getHeaderType asks once ("content-type"). getParmValue asks for a header
// ("Content-Type") and then a parameter ("name"). getPartHeaders asks nothing.
void BenchReaderTest::headerButtonsQueryTheCurrentPart() {
  ScriptedPrompts prompts;
  QStringList results;
  QStringList inputPrompts;
  // The answers are consumed front to back. The first getHeaderField call has no current part, so
  // it uses none of them.
  QStringList answers = {"Content-Type", "content-type", "Content-Type", "name"};
  prompts.onDialog = [&](QDialog& dialog) {
    if (auto* input = qobject_cast<InputDialog*>(&dialog)) {
      inputPrompts << input->prompt();
      // Each input prompt takes the next answer in line and is then accepted.
      input->setInput(answers.takeFirst());
      return int(QDialog::Accepted);
    }
    if (auto* result = qobject_cast<ResultDialog*>(&dialog)) {
      results << result->text();
      return int(QDialog::Accepted);
    }
    // OpenOnce captures only the file name and onViewer, so building it again for each dialog
    // behaves like one shared callback.
    return OpenOnce(QStringLiteral("multipart.eml"), [](MailViewerDialog& viewer) {
      viewer.getHeaderField();  // no current part yet: nothing happens
      // Row 3 is the notes.txt part, as the other tests of this file also rely on.
      viewer.partsList()->setCurrentRow(3);
      viewer.getHeaderField();
      viewer.getHeaderType();
      viewer.getParmValue();
      viewer.getPartHeaders();
    })(dialog);
  };
  m_window->action(32782)->trigger();
  QCOMPARE(inputPrompts, (QStringList{"Enter header name:", "Enter header name:",
                                      "Enter header name:", "Enter parameter name:"}));
  QCOMPARE(results.size(), 4);
  QVERIFY2(results.at(0).contains(QStringLiteral("text/plain; charset=utf-8; name=\"notes.txt\"")),
           qPrintable(results.at(0)));
  // The lower-case header name still finds the type, so the lookup does not depend on case.
  QCOMPARE(results.at(1), QStringLiteral("text/plain"));
  QCOMPARE(results.at(2), QStringLiteral("notes.txt"));
  // getPartHeaders shows the part's whole header block, including headers that were never asked
  // for by name.
  QVERIFY(results.at(3).contains(QStringLiteral("Content-Transfer-Encoding: quoted-printable")));
}

// Each case runs with its own prompts object, so the save proposals of one case never mix with the
// other's.
void BenchReaderTest::nameOfferedOnlyWhenAFileMayTakeIt() {
  // "a:b.bin": the library shows a part's name as the file a save would
  // write, b.bin, which is then a name to offer. "a*b.bin" keeps a character
  // no file name may hold, so nothing is offered.
  const struct {
    const char* file;
    const char* label;
    const char* proposal;
  } cases[] = {
      {"colon.eml", "application/octet-stream:b.bin", "b.bin"},
      {"star.eml", "application/octet-stream:a*b.bin", ""},
  };
  for (const auto& c : cases) {
    ScriptedPrompts prompts;
    QStringList labels;
    // The labels are taken before the click, while the viewer still shows the part list as it was
    // loaded.
    prompts.onDialog = OpenOnce(QString::fromLatin1(c.file), [&labels](MailViewerDialog& viewer) {
      labels = viewer.partLabels();
      // Row 1 is the named attachment. Clicking it raises a save question whose proposed name is
      // recorded.
      ClickPart(viewer, 1);
    });
    m_window->action(32782)->trigger();
    // A label is the type, a colon, then the name; the unnamed text part ends in a bare colon.
    QCOMPARE(labels, (QStringList{"text/plain:", QString::fromLatin1(c.label)}));
    // The star case still raises one save question, but with an empty proposal.
    QCOMPARE(prompts.saveProposals, QStringList{QString::fromLatin1(c.proposal)});
  }
}

// Return on the parts list must open the selected part, not act as the dialog's default button and
// close the viewer.
void BenchReaderTest::returnOpensAPartAndTextPartsCanBeSaved() {
  QTemporaryDir out;
  const QString savedPath = out.filePath(QStringLiteral("notes.txt"));
  ScriptedPrompts prompts;
  prompts.saveFileAnswers = QStringList{savedPath};
  QString shown;
  prompts.onDialog = OpenOnce(QStringLiteral("multipart.eml"), [&](MailViewerDialog& viewer) {
    // The viewer is shown so that the focus and the key event can reach the list.
    viewer.show();
    QListWidget* list = viewer.partsList();
    list->setFocus();
    list->setCurrentRow(3);  // notes.txt
    QTest::keyClick(list, Qt::Key_Return);
    shown = viewer.text();
    QVERIFY(viewer.isVisible());  // Return opened the part, it did not close
    // The savePart button saves the current text part; its answer is the path queued in
    // saveFileAnswers.
    viewer.findChild<QPushButton*>(QStringLiteral("savePart"))->click();
  });
  m_window->action(32782)->trigger();
  QVERIFY2(shown.startsWith(QStringLiteral("Caf\u00e9 notes, soft wrapped.")), qPrintable(shown));
  QCOMPARE(prompts.saveProposals, QStringList{QStringLiteral("notes.txt")});
  QFile saved(savedPath);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  // The saved text is UTF-8, so the accented letter takes two bytes in the file.
  QVERIFY(saved.readAll().startsWith("Caf\xc3\xa9 notes"));
}

QTEST_MAIN(BenchReaderTest)
#include "bench_reader_test.moc"
