// The test folders of tests/support/temp_dir.h for the Windows test
// programs: mkdtemp's job done with std::filesystem and a random name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "temp_dir.h"

namespace wrenmail::test {

// Tries up to 100 random names under the system temporary folder; create_directory returns false
// for a name that already exists, so a clash just draws another number, and if every try fails
// path_ stays empty and the test is marked failed without stopping.
TempDir::TempDir() {
  std::random_device source;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::filesystem::path candidate = base / ("wrenmail-test-" + std::to_string(source()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
  }
  if (path_.empty()) ADD_FAILURE() << "cannot make a temporary folder";
}

// Errors are swallowed so that a file still held open cannot throw out of the destructor.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Binary mode keeps CR LF and Ctrl-Z bytes exactly as stored.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Truncates any earlier contents; binary mode writes the bytes unchanged.
void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace wrenmail::test
