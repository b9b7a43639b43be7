#include <string>

#include "reader/saved_file_name.h"

namespace wrenmail {

// The writers open their file by name; this name reaches the file already
// checked and open, whatever the part's name points at by now.
std::string SavedFileName(int fd, const std::string&) { return "/dev/fd/" + std::to_string(fd); }

}  // namespace wrenmail
