// Windows cannot remove a file that is open, so the retrieved message's file
// is made with FILE_FLAG_DELETE_ON_CLOSE: the system removes it when it is
// closed, or when the process ends without closing it.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <random>
#include <string>

#include "frame/library_state.h"
#include "pop3/message_file.h"

namespace wrenmail {

std::FILE* CreateMessageFile() {
  const std::string& configured = State().temp_dir;
  std::string base = configured.empty() ? "." : configured;
  if (base.back() != '\\' && base.back() != '/' && base.back() != ':') base += '\\';
  std::random_device source;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%08X.tmp", static_cast<unsigned>(source()));
    const std::string name = base + "wrn" + tail;
    HANDLE handle = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      ::CloseHandle(handle);
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, "w+b");
    if (file == nullptr) _close(fd);
    return file;
  }
  return nullptr;
}

}  // namespace wrenmail
