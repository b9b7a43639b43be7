// The session's two temporary files. Each is created once, exclusively and
// readable only by us, and then kept open: emptying the open file for the
// next message never looks the name up again, so nobody can slip another
// file in under it between messages.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/library_state.h"
#include "frame/trace.h"
#include "smtp/csmtp.h"
#include "smtp/temp_files.h"

namespace wrenmail {
namespace {

constexpr char kHeaderPrefix[] = "smt";
constexpr char kAttachPrefix[] = "qxw";

// A new file in the temporary directory (the current directory when none is
// set) whose name starts with prefix, opened read and write; see
// CreateUniqueFile for how each platform makes it.
std::FILE* CreateExclusive(const char* prefix, std::string& name) {
  name.clear();
  std::string path;
  const int fd = CreateUniqueFile(State().temp_dir, prefix, &path);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    ::close(fd);
    std::remove(path.c_str());
    return nullptr;
  }
  name = path;
  return file;
}

// Empties an open file and puts its position at the start.
bool Empty(std::FILE*& file) { return CutTempFile(file, 0); }

}  // namespace

bool CutTempFile(std::FILE*& file, long length) {
  // A write that failed earlier may still sit in the stream's buffer; it must
  // not land after the cut, so such a stream is replaced by a fresh one on
  // the same file first.
  if (std::fflush(file) != 0) {
    const int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    std::fclose(file);
    file = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
    if (file == nullptr) {
      if (fd >= 0) ::close(fd);
      return false;
    }
  }
  if (ftruncate(fileno(file), length) != 0) return false;
  std::clearerr(file);
  return std::fseek(file, length, SEEK_SET) == 0;
}

void CSmtp::SetTempFilename() {
  m_headerFile = CreateExclusive(kHeaderPrefix, m_headerFileName);
  m_attachFile = CreateExclusive(kAttachPrefix, m_attachFileName);
  WriteTrace("CSmtp::SetTempFilename: Header = %s\n", m_headerFileName.c_str());
  WriteTrace("CSmtp::SetTempFilename: Temp = %s\n", m_attachFileName.c_str());
}

int CSmtp::OpenTempFile(TempFile which) {
  const bool header = which == TempFile::kHeader;
  std::FILE*& file = header ? m_headerFile : m_attachFile;
  std::string& name = header ? m_headerFileName : m_attachFileName;
  if (file != nullptr && Empty(file)) return 0;
  // No usable file (the directory refused us when the session was made, or
  // the stream was lost): make a new one now, under a new name.
  if (file != nullptr) std::fclose(file);
  if (!name.empty()) std::remove(name.c_str());
  file = CreateExclusive(header ? kHeaderPrefix : kAttachPrefix, name);
  return file != nullptr ? 0 : -1;
}

void CSmtp::RemoveTempFiles() {
  if (!m_headerFileName.empty() && std::remove(m_headerFileName.c_str()) != 0) {
    WriteTrace("RemoveTempFiles: error removing file1( %s )\n", m_headerFileName.c_str());
  }
  if (!m_attachFileName.empty() && std::remove(m_attachFileName.c_str()) != 0) {
    WriteTrace("RemoveTempFiles: error removing file2( %s )\n", m_attachFileName.c_str());
  }
}

}  // namespace wrenmail
