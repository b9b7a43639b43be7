// The caller's file for a retrieved message. The message is written into a
// hidden file beside it, which takes the caller's name only once the message
// is complete: a retrieval that is cut (a close, a stall, a full disk, a stop)
// leaves the earlier file as it was and no partial file anywhere. Everything
// that can be known about the target is checked before anything is asked of
// the server, so a message is never downloaded only to be dropped.
#pragma once

#include <cstdio>
#include <string>

namespace wrenmail {

class TargetFile {
 public:
  TargetFile() = default;
  ~TargetFile();  // removes the hidden file unless Commit gave it the name
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // Whether something is at path (a dangling link counts: writing through it
  // would create a file wherever it points).
  static bool Exists(const char* path);

  // Checks that path may take a message (a regular file or nothing, never
  // through a link) and creates the hidden file beside it. false with the
  // message set (E1202, E2307) and nothing created.
  bool Prepare(const char* path);
  std::FILE* file() const { return file_; }
  // Flushes the written message to disk and gives it the caller's name.
  // false with E1221 set, the hidden file removed and the target untouched.
  bool Commit();

 private:
  void Discard();

  std::string target_;
  std::string hidden_;
  std::FILE* file_ = nullptr;
};

// The platform's part (target_file_posix.cpp, target_file_win32.cpp).
namespace target_file {
// Gives the new file fd the permission bits of the open file existing, which
// it is to replace (a private copy stays private); nothing where files have
// no such bits.
void KeepPermissions(int existing, int fd);
// Makes the written bytes of file durable before it is renamed, so that a
// crash cannot leave the name on an empty file. false with errno set.
bool Sync(std::FILE* file);
// Renames from over to, replacing a file there in one step. The empty text
// when it worked, else why not.
std::string MoveOver(const std::string& from, const std::string& to);
// The folder part of path with its separator ("" for the current folder).
std::string FolderOf(const std::string& path);
// Whether path's last component is a name the system takes for a device in
// every folder (Windows: NUL, CON, AUX, COM1 ... with any extension). Such a
// target may not exist as a file and still swallow the message, so it is
// refused before anything is asked of the server.
bool NamesADevice(const std::string& path);
}  // namespace target_file

}  // namespace wrenmail
