/* Loads wrenmail.dll as a program that binds by ordinal would, and checks
 * what only the running DLL can show: it starts (Windows Sockets up), its
 * ordinals lead where the names do, a socket failure reads as its Windows
 * Sockets text, the build says it has no TLS, and it unloads cleanly. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

typedef int (*no_args_fn)(void);
typedef int (*text_fn)(const char*);
typedef int (*buffer_fn)(char*, int);
typedef int (*login_port_fn)(const char*, int, const char*, const char*, const char*);

static int failures = 0;

static void check(int ok, const char* what, const char* detail) {
  printf("%s: %s%s%s\n", ok ? "ok" : "FAILED", what, detail != NULL ? ": " : "", detail != NULL ? detail : "");
  if (!ok) ++failures;
}

static FARPROC by_ordinal(HMODULE dll, int ordinal) { return GetProcAddress(dll, MAKEINTRESOURCEA(ordinal)); }

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "wrenmail.dll";
  HMODULE dll = LoadLibraryA(path);
  check(dll != NULL, "the DLL loads and starts", path);
  if (dll == NULL) return 1;

  no_args_fn version = (no_args_fn)by_ordinal(dll, 24);
  check(version != NULL && (FARPROC)version == GetProcAddress(dll, "smtp_Version"), "ordinal 24 is smtp_Version",
        NULL);
  check(by_ordinal(dll, 11) != NULL && by_ordinal(dll, 11) == by_ordinal(dll, 66),
        "ordinals 11 and 66 are one function", NULL);
  check(by_ordinal(dll, 38) == NULL && by_ordinal(dll, 50) == NULL && by_ordinal(dll, 61) == NULL,
        "ordinals 38, 50 and 61 are empty", NULL);

  buffer_fn last_msg = (buffer_fn)by_ordinal(dll, 11);
  char message[256] = "";

  char temp[MAX_PATH + 1] = "";
  GetTempPathA(sizeof temp, temp);
  text_fn set_temp_dir = (text_fn)by_ordinal(dll, 37);
  int rc = set_temp_dir(temp);
  last_msg(message, sizeof message);
  check(rc == 0 && strncmp(message, "I2007 ", 6) == 0, "the Windows temporary folder is accepted", message);

  /* Port 1 on loopback: nothing listens there, so the connect is refused. */
  login_port_fn login_port = (login_port_fn)by_ordinal(dll, 32);
  rc = login_port("127.0.0.1", 1, "Check", "check", "localhost");
  last_msg(message, sizeof message);
  check(rc == -1 && strncmp(message, "E2402 ", 6) == 0 && strstr(message, "Connection refused") != NULL,
        "a refused connection reads as Windows Sockets 10061", message);

  text_fn set_ca_file = (text_fn)GetProcAddress(dll, "wrenmail_SetCaFile");
  rc = set_ca_file != NULL ? set_ca_file("C:\\certs\\ca.pem") : 0;
  last_msg(message, sizeof message);
  check(rc == -1 && strncmp(message, "E2511 ", 6) == 0, "a CA file is refused: no TLS in this build", message);

  check(FreeLibrary(dll) != 0, "the DLL unloads", NULL);
  return failures == 0 ? 0 : 1;
}
