// The meter control: a window class that draws a bar filled to complete/job
// with the percentage written across it, the text inverted over the filled
// part. Its state lives in the window's extra bytes, so a control needs no
// memory of ours: job at 0, complete at 4, the font handle at 8 (16 bits,
// as the layout has always been), a free value for the owner at 10.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "frame/dll_module.h"
#include "meter/meter_class.h"

namespace wrenmail {
namespace {

constexpr char kClassName[] = "wrenmailmeter";
constexpr int kJobOffset = 0;
constexpr int kCompleteOffset = 4;
constexpr int kFontOffset = 8;
constexpr int kHandleOffset = 10;
constexpr int kExtraBytes = 14;

constexpr const char* kMessageNames[] = {"MM_SETJOB",      "MM_GETJOB",    "MM_SETCOMPLETE",
                                         "MM_GETCOMPLETE", "MM_SETHANDLE", "MM_GETHANDLE"};
UINT g_messages[6] = {};
bool g_registered = false;

// The extra bytes are not aligned for the 32-bit values, so they are read
// and written as 16-bit words, as SetWindowWord allows at any even offset.
void SetValue(HWND window, int offset, DWORD value) {
  ::SetWindowWord(window, offset, LOWORD(value));
  ::SetWindowWord(window, offset + 2, HIWORD(value));
}

DWORD GetValue(HWND window, int offset) {
  return MAKELONG(::GetWindowWord(window, offset), ::GetWindowWord(window, offset + 2));
}

void Redraw(HWND window) {
  ::InvalidateRect(window, nullptr, FALSE);
  ::UpdateWindow(window);
}

void Paint(HWND window) {
  DWORD job = GetValue(window, kJobOffset);
  DWORD complete = GetValue(window, kCompleteOffset);
  if (job == 0) {
    job = 1;
    complete = 0;
  }
  const double ratio = static_cast<double>(complete) / static_cast<double>(job);
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", static_cast<int>(ratio * 100));
  const int length = static_cast<int>(std::strlen(text));

  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(window, &paint);
  const HFONT font = reinterpret_cast<HFONT>(static_cast<ULONG_PTR>(::GetWindowWord(window, kFontOffset)));
  HGDIOBJ old_font = font != nullptr ? ::SelectObject(dc, font) : nullptr;
  RECT client;
  ::GetClientRect(window, &client);
  const COLORREF back = ::GetSysColor(COLOR_WINDOW);
  const COLORREF fore = ::GetSysColor(COLOR_WINDOWTEXT);
  // The filled part in inverse colours.
  ::SetBkColor(dc, fore);
  ::SetTextColor(dc, back);
  RECT filled = client;
  filled.right = client.left + static_cast<int>((client.right - client.left) * ratio);
  ::SetTextAlign(dc, TA_CENTER | TA_TOP);
  SIZE x_size{};
  ::GetTextExtentPoint32A(dc, "X", 1, &x_size);
  const int x = (client.right - client.left) / 2;
  const int y = (client.bottom - client.top - x_size.cy) / 2;
  ::ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &filled, text, static_cast<UINT>(length), nullptr);
  ::SetBkColor(dc, back);
  ::SetTextColor(dc, fore);
  RECT rest = client;
  rest.left = filled.right;
  ::ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &rest, text, static_cast<UINT>(length), nullptr);
  if (old_font != nullptr) ::SelectObject(dc, old_font);
  ::EndPaint(window, &paint);
}

LRESULT CALLBACK MeterProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const DWORD value = static_cast<DWORD>(lparam);
  if (message == g_messages[0]) {
    SetValue(window, kJobOffset, value);
    Redraw(window);
    return 0;
  }
  if (message == g_messages[1]) return static_cast<LRESULT>(GetValue(window, kJobOffset));
  if (message == g_messages[2]) {
    SetValue(window, kCompleteOffset, value);
    Redraw(window);
    return 0;
  }
  if (message == g_messages[3]) return static_cast<LRESULT>(GetValue(window, kCompleteOffset));
  if (message == g_messages[4]) {
    SetValue(window, kHandleOffset, value);
    return 0;
  }
  if (message == g_messages[5]) return static_cast<LRESULT>(GetValue(window, kHandleOffset));
  switch (message) {
    case WM_CREATE:
      // A fresh control shows 50%.
      ::SendMessageA(window, g_messages[0], 0, 100);
      ::SendMessageA(window, g_messages[2], 0, 50);
      ::SendMessageA(window, g_messages[4], 0, 0);
      return 0;
    case WM_SETFONT:
      ::SetWindowWord(window, kFontOffset, static_cast<WORD>(wparam));
      if (LOWORD(lparam) != 0) ::InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(::GetWindowWord(window, kFontOffset));
    case WM_ENABLE:
      ::InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_GETDLGCODE:
      // A dialog treats the meter as a static control: it takes no keys.
      return DLGC_STATIC;
    case WM_PAINT:
      Paint(window);
      return 0;
    default:
      return ::DefWindowProcA(window, message, wparam, lparam);
  }
}

}  // namespace

bool RegisterMeterClass() {
  for (int i = 0; i < 6; ++i) g_messages[i] = ::RegisterWindowMessageA(kMessageNames[i]);
  WNDCLASSA meter{};
  meter.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  meter.lpfnWndProc = MeterProc;
  meter.cbWndExtra = kExtraBytes;
  meter.hInstance = DllModule();
  meter.lpszClassName = kClassName;
  meter.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  meter.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_SCROLLBAR + 1));
  g_registered = ::RegisterClassA(&meter) != 0;
  return g_registered;
}

void UnregisterMeterClass() {
  if (g_registered) ::UnregisterClassA(kClassName, DllModule());
  g_registered = false;
}

bool MeterClassRegistered() { return g_registered; }

unsigned MeterMessageId(MeterMessage message) { return g_messages[static_cast<int>(message)]; }

}  // namespace wrenmail
