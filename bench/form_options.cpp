// The Options commands: the library's trace log, default time-out,
// progress meter and temporary folder.
#include "library_text.h"
#include "mail_form.h"
#include "prompts.h"
#include "temp_dir_dialog.h"
#include "timeout_dialog.h"
#include "wrenmail.h"

namespace {
// The most detailed trace the library writes: sockets included.
constexpr int kTraceLevel = 2;
}  // namespace

void MailForm::traceOn() {
  const QString path = ActivePrompts().chooseOpenFile(this, QStringLiteral("smtp.log"), false);
  if (!path.isEmpty()) smtp_EnableLog(ToLibraryPath(path).constData(), kTraceLevel);
}

void MailForm::traceOff() { smtp_DisableLog(); }

void MailForm::defaultTimeOut() {
  TimeOutDialog dialog(this);
  if (ActivePrompts().runDialog(dialog) != QDialog::Accepted) return;
  const int previous = smtp_DefaultTimeOut(dialog.seconds());
  tell(QStringLiteral("Default Time Out"),
       QStringLiteral("Default time set to %1 from %2").arg(dialog.seconds()).arg(previous));
}

// Both change the default for sessions opened from now on.
void MailForm::progressBarOn() { wrenmail_DefaultProgressBar(1); }

void MailForm::progressBarOff() { wrenmail_DefaultProgressBar(0); }

void MailForm::setTempDir() {
  takeControls();
  TempDirDialog dialog(this);
  if (ActivePrompts().runDialog(dialog) != QDialog::Accepted) return;
  wrenmail_SetTempDir(ToLibraryPath(dialog.directory()).constData());
  logLastMessage();  // the library reports the new folder or the error
  showMembers();
}
