/*
 * Asks for a mail number, starting with the one given. accept keeps the dialog open with an error
 * until the text reads as an integer, then stores it for number(); on Cancel the start value
 * stays.
 */
#include "mail_number_dialog.h"

#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialog_buttons.h"
#include "prompts.h"

MailNumberDialog::MailNumberDialog(int number, QWidget* parent) : QDialog(parent), m_number(number) {
  setObjectName(QStringLiteral("mailNumberDialog"));
  setWindowTitle(QStringLiteral("Mail Number"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_edit = new QLineEdit(QString::number(number), this);
  m_edit->setObjectName(QStringLiteral("mailNumber"));
  // The validator still lets the field be empty or hold only "-", which accept then refuses.
  m_edit->setValidator(new QIntValidator(m_edit));
  form->addRow(QStringLiteral("Mail Number:"), m_edit);
  layout->addLayout(form);
  AddOkCancel(this, layout);
}

void MailNumberDialog::setNumberText(const QString& text) { m_edit->setText(text); }

void MailNumberDialog::accept() {
  bool ok = false;
  // trimmed lets surrounding spaces pass; toInt sets ok false for empty text.
  const int value = m_edit->text().trimmed().toInt(&ok);
  if (!ok) {
    ActivePrompts().showError(this, windowTitle(), QStringLiteral("Please enter an integer."));
    m_edit->setFocus();
    return;
  }
  m_number = value;
  QDialog::accept();
}
