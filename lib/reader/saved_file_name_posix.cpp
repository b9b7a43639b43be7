#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "reader/saved_file_name.h"

namespace wrenmail {
namespace {

// A name taken by someone else is drawn again; this many draws that all
// collide mean something other than chance is at work.
constexpr int kCreateAttempts = 100;

}  // namespace

// The writers open their file by name; this name reaches the file already
// checked and open, whatever the part's name points at by now.
std::string SavedFileName(int fd, const std::string&) { return "/dev/fd/" + std::to_string(fd); }

// The folder is the target's, so the rename that finishes the save stays on
// one file system and is atomic. A new file gets the usual 0666 less the
// umask, as the target itself would have. A short fixed name keeps within
// the name length limit whatever the length of the target's.
int CreateFileBeside(const std::string& target, std::string* path, std::string* why) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::random_device source;
  int error = EEXIST;
  for (int attempt = 0; attempt < kCreateAttempts && error == EEXIST; ++attempt) {
    char tail[32];
    std::snprintf(tail, sizeof tail, ".wrenmail-%08x.part", static_cast<unsigned>(source()));
    const std::string name = folder + tail;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // A file replaced keeps the permissions its owner gave it.
      struct stat existing {};
      if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fd, existing.st_mode & 0777);
      }
      *path = name;
      return fd;
    }
    error = errno;
  }
  *why = std::strerror(error);
  return -1;
}

bool FlushToDisk(int fd, std::string* why) {
  if (::fsync(fd) == 0) return true;
  *why = std::strerror(errno);
  return false;
}

// rename(2) replaces the name itself: a link or FIFO planted at the target
// after it was checked is replaced, never written through.
bool MoveOverTarget(const std::string& path, const std::string& target, std::string* why) {
  if (::rename(path.c_str(), target.c_str()) == 0) return true;
  *why = std::strerror(errno);
  return false;
}

}  // namespace wrenmail
