/*
 * Builds the Set Temp Directory dialog around one line edit; setDirectory fills it and directory
 * reads it back, with no check beyond the length limit.
 */
#include "temp_dir_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialog_buttons.h"

namespace {
// QLineEdit truncates both typed and set text to this many characters, so directory() returns at
// most 144.
constexpr int kMaxDirectoryLength = 144;
}

TempDirDialog::TempDirDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("tempDirDialog"));
  setWindowTitle(QStringLiteral("Set Temp Directory"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_edit = new QLineEdit(this);
  m_edit->setObjectName(QStringLiteral("directory"));
  m_edit->setMaxLength(kMaxDirectoryLength);
  m_edit->setMinimumWidth(300);
  form->addRow(QStringLiteral("Directory Name:"), m_edit);
  layout->addLayout(form);
  AddOkCancel(this, layout);
}

void TempDirDialog::setDirectory(const QString& directory) { m_edit->setText(directory); }
QString TempDirDialog::directory() const { return m_edit->text(); }
