// The library's last message as a string, for comparing in tests.
#pragma once

#include <string>

#include "wrenmail.h"

namespace wrenmail::test {

inline std::string LastMessage() {
  char text[512];
  smtp_LastMsg(text, sizeof text);
  return text;
}

}  // namespace wrenmail::test
