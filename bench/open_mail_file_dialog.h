// "Open Mail File": names a stored message file. OK opens it in the viewer
// and leaves this dialog open for the next file; Cancel closes it.
#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;

class OpenMailFileDialog : public QDialog {
  Q_OBJECT

 public:
  using Opener = std::function<void(const QString& fileName)>;
  explicit OpenMailFileDialog(Opener opener, QWidget* parent = nullptr);

  void setFileName(const QString& fileName);
  QString fileName() const;

 public slots:
  void browse();     // 1019 "..."
  void openFile();   // OK

 private:
  Opener m_opener;
  QLineEdit* m_fileName = nullptr;  // 1020
};
