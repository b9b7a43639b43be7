// Every modal question the program asks goes through the active Prompts, so
// a test can answer message boxes, file dialogs and dialogs itself instead of
// leaving them waiting for a user.
#pragma once

class QDialog;
class QString;
class QWidget;

class Prompts {
 public:
  virtual ~Prompts() = default;
  // An information box with an OK button.
  virtual void showMessage(QWidget* parent, const QString& caption, const QString& text);
  // The same with the warning icon: something failed.
  virtual void showError(QWidget* parent, const QString& caption, const QString& text);
  // A Yes/No box; true for Yes.
  virtual bool askYesNo(QWidget* parent, const QString& caption, const QString& text);
  // File dialogs; an empty result means Cancel. With mustExist false the user
  // may name a file that does not exist yet (the trace log, say).
  virtual QString chooseOpenFile(QWidget* parent, const QString& initialName, bool mustExist);
  virtual QString chooseSaveFile(QWidget* parent, const QString& proposedName);
  // Runs a modal dialog; QDialog::Accepted or QDialog::Rejected.
  virtual int runDialog(QDialog& dialog);
};

Prompts& ActivePrompts();
// Installs another Prompts (not owned); nullptr brings back the real boxes.
void SetActivePrompts(Prompts* prompts);
