#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "frame/library_state.h"
#include "pop3/message_file.h"

namespace wrenmail {
namespace {

std::FILE* AdoptDescriptor(int fd) {
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace

std::FILE* CreateMessageFile() {
  const std::string& configured = State().temp_dir;
  const std::string dir = configured.empty() ? "." : configured;
#ifdef O_TMPFILE
  // No name ever exists, so nobody can open the file behind our back.
  if (std::FILE* file = AdoptDescriptor(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600))) {
    return file;
  }
#endif
  // File systems without unnamed files: a unique name, removed at once.
  std::string pattern = dir + "/wrnXXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  ::unlink(pattern.c_str());
  return AdoptDescriptor(fd);
}

}  // namespace wrenmail
