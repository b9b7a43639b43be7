#include "smtp/wire_text.h"

#include <cerrno>
#include <cstring>

#include "frame/messages.h"

namespace wrenmail {
namespace {

bool WriteAll(std::FILE* file, std::string_view bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

// A temporary file that cannot take more says why in the system's words
// ("File too large", "No space left on device"): a socket error number
// would name a cause that has nothing to do with it.
void ReportWriteFailure() { SetLastMsg(kE2306, std::strerror(errno)); }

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
