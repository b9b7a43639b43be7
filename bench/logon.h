// Opening a session for one command, with the settings as they are now.
#pragma once

class QString;
class QWidget;
class SettingsStore;

// Both log the library's last message, show it in a "Logon Error" box when
// the logon failed, and return the handle (0 or less: no session).
int SmtpLogon(const SettingsStore& settings, QString& log, QWidget* parent);
int Pop3Logon(const SettingsStore& settings, QString& log, QWidget* parent);
