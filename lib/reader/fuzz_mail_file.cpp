// Fuzzes a whole stored message file through the exported reading functions,
// as a program would use them: pop3_OpenMailFile, the header copy in pieces,
// the message getters, then for every part (and the numbers just outside)
// type, name, disposition, the part's header and its fields and parameters,
// ReadAttached with a small and a large buffer, the raw read, and a save into
// a scratch folder; finally pop3_QuickScanFile and pop3_Quit. Every caller
// buffer is a heap block of exactly the size passed, so a write past the size
// is caught.
//
// Input: the message file's bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wrenmail.h"

namespace {

std::string g_dir;
std::string g_mail;
std::string g_saved;

[[noreturn]] void Fail(const char* what, long value) {
  std::fprintf(stderr, "fuzz_mail_file: %s: %ld\n", what, value);
  std::abort();
}

// A caller's buffer of exactly size bytes.
class CallerBuffer {
 public:
  explicit CallerBuffer(int size) : size_(size), bytes_(new char[static_cast<size_t>(size > 0 ? size : 0)]) {
    if (size_ > 0) std::memset(bytes_.get(), 0x5a, static_cast<size_t>(size_));
  }
  char* data() { return bytes_.get(); }
  int size() const { return size_; }
  // A copied-out text always ends in a NUL inside the buffer.
  void CheckTerminated(const char* what) const {
    if (size_ > 0 && std::memchr(bytes_.get(), '\0', static_cast<size_t>(size_)) == nullptr) Fail(what, size_);
  }

 private:
  int size_;
  std::unique_ptr<char[]> bytes_;
};

using Getter = int (*)(int, char*, int, int);
using PartGetter = int (*)(int, int, char*, int, int);

void CheckCopyOut(int result, const CallerBuffer& buffer, const char* what) {
  if (buffer.size() < 1) {
    if (result != -1) Fail(what, result);
    return;
  }
  if (result < -1) Fail(what, result);
  if (result >= 0) buffer.CheckTerminated(what);
}

void ReadMessageGetters(int handle) {
  static const Getter kGetters[] = {pop3_GetMailFrom, pop3_GetMailTo, pop3_GetMailCc, pop3_GetMailSubject,
                                    pop3_GetMailDate};
  for (const Getter getter : kGetters) {
    for (const int size : {0, 1, 9, 512}) {
      CallerBuffer buffer(size);
      CheckCopyOut(getter(handle, buffer.data(), size, 0), buffer, "message getter");
      CallerBuffer again(size);
      CheckCopyOut(getter(handle, again.data(), size, 5), again, "message getter with start");
    }
  }
}

// The header in pieces: each call copies what fits and says how much is left.
void ReadHeaderInPieces(int handle, size_t file_size) {
  int start = 0;
  for (int calls = 0; calls < 100000; ++calls) {
    CallerBuffer buffer(64);
    const int left = pop3_GetMailHeader(handle, buffer.data(), buffer.size(), start);
    if (left < 0) {
      if (calls == 0 && left == -1) return;
      Fail("header copy failed part way", left);
    }
    if (static_cast<size_t>(start) + static_cast<size_t>(left) > file_size) Fail("header longer than the file", left);
    if (left == 0) return;
    start += buffer.size() - 1;
  }
  Fail("header copy does not end", start);
}

void ReadPart(int handle, int part, size_t file_size) {
  static const PartGetter kGetters[] = {pop3_GetAttachedType, pop3_GetAttachedName, pop3_GetDispositionType,
                                        pop3_GetDispositionFname, pop3_GetPartHeaders};
  for (const PartGetter getter : kGetters) {
    for (const int size : {0, 7, 1024}) {
      CallerBuffer buffer(size);
      const int result = getter(handle, part, buffer.data(), size, 0);
      if (result < -1) Fail("part getter", result);
    }
  }
  for (const int size : {7, 1024}) {
    CallerBuffer field(size);
    CheckCopyOut(pop3_GetHeaderField(handle, part, "content-type", field.data(), size, 0), field, "field");
    CallerBuffer type(size);
    CheckCopyOut(pop3_GetHeaderType(handle, part, "Content-Disposition", type.data(), size, 1), type, "type");
    CallerBuffer charset(size);
    CheckCopyOut(pop3_GetParmValue(handle, part, "content-type", "charset", charset.data(), size, 0), charset,
                 "parameter");
    CallerBuffer filename(size);
    CheckCopyOut(pop3_GetParmValue(handle, part, "content-disposition", "filename", filename.data(), size, 0),
                 filename, "parameter");
  }
  (void)pop3_GetMultipartCount(handle, part);

  // Decoded content never outgrows the file, and it is the same whatever
  // the buffer size, and the same again in a saved file.
  const size_t bound = file_size * 2 + 1024;
  std::string first;
  bool opened = false;
  for (const int size : {3, 57, 4096}) {
    if (pop3_OpenAttached(handle, part) != 0) break;
    std::string content;
    CallerBuffer buffer(size);
    for (int calls = 0; calls < 1 << 22; ++calls) {
      const int got = pop3_ReadAttached(handle, buffer.data(), size);
      if (got > size) Fail("ReadAttached placed more than the size", got);
      if (got <= 0) break;
      content.append(buffer.data(), static_cast<size_t>(got));
      if (content.size() > bound) Fail("ReadAttached gives more than the file holds", static_cast<long>(content.size()));
    }
    if (opened && content != first) Fail("ReadAttached depends on the buffer size", size);
    first = std::move(content);
    opened = true;
  }
  if (pop3_OpenAttached(handle, part) == 0) {
    CallerBuffer buffer(100);
    size_t total = 0;
    for (int calls = 0; calls < 1 << 20; ++calls) {
      const int got = pop3_ReadAttachedRaw(handle, buffer.data(), buffer.size());
      if (got > buffer.size()) Fail("ReadAttachedRaw placed more than the size", got);
      if (got <= 0) break;
      total += static_cast<size_t>(got);
      if (total > file_size) Fail("raw read gives more than the file holds", static_cast<long>(total));
    }
  }
  if (pop3_SaveAttachedTo(handle, part, g_saved.c_str(), 1) == 0 && opened) {
    std::string saved;
    if (std::FILE* file = std::fopen(g_saved.c_str(), "rb")) {
      char chunk[4096];
      for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) saved.append(chunk, got);
      std::fclose(file);
    }
    if (saved != first) Fail("the saved part differs from what ReadAttached gives", static_cast<long>(saved.size()));
  }
}

void RemoveScratch() {
  std::error_code ignored;
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / "wrenmail-fuzz-mail.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_dir = pattern;
  g_mail = g_dir + "/message.eml";
  g_saved = g_dir + "/part.out";
  std::atexit(RemoveScratch);
  // Whatever the library makes for itself goes here too.
  wrenmail_SetTempDir(g_dir.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  if (std::FILE* file = std::fopen(g_mail.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  const int handle = pop3_NewHandle();
  if (handle <= 0) Fail("no session", handle);
  if (pop3_OpenMailFile(handle, g_mail.c_str()) != 0) Fail("an existing file did not open", 0);
  ReadHeaderInPieces(handle, size);
  ReadMessageGetters(handle);
  const int parts = pop3_GetAttachCount(handle);
  if (parts < 1) Fail("fewer than one part", parts);
  const int last = parts < 40 ? parts : 40;
  for (int part = 0; part <= last + 1; ++part) ReadPart(handle, part, size);
  ReadPart(handle, parts + 1, size);
  const int header = pop3_QuickScanFile(handle, g_mail.c_str());
  if (header > static_cast<int>(size)) Fail("quick scan header longer than the file", header);
  ReadMessageGetters(handle);
  if (pop3_Quit(handle) != 0) Fail("quit of a session that never connected", 0);
  return 0;
}
