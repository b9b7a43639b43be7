// The progress dialog: modeless, owned by no window, made from resource 1 at
// a session's first job and kept (hidden between jobs) until the session
// ends. It is painted synchronously on the calling thread, which is busy
// with the transfer and pumps no messages meanwhile.
#include <windows.h>

#include "frame/dll_module.h"
#include "meter/meter_class.h"
#include "meter/own_meter_view.h"
#include "meter/progress_meter.h"

namespace wrenmail {
namespace {

constexpr int kMeterId = 102;
constexpr int kBytesId = 108;
constexpr int kElapsedId = 111;
constexpr int kRemainingId = 112;
constexpr int kTotalId = 1000;

void SendMeter(HWND dialog, MeterMessage message, LPARAM value) {
  ::SendDlgItemMessageA(dialog, kMeterId, MeterMessageId(message), 0, value);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // Centred across, a third of the way down.
      RECT box;
      ::GetWindowRect(dialog, &box);
      const int x = (::GetSystemMetrics(SM_CXSCREEN) - (box.right - box.left)) / 2;
      const int y = (::GetSystemMetrics(SM_CYSCREEN) - (box.bottom - box.top)) / 3;
      ::SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      return TRUE;
    }
    case WM_SHOWWINDOW:
      if (wparam != 0) {
        ::SetDlgItemTextA(dialog, kTotalId, "");
        ::SetDlgItemTextA(dialog, kBytesId, "");
        SendMeter(dialog, MeterMessage::kSetComplete, 0);
        SendMeter(dialog, MeterMessage::kSetJob, 0);
      }
      return FALSE;
    default:
      return FALSE;
  }
}

HWND Window(void* window) { return static_cast<HWND>(window); }

}  // namespace

OwnMeterView::~OwnMeterView() {
  if (m_window != nullptr) ::DestroyWindow(Window(m_window));
}

bool OwnMeterView::Begin(const ProgressMeter& meter, const char* title) {
  if (m_window == nullptr) {
    m_window = ::CreateDialogParamA(DllModule(), MAKEINTRESOURCEA(1), nullptr, DialogProc, 0);
  }
  HWND dialog = Window(m_window);
  m_shown = dialog != nullptr;
  if (!m_shown) return false;
  ::SetWindowTextA(dialog, title);
  ::ShowWindow(dialog, SW_SHOWNORMAL);
  ::UpdateWindow(dialog);
  ::SetDlgItemTextA(dialog, kTotalId, meter.TotalText());
  ::SetDlgItemTextA(dialog, kBytesId, "0");
  ::SetDlgItemTextA(dialog, kElapsedId, meter.ElapsedText());
  ::SetDlgItemTextA(dialog, kRemainingId, meter.RemainingText());
  SendMeter(dialog, MeterMessage::kSetJob, meter.Total());
  SendMeter(dialog, MeterMessage::kSetComplete, 0);
  return true;
}

void OwnMeterView::Update(const ProgressMeter& meter, bool changed) {
  if (!m_shown) return;
  HWND dialog = Window(m_window);
  ::SetDlgItemTextA(dialog, kBytesId, meter.BytesText());
  if (!changed) return;
  ::SetDlgItemTextA(dialog, kElapsedId, meter.ElapsedText());
  ::SetDlgItemTextA(dialog, kRemainingId, meter.RemainingText());
  SendMeter(dialog, MeterMessage::kSetComplete, meter.BarComplete());
  ::UpdateWindow(dialog);
}

void OwnMeterView::Hide() {
  if (m_shown) ::ShowWindow(Window(m_window), SW_HIDE);
  m_shown = false;
}

}  // namespace wrenmail
