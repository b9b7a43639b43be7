/* The smallest wrenmail program: load the library, print its version and the
 * last message of a call that fails on purpose. */
#include <stdio.h>

#include <wrenmail.h>

int main(void) {
  char message[512];
  int result;

  printf("wrenmail version %d\n", smtp_Version());
  result = smtp_Noop(1); /* no session is open yet */
  smtp_LastMsg(message, (int)sizeof message);
  printf("smtp_Noop(1) = %d, last message: %s\n", result, message);
  return 0;
}
