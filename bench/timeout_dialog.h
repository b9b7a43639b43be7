// "Set Default Time Out": a number of seconds, digits only.
#pragma once

#include <QDialog>

class QLineEdit;

class TimeOutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TimeOutDialog(QWidget* parent = nullptr);

  void setSecondsText(const QString& text);
  int seconds() const { return m_seconds; }
  void accept() override;

 private:
  QLineEdit* m_edit = nullptr;  // 1013
  int m_seconds = 0;
};
