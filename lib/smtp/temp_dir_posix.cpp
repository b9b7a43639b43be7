/*
 * Fills a dir/prefixXXXXXX template, adding a slash only when dir needs one, and lets mkostemp
 * pick and create the name.
 */
#include <fcntl.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "smtp/temp_files.h"

namespace wrenmail {

// mkostemp: O_EXCL, mode 0600, close-on-exec.
int CreateUniqueFile(const std::string& dir, const char* prefix, std::string* path) {
  std::string pattern = dir;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern.append(prefix).append("XXXXXX");
  // mkostemp rewrites the X's in place, hence a writable copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) *path = name.data();
  return fd;
}

}  // namespace wrenmail
