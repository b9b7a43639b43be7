// The shared library's load and unload hooks; a failed start cannot refuse
// the load here, so the message on the terminal is all there is.
#include "lifecycle.h"

namespace wrenmail {
namespace {

__attribute__((constructor)) void OnLoad() { LibraryStart(); }
__attribute__((destructor)) void OnUnload() { LibraryStop(); }

}  // namespace
}  // namespace wrenmail
