/*
 * Checks library start and stop. Stopping writes a closing record, turns tracing off and
 * unregisters the meter class. Starting registers the class again. Unloading the real shared
 * library runs the stop.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "lifecycle.h"
#include "meter/meter_class.h"
#include "temp_dir.h"
#include "trace.h"
#include "wrenmail.h"

namespace wrenmail {
namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Lifecycle, StopClosesTheTraceWithTraceOffAndStartRegistersTheMeter) {
  test::TempDir dir;
  const std::string log = dir.File("trace.log");
  ASSERT_EQ(smtp_EnableLog(log.c_str(), 1), 0);
  LibraryStop();
  EXPECT_FALSE(TraceOn());
  EXPECT_FALSE(MeterClassRegistered());
  EXPECT_TRUE(EndsWith(test::ReadWholeFile(log), " Trace off\n"));
  // Starts the library again, so the tests that follow find the meter class registered.
  ASSERT_TRUE(LibraryStart());
  EXPECT_TRUE(MeterClassRegistered());
}

// The real shared library: loading it starts it, unloading it stops it.
TEST(Lifecycle, UnloadingTheSharedLibraryClosesItsTrace) {
  test::TempDir dir;
  const std::string log = dir.File("unload.log");
  void* library = dlopen(WRENMAIL_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto enable = reinterpret_cast<int (*)(const char*, int)>(dlsym(library, "smtp_EnableLog"));
  auto version = reinterpret_cast<int (*)()>(dlsym(library, "smtp_Version"));
  ASSERT_NE(enable, nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 234);
  ASSERT_EQ(enable(log.c_str(), 1), 0);
  // Unloading must run the stop and write the closing record before the file is read below.
  ASSERT_EQ(dlclose(library), 0);
  const std::string text = test::ReadWholeFile(log);
  EXPECT_NE(text.find("Trace On: version(234), Build(10)"), std::string::npos) << text;
  EXPECT_TRUE(EndsWith(text, " Trace off\n")) << text;
}

}  // namespace
}  // namespace wrenmail
