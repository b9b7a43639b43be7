// Cursor shapes that hold for one scope: the wait cursor for the length of
// a mail command, the arrow while a box asks the user something.
#pragma once

#include <QApplication>

class CursorOverride {
 public:
  explicit CursorOverride(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
  ~CursorOverride() { QApplication::restoreOverrideCursor(); }
  CursorOverride(const CursorOverride&) = delete;
  CursorOverride& operator=(const CursorOverride&) = delete;
};

class WaitCursor : public CursorOverride {
 public:
  WaitCursor() : CursorOverride(Qt::WaitCursor) {}
};
