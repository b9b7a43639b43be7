// Paths that name something other than a plain file, planted in a test
// folder: what a hostile neighbour (or a careless caller) leaves where the
// library reads or writes. A FIFO is held open at both ends while the object
// lives, so a library that wrongly opens it does not hang the test.
#pragma once

#include <string>

#include "temp_dir.h"

namespace wrenmail::test {

enum class PathKind {
  kLinkToFile,    // a symbolic link to an existing file outside the folder
  kDanglingLink,  // a symbolic link to a file that does not exist yet
  kFifo,
  kDevice,  // /dev/null itself: a device cannot be made without privileges
  kDirectory,
};

struct PathKindCase {
  PathKind kind;
  const char* name;
  const char* write_refusal;  // the reason a write open gives
};

inline constexpr PathKindCase kNotPlainFiles[] = {
    {PathKind::kLinkToFile, "link to a file", "is a symbolic link"},
    {PathKind::kDanglingLink, "dangling link", "is a symbolic link"},
    {PathKind::kFifo, "FIFO", "not a regular file"},
    {PathKind::kDevice, "device", "not a regular file"},
    {PathKind::kDirectory, "directory", "not a regular file"},
};

class PlantedPath {
 public:
  // Plants kind at path `at`; the link targets live in dir, as
  // dir/"outside.txt" (holding "outside") and dir/"nowhere.txt" (absent).
  PlantedPath(const TempDir& dir, const std::string& at, PathKind kind);
  ~PlantedPath();
  PlantedPath(const PlantedPath&) = delete;
  PlantedPath& operator=(const PlantedPath&) = delete;

  // What to hand the library: `at`, or /dev/null for a device.
  const std::string& path() const { return path_; }
  // True when nothing was written through the planted path: the link
  // targets are as planted and a FIFO holds no bytes.
  bool Untouched() const;

 private:
  std::string path_;
  std::string outside_;
  std::string nowhere_;
  int fifo_read_ = -1;
  int fifo_write_ = -1;
};

}  // namespace wrenmail::test
