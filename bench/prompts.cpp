/*
 * Implements the real Prompts: each box or dialog sets the arrow cursor for exactly its own
 * duration, then hands off to QMessageBox or QFileDialog and turns the answer into a plain value.
 * ActivePrompts returns whichever Prompts is installed, and SetActivePrompts swaps it. Because a
 * replacement is not owned, it must outlive every call made while it is installed.
 */
#include "prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

#include "wait_cursor.h"

namespace {

// A box that appears while a command shows the wait cursor gets the arrow.
class ArrowWhileAsking : public CursorOverride {
 public:
  ArrowWhileAsking() : CursorOverride(Qt::ArrowCursor) {}
};

// The program's one filter: every file. "*.*" would hide names without a dot.
const QString kAllFiles = QStringLiteral("All Files (*)");

// g_active starts at this instance and returns to it whenever SetActivePrompts gets nullptr.
Prompts g_realPrompts;
Prompts* g_active = &g_realPrompts;

}  // namespace

void Prompts::showMessage(QWidget* parent, const QString& caption, const QString& text) {
  ArrowWhileAsking arrow;
  QMessageBox::information(parent, caption, text);
}

void Prompts::showError(QWidget* parent, const QString& caption, const QString& text) {
  ArrowWhileAsking arrow;
  QMessageBox::warning(parent, caption, text);
}

bool Prompts::askYesNo(QWidget* parent, const QString& caption, const QString& text) {
  ArrowWhileAsking arrow;
  // No is the default button, so Enter without a choice answers false.
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

QString Prompts::chooseOpenFile(QWidget* parent, const QString& initialName, bool mustExist) {
  ArrowWhileAsking arrow;
  QFileDialog dialog(parent, QString(), QString(), kAllFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // ExistingFile refuses names not on disk; AnyFile lets the user type a new one.
  dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!initialName.isEmpty()) dialog.selectFile(initialName);
  // Cancel, and an accepted dialog with nothing selected, both give the empty string that callers
  // treat as Cancel.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

QString Prompts::chooseSaveFile(QWidget* parent, const QString& proposedName) {
  ArrowWhileAsking arrow;
  return QFileDialog::getSaveFileName(parent, QString(), proposedName, kAllFiles);
}

int Prompts::runDialog(QDialog& dialog) {
  ArrowWhileAsking arrow;
  return dialog.exec();
}

Prompts& ActivePrompts() { return *g_active; }

void SetActivePrompts(Prompts* prompts) { g_active = prompts != nullptr ? prompts : &g_realPrompts; }
