/* The meter control as a program that loads wrenmail.dll sees it: the
 * "wrenmailmeter" class registered while the DLL is loaded and gone after,
 * its six messages reached by name, and its painting read back pixel by
 * pixel: the bar filled to complete/job in the window-text colour, the rest
 * in the window colour, the percentage centred across both and drawn in the
 * other colour on each side. Needs an X server under Wine (xvfb-run). */
#include <windows.h>

#include <stdio.h>

#include "meter_window.h"

enum { kWidth = 200, kHeight = 24 };

static int failures = 0;

static void check(int ok, const char* what) {
  printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}

static UINT mm_setjob, mm_getjob, mm_setcomplete, mm_getcomplete, mm_sethandle, mm_gethandle;

static void register_messages(void) {
  mm_setjob = RegisterWindowMessageA("MM_SETJOB");
  mm_getjob = RegisterWindowMessageA("MM_GETJOB");
  mm_setcomplete = RegisterWindowMessageA("MM_SETCOMPLETE");
  mm_getcomplete = RegisterWindowMessageA("MM_GETCOMPLETE");
  mm_sethandle = RegisterWindowMessageA("MM_SETHANDLE");
  mm_gethandle = RegisterWindowMessageA("MM_GETHANDLE");
}

/* What one column of the painted control holds. */
typedef struct {
  int fore, back;
} Column;

static void read_columns(HWND meter, Column* columns) {
  HDC dc = GetDC(meter);
  const COLORREF fore = GetSysColor(COLOR_WINDOWTEXT), back = GetSysColor(COLOR_WINDOW);
  for (int x = 0; x < kWidth; ++x) {
    columns[x].fore = columns[x].back = 0;
    for (int y = 0; y < kHeight; ++y) {
      const COLORREF pixel = GetPixel(dc, x, y);
      if (pixel == fore) ++columns[x].fore;
      if (pixel == back) ++columns[x].back;
    }
  }
  ReleaseDC(meter, dc);
}

/* Every column left of fill is the bar's colour and every column right of
 * it the window's, save where the centred percentage is drawn (its glyphs
 * may be smoothed into other shades); the text shows as the other colour on
 * whichever side of the edge it lies. */
static void check_painting(HWND meter, DWORD job, DWORD complete, int fill, const char* what) {
  SendMessageA(meter, mm_setjob, 0, (LPARAM)job);
  SendMessageA(meter, mm_setcomplete, 0, (LPARAM)complete); /* repaints at once */
  Column columns[kWidth];
  read_columns(meter, columns);
  enum { kTextReach = 40 }; /* "150%" is far narrower than twice this */
  int sides_right = 1, text_in_bar = 0, text_in_rest = 0;
  for (int x = 0; x < kWidth; ++x) {
    const int in_bar = x < fill;
    const int main = in_bar ? columns[x].fore : columns[x].back;
    const int near_text = x > kWidth / 2 - kTextReach && x < kWidth / 2 + kTextReach;
    if (main < (near_text ? kHeight / 2 : kHeight)) sides_right = 0;
    if (main < kHeight) {
      if (in_bar) text_in_bar = 1;
      else text_in_rest = 1;
    }
  }
  char line[160];
  snprintf(line, sizeof line, "%s: the bar fills %d of %d columns", what, fill, kWidth);
  check(sides_right, line);
  const int text_crosses = fill > kWidth / 2 - 4 && fill < kWidth / 2 + 4;
  snprintf(line, sizeof line, "%s: the percentage shows %s", what,
           text_crosses ? "inverted inside the bar and plain beside it"
                        : (fill > kWidth / 2 ? "inverted in the bar" : "plain beside the bar"));
  check(text_crosses ? (text_in_bar && text_in_rest)
                     : (text_in_bar == (fill > kWidth / 2) && text_in_rest == (fill < kWidth / 2)),
        line);
}

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "wrenmail.dll";
  HMODULE dll = LoadLibraryA(path);
  check(dll != NULL, "the DLL loads");
  if (dll == NULL) return 1;
  register_messages();

  WNDCLASSEXA meter_class;
  ZeroMemory(&meter_class, sizeof meter_class);
  meter_class.cbSize = sizeof meter_class;
  check(GetClassInfoExA(dll, "wrenmailmeter", &meter_class) != 0, "the class is registered at load");
  check(meter_class.style == 0x4003 && meter_class.cbClsExtra == 0 && meter_class.cbWndExtra == 14 &&
            meter_class.hbrBackground == (HBRUSH)(COLOR_SCROLLBAR + 1) &&
            meter_class.hCursor == LoadCursorA(NULL, IDC_ARROW) && meter_class.lpszMenuName == NULL,
        "styles 0x4003, 14 window bytes, background colour 0 + 1, the arrow cursor, no menu");

  HWND meter = CreateWindowExA(0, "wrenmailmeter", "", WS_POPUP | WS_VISIBLE, 20, 20, kWidth, kHeight, NULL, NULL,
                               NULL, NULL);
  check(meter != NULL, "a control of the class is made");
  if (meter == NULL) return 1;
  UpdateWindow(meter);

  check(SendMessageA(meter, mm_getjob, 0, 0) == 100 && SendMessageA(meter, mm_getcomplete, 0, 0) == 50 &&
            SendMessageA(meter, mm_gethandle, 0, 0) == 0,
        "a fresh control holds job 100, complete 50, handle 0");
  SendMessageA(meter, mm_sethandle, 0, (LPARAM)0x12345678);
  check((DWORD)SendMessageA(meter, mm_gethandle, 0, 0) == 0x12345678 &&
            meter_value(meter, 10) == 0x12345678,
        "MM_SETHANDLE stores its value at offset 10");
  SendMessageA(meter, mm_setjob, 0, (LPARAM)3000000000u);
  check((DWORD)SendMessageA(meter, mm_getjob, 0, 0) == 3000000000u &&
            meter_value(meter, 0) == 3000000000u,
        "MM_SETJOB keeps an unsigned 32-bit job at offset 0");
  check(SendMessageA(meter, WM_GETDLGCODE, 0, 0) == DLGC_STATIC, "a dialog treats it as a static control");

  check_painting(meter, 0, 7, 0, "job 0");
  check_painting(meter, 4, 1, kWidth / 4, "25%");
  check_painting(meter, 2, 1, kWidth / 2, "50%");
  check_painting(meter, 4, 3, kWidth * 3 / 4, "75%");
  check_painting(meter, 1, 1, kWidth, "100%");
  check_painting(meter, 2, 3, kWidth, "150%, clipped at the right edge");

  DestroyWindow(meter);
  check(FreeLibrary(dll) != 0, "the DLL unloads");
  check(GetClassInfoExA(dll, "wrenmailmeter", &meter_class) == 0, "the class is gone after unload");
  return failures == 0 ? 0 : 1;
}
