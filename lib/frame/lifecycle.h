// Library start and stop. They run from the library's load and unload hooks;
// tests call them directly to check what unloading does.
#pragma once

namespace wrenmail {

bool LibraryStart();
void LibraryStop();

}  // namespace wrenmail
