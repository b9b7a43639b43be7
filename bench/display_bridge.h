// Installs the progress dialog and the Yes/No question as the library's
// display (wrenmail_SetDisplay), and the dialog's Cancel as the library's
// stop question (wrenmail_SetDisplayCancel), for as long as the bridge lives.
// The callbacks come on the library's thread: the meter's texts are handed
// to the GUI thread without waiting for it, and only the latest update is
// kept while the GUI is behind; a question waits for the user's answer.
#pragma once

#include <QMutex>
#include <QString>
#include <atomic>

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
  int (*cancelled() const)(void*);

  // Called back with the display's context, that is the bridge.
  void begin(const QString& title, const QString& totalText, const QString& elapsedText,
             const QString& remainingText, int job);
  void update(const QString& bytesText, const QString& elapsedText, const QString& remainingText,
              int complete);
  void hide();
  bool ask(const QString& caption, const QString& text);
  bool stopRequested() const { return m_stop.load(); }

 private:
  struct Update {
    QString bytesText, elapsedText, remainingText;
    int complete = 0;
  };
  void showLatest();

  ProgressDialog& m_dialog;
  wrenmail_display m_display{};
  std::atomic<bool> m_stop{false};
  QMutex m_mutex;
  Update m_latest;       // guarded by m_mutex
  bool m_posted = false;  // guarded by m_mutex: a showLatest is on its way
};
