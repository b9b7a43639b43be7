// The one library-wide record, alive from load to unload. Sessions copy the
// defaults when they are built, so changing a default never reaches into a
// session that already exists.
#pragma once

#include <cstdio>
#include <string>

namespace wrenmail {

inline constexpr int kLibraryVersion = 234;
inline constexpr int kLastMsgSize = 512;
inline constexpr int kSocketErrorTextSize = 100;
inline constexpr int kMaxTempDirLength = 512;

struct LibraryState {
  std::FILE* trace_file = nullptr;
  char last_msg[kLastMsgSize] = {};
  char socket_error_text[kSocketErrorTextSize] = {};
  int trace_level = 0;

  int default_timeout = 60;
  int default_progress = 0;
  std::string time_zone;
  std::string temp_dir;
  // PEM file of the certificates TLS trusts; empty: the system's store.
  std::string ca_file;
};

// Created on first use; released only by the library's stop.
LibraryState& State();
void ReleaseState();

// The platform's temporary directory, or empty when there is none usable.
std::string PlatformTempDir();

}  // namespace wrenmail
