#include "logon.h"

#include <QString>

#include "host_port.h"
#include "library_text.h"
#include "mail_log.h"
#include "mail_settings.h"
#include "prompts.h"
#include "wrenmail.h"

namespace {

int ReportLogon(int handle, const QString& message, QString& log, QWidget* parent) {
  AppendLogEntry(log, message);
  if (handle <= 0) ActivePrompts().showMessage(parent, QStringLiteral("Logon Error"), message);
  return handle;
}

// The handle and the library's last message about the logon.
int OpenPop3Session(const HostPort& server, const QByteArray& user, const QByteArray& password,
                    QString& message) {
  const QByteArray host = ToLibraryText(server.host);
  if (server.port == 0) {
    const int handle = pop3_LoginMail(host.constData(), user.constData(), password.constData());
    message = LibraryLastMessage();
    return handle;
  }
  const int handle = pop3_NewHandle();
  const bool loggedOn = handle > 0 && pop3_LoginPort(handle, host.constData(), server.port,
                                                     user.constData(), password.constData()) == 0;
  message = LibraryLastMessage();
  if (loggedOn) return handle;
  // A failed logon leaves no session behind, as with pop3_LoginMail; the
  // reason was taken first because quitting replaces the last message.
  if (handle > 0) pop3_Quit(handle);
  return -1;
}

}  // namespace

int SmtpLogon(const SettingsStore& settings, QString& log, QWidget* parent) {
  const MailSettings mail = settings.read();
  const HostPort server = SplitHostPort(mail.smtpHost);
  const QByteArray host = ToLibraryText(server.host);
  const QByteArray fullName = ToLibraryText(mail.userName);
  const QByteArray user = ToLibraryText(mail.smtpId);
  const QByteArray domain = ToLibraryText(mail.domain);
  const int handle =
      server.port == 0
          ? smtp_LoginMail(host.constData(), fullName.constData(), user.constData(),
                           domain.constData())
          : smtp_LoginMailPort(host.constData(), server.port, fullName.constData(),
                               user.constData(), domain.constData());
  return ReportLogon(handle, LibraryLastMessage(), log, parent);
}

int Pop3Logon(const SettingsStore& settings, QString& log, QWidget* parent) {
  const MailSettings mail = settings.read();
  QByteArray password = ToLibraryText(mail.pop3Password);
  QString message;
  const int handle = OpenPop3Session(SplitHostPort(mail.pop3Host), ToLibraryText(mail.pop3Id),
                                     password, message);
  password.fill('\0');
  return ReportLogon(handle, message, log, parent);
}
