/*
 * Converts between Qt strings and the library's 8-bit text. Outgoing text goes as UTF-8 and paths
 * in the file system's encoding through QFile::encodeName. Incoming bytes are read as UTF-8,
 * falling back to Latin-1.
 */
#include "library_text.h"

#include <QFile>
#include <QStringDecoder>

#include "wrenmail.h"

QByteArray ToLibraryText(const QString& text) { return text.toUtf8(); }

QByteArray ToLibraryPath(const QString& path) { return QFile::encodeName(path); }

QString FromLibraryBytes(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (utf8.hasError()) return QString::fromLatin1(bytes);
  return text;
}

QString FromLibraryText(const char* text) {
  return FromLibraryBytes(text != nullptr ? QByteArray(text) : QByteArray());
}

QString LibraryLastMessage() {
  // Zero-filled, so a buffer the call leaves untouched reads as empty text.
  char buffer[512] = {};
  smtp_LastMsg(buffer, sizeof buffer);
  return FromLibraryText(buffer);
}
