#include "pop3/target_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "frame/messages.h"
#include "frame/safe_file.h"
#include "frame/trace.h"

namespace wrenmail {
namespace {

// Names tried for the hidden file before giving up: a clash needs another
// file of exactly that random name, so more than one try is already rare.
constexpr int kHiddenNameTries = 100;

// A dot first keeps it out of ordinary listings; the random part keeps two
// retrievals into one folder apart.
std::string HiddenName(const std::string& folder, std::random_device& source) {
  char tail[24];
  std::snprintf(tail, sizeof tail, ".wrn%08x.part", static_cast<unsigned>(source()));
  return folder + tail;
}

}  // namespace

TargetFile::~TargetFile() { Discard(); }

bool TargetFile::Exists(const char* path) {
  struct stat info {};
  return ::lstat(path, &info) == 0;
}

bool TargetFile::Prepare(const char* path) {
  target_ = path;
  if (target_.empty()) {
    SetLastMsg(kE1202, path);
    return false;
  }
  // A write open without O_CREAT: it creates nothing, and refuses a link, a
  // FIFO, a device (a device name on Windows too) or a folder the way every
  // write of the library does. A missing file is fine; the hidden file below
  // finds out whether the folder takes one.
  const bool existed = Exists(path);
  std::string why;
  const int probe = OpenRegularFile(path, O_WRONLY, 0, &why);
  if (probe == kOpenRefused) {
    SetLastMsg(kE2307, path, why.c_str());
    return false;
  }
  if (probe < 0 && existed) {
    SetLastMsg(kE1202, path);
    return false;
  }
  if (target_file::NamesADevice(target_)) {
    SetLastMsg(kE2307, path, "not a regular file");
    return false;
  }
  const std::string folder = target_file::FolderOf(target_);
  std::random_device source;
  int fd = -1;
  for (int attempt = 0; attempt < kHiddenNameTries && fd < 0; ++attempt) {
    hidden_ = HiddenName(folder, source);
    // O_EXCL: never an existing file, and never through a link put there.
    fd = OpenRegularFile(hidden_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666, &why);
    if (fd < 0 && fd != kOpenRefused && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (probe >= 0) ::close(probe);
    hidden_.clear();
    SetLastMsg(kE1202, path);
    return false;
  }
  // The replaced file's bits, taken from the file itself while it is open,
  // not from whatever the name may lead to by now.
  if (probe >= 0) {
    target_file::KeepPermissions(probe, fd);
    ::close(probe);
  }
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    Discard();
    SetLastMsg(kE1202, path);
    return false;
  }
  WriteTrace("CPop3::RetrIntoFile: writing into %s\n", hidden_.c_str());
  return true;
}

bool TargetFile::Commit() {
  const char* cause = nullptr;
  if (std::fflush(file_) != 0 || !target_file::Sync(file_)) cause = std::strerror(errno);
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (cause == nullptr && closed != 0) cause = std::strerror(errno);
  std::string moved;
  if (cause == nullptr) {
    moved = target_file::MoveOver(hidden_, target_);
    if (moved.empty()) {
      hidden_.clear();
      return true;
    }
    cause = moved.c_str();
  }
  SetLastMsg(kE1221, target_.c_str(), cause);
  Discard();
  return false;
}

void TargetFile::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!hidden_.empty()) {
    std::remove(hidden_.c_str());
    hidden_.clear();
  }
}

}  // namespace wrenmail
