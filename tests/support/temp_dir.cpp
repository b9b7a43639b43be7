// What the test folders do alike on every platform; each platform makes the
// folder its own way (temp_dir_posix.cpp, temp_dir_win32.cpp).
#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace wrenmail::test {

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace wrenmail::test
