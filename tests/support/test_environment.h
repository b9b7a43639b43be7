// Environment variables and UTC time conversion for the tests, which POSIX
// and the Windows C runtime name differently.
#pragma once

#include <ctime>

namespace wrenmail::test {

void SetEnvVar(const char* name, const char* value);
void UnsetEnvVar(const char* name);

// timegm: a broken-down UTC time to seconds, filling in its day fields.
std::time_t UtcSeconds(std::tm* utc);

}  // namespace wrenmail::test
