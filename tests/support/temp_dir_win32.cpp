// The test folders of tests/support/temp_dir.h made on Windows: mkdtemp's job
// done with std::filesystem and a random name.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "temp_dir.h"

namespace wrenmail::test {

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

}  // namespace wrenmail::test
