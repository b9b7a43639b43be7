/*
 * Makes the POSIX test folder: mkdtemp fills in the XXXXXX of the pattern in place, and a failure
 * fails the test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "temp_dir.h"

namespace wrenmail::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "wrenmail-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
  path_ = pattern;
}

}  // namespace wrenmail::test
