/*
 * Builds the read-only Result window; the editor shows TextForDisplay of the text, while text()
 * returns the text exactly as it was passed in.
 */
#include "result_dialog.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "dialog_buttons.h"
#include "mail_log.h"

ResultDialog::ResultDialog(const QString& text, QWidget* parent) : QDialog(parent), m_text(text) {
  setObjectName(QStringLiteral("resultDialog"));
  setWindowTitle(QStringLiteral("Result"));
  auto* layout = new QVBoxLayout(this);
  auto* edit = new QPlainTextEdit(TextForDisplay(text), this);  // 1013
  edit->setObjectName(QStringLiteral("resultText"));
  edit->setReadOnly(true);
  edit->setMinimumSize(420, 200);
  layout->addWidget(edit);
  AddOkCancel(this, layout);
}
