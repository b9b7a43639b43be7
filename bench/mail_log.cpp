/*
 * Joins Mail Log entries with single CR LF separators and turns the library's line ends into the
 * LF that Qt edit controls expect.
 */
#include "mail_log.h"

void AppendLogEntry(QString& log, const QString& entry) {
  if (!log.isEmpty() && !log.endsWith(QStringLiteral("\r\n"))) log += QStringLiteral("\r\n");
  log += entry;
}

QString TextForDisplay(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // CR LF was replaced first, so it becomes one LF rather than two.
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}
