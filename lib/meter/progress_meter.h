// The progress meter of one session: total size, bytes done, elapsed time,
// time left with the transfer rate, and a bar that moves only when the whole
// percentage grows. The arithmetic and texts are kept here without any
// window system; the host program shows them through the display it
// installed (wrenmail_SetDisplay), and without one through the library's own
// view (OwnMeterView: a terminal line, or the Windows progress dialog).
#pragma once

#include <cstdint>
#include <functional>

#include "meter/own_meter_view.h"

namespace wrenmail {

class ProgressMeter {
 public:
  // Seconds on any fixed scale; only differences are used.
  using Clock = std::function<std::int64_t()>;

  ProgressMeter();                     // wall clock
  explicit ProgressMeter(Clock clock);  // tests pass their own

  // Starts a job of total bytes (0 or less: size unknown) under title.
  void Begin(int total, const char* title);

  // Reports the bytes done so far. Returns the stop flag: 1 once a stop was
  // asked for during this job, else 0.
  int Update(int done);

  // Asks the host's Cancel without showing anything (before a job's first
  // block, say). Returns the stop flag, as Update does.
  int StopAsked();

  // Asks the running job to stop at its next Update (a session quit from a
  // display callback); the next Begin clears it.
  void RequestStop() { m_stop = 1; }
  // Whether a stop was asked for during this job, without asking the host.
  bool StopRequested() const { return m_stop != 0; }

  // Ends the job's display; the texts stay until the next Begin.
  void Hide();

  // What the fields of the meter show.
  const char* TotalText() const { return m_totalText; }
  const char* BytesText() const { return m_bytesText; }
  const char* ElapsedText() const { return m_elapsedText; }
  const char* RemainingText() const { return m_remainingText; }
  int Total() const { return m_total; }
  // The bar: its value (bytes) out of Total(), and its whole percentage.
  int BarComplete() const { return m_barComplete; }
  int ShownPercent() const { return m_shownPercent; }
  // How often the bar has moved since Begin.
  int BarMoves() const { return m_barMoves; }
  const char* Title() const { return m_title; }

 private:
  Clock m_clock;
  int m_shownPercent = 0;
  int m_total = 0;
  int m_stop = 0;
  std::int64_t m_startTime = 0;
  int m_barComplete = 0;
  int m_barMoves = 0;
  OwnMeterView m_ownView;      // shows the meter when the host has no display
  bool m_onOwnView = false;   // the own view took this job
  std::int64_t m_lastDrawnElapsed = 0;
  char m_title[64] = "";
  char m_totalText[16] = "";
  char m_bytesText[16] = "";
  char m_elapsedText[16] = "";
  char m_remainingText[48] = "";
};

}  // namespace wrenmail
