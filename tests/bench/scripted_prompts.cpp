/*
 * Records each message, question, file prompt and dialog it is asked to show, and answers from
 * preset fields; the constructor makes it the active Prompts and the destructor clears that, so it
 * must outlive any command that prompts.
 */
#include "scripted_prompts.h"

ScriptedPrompts::ScriptedPrompts() { SetActivePrompts(this); }

ScriptedPrompts::~ScriptedPrompts() { SetActivePrompts(nullptr); }

void ScriptedPrompts::showMessage(QWidget*, const QString& caption, const QString& text) {
  messages.append(ShownMessage{caption, text});
}

void ScriptedPrompts::showError(QWidget*, const QString& caption, const QString& text) {
  messages.append(ShownMessage{caption, text, true});
}

bool ScriptedPrompts::askYesNo(QWidget*, const QString& caption, const QString& text) {
  questions.append(ShownMessage{caption, text});
  return answerYes;
}

QString ScriptedPrompts::chooseOpenFile(QWidget*, const QString& initialName, bool) {
  openInitialNames << initialName;
  // takeFirst uses each answer once, so a second open prompt gets the next queued path.
  return openFileAnswers.isEmpty() ? QString() : openFileAnswers.takeFirst();
}

QString ScriptedPrompts::chooseSaveFile(QWidget*, const QString& proposedName) {
  saveProposals << proposedName;
  return saveFileAnswers.isEmpty() ? QString() : saveFileAnswers.takeFirst();
}

int ScriptedPrompts::runDialog(QDialog& dialog) {
  // The name is logged before the handler runs, so dialogs opened from inside the handler come
  // after it in dialogsRun.
  dialogsRun << dialog.objectName();
  if (!onDialog) return QDialog::Rejected;
  return onDialog(dialog);
}
