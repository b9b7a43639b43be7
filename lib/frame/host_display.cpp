#include "host_display.h"

#include "frame.h"
#include "host_prompts.h"
#include "library_state.h"

namespace wrenmail {
// The display is a library-wide setting like the others: each thread uses the
// copy that was in force when its running call began, so a host that swaps
// its display meanwhile never pulls it from under a transfer.
const wrenmail_display* HostDisplay() {
  const LibraryState& state = State();
  return state.display_installed ? &state.display : nullptr;
}

bool AskYesNo(const char* caption, const char* text) {
  const LibraryState& state = State();
  if (state.display_installed && state.display.ask_yes_no != nullptr) {
    const KeptLastMsg kept;
    return state.display.ask_yes_no(state.display.context, caption, text) != 0;
  }
  return AskUserYesNo(caption, text);
}

bool HostWantsStop() {
  const LibraryState& state = State();
  if (state.display_cancelled == nullptr) return false;
  const KeptLastMsg kept;
  return state.display_cancelled(state.display.context) != 0;
}

}  // namespace wrenmail

// Kept apart from the display so that the display's layout, which programs
// were built against, never changes.
extern "C" int wrenmail_SetDisplayCancel(int (*cancelled)(void* context)) {
  return wrenmail::Guarded([&] {
    wrenmail::ChangeSetting(wrenmail::Setting::kDisplay,
                            [&](wrenmail::LibraryState& state) { state.display_cancelled = cancelled; });
    return 0;
  });
}

extern "C" int wrenmail_SetDisplay(const wrenmail_display* display) {
  return wrenmail::Guarded([&] {
    wrenmail::ChangeSetting(wrenmail::Setting::kDisplay, [&](wrenmail::LibraryState& state) {
      state.display_installed = display != nullptr;
      state.display = display != nullptr ? *display : wrenmail_display{};
    });
    return 0;
  });
}
