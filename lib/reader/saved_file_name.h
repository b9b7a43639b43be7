// The name under which the part writers open a file that is already
// checked and open as fd (saved_file_name_*.cpp).
#pragma once

#include <string>

namespace wrenmail {

std::string SavedFileName(int fd, const std::string& name);

}  // namespace wrenmail
