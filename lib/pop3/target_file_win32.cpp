// Windows: a rename does not replace an existing file, MoveFileEx does, and
// files have no permission bits to carry over.
#include <windows.h>
#include <io.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "pop3/target_file.h"

namespace wrenmail::target_file {

void KeepPermissions(int, int) {}

bool Sync(std::FILE* file) { return _commit(_fileno(file)) == 0; }

std::string MoveOver(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "cannot replace the file (Windows error %lu)",
                static_cast<unsigned long>(::GetLastError()));
  return text;
}

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool NamesADevice(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\:");
  std::string base = path.substr(cut == std::string::npos ? 0 : cut + 1);
  // The device is named by what comes before the first dot, with trailing
  // blanks ignored: "nul.eml" and "CON .txt" are devices too.
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace wrenmail::target_file
