// Windows: the name is the prefix, eight random hex digits and ".tmp", and
// CREATE_NEW makes the creation exclusive; a name already taken is simply
// drawn again, a bounded number of times.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <random>
#include <string>

#include "smtp/temp_files.h"

namespace wrenmail {

int CreateUniqueFile(const std::string& dir, const char* prefix, std::string* path) {
  std::string base = dir;
  if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') base += '\\';
  std::random_device source;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%08X.tmp", static_cast<unsigned>(source()));
    const std::string name = base + prefix + tail;
    HANDLE handle = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      ::CloseHandle(handle);
      ::DeleteFileA(name.c_str());
      return -1;
    }
    *path = name;
    return fd;
  }
  return -1;
}

}  // namespace wrenmail
