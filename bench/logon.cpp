/*
 * Opens an SMTP or POP3 session on the library's thread with the settings as read once per
 * command, choosing the plain or the secure login call. The job returns the handle and the
 * library's last message together as a LibraryResult. ReportLogon then handles the outcome on the
 * calling thread: the message goes into the log, and a failure shows a Logon Error box. A secure
 * success adds a line to the log and to the main window's status bar.
 */
#include "logon.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QString>

#include "host_port.h"
#include "library_text.h"
#include "library_thread.h"
#include "mail_log.h"
#include "mail_settings.h"
#include "prompts.h"
#include "wrenmail.h"

namespace {

// What a secure login reached: the protocol and that the server's
// certificate passed (the library refuses a login whose does not).
QString SecureLine(const char* protocol, const char* upgrade, int security) {
  // Security 1 is STARTTLS, so the upgrade command is named; any other value gets the short form.
  // For example, ("SMTP", "STARTTLS", 1) gives "SMTP over TLS (STARTTLS), certificate verified".
  return security == 1 ? QStringLiteral("%1 over TLS (%2), certificate verified")
                             .arg(QLatin1String(protocol), QLatin1String(upgrade))
                       : QStringLiteral("%1 over TLS, certificate verified")
                             .arg(QLatin1String(protocol));
}

// An rc of 0 or less is a failed logon: the message is shown in the error box and rc is returned
// unchanged. The secure line is logged only on success. It reaches the status bar only when the
// parent's top-level window is a QMainWindow.
int ReportLogon(LibraryResult logon, const QString& secureLine, QString& log, QWidget* parent) {
  AppendLogEntry(log, logon.message);
  if (logon.rc <= 0) {
    ActivePrompts().showError(parent, QStringLiteral("Logon Error"), logon.message);
    return logon.rc;
  }
  if (!secureLine.isEmpty()) {
    AppendLogEntry(log, secureLine);
    auto* main = parent != nullptr ? qobject_cast<QMainWindow*>(parent->window()) : nullptr;
    if (main != nullptr) main->statusBar()->showMessage(secureLine);
  }
  return logon.rc;
}

// The trusted certificates are the library's, for all connections: set
// them for each secure login, so a changed setting counts at once.
bool UseCaFile(const QString& caFile, QString& message) {
  // Zero means the library took the file. Otherwise the reason is read at once, while it is still
  // the last message.
  if (wrenmail_SetCaFile(ToLibraryPath(caFile).constData()) == 0) return true;
  message = LibraryLastMessage();
  return false;
}

// On the library's thread: the handle and the library's last message.
LibraryResult OpenSmtpSession(const MailSettings& mail) {
  // With port 0 the plain path uses the login call that takes no port.
  const HostPort server = SplitHostPort(mail.smtpHost);
  const QByteArray host = ToLibraryText(server.host);
  const QByteArray fullName = ToLibraryText(mail.userName);
  const QByteArray user = ToLibraryText(mail.smtpId);
  const QByteArray domain = ToLibraryText(mail.domain);
  LibraryResult result;
  if (!mail.wantsSecureSmtp()) {
    result.rc = server.port == 0
                    ? smtp_LoginMail(host.constData(), fullName.constData(), user.constData(),
                                     domain.constData())
                    : smtp_LoginMailPort(host.constData(), server.port, fullName.constData(),
                                         user.constData(), domain.constData());
    result.message = LibraryLastMessage();
    return result;
  }
  // A rejected CA file ends here before any connection: rc stays -1 and the message holds the
  // library's reason.
  if (!UseCaFile(mail.caFile, result.message)) return result;
  const QByteArray authUser = ToLibraryText(mail.smtpUser);
  QByteArray secret = ToLibraryText(mail.smtpSecret);
  result.rc = wrenmail_SmtpLoginSecure(host.constData(), server.port, mail.smtpSecurity,
                                       fullName.constData(), user.constData(), domain.constData(),
                                       authUser.constData(), secret.constData(), "");
  // Overwritten once the call returns, so this buffer no longer holds the secret.
  secret.fill('\0');
  result.message = LibraryLastMessage();
  return result;
}

LibraryResult OpenPop3Session(const MailSettings& mail) {
  const HostPort server = SplitHostPort(mail.pop3Host);
  const QByteArray host = ToLibraryText(server.host);
  const QByteArray user = ToLibraryText(mail.pop3Id);
  QByteArray password = ToLibraryText(mail.pop3Password);
  LibraryResult result;
  const bool secure = mail.wantsSecurePop3();
  // Only a plain login without a port uses pop3_LoginMail, which returns its own handle. Every
  // other case makes a handle first and logs on with it.
  if (!secure && server.port == 0) {
    result.rc = pop3_LoginMail(host.constData(), user.constData(), password.constData());
    result.message = LibraryLastMessage();
  } else if (!secure || UseCaFile(mail.caFile, result.message)) {
    const int handle = pop3_NewHandle();
    const bool loggedOn =
        handle > 0 &&
        (secure ? wrenmail_Pop3LoginSecure(handle, host.constData(), server.port,
                                           mail.pop3Security, user.constData(),
                                           password.constData(), "")
                : pop3_LoginPort(handle, host.constData(), server.port, user.constData(),
                                 password.constData())) == 0;
    result.message = LibraryLastMessage();
    // On success rc is the handle. On failure it is -1, also when pop3_NewHandle gave 0 or less.
    result.rc = loggedOn ? handle : -1;
    // A failed logon leaves no session behind, as with pop3_LoginMail; the
    // reason was taken first because quitting replaces the last message.
    if (!loggedOn && handle > 0) pop3_Quit(handle);
  }
  // Cleared on every path, including a rejected CA file.
  password.fill('\0');
  return result;
}

}  // namespace

int SmtpLogon(const SettingsStore& settings, QString& log, QWidget* parent) {
  const MailSettings mail = settings.read();
  const LibraryResult logon = OnLibrary([&] { return OpenSmtpSession(mail); });
  // smtpSecurity alone decides the TLS line. A secure login asked for only by an AUTH user or a CA
  // file, with security 0, logs no such line.
  return ReportLogon(logon,
                     mail.smtpSecurity != 0 ? SecureLine("SMTP", "STARTTLS", mail.smtpSecurity)
                                            : QString(),
                     log, parent);
}

int Pop3Logon(const SettingsStore& settings, QString& log, QWidget* parent) {
  const MailSettings mail = settings.read();
  const LibraryResult logon = OnLibrary([&] { return OpenPop3Session(mail); });
  return ReportLogon(logon,
                     mail.pop3Security != 0 ? SecureLine("POP3", "STLS", mail.pop3Security)
                                            : QString(),
                     log, parent);
}
