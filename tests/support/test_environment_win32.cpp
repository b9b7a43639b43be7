#include "test_environment.h"

#include <stdlib.h>

namespace wrenmail::test {

void SetEnvVar(const char* name, const char* value) { _putenv_s(name, value); }
// An empty value removes the variable from the C runtime's environment.
void UnsetEnvVar(const char* name) { _putenv_s(name, ""); }
std::time_t UtcSeconds(std::tm* utc) { return _mkgmtime(utc); }

}  // namespace wrenmail::test
