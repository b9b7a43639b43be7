/* Sends one mail step by step to a local SMTP server and prints what every
 * step answered:
 *
 *   example_send_steps HOST PORT RECIPIENT
 *
 * for instance  example_send_steps 127.0.0.1 2525 demo@example.test  */
#include <stdio.h>
#include <stdlib.h>

#include <wrenmail.h>

/* Prints a step's result and the last message, and returns the result. */
static int Report(const char* step, int result) {
  char message[512];
  smtp_LastMsg(message, (int)sizeof message);
  printf("%-18s %3d  %s\n", step, result, message);
  return result;
}

int main(int argc, char** argv) {
  static const char* const kLines[] = {
      "From: \"Example Sender\" <sender@example.test>",
      "Subject: sent step by step",
      "", /* the empty line that ends the header */
      "Hello,",
      ".a line that starts with a dot arrives as it was written",
      "Bye.",
  };
  char recipient_line[600];
  int handle;
  int result;
  size_t i;

  if (argc != 4) {
    fprintf(stderr, "usage: %s HOST PORT RECIPIENT\n", argv[0]);
    return 2;
  }
  snprintf(recipient_line, sizeof recipient_line, "To: <%s>", argv[3]);

  handle = Report("smtp_LoginMailPort",
                  smtp_LoginMailPort(argv[1], atoi(argv[2]), "Example Sender", "sender", "example.test"));
  if (handle < 0) return 1;
  smtp_SetTimeOut(handle, 10);

  if (Report("smtp_InitMail", smtp_InitMail(handle)) != 0 ||
      Report("smtp_To", smtp_To(handle, argv[3])) != 0 ||
      Report("smtp_OpenData", smtp_OpenData(handle)) != 0) {
    smtp_Abort(handle);
    smtp_Quit(handle);
    return 1;
  }
  result = smtp_WriteRawData(handle, recipient_line);
  for (i = 0; result == 0 && i < sizeof kLines / sizeof kLines[0]; ++i) {
    result = smtp_WriteRawData(handle, kLines[i]);
  }
  /* A failed write means the connection is gone: nothing is left to close. */
  if (Report("smtp_WriteRawData", result) == 0) {
    result = Report("smtp_CloseData", smtp_CloseData(handle)); /* 0, a refusing class, or -1 */
  }
  Report("smtp_Quit", smtp_Quit(handle));
  return result == 0 ? 0 : 1;
}
