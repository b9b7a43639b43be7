// The files a part is saved through (saved_file_name_*.cpp): the content is
// written into a new file beside the target and takes the target's name
// only once it is complete, so a save that fails leaves no cut file behind
// and an earlier file of that name as it was.
#pragma once

#include <string>

namespace wrenmail {

// The name under which the part writers open a file that is already
// checked and open as fd.
std::string SavedFileName(int fd, const std::string& name);

// Creates a new, empty file in target's folder, exclusively (never an
// existing file or link), for writing. Returns its descriptor and sets
// *path, or -1 with the system's reason in *why.
int CreateFileBeside(const std::string& target, std::string* path, std::string* why);

// Puts what was written to fd on the disk itself, so the name never moves
// to a file whose content a crash could still lose; a disk that fills only
// now (delayed allocation, a quota) fails here. False, with the system's
// reason in *why, when that failed.
bool FlushToDisk(int fd, std::string* why);

// Gives the finished file at path the name target in one step, replacing a
// file of that name. False, with the system's reason in *why, when it cannot.
bool MoveOverTarget(const std::string& path, const std::string& target, std::string* why);

}  // namespace wrenmail
