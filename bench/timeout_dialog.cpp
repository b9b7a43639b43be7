/*
 * Builds the Set Default Time Out dialog: the edit takes only digits, and accept() closes the
 * dialog only once the text parses to a positive number of seconds. seconds() therefore holds a
 * usable value only after an accepted dialog; until then it stays 0.
 */
#include "timeout_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "dialog_buttons.h"
#include "prompts.h"

TimeOutDialog::TimeOutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("timeOutDialog"));
  setWindowTitle(QStringLiteral("Set Default Time Out"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_edit = new QLineEdit(QStringLiteral("0"), this);
  m_edit->setObjectName(QStringLiteral("seconds"));
  // At most nine digits keeps any value below 1,000,000,000, inside int range. The empty string
  // also passes this validator.
  m_edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_edit));
  form->addRow(QStringLiteral("Default Time Out:"), m_edit);
  layout->addLayout(form);
  AddOkCancel(this, layout);
}

void TimeOutDialog::setSecondsText(const QString& text) { m_edit->setText(text); }

void TimeOutDialog::accept() {
  bool ok = false;
  // An empty field fails toInt and gets the integer error; "0" parses to 0 and falls to the next
  // check.
  const int value = m_edit->text().toInt(&ok);
  if (!ok) {
    ActivePrompts().showError(this, windowTitle(), QStringLiteral("Please enter an integer."));
    return;
  }
  // 0 means no time-out at all: one silent server would hold the program.
  if (value <= 0) {
    ActivePrompts().showError(this, windowTitle(),
                              QStringLiteral("The time-out must be at least 1 second; 0 would "
                                             "wait for ever on a server that does not answer."));
    return;
  }
  // The value is stored only on success, so a rejected dialog leaves seconds() as it was.
  m_seconds = value;
  QDialog::accept();
}
