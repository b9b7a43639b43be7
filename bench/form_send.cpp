// Sending the message written on the form: step by step ("&Send") or in
// one library call ("Send&Mail"), and filling the attachment list. Every
// library call runs on the library's thread.
#include <QListWidget>
#include <QRegularExpression>

#include "library_text.h"
#include "library_thread.h"
#include "logon.h"
#include "mail_form.h"
#include "prompts.h"
#include "wait_cursor.h"
#include "wrenmail.h"

namespace {

constexpr int kReplyBuffer = 512;
constexpr int kTypeRole = Qt::UserRole;

bool IsAscii(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() > 0x7f) return false;
  }
  return true;
}

// The form's text goes out as UTF-8: a text that is not plain ASCII must
// say so, or the reader decodes it as ASCII. The library sends the body as
// it is, so the fitting transfer encoding is 8bit.
void DeclareUtf8(int handle) {
  smtp_SetCharSet(handle, "utf-8");
  smtp_SetDefEncodeMethod(handle, "8bit");
}

// A name before an address in angle brackets, without quotes: servers
// refuse the whole text as one address.
bool HasUnquotedName(const QString& recipients) {
  static const QRegularExpression named(QStringLiteral("(^|,)\\s*[^\",<]*[^\\s\",<]\\s*<[^>]*>"));
  return named.match(recipients).hasMatch();
}

}  // namespace

void MailForm::attachFile() {
  const QString path = ActivePrompts().chooseOpenFile(this, QString(), true);
  if (!path.isEmpty()) addAttachment(path);
}

void MailForm::logSmtpReply(int handle) {
  appendLog(OnLibrary([handle] {
    char reply[kReplyBuffer] = {};
    smtp_GetReply(handle, reply, sizeof reply);
    return FromLibraryText(reply);
  }));
}

void MailForm::explainRefusal(const QString& field, const QString& recipients) {
  QString line = QStringLiteral("The server refused the %1 recipients \"%2\".").arg(field, recipients);
  if (HasUnquotedName(recipients)) {
    line += QStringLiteral(
        " A name before an address needs double quotes (\"Ann Other\" <ann@example.test>), "
        "or give the address alone.");
  }
  appendLog(line);
}

bool MailForm::needsUtf8() const { return !IsAscii(m_message) || !IsAscii(m_subject); }

void MailForm::send() {
  WaitCursor wait;
  takeControls();
  const int handle = SmtpLogon(m_settings, m_log, this);
  if (handle > 0) {
    const bool utf8 = needsUtf8();
    QList<QPair<QByteArray, int>> files;
    for (int i = 0; i < m_attachments->count(); ++i) {
      const QListWidgetItem* item = m_attachments->item(i);
      files << qMakePair(ToLibraryPath(item->text()), item->data(kTypeRole).toInt());
    }
    int rc = OnLibrary([&] {
      if (utf8) DeclareUtf8(handle);
      // Failures surface as the library's messages of the later steps.
      for (const auto& [path, type] : files) smtp_AddAttachFile(handle, path.constData(), type, "", 1);
      return smtp_InitMail(handle);
    });
    logSmtpReply(handle);
    // Each optional field is sent only when it was filled in; the first
    // step that fails ends the sequence.
    const struct {
      int (*step)(int, const char*);
      const QString& value;
      bool always;
      const char* field;  // for a refused recipient
    } steps[] = {{smtp_To, m_to, true, "TO:"},
                 {smtp_Cc, m_cc, false, "CC:"},
                 {smtp_Bcc, m_bcc, false, "BCC:"},
                 {smtp_Subject, m_subject, false, nullptr}};
    for (const auto& step : steps) {
      if (rc != 0) break;
      if (!step.always && step.value.isEmpty()) continue;
      const QByteArray value = ToLibraryText(step.value);
      rc = OnLibrary([&] { return step.step(handle, value.constData()); });
      logSmtpReply(handle);
      if (rc != 0 && step.field != nullptr) explainRefusal(QLatin1String(step.field), step.value);
    }
    if (rc == 0) {
      const QByteArray body = ToLibraryText(m_message);
      const LibraryResult sent =
          CallLibrary([&] { return smtp_MailBodyText(handle, body.constData()); });
      rc = sent.rc;
      appendLog(sent.message);
    }
    OnLibrary([handle] { smtp_Quit(handle); });
    tellSendResult(rc);
  }
  showMembers();
}

void MailForm::sendMail() {
  WaitCursor wait;
  takeControls();
  const int handle = SmtpLogon(m_settings, m_log, this);
  if (handle > 0) {
    logSmtpReply(handle);  // the greeting and the answer to HELO
    const bool utf8 = needsUtf8();
    const QByteArray attachmentList = ToLibraryPath(attachments().join(QStringLiteral(", ")));
    const QByteArray to = ToLibraryText(m_to), cc = ToLibraryText(m_cc),
                     bcc = ToLibraryText(m_bcc), subject = ToLibraryText(m_subject),
                     body = ToLibraryText(m_message);
    const LibraryResult sent = CallLibrary([&] {
      if (utf8) DeclareUtf8(handle);
      return smtp_SendMail(handle, to.constData(), cc.constData(), bcc.constData(),
                           subject.constData(), body.constData(), attachmentList.constData(), 0);
    });
    appendLog(sent.message);
    OnLibrary([handle] { smtp_Quit(handle); });
    tellSendResult(sent.rc);
  }
  showMembers();
}

void MailForm::tellSendResult(int rc) {
  if (rc == 0) {
    m_sent = true;
    tell(QStringLiteral("Send Mail"), QStringLiteral("Mail sent successful."));
  } else {
    ActivePrompts().showError(this, QStringLiteral("Send Mail"), QStringLiteral("Mail sent failed."));
  }
}
