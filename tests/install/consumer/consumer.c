/*
 * A C program built against the installed header and library checks the version and the errors
 * given when no session exists, returning a distinct code for each failed check.
 */
#include <stdio.h>
#include <string.h>

#include <wrenmail.h>

int main(void) {
  char message[64];
  if (smtp_Version() != 234) return 1;
  if (smtp_Quit(1) != -1) return 2;
  if (pop3_LastMsg(message, (int)sizeof message) != 0) return 3;
  if (strcmp(message, "E2000 There is no opened handle") != 0) return 4;
  puts("consumer ok");
  return 0;
}
