#include "host_display.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>

namespace wrenmail {
namespace {

wrenmail_display g_display{};
bool g_installed = false;
// Kept apart from the display so that the display's layout, which programs
// were built against, never changes.
int (*g_cancelled)(void* context) = nullptr;

bool AskOnTerminal(const char* caption, const char* text) {
  if (isatty(STDIN_FILENO) == 0) return false;
  std::fprintf(stderr, "%s: %s [y/N] ", caption, text);
  std::fflush(stderr);
  char answer[16];
  if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
  return std::tolower(static_cast<unsigned char>(answer[0])) == 'y';
}

}  // namespace

const wrenmail_display* HostDisplay() { return g_installed ? &g_display : nullptr; }

bool AskYesNo(const char* caption, const char* text) {
  if (g_installed && g_display.ask_yes_no != nullptr) {
    return g_display.ask_yes_no(g_display.context, caption, text) != 0;
  }
  return AskOnTerminal(caption, text);
}

bool HostWantsStop() { return g_cancelled != nullptr && g_cancelled(g_display.context) != 0; }

}  // namespace wrenmail

extern "C" int wrenmail_SetDisplayCancel(int (*cancelled)(void* context)) {
  wrenmail::g_cancelled = cancelled;
  return 0;
}

extern "C" int wrenmail_SetDisplay(const wrenmail_display* display) {
  wrenmail::g_installed = display != nullptr;
  wrenmail::g_display = display != nullptr ? *display : wrenmail_display{};
  return 0;
}
