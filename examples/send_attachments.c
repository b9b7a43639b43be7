/* Sends one mail with attachments in a single call.
 *
 *   send_attachments HOST PORT RECIPIENT [FILE...]
 *
 * The files go out base64-encoded, in the order given (a name ending in
 * .txt as text/plain, anything else as application/octet-stream). The
 * result and the library's last message are printed; the exit status is 0
 * only when the server accepted the mail. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wrenmail.h>

int main(int argc, char** argv) {
  char message[512];
  char* files = NULL;
  size_t length = 1;
  int handle, result, i;

  if (argc < 4) {
    fprintf(stderr, "usage: %s HOST PORT RECIPIENT [FILE...]\n", argv[0]);
    return 2;
  }
  /* smtp_SendMail takes the files as one text, separated by commas. */
  for (i = 4; i < argc; ++i) {
    if (strchr(argv[i], ',') != NULL) {
      fprintf(stderr, "%s: a file name with a comma cannot be listed\n", argv[i]);
      return 2;
    }
    length += strlen(argv[i]) + 1;
  }
  files = calloc(length, 1);
  if (files == NULL) return 2;
  for (i = 4; i < argc; ++i) {
    if (i > 4) strcat(files, ",");
    strcat(files, argv[i]);
  }

  handle = smtp_LoginMailPort(argv[1], atoi(argv[2]), "Wrenmail Example", "example", "example.test");
  if (handle < 0) {
    smtp_LastMsg(message, (int)sizeof message);
    printf("login failed: %s\n", message);
    free(files);
    return 1;
  }
  result = smtp_SendMail(handle, argv[3], NULL, NULL, "Files from wrenmail",
                         "The attached files were sent with one call.\r\n", files, 0);
  smtp_LastMsg(message, (int)sizeof message);
  printf("smtp_SendMail: %d  %s\n", result, message);
  smtp_Quit(handle);
  free(files);
  return result == 0 ? 0 : 1;
}
