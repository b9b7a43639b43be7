#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "host_prompts.h"

namespace wrenmail {

// Only a terminal can be asked; an unattended caller gets No, so nothing is
// overwritten behind its back.
bool AskUserYesNo(const char* caption, const char* text) {
  if (isatty(STDIN_FILENO) == 0) return false;
  std::fprintf(stderr, "%s: %s [y/N] ", caption, text);
  std::fflush(stderr);
  char answer[16];
  if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
  return std::tolower(static_cast<unsigned char>(answer[0])) == 'y';
}

void ShowLoadFailure(const char* text) { std::fprintf(stderr, "%s\n", text); }

}  // namespace wrenmail
