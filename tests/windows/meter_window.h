/* The meter control keeps its 32-bit values in window words at even
 * offsets (job at 0, complete at 4, the owner's value at 10); a check reads
 * them straight from the window, without the control's help. */
#pragma once

#include <windows.h>

static inline DWORD meter_value(HWND meter, int offset) {
  return MAKELONG(GetWindowWord(meter, offset), GetWindowWord(meter, offset + 2));
}
