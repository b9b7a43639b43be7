#include "smtp/wire_text.h"

#include <cerrno>

#include "frame/messages.h"
#include "frame/socket_error.h"

namespace wrenmail {
namespace {

bool WriteAll(std::FILE* file, std::string_view bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

void ReportWriteFailure() {
  NoteSocketErrno(errno);
  SetLastMsg(kE2306, SocketErrorText());
}

bool WriteDotDoubled(std::FILE* file, std::string_view text) {
  static constexpr std::string_view kLineThenDot = "\r\n.";
  std::size_t from = 0;
  for (std::size_t hit = text.find(kLineThenDot); hit != std::string_view::npos;
       hit = text.find(kLineThenDot, from)) {
    const std::size_t through_dot = hit + kLineThenDot.size();
    if (!WriteAll(file, text.substr(from, through_dot - from)) || !WriteAll(file, ".")) return false;
    from = through_dot;
  }
  return WriteAll(file, text.substr(from));
}

}  // namespace wrenmail
