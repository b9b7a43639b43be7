// Any bytes as a stored message file: the scan, every part read with a few
// buffer sizes, the header getters and a save must finish without a fault.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "reader/mail_reader.h"

namespace {

class FuzzReader : public wrenmail::CMailReader {
 public:
  void Load(const uint8_t* data, size_t size) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return;
    if (size > 0) std::fwrite(data, 1, size, file);
    AdoptMessageFile(file);
    m_mailsize = static_cast<int32_t>(size);
    ScanMail();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzReader reader;
  reader.Load(data, size);
  std::vector<char> buffer(300);
  const int parts = reader.AttachCount();
  for (int n = 0; n < parts && n < 64; ++n) {
    for (int read_size : {1, 57, 300}) {
      if (reader.OpenAttached(n) != 0) break;
      for (int call = 0; call < 4096 && reader.ReadAttached(buffer.data(), read_size) > 0; ++call) {
      }
    }
    reader.GetAttachedType(n, buffer.data(), 300, 0);
    reader.GetAttachedName(n, buffer.data(), 300, 0);
    reader.GetEntityHeaders(n, buffer.data(), 300, 2);
    reader.GetEntityParameters(n, "content-type", "charset", buffer.data(), 300, 0);
    reader.GetMultipartCount(n);
    reader.SaveAttached(n, "/dev/null", 1);
  }
  if (reader.OpenMailBody() == 0) {
    for (int call = 0; call < 4096 && reader.ReadAttached(buffer.data(), 300) > 0; ++call) {
    }
  }
  reader.GetMailHeader(buffer.data(), 300, 0);
  return 0;
}
