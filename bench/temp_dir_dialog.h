// "Set Temp Directory": the folder for the library's temporary files.
#pragma once

#include <QDialog>

class QLineEdit;

class TempDirDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TempDirDialog(QWidget* parent = nullptr);

  void setDirectory(const QString& directory);
  QString directory() const;

 private:
  QLineEdit* m_edit = nullptr;  // 1013
};
