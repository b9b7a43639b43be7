/* A round trip as a program that binds wrenmail.dll by ordinal alone: send
 * a mail with an attachment named by a Windows path (drive letter,
 * backslashes) through the loopback SMTP server, fetch it back over POP3,
 * and save the attachment. Along the way: the session's temporary files sit
 * in the temporary folder under their prefixes and are gone after the quit,
 * and the attachment's bytes (CR LF and a Ctrl-Z among them) come back
 * unchanged, so no file was opened in text mode.
 *
 * The servers' ports come from the environment scripts/servers/start
 * writes (WRENMAIL_SMTP_PORT and the others). */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wrenmail.h"

static int failures = 0;

static void check(int ok, const char* what) {
  char message[512] = "";
  smtp_LastMsg(message, (int)sizeof message);
  for (char* c = message; *c != '\0'; ++c) {
    if (*c == '\r' || *c == '\n') *c = ' ';
  }
  printf("%s: %s (%s)\n", ok ? "ok" : "FAILED", what, message);
  if (!ok) ++failures;
}

static int count_files(const char* dir, const char* pattern) {
  char path[MAX_PATH * 2];
  snprintf(path, sizeof path, "%s\\%s", dir, pattern);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    ++count;
  } while (FindNextFileA(search, &found) && count < 100);
  FindClose(search);
  return count;
}

static long read_file(const char* path, unsigned char* bytes, long size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return -1;
  long got = (long)fread(bytes, 1, (size_t)size, file);
  fclose(file);
  return got;
}

int main(void) {
  const char* smtp_port = getenv("WRENMAIL_SMTP_PORT");
  const char* pop3_port = getenv("WRENMAIL_POP3_PORT");
  const char* user = getenv("WRENMAIL_POP3_USER");
  const char* password = getenv("WRENMAIL_POP3_PASS");
  const char* domain = getenv("WRENMAIL_MAIL_DOMAIN");
  if (smtp_port == NULL || pop3_port == NULL || user == NULL || password == NULL || domain == NULL) {
    printf("%s: no loopback servers (scripts/servers/start)\n", getenv("WRENMAIL_REQUIRE_SERVERS") ? "FAILED" : "skipped");
    return getenv("WRENMAIL_REQUIRE_SERVERS") ? 1 : 0;
  }

  /* A folder of our own in the Windows temporary folder: C:\...\Temp\... */
  char temp[MAX_PATH + 1] = "";
  GetTempPathA(sizeof temp, temp);
  char work[MAX_PATH * 2];
  snprintf(work, sizeof work, "%swrenmail-round-trip-%lu", temp, (unsigned long)GetCurrentProcessId());
  CreateDirectoryA(work, NULL);
  SetCurrentDirectoryA(work);

  unsigned char original[3000];
  for (size_t i = 0; i < sizeof original; ++i) original[i] = (unsigned char)(i * 7 + 3);
  memcpy(original + 100, "\r\n\x1a\n\r", 5);
  char attachment[MAX_PATH * 2];
  snprintf(attachment, sizeof attachment, "%s\\report.doc", work);
  FILE* file = fopen(attachment, "wb");
  fwrite(original, 1, sizeof original, file);
  fclose(file);

  if (getenv("WRENMAIL_TRACE_FILE") != NULL) smtp_EnableLog(getenv("WRENMAIL_TRACE_FILE"), 9);
  check(wrenmail_SetTempDir(work) == 0, "the temporary folder is set");
  int smtp = smtp_LoginMailPort("127.0.0.1", atoi(smtp_port), "Ordinal Caller", "caller", domain);
  check(smtp > 0, "smtp_LoginMailPort");
  if (smtp <= 0) return 1;
  check(count_files(work, "smt*.tmp") == 1 && count_files(work, "qxw*.tmp") == 1,
        "the session's two temporary files are in the folder under their prefixes");

  char recipient[256], subject[128];
  snprintf(recipient, sizeof recipient, "%s@%s", user, domain);
  snprintf(subject, sizeof subject, "Ordinal round trip %lu", (unsigned long)GetCurrentProcessId());
  check(smtp_SendMail(smtp, recipient, "", "", subject, "The report is attached.\r\n", attachment, 0) == 0,
        "smtp_SendMail with a C:\\...\\report.doc attachment");
  check(smtp_Quit(smtp) == 0, "smtp_Quit");
  check(count_files(work, "smt*.tmp") == 0 && count_files(work, "qxw*.tmp") == 0,
        "the temporary files are gone after the quit");

  int pop3 = -1;
  int count = 0;
  for (int attempt = 0; attempt < 50 && count < 1; ++attempt) { /* delivery may lag a little */
    if (pop3 > 0) pop3_Quit(pop3);
    pop3 = pop3_NewHandle();
    if (pop3_LoginPort(pop3, "127.0.0.1", atoi(pop3_port), user, password) != 0) break;
    count = pop3_MailStatus(pop3);
    if (count < 1) Sleep(100);
  }
  check(count > 0, "pop3_LoginPort and pop3_MailStatus find the mail");
  int found = 0;
  for (int message = count; message >= 1 && message > count - 20 && !found; --message) {
    char line[256] = "";
    if (pop3_RetrieveMail(pop3, message) <= 0) continue;
    pop3_GetMailSubject(pop3, line, (int)sizeof line, 0);
    if (strcmp(line, subject) != 0) continue;
    found = message;
  }
  check(found > 0, "the mail is retrieved");
  if (found > 0) {
    int saved = 0;
    const int parts = pop3_GetAttachCount(pop3);
    for (int part = 1; part <= parts && part < 20; ++part) {
      char name[256] = "";
      pop3_GetAttachedName(pop3, part, name, (int)sizeof name, 0);
      if (strcmp(name, "report.doc") != 0) continue;
      saved = pop3_SaveAttachedTo(pop3, part, "saved.doc", 1) == 0;
    }
    check(saved, "the attachment is named report.doc and saved");
    unsigned char back[4000];
    const long size = read_file("saved.doc", back, (long)sizeof back);
    long differs = size == (long)sizeof original ? -1 : 0;
    for (long i = 0; differs < 0 && i < size; ++i) {
      if (back[i] != original[i]) differs = i;
    }
    if (differs >= 0) printf("saved %ld bytes of %ld; they differ from byte %ld on\n", size, (long)sizeof original, differs);
    check(differs < 0, "the saved attachment has the sent bytes");
    check(pop3_DeleteMail(pop3, found) == 0, "pop3_DeleteMail");
  }
  check(pop3_Quit(pop3) == 0, "pop3_Quit");
  check(count_files(work, "*.tmp") == 0, "no temporary file is left in the folder");

  if (failures != 0 && getenv("WRENMAIL_KEEP_WORK") != NULL) return 1;
  DeleteFileA("saved.doc");
  DeleteFileA(attachment);
  SetCurrentDirectoryA(temp);
  RemoveDirectoryA(work);
  return failures == 0 ? 0 : 1;
}
