// "About mailbench": the program's version and the library's.
#pragma once

#include <QDialog>

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);

  QString libraryVersionText() const { return m_libraryVersion; }

 private:
  QString m_libraryVersion;
};

// "Wrenmail.dll version %.2f" with the library's version number / 100.
QString LibraryVersionText(int version);
