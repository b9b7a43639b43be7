/* The round trip over encrypted connections: send a mail with attachments
 * through a submission server with STARTTLS and AUTH, fetch it back over
 * POP3 with STLS, save its attachments and compare them with the originals.
 * The servers' certificates are checked against CA_FILE.
 *
 *   secure_round_trip SUBMISSION_PORT POP3_PORT USER PASSWORD RECIPIENT WORK_DIR CA_FILE
 *
 * USER and PASSWORD serve both the SMTP AUTH and the POP3 login. Every step
 * prints its result and the library's last message. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <wrenmail.h>

static char message[512];

/* Prints a step's result and the last message on one line: a server's
 * multi-line answer is shown with its lines separated by " | ". */
static int report(const char* step, int result) {
  char shown[600];
  size_t out = 0;
  smtp_LastMsg(message, (int)sizeof message);
  for (const char* in = message; *in != '\0' && out + 4 < sizeof shown; ++in) {
    if (*in == '\r') continue;
    if (*in == '\n') {
      if (in[1] != '\0') out += (size_t)snprintf(shown + out, sizeof shown - out, " | ");
      continue;
    }
    shown[out++] = *in;
  }
  shown[out] = '\0';
  printf("%-34s %6d  %s\n", step, result, shown);
  return result;
}

static int write_file(const char* path, const unsigned char* bytes, size_t size) {
  FILE* file = fopen(path, "wb");
  if (file == NULL) return -1;
  fwrite(bytes, 1, size, file);
  return fclose(file);
}

/* Whether the two files hold the same bytes; their size in *size. */
static int same_files(const char* one, const char* other, long* size) {
  FILE* a = fopen(one, "rb");
  FILE* b = fopen(other, "rb");
  int same = a != NULL && b != NULL;
  *size = 0;
  while (same) {
    const int x = fgetc(a);
    const int y = fgetc(b);
    if (x != y) same = 0;
    if (x == EOF || !same) break;
    ++*size;
  }
  if (a != NULL) fclose(a);
  if (b != NULL) fclose(b);
  return same;
}

int main(int argc, char** argv) {
  if (argc != 8) {
    fprintf(stderr,
            "usage: %s SUBMISSION_PORT POP3_PORT USER PASSWORD RECIPIENT WORK_DIR CA_FILE\n",
            argv[0]);
    return 2;
  }
  const int smtp_port = atoi(argv[1]);
  const int pop3_port = atoi(argv[2]);
  const char* user = argv[3];
  const char* password = argv[4];
  const char* recipient = argv[5];
  const char* work_dir = argv[6];
  const char* ca_file = argv[7];
  char notes[1024], picture[1024], attachments[2100], line[256];
  unsigned char bytes[300000];
  int failures = 0;

  if (chdir(work_dir) != 0) {
    perror(work_dir);
    return 2;
  }
  snprintf(notes, sizeof notes, "%s/notes.txt", work_dir);
  snprintf(picture, sizeof picture, "%s/picture.bin", work_dir);
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = (unsigned char)(i * 7 + 3 + i / 251);
  write_file(notes, (const unsigned char*)"Meeting notes\r\n.a line that starts with a dot\r\n", 47);
  write_file(picture, bytes, sizeof bytes);
  snprintf(attachments, sizeof attachments, "%s, %s", notes, picture);

  printf("%-34s %6s  %s\n", "step", "result", "last message");
  if (report("wrenmail_SetCaFile", wrenmail_SetCaFile(ca_file)) != 0) return 1;
  /* Security 1: STARTTLS is required, and AUTH goes only over TLS. */
  int smtp = report("wrenmail_SmtpLoginSecure (STARTTLS)",
                    wrenmail_SmtpLoginSecure("localhost", smtp_port, 1, "Demo Sender", "sender",
                                             "example.test", user, password, ""));
  if (smtp < 0) return 1;
  failures += report("smtp_SendMail", smtp_SendMail(smtp, recipient, "", "", "Secure round trip",
                                                    "Hello,\r\nthe files are attached.\r\n",
                                                    attachments, 0)) != 0;
  report("smtp_Quit", smtp_Quit(smtp));

  int pop3 = -1;
  int count = 0;
  for (int attempt = 0; attempt < 100 && count < 1; ++attempt) { /* the MTA delivers late */
    if (pop3 >= 0) pop3_Quit(pop3);
    pop3 = pop3_NewHandle();
    if (wrenmail_Pop3LoginSecure(pop3, "localhost", pop3_port, 1, user, password, "") != 0) break;
    count = pop3_MailStatus(pop3);
    if (count < 1) usleep(100000);
  }
  report("wrenmail_Pop3LoginSecure (STLS)", count);
  if (count < 1) return 1;
  failures += report("pop3_RetrieveMail", pop3_RetrieveMail(pop3, count)) <= 0;
  pop3_GetMailSubject(pop3, line, (int)sizeof line, 0);
  printf("  Subject: %s\n", line);
  pop3_GetMailFrom(pop3, line, (int)sizeof line, 0);
  printf("  From: %s\n", line);

  int parts = report("pop3_GetAttachCount", pop3_GetAttachCount(pop3));
  int saved = 0;
  for (int part = 1; part <= parts; ++part) {
    char type[128] = "", name[256] = "";
    pop3_GetAttachedType(pop3, part, type, (int)sizeof type, 0);
    pop3_GetAttachedName(pop3, part, name, (int)sizeof name, 0);
    printf("  part %d: %s %s\n", part, type, name);
    if (name[0] == '\0') continue;
    char target[1400], original[1400];
    snprintf(target, sizeof target, "%s/saved-%s", work_dir, name);
    snprintf(original, sizeof original, "%s/%s", work_dir, name);
    if (report("  pop3_SaveAttachedTo", pop3_SaveAttachedTo(pop3, part, target, 1)) != 0) {
      ++failures;
      continue;
    }
    long size = 0;
    const int same = same_files(original, target, &size);
    printf("  %s: %s (%ld bytes)\n", name, same ? "identical" : "DIFFERENT", size);
    failures += !same;
    ++saved;
  }
  failures += saved != 2;
  failures += report("pop3_DeleteMail", pop3_DeleteMail(pop3, count)) != 0;
  report("pop3_Quit", pop3_Quit(pop3));
  printf("%s\n", failures == 0 ? "round trip complete" : "round trip had failures");
  return failures == 0 ? 0 : 1;
}
