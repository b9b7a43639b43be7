// The Mail Log: entries separated by exactly one CR LF.
#pragma once

#include <QString>

// An entry that already ends in CR LF is followed directly by the next one;
// otherwise one CR LF goes in between. Never two line ends in a row.
void AppendLogEntry(QString& log, const QString& entry);

// Text as an edit control shows it: the library's CR LF (and any lone CR)
// become plain line feeds, or Qt would start two paragraphs for each.
QString TextForDisplay(const QString& text);
