/*
 * Derives the labels and save names that the mail viewer shows for message parts from their type
 * strings.
 */
#include "part_label.h"

QString MajorType(const QString& type) {
  const qsizetype slash = type.indexOf(QLatin1Char('/'));
  // Example: "text/plain" gives "text", and "plain" with no slash gives "plain".
  return slash < 0 ? type : type.left(slash);
}

bool IsMultipartType(const QString& type) {
  return MajorType(type).compare(QStringLiteral("multipart"), Qt::CaseInsensitive) == 0;
}

int PartKind(const QString& type) {
  return MajorType(type).compare(QStringLiteral("text"), Qt::CaseInsensitive) == 0 ? 0 : 1;
}

QString PartLabel(const QString& type, const QString& name, long multipartCount) {
  // Example: "multipart/mixed" with 3 parts gives "multipart/mixed - (3)".
  if (IsMultipartType(type)) return QStringLiteral("%1 - (%2)").arg(type).arg(multipartCount);
  return QStringLiteral("%1:%2").arg(type, name);
}

QString ProposedSaveName(const QString& label) {
  // Without a ":" the whole label is taken, as a search that finds nothing
  // leaves the text from position 0.
  const QString proposal = label.mid(label.indexOf(QLatin1Char(':')) + 1);
  static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
  for (QChar c : proposal) {
    // A multipart label has no ":", so the whole label is checked, and its "/" makes the result
    // empty. For "image/gif:photo.gif" the result is "photo.gif".
    if (forbidden.contains(c)) return QString();
  }
  return proposal;
}
