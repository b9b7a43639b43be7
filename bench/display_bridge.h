// Installs the progress dialog and the Yes/No question as the library's
// display (wrenmail_SetDisplay) for as long as the bridge lives.
#pragma once

#include "wrenmail.h"

class ProgressDialog;

class DisplayBridge {
 public:
  explicit DisplayBridge(ProgressDialog& dialog);
  ~DisplayBridge();
  DisplayBridge(const DisplayBridge&) = delete;
  DisplayBridge& operator=(const DisplayBridge&) = delete;

  // The callbacks as installed, for tests that play the library's part.
  const wrenmail_display& display() const { return m_display; }

 private:
  wrenmail_display m_display{};
};
