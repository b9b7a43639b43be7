/*
 * Builds the "Open Mail File" dialog from a file name field, a "..." browse button and the OK and
 * Cancel buttons. OK does not close the dialog: it hands the field's text to the opener given at
 * construction, so several files can be opened in turn. The browse button only fills in the field.
 */
#include "open_mail_file_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_buttons.h"
#include "prompts.h"

OpenMailFileDialog::OpenMailFileDialog(Opener opener, QWidget* parent)
    : QDialog(parent), m_opener(std::move(opener)) {
  setObjectName(QStringLiteral("openMailFileDialog"));
  setWindowTitle(QStringLiteral("Open Mail File"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Filename:"), this));
  m_fileName = new QLineEdit(this);
  m_fileName->setObjectName(QStringLiteral("fileName"));
  m_fileName->setMinimumWidth(320);
  row->addWidget(m_fileName);
  auto* browseButton = new QPushButton(QStringLiteral("..."), this);
  browseButton->setObjectName(QStringLiteral("browse"));
  // Without auto-default, pressing Enter while the button has focus does not start the file
  // chooser.
  browseButton->setAutoDefault(false);
  row->addWidget(browseButton);
  layout->addLayout(row);
  // OK opens the file and keeps the dialog for the next one.
  AddOkCancel(this, layout, &OpenMailFileDialog::openFile);
  connect(browseButton, &QPushButton::clicked, this, &OpenMailFileDialog::browse);
}

void OpenMailFileDialog::setFileName(const QString& fileName) { m_fileName->setText(fileName); }
QString OpenMailFileDialog::fileName() const { return m_fileName->text(); }

void OpenMailFileDialog::browse() {
  // An empty result leaves whatever the user already typed in the field.
  const QString chosen = ActivePrompts().chooseOpenFile(this, QString(), true);
  if (!chosen.isEmpty()) m_fileName->setText(chosen);
}

void OpenMailFileDialog::openFile() {
  // An opener that was never set makes OK do nothing.
  if (m_opener) m_opener(m_fileName->text());
}
