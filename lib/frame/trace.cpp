#include "trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "library_state.h"
#include "messages.h"
#include "wrenmail.h"

namespace wrenmail {
namespace {

// The file is shared by every thread. Each record is built whole first and
// written with one call under the lock, so lines of several threads never
// mix within a line. The level and the open flag are read without the lock
// so that a library with its trace off pays one load per writer.
std::mutex g_trace_lock;
std::FILE* g_trace_file = nullptr;
std::atomic<bool> g_trace_open{false};
std::atomic<int> g_trace_level{0};

void AppendStamp(std::string& line) {
  char stamp[64];
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  size_t length = 0;
  if (gmtime_r(&now, &utc) != nullptr) {
    length = std::strftime(stamp, sizeof stamp, "%m/%d/%Y %H:%M:%S ", &utc);
  }
  line.append(stamp, length);
}

// Once more than one thread uses the library, each record names whose it is:
// "[h7] " for a call on session handle 7, "[t2] " for a call of the second
// thread that works on no session yet (a login). A program with one thread
// gets the records as they always were.
void AppendOwner(std::string& line) {
  if (ThreadsSeen() < 2) return;
  const ThreadState& thread = ThisThread();
  char owner[32];
  const int length = thread.session_handle > 0
                         ? std::snprintf(owner, sizeof owner, "[h%d] ", thread.session_handle)
                         : std::snprintf(owner, sizeof owner, "[t%d] ", thread.ordinal);
  if (length > 0) line.append(owner, static_cast<size_t>(length));
}

std::string Record(const void* bytes, size_t count) {
  std::string line;
  line.reserve(count + 48);
  AppendStamp(line);
  AppendOwner(line);
  line.append(static_cast<const char*>(bytes), count);
  if (count > 0 && static_cast<const char*>(bytes)[count - 1] != '\n') line.push_back('\n');
  return line;
}

// With g_trace_lock held.
void WriteRecordLocked(const std::string& line) {
  if (g_trace_file != nullptr) std::fwrite(line.data(), 1, line.size(), g_trace_file);
}

std::string Formatted(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

bool LevelHas(int bits) {
  return g_trace_open.load(std::memory_order_relaxed) &&
         (g_trace_level.load(std::memory_order_relaxed) & bits) != 0;
}

}  // namespace

bool TraceOn() { return g_trace_open.load(std::memory_order_relaxed); }

void TraceBytes(const void* bytes, size_t count) {
  if (!TraceOn()) return;
  const std::string line = Record(bytes, count);
  std::lock_guard<std::mutex> lock(g_trace_lock);
  WriteRecordLocked(line);
}

void TraceText(const char* text) { TraceBytes(text, std::strlen(text)); }

void WriteTrace(const char* format, ...) {
  if (!LevelHas(~0)) return;
  va_list args;
  va_start(args, format);
  const std::string text = Formatted(format, args);
  va_end(args);
  TraceBytes(text.data(), text.size());
}

void WriteSocketTrace(const char* format, ...) {
  if (!LevelHas(kSocketTraceBit)) return;
  va_list args;
  va_start(args, format);
  const std::string text = Formatted(format, args);
  va_end(args);
  TraceBytes(text.data(), text.size());
}

int OpenTrace(const char* file_name, int trace_level) {
  // Binary: Windows' text mode would put a CR before every LF, the received
  // bytes' own CR LF included, and the trace would differ by platform.
  std::FILE* fresh = std::fopen(file_name, "wb");
  {
    std::lock_guard<std::mutex> lock(g_trace_lock);
    if (g_trace_file != nullptr) std::fclose(g_trace_file);  // replaced without a "Trace off" record
    g_trace_file = fresh;
    g_trace_open.store(fresh != nullptr, std::memory_order_relaxed);
    if (fresh == nullptr) return -1;
    g_trace_level.store(trace_level, std::memory_order_relaxed);
  }
  WriteTrace("Trace On: version(%ld), Build(10)\n", static_cast<long>(kLibraryVersion));
  return 0;
}

int CloseTrace() {
  const bool record = LevelHas(~0);
  const std::string line = record ? Record("Trace off\n", 10) : std::string();
  std::lock_guard<std::mutex> lock(g_trace_lock);
  if (g_trace_file == nullptr) return -1;
  if (record) WriteRecordLocked(line);
  std::fclose(g_trace_file);
  g_trace_file = nullptr;
  g_trace_open.store(false, std::memory_order_relaxed);
  return 0;
}

}  // namespace wrenmail
