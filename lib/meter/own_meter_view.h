// The library's own view of a session's meter, for when the host program
// installed no display: a one-line text meter on a terminal (POSIX,
// own_meter_view_posix.cpp) or the progress dialog with its meter control
// (Windows, own_meter_view_win32.cpp).
#pragma once

namespace wrenmail {

class ProgressMeter;

class OwnMeterView {
 public:
  OwnMeterView() = default;
  ~OwnMeterView();
  OwnMeterView(const OwnMeterView&) = delete;
  OwnMeterView& operator=(const OwnMeterView&) = delete;

  // Shows a new job of meter under title; false when this view has nowhere
  // to show it (no terminal, no window), and then it stays silent until the
  // next Begin.
  bool Begin(const ProgressMeter& meter, const char* title);
  // Shows the meter's texts and bar; changed says whether they read
  // differently from the last time (a view may skip what did not change).
  void Update(const ProgressMeter& meter, bool changed);
  void Hide();

 private:
  void* m_window = nullptr;  // the dialog, where there is one
  bool m_shown = false;
};

}  // namespace wrenmail
