// What a delivery into the servers' Maildir does differently per platform.
#pragma once

#include <string>

namespace wrenmail::test {

// Gives a file written by the test to the user the servers read mail as.
bool HandToMailUser(const std::string& path);

}  // namespace wrenmail::test
