// Checks shared by the tests of the secure logins: that a secret, in any of
// the forms it could take on the wire, appears nowhere it must not, and what
// a peer's transcript shows of the commands that left the client.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_peer.h"

namespace wrenmail::test {

// Fails the test for every form of the secret found in text.
inline void ExpectNoneOf(const std::vector<std::string>& forms, const std::string& text,
                         const std::string& where) {
  for (const std::string& form : forms) {
    EXPECT_EQ(text.find(form), std::string::npos) << form << " in " << where << ":\n" << text;
  }
}

inline bool AnyLineStartsWith(const Lines& lines, const std::string& prefix) {
  for (const std::string& line : lines) {
    if (line.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

}  // namespace wrenmail::test
