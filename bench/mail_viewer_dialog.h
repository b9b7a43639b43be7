// The mail viewer: the header fields of the message a POP3 session holds,
// its parts, and the text of the body or of a clicked text part. Clicking
// any other part saves it; the four buttons query the current part.
#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

class MailViewerDialog : public QDialog {
  Q_OBJECT

 public:
  MailViewerDialog(int handle, QWidget* parent = nullptr);

  QString from() const { return m_from; }
  QString to() const { return m_to; }
  QString subject() const { return m_subject; }
  QString date() const { return m_date; }
  QString text() const { return m_text; }
  QStringList partLabels() const;
  int currentPart() const { return m_current; }
  QListWidget* partsList() const { return m_parts; }

 public slots:
  void selectPart(int row);  // every change of the list's current item
  void clickPart();          // a click on the list
  void getHeaderField();     // 1025
  void getHeaderType();      // 1026
  void getPartHeaders();     // 1027
  void getParmValue();       // 1030

 private:
  void fillHeader();
  void fillParts();
  void readBody();
  void readTextPart();
  void savePart();
  void showMembers();
  void queryField(bool typeOnly);
  QPushButton* addButton(const QString& name, const QString& text);
  bool eventFilter(QObject* watched, QEvent* event) override;

  int m_handle;
  int m_current = -1;
  QString m_from, m_to, m_subject, m_date, m_text;

  QLineEdit* m_fromEdit = nullptr;     // 1018
  QLineEdit* m_toEdit = nullptr;       // 1001
  QLineEdit* m_subjectEdit = nullptr;  // 1004
  QLineEdit* m_dateEdit = nullptr;     // 1017
  QPlainTextEdit* m_textEdit = nullptr;  // 1000
  QListWidget* m_parts = nullptr;        // 1012
};
