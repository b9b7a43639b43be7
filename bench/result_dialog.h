// "Result": shows a text the library returned.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class ResultDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ResultDialog(const QString& text, QWidget* parent = nullptr);

  QString text() const { return m_text; }

 private:
  QString m_text;
};
