/* wrenmail's side of scripts/bench: one whole process per case, over the C
 * interface only, as a host program would use it.
 *   wrenmail_client retr HOST PORT USER PASSWORD N OUT
 *   wrenmail_client retr-tls HOST PORT USER PASSWORD N OUT CA_FILE   (TLS from the first byte)
 *   wrenmail_client send HOST PORT FROM_USER DOMAIN TO ATTACHMENT
 *   wrenmail_client save MAILFILE OUT
 * Exit status 0 on success; the reason on stderr otherwise. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wrenmail.h"

static int Fail(const char* what) {
  char text[512] = "";
  smtp_LastMsg(text, (int)sizeof text);
  fprintf(stderr, "%s failed: %s\n", what, text);
  return 1;
}

static int Retrieve(char** argv) {
  const int handle = pop3_NewHandle();
  pop3_SetTimeOut(handle, 120);
  if (pop3_LoginPort(handle, argv[0], atoi(argv[1]), argv[2], argv[3]) != 0) return Fail("login");
  if (pop3_RetrieveIntoFile(handle, atoi(argv[4]), argv[5], 1) < 0) return Fail("retrieval");
  pop3_Quit(handle);
  return 0;
}

static int RetrieveOverTls(char** argv) {
  if (wrenmail_SetCaFile(argv[6]) != 0) return Fail("CA file");
  const int handle = pop3_NewHandle();
  pop3_SetTimeOut(handle, 120);
  if (wrenmail_Pop3LoginSecure(handle, argv[0], atoi(argv[1]), 2, argv[2], argv[3], "") != 0) {
    return Fail("login");
  }
  if (pop3_RetrieveIntoFile(handle, atoi(argv[4]), argv[5], 1) < 0) return Fail("retrieval");
  pop3_Quit(handle);
  return 0;
}

static int Send(char** argv) {
  const int handle = smtp_LoginMailPort(argv[0], atoi(argv[1]), "Bench", argv[2], argv[3]);
  if (handle <= 0) return Fail("login");
  smtp_SetTimeOut(handle, 120);
  if (smtp_SendMail(handle, argv[4], NULL, NULL, "bench", "The attachment follows.\r\n", argv[5], 0) < 0) {
    return Fail("send");
  }
  smtp_Quit(handle);
  return 0;
}

/* Saves the first part that carries a file name, decoded. */
static int Save(char** argv) {
  const int handle = pop3_NewHandle();
  if (pop3_OpenMailFile(handle, argv[0]) < 0) return Fail("open");
  const int parts = pop3_GetAttachCount(handle);
  for (int part = 1; part <= parts; ++part) {
    char name[256] = "";
    if (pop3_GetAttachedName(handle, part, name, (int)sizeof name, 0) == 0 && name[0] != '\0') {
      if (pop3_SaveAttachedTo(handle, part, argv[1], 1) < 0) return Fail("save");
      return 0;
    }
  }
  fprintf(stderr, "no attachment among %d parts\n", parts);
  return 1;
}

int main(int argc, char** argv) {
  if (argc == 8 && strcmp(argv[1], "retr") == 0) return Retrieve(argv + 2);
  if (argc == 9 && strcmp(argv[1], "retr-tls") == 0) return RetrieveOverTls(argv + 2);
  if (argc == 8 && strcmp(argv[1], "send") == 0) return Send(argv + 2);
  if (argc == 4 && strcmp(argv[1], "save") == 0) return Save(argv + 2);
  fprintf(stderr, "usage: wrenmail_client retr HOST PORT USER PASSWORD N OUT\n"
                  "       wrenmail_client send HOST PORT FROM_USER DOMAIN TO ATTACHMENT\n"
                  "       wrenmail_client retr-tls HOST PORT USER PASSWORD N OUT CA_FILE\n"
                  "       wrenmail_client save MAILFILE OUT\n");
  return 2;
}
