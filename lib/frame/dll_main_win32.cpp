// wrenmail.dll's entry point: the library starts when a process loads it
// (a failed start refuses the load, after its message box) and stops when it
// is unloaded. Threads coming and going need nothing from us.
#include <windows.h>

#include "dll_module.h"
#include "lifecycle.h"

namespace wrenmail {
namespace {
HINSTANCE g_module = nullptr;
}

HINSTANCE DllModule() { return g_module != nullptr ? g_module : ::GetModuleHandleA(nullptr); }

}  // namespace wrenmail

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      wrenmail::g_module = module;
      ::DisableThreadLibraryCalls(module);
      return wrenmail::LibraryStart() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      wrenmail::LibraryStop();
      return TRUE;
    default:
      return TRUE;
  }
}
