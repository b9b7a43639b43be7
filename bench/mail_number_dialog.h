// "Mail Number": asks for a message number (or shows one).
#pragma once

#include <QDialog>

class QLineEdit;

class MailNumberDialog : public QDialog {
  Q_OBJECT

 public:
  explicit MailNumberDialog(int number = 0, QWidget* parent = nullptr);

  int number() const { return m_number; }
  void setNumberText(const QString& text);
  void accept() override;

 private:
  QLineEdit* m_edit = nullptr;  // 1013
  int m_number = 0;
};
