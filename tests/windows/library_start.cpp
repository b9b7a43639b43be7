// The tests link the library's objects into the program, where no DllMain
// runs: start and stop the library around the tests as loading and
// unloading wrenmail.dll would.
#include "lifecycle.h"

namespace {

struct LibraryLoaded {
  LibraryLoaded() { wrenmail::LibraryStart(); }
  ~LibraryLoaded() { wrenmail::LibraryStop(); }
} g_library_loaded;

}  // namespace
