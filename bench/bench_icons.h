// The program's pictures, drawn in code so no image files are needed: the
// two attachment icons (text files and other files) and the tool bar's.
#pragma once

#include <QIcon>

QIcon TextFileIcon();   // image 0
QIcon OtherFileIcon();  // image 1
QIcon ApplicationIcon();
QIcon ToolIcon(const QString& name);  // "new", "open", "save", "cut", "copy", "paste", "print", "about"
