// Windows: the module instance of wrenmail.dll, which owns the meter's
// window class and the progress dialog resource; the program's own when the
// library's objects are linked into a program (the tests).
#pragma once

#include <windows.h>

namespace wrenmail {

HINSTANCE DllModule();

}  // namespace wrenmail
