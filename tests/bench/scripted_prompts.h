// Answers mailbench's boxes and dialogs in place of a user, and records
// what was shown.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "prompts.h"

struct ShownMessage {
  QString caption;
  QString text;
  bool warning = false;  // shown with the warning icon
};

class ScriptedPrompts : public Prompts {
 public:
  ScriptedPrompts();   // becomes the active Prompts
  ~ScriptedPrompts() override;

  void showMessage(QWidget* parent, const QString& caption, const QString& text) override;
  void showError(QWidget* parent, const QString& caption, const QString& text) override;
  bool askYesNo(QWidget* parent, const QString& caption, const QString& text) override;
  QString chooseOpenFile(QWidget* parent, const QString& initialName, bool mustExist) override;
  QString chooseSaveFile(QWidget* parent, const QString& proposedName) override;
  int runDialog(QDialog& dialog) override;

  // Dialogs go to onDialog, in the order they come; without one they are
  // cancelled. The handler may run commands that open further dialogs.
  std::function<int(QDialog&)> onDialog;
  QStringList dialogsRun;  // object names, in order

  QList<ShownMessage> messages;
  QList<ShownMessage> questions;
  bool answerYes = false;

  // Answers for the file dialogs, taken from the front; none left: Cancel.
  QStringList openFileAnswers;
  QStringList saveFileAnswers;
  QStringList openInitialNames;
  QStringList saveProposals;
};
