// How the mail viewer names and files the parts of a message.
#pragma once

#include <QString>

// "text" for "text/plain"; the whole text when it has no "/".
QString MajorType(const QString& type);
bool IsMultipartType(const QString& type);
// 0 for a text part, 1 for any other: the image and the item data.
int PartKind(const QString& type);
// "%s - (%ld)" for a multipart part, "%s:%s" (type, name) for the others.
QString PartLabel(const QString& type, const QString& name, long multipartCount);
// The name offered when a part is saved: the label behind its first ":",
// empty when that holds a character no file name may carry.
QString ProposedSaveName(const QString& label);
