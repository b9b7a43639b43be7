/*
 * Maps the helpers straight onto setenv (overwriting any value), unsetenv and timegm.
 */
#include "test_environment.h"

#include <stdlib.h>

namespace wrenmail::test {

void SetEnvVar(const char* name, const char* value) { setenv(name, value, 1); }
void UnsetEnvVar(const char* name) { unsetenv(name); }
std::time_t UtcSeconds(std::tm* utc) { return timegm(utc); }

}  // namespace wrenmail::test
