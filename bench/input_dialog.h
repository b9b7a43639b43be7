// "Input": a prompt and one line of input.
#pragma once

#include <QDialog>

class QLineEdit;

class InputDialog : public QDialog {
  Q_OBJECT

 public:
  explicit InputDialog(const QString& prompt, QWidget* parent = nullptr);

  void setPrompt(const QString& prompt);
  QString prompt() const;
  void setInput(const QString& input);
  QString input() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Shows the prompt text; setPrompt replaces it.
  QLineEdit* m_prompt = nullptr;  // 1013
  // Holds the answer. Its text is selected whole each time the dialog shows.
  QLineEdit* m_input = nullptr;   // 1029
};
