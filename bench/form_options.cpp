// The Options commands: the library's trace log, default time-out,
// progress meter and temporary folder.
#include "library_text.h"
#include "library_thread.h"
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
  if (path.isEmpty()) return;
  const QByteArray file = ToLibraryPath(path);
  OnLibrary([&] { smtp_EnableLog(file.constData(), kTraceLevel); });
}

void MailForm::traceOff() {
  OnLibrary([] { smtp_DisableLog(); });
}

namespace {

// The library tells its time-out only when it is given a new one: it is
// read by setting it and putting it back at once.
int CurrentTimeOut() {
  return OnLibrary([] {
    const int current = smtp_DefaultTimeOut(0);
    smtp_DefaultTimeOut(current);
    return current;
  });
}

}  // namespace

void MailForm::defaultTimeOut() {
  TimeOutDialog dialog(this);
  dialog.setSecondsText(QString::number(CurrentTimeOut()));
  if (ActivePrompts().runDialog(dialog) != QDialog::Accepted) return;
  const int seconds = dialog.seconds();
  const int previous = OnLibrary([seconds] { return smtp_DefaultTimeOut(seconds); });
  tell(QStringLiteral("Default Time Out"),
       QStringLiteral("Default time set to %1 from %2").arg(dialog.seconds()).arg(previous));
}

// Both change the default for sessions opened from now on.
void MailForm::progressBarOn() {
  OnLibrary([] { wrenmail_DefaultProgressBar(1); });
}

void MailForm::progressBarOff() {
  OnLibrary([] { wrenmail_DefaultProgressBar(0); });
}

void MailForm::setTempDir() {
  takeControls();
  TempDirDialog dialog(this);
  if (ActivePrompts().runDialog(dialog) != QDialog::Accepted) return;
  const QByteArray directory = ToLibraryPath(dialog.directory());
  // The library reports the new folder or the error.
  appendLog(CallLibrary([&] { return wrenmail_SetTempDir(directory.constData()); }).message);
  showMembers();
}
