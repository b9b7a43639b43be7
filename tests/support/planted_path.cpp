/*
 * Plants a path that is not a plain file and later checks that nothing was written through it. The
 * decoy outside.txt must still hold "outside", nowhere.txt must still not exist, and the FIFO must
 * yield no byte.
 */
#include "planted_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace wrenmail::test {

PlantedPath::PlantedPath(const TempDir& dir, const std::string& at, PathKind kind)
    : path_(at), outside_(dir.File("outside.txt")), nowhere_(dir.File("nowhere.txt")) {
  WriteWholeFile(outside_, "outside");
  std::error_code error;
  switch (kind) {
    case PathKind::kLinkToFile:
      // Filesystem errors land in error and are reported once after the switch; mkfifo reports its
      // own failure.
      std::filesystem::create_symlink(outside_, at, error);
      break;
    case PathKind::kDanglingLink:
      std::filesystem::create_symlink(nowhere_, at, error);
      break;
    case PathKind::kFifo:
      if (::mkfifo(at.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << at;
      // Both ends open, without waiting for each other.
      fifo_read_ = ::open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      // The read end was opened first, because a non-blocking write open of a FIFO fails while no
      // reader has it open.
      fifo_write_ = ::open(at.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      break;
    case PathKind::kDevice:
      path_ = "/dev/null";
      break;
    case PathKind::kDirectory:
      std::filesystem::create_directory(at, error);
      break;
  }
  if (error) ADD_FAILURE() << "cannot plant " << at << ": " << error.message();
}

PlantedPath::~PlantedPath() {
  if (fifo_write_ >= 0) ::close(fifo_write_);
  if (fifo_read_ >= 0) ::close(fifo_read_);
}

bool PlantedPath::Untouched() const {
  if (ReadWholeFile(outside_) != "outside") return false;
  struct stat info {};
  // lstat also notices a link created at nowhere.txt, which stat would follow.
  if (::lstat(nowhere_.c_str(), &info) == 0) return false;
  if (fifo_read_ >= 0) {
    char byte = 0;
    // The read end is non-blocking, so an empty FIFO returns at once instead of waiting.
    if (::read(fifo_read_, &byte, 1) > 0) return false;
  }
  return true;
}

}  // namespace wrenmail::test
