// One document window: the mail form (To, CC, BCC, Subject, Message), the
// attachment list and the Mail Log, and every Mail and Options command.
// Commands take the controls into the members first and put the members
// back into the controls when they end, so the log shows what they added.
// Every command takes the controls first, also those that do not read the
// form, so that putting the members back never undoes what was typed.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class SettingsStore;

class MailForm : public QWidget {
  Q_OBJECT

 public:
  // With no SMTP and no POP3 host set yet, Mail Setup comes up first. Every
  // new form switches the library's progress meter on for new sessions.
  MailForm(const SettingsStore& settings, QWidget* parent = nullptr);

  // The members, as the commands see them.
  QString to() const { return m_to; }
  QString cc() const { return m_cc; }
  QString bcc() const { return m_bcc; }
  QString subject() const { return m_subject; }
  QString message() const { return m_message; }  // lines end in CR LF
  QString log() const { return m_log; }
  QStringList attachments() const;

  void setFields(const QString& to, const QString& cc, const QString& bcc,
                 const QString& subject, const QString& message);
  void addAttachment(const QString& path);
  void appendLog(const QString& entry);
  // Puts the members (the log included) into the controls.
  void showMembers();

  // Edit commands act on the control that has the focus.
  QWidget* focusedEditor() const;

  // Something was typed into To, CC, BCC, Subject or Message and has not
  // been sent since.
  bool hasUnsentMessage() const { return m_unsent; }
  // Asks before a typed, unsent message is thrown away; true to go on.
  bool mayDiscard();

 public slots:
  // Edit and setup
  void attachFile();
  void mailSetup();
  // Sending
  void send();
  void sendMail();
  // Mailbox
  void mailBoxStatus();
  void listMail();
  void retrieveMail();
  void quickScanMail();
  void deleteMail();
  void retrieveToFile();
  void lastMailRead();
  void openMailFile();
  // Options
  void traceOn();
  void traceOff();
  void defaultTimeOut();
  void progressBarOn();
  void progressBarOff();
  void setTempDir();

 private:
  enum class Fetch { kWholeMessage, kHeaderOnly };

  void takeControls();
  void logLastMessage();
  void logSmtpReply(int handle);
  void retrieve(Fetch fetch);
  bool askMailNumber(int& number);
  void viewMail(int handle);
  void tell(const QString& caption, const QString& text);
  void quitPop3(int handle, bool logAnswer);
  void explainRefusal(const QString& field, const QString& recipients);
  bool needsUtf8() const;
  void tellSendResult(int rc);
  void removeSelectedAttachments();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:

  const SettingsStore& m_settings;
  QString m_to, m_cc, m_bcc, m_subject, m_message, m_log;
  bool m_unsent = false;
  bool m_sent = false;
  bool m_showing = false;  // the controls are being filled, not typed into

  QLineEdit* m_toEdit = nullptr;          // 1001
  QLineEdit* m_ccEdit = nullptr;          // 1002
  QLineEdit* m_bccEdit = nullptr;         // 1003
  QLineEdit* m_subjectEdit = nullptr;     // 1004
  QPlainTextEdit* m_messageEdit = nullptr;  // 1000
  QPlainTextEdit* m_logEdit = nullptr;      // 1011
  QListWidget* m_attachments = nullptr;     // 1012
};
