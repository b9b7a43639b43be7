#include "trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "library_state.h"
#include "messages.h"
#include "wrenmail.h"

namespace wrenmail {
namespace {

void WriteStamp(std::FILE* file) {
  char stamp[64];
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  size_t length = 0;
  if (gmtime_r(&now, &utc) != nullptr) {
    length = std::strftime(stamp, sizeof stamp, "%m/%d/%Y %H:%M:%S ", &utc);
  }
  std::fwrite(stamp, 1, length, file);
}

void WriteFormatted(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  TraceBytes(text.data(), static_cast<size_t>(length));
}

}  // namespace

bool TraceOn() { return State().trace_file != nullptr; }

void TraceBytes(const void* bytes, size_t count) {
  std::FILE* file = State().trace_file;
  if (file == nullptr) return;
  WriteStamp(file);
  std::fwrite(bytes, 1, count, file);
  if (count > 0 && static_cast<const char*>(bytes)[count - 1] != '\n') std::fputc('\n', file);
}

void TraceText(const char* text) { TraceBytes(text, std::strlen(text)); }

void WriteTrace(const char* format, ...) {
  const LibraryState& state = State();
  if (state.trace_level == 0 || state.trace_file == nullptr) return;
  va_list args;
  va_start(args, format);
  WriteFormatted(format, args);
  va_end(args);
}

void WriteSocketTrace(const char* format, ...) {
  const LibraryState& state = State();
  if ((state.trace_level & kSocketTraceBit) == 0 || state.trace_file == nullptr) return;
  va_list args;
  va_start(args, format);
  WriteFormatted(format, args);
  va_end(args);
}

int CloseTrace() {
  LibraryState& state = State();
  if (state.trace_file == nullptr) return -1;
  WriteTrace("Trace off\n");
  std::fclose(state.trace_file);
  state.trace_file = nullptr;
  return 0;
}

}  // namespace wrenmail
