// The library speaks NUL-terminated 8-bit text. Form text goes out as UTF-8;
// what comes back is shown as UTF-8 when it is valid and as Latin-1 when it
// is not, since old mail carries raw 8-bit headers.
#pragma once

#include <QByteArray>
#include <QString>

QByteArray ToLibraryText(const QString& text);
QByteArray ToLibraryPath(const QString& path);
QString FromLibraryText(const char* text);
QString FromLibraryBytes(const QByteArray& bytes);

// The library's last message (smtp_LastMsg), through a 512-byte buffer.
QString LibraryLastMessage();
