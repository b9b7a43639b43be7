// Installs the progress dialog and the Yes/No question as the library's
// display (wrenmail_SetDisplay), and the dialog's Cancel as the library's
// stop question (wrenmail_SetDisplayCancel), for as long as the bridge lives.
// The callbacks come on the library's thread. A meter update only copies
// the library's texts into one slot: the library never waits for the GUI
// thread and never wakes it; while a job runs, a timer on the GUI thread
// takes the latest texts about 20 times a second, and once more when the
// job ends. A question waits for the user's answer.
#pragma once

#include <QMutex>
#include <QString>
#include <QTimer>
#include <array>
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
  void update(const char* bytesText, const char* elapsedText, const char* remainingText,
              int complete);
  void hide();
  bool ask(const QString& caption, const QString& text);
  bool stopRequested() const { return m_stop.load(); }

 private:
  // The texts as the library gave them, decoded on the GUI thread; the
  // library's are far shorter than this.
  using Text = std::array<char, 64>;
  struct Update {
    Text bytesText{}, elapsedText{}, remainingText{};
    int complete = 0;
    int transfer = 0;  // which begin it follows
  };
  void showLatest();

  ProgressDialog& m_dialog;
  wrenmail_display m_display{};
  std::atomic<bool> m_stop{false};
  QMutex m_mutex;
  Update m_latest;       // guarded by m_mutex
  bool m_fresh = false;  // guarded by m_mutex: m_latest is not shown yet
  int m_transfer = 0;    // guarded by m_mutex: begins so far
  int m_shownTransfer = 0;  // GUI thread: the begin the dialog shows
  QTimer m_poll;            // GUI thread, while a transfer runs
};
