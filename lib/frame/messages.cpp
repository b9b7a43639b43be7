#include "messages.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "library_state.h"
#include "trace.h"

namespace wrenmail {
namespace {

// Every message, for lookups by table and index.
constexpr const Message* kAllMessages[] = {
    &kE2000,
    &kS2001,
    &kS2002,
    &kS2003,
    &kE2004,
    &kE2005,
    &kE2006,
    &kI2007,
    &kE2013,
    &kE2014,
    &kE2015,
    &kE2016,
    &kE2100,
    &kE2101,
    &kE2102,
    &kE2103,
    &kE2104,
    &kI2105,
    &kE2106,
    &kE2107,
    &kE2108,
    &kE2109,
    &kE2110,
    &kE2111,
    &kE2112,
    &kE2115,
    &kE1200,
    &kE1201,
    &kE1202,
    &kE1203,
    &kE1220,
    &kE1221,
    &kE1222,
    &kE0300,
    &kE2301,
    &kW0302,
    &kE2303,
    &kI2304,
    &kE2305,
    &kE2306,
    &kE2307,
    &kE2308,
    &kE2400,
    &kE2401,
    &kE2402,
    &kE2403,
    &kE2404,
    &kE2405,
    &kE2406,
    &kE2407,
    &kE2408,
    &kI2409,
    &kE2410,
    &kE2411,
    &kE2412,
    &kE2413,
    &kE2414,
    &kE2500,
    &kE2501,
    &kE2502,
    &kE2503,
    &kE2504,
    &kE2505,
    &kE2506,
    &kE2507,
    &kE2508,
    &kE2509,
    &kE2510,
    &kE2511,
};

}  // namespace

const char* MessageFormat(int table, int index) {
  for (const Message* message : kAllMessages) {
    if (message->table == table && message->index == index) return message->format;
  }
  return nullptr;
}

namespace {

// Where a message is built: never past the last message's field, and never
// with a shown character ("\x1B") cut in two at its end.
class MessageText {
 public:
  explicit MessageText(char* out) : out_(out) {}

  // As much of piece as there is room for.
  void Append(std::string_view piece) {
    if (full_) return;
    const std::size_t room = kRoom - used_;
    if (piece.size() > room) piece = piece.substr(0, room);
    std::memcpy(out_ + used_, piece.data(), piece.size());
    used_ += piece.size();
  }
  void AppendShown(std::string_view text) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (!ShownAsCode(byte)) {
        Append(std::string_view(&c, 1));
        continue;
      }
      if (full_ || kRoom - used_ < kCodeLength) {
        full_ = true;  // a code cut in two would read as other characters
        return;
      }
      std::snprintf(out_ + used_, kCodeLength + 1, "\\x%02X", byte);
      used_ += kCodeLength;
    }
  }
  void Pad(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Append(" ");
  }
  void End() { out_[used_] = '\0'; }

 private:
  // CR, LF and TAB are the line structure of a reply and stay; NUL would end
  // the text, and ESC starts the sequences that move a terminal's cursor.
  static bool ShownAsCode(unsigned char c) {
    return (c < 0x20 && c != '\r' && c != '\n' && c != '\t') || c == 0x7F;
  }

  static constexpr std::size_t kRoom = kLastMsgSize - 1;
  static constexpr std::size_t kCodeLength = 4;  // "\x1B"
  char* out_;
  std::size_t used_ = 0;
  bool full_ = false;
};

// The number at p, moving p past it.
int ReadNumber(const char*& p) {
  int value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
  return value;
}

// The formats use %s and %d with flags, a width and a precision; a text's
// precision counts its characters as given, before any is shown as a code.
void Format(MessageText& out, const char* format, const MessageArg* args, std::size_t count) {
  std::size_t next = 0;
  const char* p = format;
  while (*p != '\0') {
    const char* literal = p;
    while (*p != '\0' && *p != '%') ++p;
    out.Append(std::string_view(literal, static_cast<std::size_t>(p - literal)));
    if (*p == '\0') break;
    const char* directive = p++;
    if (*p == '%') {
      out.Append("%");
      ++p;
      continue;
    }
    bool left = false;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') left = left || *p++ == '-';
    const int width = ReadNumber(p);
    int precision = -1;
    if (*p == '.') precision = ReadNumber(++p);
    const char conversion = *p;
    if (conversion == '\0') break;
    ++p;
    if (next >= count) break;  // the compiler checks every report; a slip shows as a cut text
    const MessageArg& arg = args[next++];
    if (conversion == 'd' && !arg.is_text()) {
      char number[48];
      const std::string one(directive, static_cast<std::size_t>(p - directive));
      std::snprintf(number, sizeof number, one.c_str(), arg.number());
      out.Append(number);
    } else if (conversion == 's' && arg.is_text()) {
      std::string_view text = arg.text();
      if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) {
        text = text.substr(0, static_cast<std::size_t>(precision));
      }
      const std::size_t padding = static_cast<std::size_t>(width) > text.size() ? width - text.size() : 0;
      if (!left) out.Pad(padding);
      out.AppendShown(text);
      if (left) out.Pad(padding);
    }
  }
}

}  // namespace

void SetLastMsgFormatted(Message message, const MessageArg* args, std::size_t count) {
  ThreadState& thread = ThisThread();
  if (thread.last_msg[0] != '\0') return;
  MessageText out(thread.last_msg);
  if (message.format == nullptr) {
    // A report through a slot that holds no message is our own fault; say so
    // rather than leave the caller with no words at all.
    const MessageArg code(message.table * 100 + message.index);
    Format(out, kS2001.format, &code, 1);
  } else {
    Format(out, message.format, args, count);
  }
  out.End();
  WriteTrace("Set LastMsg: %s\n", thread.last_msg);
}

KeptLastMsg::KeptLastMsg() : kept_(LastMsg()), socket_error_(ThisThread().last_socket_error) {}

KeptLastMsg::~KeptLastMsg() {
  ThreadState& thread = ThisThread();
  std::memcpy(thread.last_msg, kept_.c_str(), kept_.size() + 1);
  thread.last_socket_error = socket_error_;
}

// Each thread has its own last message: what a call said is read back by the
// thread that made it, whatever other threads do meanwhile.
void ClearLastMsg() { ThisThread().last_msg[0] = '\0'; }

bool HasLastMsg() { return ThisThread().last_msg[0] != '\0'; }

std::string_view LastMsg() { return ThisThread().last_msg; }

int CopyOut(std::string_view text, char* buffer, int size) {
  if (size < 1 || buffer == nullptr) return -1;
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t copied = text.size() < room ? text.size() : room;
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return static_cast<int>(text.size() - copied);
}

}  // namespace wrenmail
