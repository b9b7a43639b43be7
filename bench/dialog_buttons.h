// The OK and Cancel buttons at the foot of the program's small dialogs.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QLayout>

// OK runs `onOk`, Cancel rejects.
template <typename Dialog>
QDialogButtonBox* AddOkCancel(Dialog* dialog, QLayout* layout, void (Dialog::*onOk)()) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, onOk);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return buttons;
}

inline QDialogButtonBox* AddOkCancel(QDialog* dialog, QLayout* layout) {
  return AddOkCancel<QDialog>(dialog, layout, &QDialog::accept);
}
