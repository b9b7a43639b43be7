/*
 * Builds a dialog with a read-only, frameless line showing the prompt above an editable line, with
 * OK and Cancel added by AddOkCancel. setPrompt and setInput fill the two lines, and prompt and
 * input read them back.
 */
#include "input_dialog.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "dialog_buttons.h"

InputDialog::InputDialog(const QString& prompt, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("inputDialog"));
  setWindowTitle(QStringLiteral("Input"));
  auto* layout = new QVBoxLayout(this);
  m_prompt = new QLineEdit(prompt, this);
  m_prompt->setObjectName(QStringLiteral("prompt"));
  m_prompt->setReadOnly(true);
  // A read-only line edit without a frame looks like a label, but its text can still be selected
  // and copied.
  m_prompt->setFrame(false);
  m_input = new QLineEdit(this);
  m_input->setObjectName(QStringLiteral("input"));
  m_input->setMinimumWidth(260);
  layout->addWidget(m_prompt);
  layout->addWidget(m_input);
  AddOkCancel(this, layout);
  // Typing goes straight into the field, over what it holds.
  setFocusProxy(m_input);
  m_input->setFocus();
}

// The base handler runs first. Each time the dialog is shown, the field then gets the focus with
// its whole text selected, including text set by setInput before showing.
void InputDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  m_input->setFocus();
  m_input->selectAll();
}

void InputDialog::setPrompt(const QString& prompt) { m_prompt->setText(prompt); }
QString InputDialog::prompt() const { return m_prompt->text(); }
void InputDialog::setInput(const QString& input) { m_input->setText(input); }
QString InputDialog::input() const { return m_input->text(); }
