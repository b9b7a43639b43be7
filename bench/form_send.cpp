// Sending the message written on the form: step by step ("&Send") or in
// one library call ("Send&Mail"), and filling the attachment list.
#include <QListWidget>

#include "library_text.h"
#include "logon.h"
#include "mail_form.h"
#include "prompts.h"
#include "wait_cursor.h"
#include "wrenmail.h"

namespace {

constexpr int kReplyBuffer = 512;
constexpr int kTypeRole = Qt::UserRole;

QString SendResultText(int rc) {
  return rc == 0 ? QStringLiteral("Mail sent successful.") : QStringLiteral("Mail sent failed.");
}

}  // namespace

void MailForm::attachFile() {
  const QString path = ActivePrompts().chooseOpenFile(this, QString(), true);
  if (!path.isEmpty()) addAttachment(path);
}

void MailForm::logSmtpReply(int handle) {
  char reply[kReplyBuffer] = {};
  smtp_GetReply(handle, reply, sizeof reply);
  appendLog(FromLibraryText(reply));
}

void MailForm::send() {
  WaitCursor wait;
  takeControls();
  const int handle = SmtpLogon(m_settings, m_log, this);
  if (handle > 0) {
    for (int i = 0; i < m_attachments->count(); ++i) {
      const QListWidgetItem* item = m_attachments->item(i);
      // Failures surface as the library's messages of the later steps.
      smtp_AddAttachFile(handle, ToLibraryPath(item->text()).constData(),
                         item->data(kTypeRole).toInt(), "", 1);
    }
    int rc = smtp_InitMail(handle);
    logSmtpReply(handle);
    // Each optional field is sent only when it was filled in; the first
    // step that fails ends the sequence.
    const struct {
      int (*step)(int, const char*);
      const QString& value;
      bool always;
    } steps[] = {{smtp_To, m_to, true},
                 {smtp_Cc, m_cc, false},
                 {smtp_Bcc, m_bcc, false},
                 {smtp_Subject, m_subject, false}};
    for (const auto& step : steps) {
      if (rc != 0) break;
      if (!step.always && step.value.isEmpty()) continue;
      rc = step.step(handle, ToLibraryText(step.value).constData());
      logSmtpReply(handle);
    }
    if (rc == 0) {
      rc = smtp_MailBodyText(handle, ToLibraryText(m_message).constData());
      logLastMessage();
    }
    smtp_Quit(handle);
    tell(QStringLiteral("Send Mail"), SendResultText(rc));
  }
  showMembers();
}

void MailForm::sendMail() {
  WaitCursor wait;
  takeControls();
  const int handle = SmtpLogon(m_settings, m_log, this);
  if (handle > 0) {
    logSmtpReply(handle);  // the greeting and the answer to HELO
    const QByteArray attachmentList = ToLibraryPath(attachments().join(QStringLiteral(", ")));
    const int rc = smtp_SendMail(handle, ToLibraryText(m_to).constData(),
                                 ToLibraryText(m_cc).constData(), ToLibraryText(m_bcc).constData(),
                                 ToLibraryText(m_subject).constData(),
                                 ToLibraryText(m_message).constData(), attachmentList.constData(), 0);
    logLastMessage();
    smtp_Quit(handle);
    tell(QStringLiteral("Send Mail"), SendResultText(rc));
  }
  showMembers();
}
