#include <string>

#include "reader/saved_file_name.h"

namespace wrenmail {

// Windows has no name for an open descriptor: the writers open the checked
// name itself, while the check's own descriptor stays open until they are done.
std::string SavedFileName(int, const std::string& name) { return name; }

}  // namespace wrenmail
