#include "meter/progress_meter.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "frame/host_display.h"
#include "frame/messages.h"

namespace wrenmail {
namespace {

std::int64_t WallClockSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// "%M:%S" of a span of seconds: minutes within the hour and seconds, so whole
// hours are not shown (3700 seconds read 01:40).
void FormatMinutesSeconds(char* out, std::size_t size, std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  std::snprintf(out, size, "%02d:%02d", static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

}  // namespace

ProgressMeter::ProgressMeter() : m_clock(WallClockSeconds) {}

ProgressMeter::ProgressMeter(Clock clock) : m_clock(clock ? std::move(clock) : Clock(WallClockSeconds)) {}

void ProgressMeter::Begin(int total, const char* title) {
  m_stop = 0;
  m_total = total;
  if (total > 0) {
    std::snprintf(m_totalText, sizeof m_totalText, "%d", total);
  } else {
    std::snprintf(m_totalText, sizeof m_totalText, "???");
  }
  std::snprintf(m_bytesText, sizeof m_bytesText, "0");
  std::snprintf(m_elapsedText, sizeof m_elapsedText, "0 sec");
  std::snprintf(m_remainingText, sizeof m_remainingText, "??? sec");
  std::snprintf(m_title, sizeof m_title, "%s", title != nullptr ? title : "");
  m_shownPercent = 0;
  m_barComplete = 0;
  m_barMoves = 0;
  m_startTime = m_clock();
  m_lastDrawnElapsed = 0;

  const wrenmail_display* display = HostDisplay();
  if (display != nullptr && display->meter_begin != nullptr) {
    const KeptLastMsg kept;
    display->meter_begin(display->context, m_title, m_totalText, m_elapsedText, m_remainingText, m_total);
  }
  m_onOwnView = display == nullptr && m_ownView.Begin(*this, m_title);
}

int ProgressMeter::Update(int done) {
  const std::int64_t elapsed = m_clock() - m_startTime;
  std::snprintf(m_bytesText, sizeof m_bytesText, "%d", done);
  if (elapsed > 0) {
    FormatMinutesSeconds(m_elapsedText, sizeof m_elapsedText, elapsed);
    if (done > 0) {
      const std::int64_t rate = done / elapsed;
      char rate_text[32];
      std::snprintf(rate_text, sizeof rate_text, " (%d.%.2dKB/sec)", static_cast<int>(rate / 1000),
                    static_cast<int>(rate % 1000 / 10));
      if (m_total > 0) {
        // (total - done) * elapsed overflows 32 bits for a few megabytes
        // left after a few minutes, so the estimate is made in 64 bits. More
        // done than announced (a server's size was a guess) leaves no time.
        const std::int64_t left = (static_cast<std::int64_t>(m_total) - done) * elapsed / done;
        char left_text[16];
        FormatMinutesSeconds(left_text, sizeof left_text, left);
        std::snprintf(m_remainingText, sizeof m_remainingText, "%s%s", left_text, rate_text);
      } else {
        std::snprintf(m_remainingText, sizeof m_remainingText, "??:??%s", rate_text);
      }
    }
  }

  // Whole percent, exact in 64-bit integers: the bar moves only when it
  // grows, so a job redraws it at most about a hundred times however many
  // blocks it has.
  bool bar_moved = false;
  if (m_total > 0) {
    const std::int64_t percent = static_cast<std::int64_t>(done) * 100 / m_total;
    if (percent > m_shownPercent) {
      m_shownPercent = percent > 1000000 ? 1000000 : static_cast<int>(percent);
      m_barComplete = done;
      ++m_barMoves;
      bar_moved = true;
    }
  }

  const wrenmail_display* display = HostDisplay();
  if (display != nullptr && display->meter_update != nullptr) {
    const KeptLastMsg kept;
    display->meter_update(display->context, m_bytesText, m_elapsedText, m_remainingText, m_barComplete);
  }
  if (HostWantsStop()) m_stop = 1;
  if (m_onOwnView) {
    const bool changed = bar_moved || (elapsed > 0 && elapsed != m_lastDrawnElapsed);
    if (changed) m_lastDrawnElapsed = elapsed;
    m_ownView.Update(*this, changed);
  }
  return m_stop;
}

int ProgressMeter::StopAsked() {
  if (HostWantsStop()) m_stop = 1;
  return m_stop;
}

void ProgressMeter::Hide() {
  const wrenmail_display* display = HostDisplay();
  if (display != nullptr && display->meter_hide != nullptr) {
    const KeptLastMsg kept;
    display->meter_hide(display->context);
  }
  if (m_onOwnView) m_ownView.Hide();
  m_onOwnView = false;
}

}  // namespace wrenmail
