// Library-wide settings of the network layer.
#include "frame/frame.h"
#include "frame/library_state.h"
#include "frame/messages.h"
#include "frame/trace.h"
#include "frame/wrenmail.h"
#include "net/tls_context.h"

using namespace wrenmail;

extern "C" {

int wrenmail_SetCaFile(const char* path) {
  return Guarded([&] {
    ClearLastMsg();
    const std::string file = TextOrEmpty(path);
    // Read now rather than at the next connection, where the cause would
    // hide behind a refused certificate; and read again on every call, so
    // that a file replaced at the same path is what is trusted.
    if (!file.empty() && !ReadCaFile(file)) return -1;
    ChangeSetting(Setting::kCaFile, [&](LibraryState& state) { state.ca_file = file; });
    WriteTrace("wrenmail_SetCaFile: %s\n", file.empty() ? "the system's store" : file.c_str());
    return 0;
  });
}

}  // extern "C"
