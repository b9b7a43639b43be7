#include <unistd.h>

#include <cstdio>

#include "meter/own_meter_view.h"
#include "meter/progress_meter.h"

namespace wrenmail {
namespace {

// One line, rewritten in place; the trailing blanks wipe a longer line.
void DrawLine(const ProgressMeter& meter, const char* title) {
  std::fprintf(stderr, "\r%s: %s of %s bytes, %3d%%, elapsed %s, left %s    ", title, meter.BytesText(),
               meter.TotalText(), meter.ShownPercent(), meter.ElapsedText(), meter.RemainingText());
  std::fflush(stderr);
}

}  // namespace

OwnMeterView::~OwnMeterView() = default;

bool OwnMeterView::Begin(const ProgressMeter& meter, const char* title) {
  m_shown = isatty(STDERR_FILENO) != 0;
  if (m_shown) DrawLine(meter, title);
  return m_shown;
}

// The terminal line is redrawn when it would read differently, not for
// every block.
void OwnMeterView::Update(const ProgressMeter& meter, bool changed) {
  if (m_shown && changed) DrawLine(meter, meter.Title());
}

void OwnMeterView::Hide() {
  if (!m_shown) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  m_shown = false;
}

}  // namespace wrenmail
