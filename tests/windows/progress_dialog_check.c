/* The progress dialog during a send, as a user sees it (under Wine with an X
 * server): wrenmail_DefaultProgressBar(1), no display installed, a mail
 * with a large attachment through the loopback SMTP server. A watcher
 * thread finds the dialog by its title while the send runs, follows the
 * meter control's value (read from its window bytes, which needs no message
 * to the busy sending thread) and saves a picture of the dialog once the
 * bar is well under way.
 *
 *   progress_dialog_check PICTURE.bmp   (WRENMAIL_SMTP_PORT from the servers) */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "meter_window.h"
#include "wrenmail.h"

static const char* g_picture = NULL;
static volatile LONG g_sending = 1;
static int g_found = 0;
static int g_values_seen = 0;
static DWORD g_last_value = 0;
static int g_saved = 0;

/* The dialog's pixels as they are on the screen, into a 24-bit BMP. */
static int save_picture(HWND dialog, const char* path) {
  RECT box;
  GetWindowRect(dialog, &box);
  const int width = box.right - box.left, height = box.bottom - box.top;
  HDC screen = GetDC(NULL);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {0};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = NULL;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, box.left, box.top, SRCCOPY);
  SelectObject(memory, old);
  const DWORD row = (DWORD)((width * 3 + 3) & ~3);
  BITMAPFILEHEADER file_header = {0};
  file_header.bfType = 0x4d42;
  file_header.bfOffBits = sizeof file_header + sizeof info.bmiHeader;
  file_header.bfSize = file_header.bfOffBits + row * (DWORD)height;
  FILE* file = fopen(path, "wb");
  int ok = file != NULL;
  if (ok) {
    fwrite(&file_header, sizeof file_header, 1, file);
    fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, file);
    fwrite(bits, 1, row * (DWORD)height, file);
    ok = fclose(file) == 0;
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(NULL, screen);
  return ok;
}

static DWORD WINAPI watch(LPVOID unused) {
  (void)unused;
  /* At most 20000 looks, 2 ms apart: bounded whatever the send does. */
  for (int look = 0; look < 20000 && g_sending; ++look) {
    HWND dialog = FindWindowA(NULL, "Sending Mail");
    HWND meter = dialog != NULL ? GetDlgItem(dialog, 102) : NULL;
    if (meter != NULL && IsWindowVisible(dialog)) {
      g_found = 1;
      const DWORD job = meter_value(meter, 0), complete = meter_value(meter, 4);
      if (complete != g_last_value) {
        g_last_value = complete;
        ++g_values_seen;
      }
      if (!g_saved && job > 0 && complete > job / 2 && complete < job) {
        Sleep(50); /* let the sending thread finish painting this step */
        g_saved = save_picture(dialog, g_picture);
      }
    }
    Sleep(2);
  }
  return 0;
}

int main(int argc, char** argv) {
  const char* smtp_port = getenv("WRENMAIL_SMTP_PORT");
  const char* domain = getenv("WRENMAIL_MAIL_DOMAIN");
  const char* user = getenv("WRENMAIL_POP3_USER");
  if (argc != 2 || smtp_port == NULL || domain == NULL || user == NULL) {
    fprintf(stderr, "usage: %s PICTURE.bmp, with the loopback servers' environment\n", argv[0]);
    return 2;
  }
  g_picture = argv[1];

  char temp[MAX_PATH + 1] = "", attachment[MAX_PATH * 2], recipient[256];
  GetTempPathA(sizeof temp, temp);
  snprintf(attachment, sizeof attachment, "%swrenmail-progress-%lu.bin", temp, (unsigned long)GetCurrentProcessId());
  FILE* file = fopen(attachment, "wb");
  static unsigned char block[65536];
  for (size_t i = 0; i < sizeof block; ++i) block[i] = (unsigned char)(i * 13 + 1);
  for (int i = 0; i < 96; ++i) fwrite(block, 1, sizeof block, file); /* 6 MB */
  fclose(file);
  snprintf(recipient, sizeof recipient, "%s@%s", user, domain);

  wrenmail_DefaultProgressBar(1);
  const int smtp = smtp_LoginMailPort("127.0.0.1", atoi(smtp_port), "Progress", "progress", domain);
  HANDLE watcher = CreateThread(NULL, 0, watch, NULL, 0, NULL);
  const int sent = smtp > 0 ? smtp_SendMail(smtp, recipient, "", "", "Progress dialog", "A large file.\r\n",
                                            attachment, 0)
                            : -1;
  InterlockedExchange(&g_sending, 0);
  WaitForSingleObject(watcher, 60000);
  if (smtp > 0) smtp_Quit(smtp);
  DeleteFileA(attachment);

  int failures = 0;
  printf("%s: the mail with a 6 MB attachment is sent\n", sent == 0 ? "ok" : "FAILED");
  failures += sent != 0;
  printf("%s: the \"Sending Mail\" dialog with its meter is shown during the send\n", g_found ? "ok" : "FAILED");
  failures += !g_found;
  printf("%s: the meter moves (%d values seen)\n", g_values_seen >= 2 ? "ok" : "FAILED", g_values_seen);
  failures += g_values_seen < 2;
  printf("%s: a picture of the dialog is saved in %s\n", g_saved ? "ok" : "FAILED", g_picture);
  failures += !g_saved;
  return failures == 0 ? 0 : 1;
}
