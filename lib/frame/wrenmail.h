/* wrenmail: SMTP sending, POP3 mailbox work and reading of stored MIME
 * messages behind a flat C interface.
 *
 * Every function returns a 32-bit int: 0, a count, a size, a handle or a
 * code on success, -1 on failure (a few functions document another value).
 * The words behind a result are the calling thread's last message, read with
 * smtp_LastMsg. Texts are NUL-terminated 8-bit strings; a null text counts as
 * empty. Buffers are always the caller's: the library copies at most size - 1
 * characters and a NUL, and returns how many characters did not fit.
 *
 * Threads: calls on different handles may run at the same time from any
 * number of threads; each behaves exactly as it would alone, and no lock is
 * held across a network wait, so one slow server holds up no other session.
 * A session costs no thread while no call runs on it. Calls on one handle
 * must come one at a time: a call (a quit included) made while another
 * thread's call on that handle is still running returns -1 with "E2013
 * Session busy: another call on this session is still running". A display
 * callback calling back in on its own thread gets E2013 as well, except for
 * a quit of the busy session, which stops its transfer and takes effect
 * when the running call returns.
 * The last message (smtp_LastMsg, pop3_LastMsg) is kept per thread: it is
 * what the calling thread's own last call said, also when a display callback
 * made calls of its own while that call ran. In it a control character of a
 * server's words (other than CR, LF and TAB; DEL too) is shown as "\xNN";
 * smtp_GetReply and pop3_GetReply give the words as they were sent.
 * The library-wide settings (smtp_DefaultTimeOut, wrenmail_DefaultProgressBar,
 * smtp_SetTimeZone, wrenmail_SetTempDir, wrenmail_SetCaFile,
 * wrenmail_SetDisplay, wrenmail_SetDisplayCancel, smtp_EnableLog and
 * smtp_DisableLog) may be changed while other threads work: a call uses the
 * settings in force when it began, and the change applies from each thread's
 * next call on. Display callbacks run on the thread whose call made them.
 * The trace file is shared: every record is written whole. As long as one
 * thread has used the library the records read as they always did; once
 * more than one thread has, each record carries after its time stamp the
 * session it belongs to, "[h7] " for handle 7, or "[t2] " (the second thread
 * to use the library) for a record of no session yet, such as a login's.
 * Unloading the library while calls are still running, or while other
 * threads may still call it, is the caller's error.
 * The number after each declaration is its fixed export ordinal. */
#ifndef WRENMAIL_H
#define WRENMAIL_H

#if defined(_WIN32)
#  if defined(WRENMAIL_BUILD)
#    define WRENMAIL_API __declspec(dllexport)
#  else
#    define WRENMAIL_API __declspec(dllimport)
#  endif
#else
#  define WRENMAIL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Library, last message, trace log and settings */
WRENMAIL_API int smtp_Version(void);                                      /* 24 */
WRENMAIL_API int smtp_LastMsg(char* buffer, int size);                    /* 11 */
WRENMAIL_API int pop3_LastMsg(char* buffer, int size);                    /* 66, same function as 11 */
WRENMAIL_API int smtp_EnableLog(const char* file_name, int trace_level);  /* 25 */
WRENMAIL_API int smtp_DisableLog(void);                                   /* 26 */
WRENMAIL_API int smtp_SetTimeZone(const char* zone);                      /* 28 */
WRENMAIL_API int smtp_DefaultTimeOut(int seconds);                        /* 30 */
WRENMAIL_API int wrenmail_DefaultProgressBar(int on);                     /* 35 */
WRENMAIL_API int wrenmail_SetTempDir(const char* path);                   /* 37 */

/* SMTP sessions */
WRENMAIL_API int smtp_LoginMail(const char* host, const char* full_name,
                                const char* user, const char* domain);    /* 12 */
WRENMAIL_API int smtp_LoginMailPort(const char* host, int port, const char* full_name,
                                    const char* user, const char* domain); /* 32 */
WRENMAIL_API int smtp_SetFromAddr(int handle, const char* sender);        /* 31 */
WRENMAIL_API int smtp_InitMail(int handle);                               /* 8 */
WRENMAIL_API int smtp_To(int handle, const char* recipients);             /* 20 */
WRENMAIL_API int smtp_Cc(int handle, const char* recipients);             /* 5 */
WRENMAIL_API int smtp_Bcc(int handle, const char* recipients);            /* 4 */
WRENMAIL_API int smtp_Subject(int handle, const char* subject);           /* 19 */
WRENMAIL_API int smtp_Date(int handle, const char* date);                 /* 27 */
WRENMAIL_API int smtp_OpenData(int handle);                               /* 15 */
WRENMAIL_API int smtp_WriteData(int handle, const char* text);            /* 22 */
WRENMAIL_API int smtp_WriteRawData(int handle, const char* text);         /* 23 */
WRENMAIL_API int smtp_CloseData(int handle);                              /* 6 */
WRENMAIL_API int smtp_MailBodyText(int handle, const char* body);         /* 13 */
WRENMAIL_API int smtp_Noop(int handle);                                   /* 14 */
WRENMAIL_API int smtp_Abort(int handle);                                  /* 2 */
WRENMAIL_API int smtp_Verify(int handle, const char* address, char* buffer, int size);  /* 21 */
WRENMAIL_API int smtp_Expand(int handle, const char* list, char* buffer, int size);     /* 7 */
WRENMAIL_API int smtp_Help(int handle, const char* topic, char* buffer, int size);      /* 10 */
WRENMAIL_API int smtp_GetReply(int handle, char* buffer, int size);       /* 9 */
WRENMAIL_API int smtp_ReplyCode(int handle);                              /* 17 */
/* smtp_Quit inside DATA sends nothing more: it drops the connection, and
 * the mail is not sent (-1, E2115). */
WRENMAIL_API int smtp_Quit(int handle);                                   /* 16 */
WRENMAIL_API int smtp_SendMail(int handle, const char* to, const char* cc, const char* bcc,
                               const char* subject, const char* body,
                               const char* attachments, int reserved);    /* 18 */
WRENMAIL_API int smtp_AddAttachFile(int handle, const char* path, int type_code,
                                    const char* subtype, int encode);     /* 3 */
WRENMAIL_API int smtp_SetTimeOut(int handle, int seconds);                /* 29 */
WRENMAIL_API int smtp_SetCharSet(int handle, const char* charset);        /* 33 */
WRENMAIL_API int smtp_SetProgressBar(int handle, int on);                 /* 34 */
WRENMAIL_API int smtp_SetDefEncodeMethod(int handle, const char* encoding); /* 36 */
/* smtp_SetCharSet takes an RFC 2978 charset name (token characters, at most
 * 40), smtp_SetDefEncodeMethod one of RFC 2045's "7bit", "8bit", "binary",
 * "quoted-printable", "base64" in any letter case (only declared: the body
 * goes as given); anything else returns -1 ("E2004 Not a valid name here:
 * ...") and keeps the setting. Recipients may carry a
 * display name, quoted or not: "Ann Other" <a@x> and Ann Other <a@x>. */

/* POP3 sessions: mailbox */
WRENMAIL_API int pop3_NewHandle(void);                                    /* 71 */
WRENMAIL_API int pop3_LoginMail(const char* host, const char* user, const char* password); /* 69 */
WRENMAIL_API int pop3_Login(int handle, const char* host, const char* user,
                            const char* password);                        /* 68 */
WRENMAIL_API int pop3_LoginPort(int handle, const char* host, int port, const char* user,
                                const char* password);                    /* 86 */
WRENMAIL_API int pop3_Quit(int handle);                                   /* 77 */
WRENMAIL_API int pop3_MailStatus(int handle);                             /* 70 */
WRENMAIL_API int pop3_ListMails(int handle);                              /* 67 */
WRENMAIL_API int pop3_GetMailSize(int handle, int message);               /* 60 */
WRENMAIL_API int pop3_ResultsSize(int handle);                            /* 81 */
WRENMAIL_API int pop3_GetResults(int handle, char* buffer, int size);     /* 64 */
WRENMAIL_API int pop3_GetReply(int handle, char* buffer, int size);       /* 63 */
/* After a pop3_RetrieveMail or pop3_QuickScanMail that fails, the session
 * holds no message: the reading functions find none. */
WRENMAIL_API int pop3_RetrieveMail(int handle, int message);              /* 82 */
WRENMAIL_API int pop3_QuickScanMail(int handle, int message);             /* 93 */
/* pop3_RetrieveIntoFile keeps the message in the stored form the reading
 * functions take (pop3_OpenMailFile): every line exactly as the server sent
 * it, so lines that begin with a dot carry a second one, followed by the
 * terminating "." line. Other mail programs expect the plain message: use
 * wrenmail_RetrieveIntoEml for that. The message is written into a hidden
 * file in the same folder that takes the name given only once it is
 * complete: after a failure (-1) a file that was there is unchanged and no
 * partial file is left. A path that cannot take the file is refused before
 * the message is asked for. */
WRENMAIL_API int pop3_RetrieveIntoFile(int handle, int message, const char* path,
                                       int overwrite);                    /* 83 */
WRENMAIL_API int pop3_DeleteMail(int handle, int message);                /* 51 */
WRENMAIL_API int pop3_LastMailRead(int handle);                           /* 65 */
WRENMAIL_API int pop3_ResetMail(int handle);                              /* 80 */
WRENMAIL_API int pop3_Noop(int handle);                                   /* 72 */
WRENMAIL_API int pop3_SetTimeOut(int handle, int seconds);                /* 85 */
WRENMAIL_API int pop3_SetProgressBar(int handle, int on);                 /* 94 */

/* POP3 sessions: reading a stored message. Part numbers count from 1; start
 * is the offset in the text from which the copy begins. */

/* How the structure is read. The message header ends at its first blank
 * line, CR LF or LF, whatever its other lines end in. A part header without
 * its blank line ends at the first line that is neither a field ("name:")
 * nor a continuation line; that line starts the part's body. Delimiter
 * lines in a row make no empty parts between them. A boundary may be given
 * as boundary= or, failing that, in RFC 2231 form (boundary*=, boundary*0=).
 *
 * Bounds, none of them reached by real mail; beyond one a call still
 * succeeds and nothing is reported but a trace line:
 * - message header: its first 256 KiB are parsed. A field not wholly inside
 *   them is not read, so a Content-Type (and its boundary) there is not
 *   seen and the message reads as one part, its body behind the header.
 *   pop3_GetMailHeader still gives the whole header.
 * - part header: the same 256 KiB per part, and a line of it longer than
 *   64 KiB is not read: a field cut by either bound is not read at all
 *   (a Content-Type there leaves the part without a type). The header
 *   getters (pop3_GetPartHeaders and the like) read about as much of a
 *   header: 256 KiB and the line that passes it, each line cut to 64 KiB.
 * - nesting: multiparts inside multiparts are split 64 levels deep; a
 *   multipart part deeper than that is one part whose content is its whole
 *   body.
 * - parts: at most 10,000 per message. The 10,000th part takes the rest of
 *   the message as its body, delimiter lines included, so no byte is lost;
 *   pop3_GetAttachCount is then 10,000. */
WRENMAIL_API int pop3_OpenMailFile(int handle, const char* path);         /* 74 */
WRENMAIL_API int pop3_QuickScanFile(int handle, const char* path);        /* 76 */
WRENMAIL_API int pop3_GetMailHeader(int handle, char* buffer, int size, int start);   /* 58 */
WRENMAIL_API int pop3_GetMailFrom(int handle, char* buffer, int size, int start);     /* 57 */
WRENMAIL_API int pop3_GetMailTo(int handle, char* buffer, int size, int start);       /* 62 */
WRENMAIL_API int pop3_GetMailCc(int handle, char* buffer, int size, int start);       /* 55 */
WRENMAIL_API int pop3_GetMailSubject(int handle, char* buffer, int size, int start);  /* 59 */
WRENMAIL_API int pop3_GetMailDate(int handle, char* buffer, int size, int start);     /* 56 */
WRENMAIL_API int pop3_GetAttachCount(int handle);                         /* 52 */
WRENMAIL_API int pop3_GetMultipartCount(int handle, int part);            /* 95 */
WRENMAIL_API int pop3_GetAttachedType(int handle, int part, char* buffer, int size,
                                      int start);                         /* 54 */
WRENMAIL_API int pop3_GetAttachedName(int handle, int part, char* buffer, int size,
                                      int start);                         /* 53 */
WRENMAIL_API int pop3_GetDispositionType(int handle, int part, char* buffer, int size,
                                         int start);                      /* 87 */
WRENMAIL_API int pop3_GetDispositionFname(int handle, int part, char* buffer, int size,
                                          int start);                     /* 88 */
WRENMAIL_API int pop3_GetPartHeaders(int handle, int part, char* buffer, int size,
                                     int start);                          /* 89 */
WRENMAIL_API int pop3_GetHeaderField(int handle, int part, const char* field, char* buffer,
                                     int size, int start);                /* 90 */
WRENMAIL_API int pop3_GetHeaderType(int handle, int part, const char* field, char* buffer,
                                    int size, int start);                 /* 91 */
WRENMAIL_API int pop3_GetParmValue(int handle, int part, const char* field,
                                   const char* parameter, char* buffer, int size,
                                   int start);                            /* 92 */
WRENMAIL_API int pop3_OpenAttached(int handle, int part);                 /* 73 */
WRENMAIL_API int pop3_ReadAttached(int handle, char* buffer, int size);   /* 78 */
WRENMAIL_API int pop3_ReadAttachedRaw(int handle, char* buffer, int size); /* 96 */
WRENMAIL_API int pop3_OpenReadBodyText(int handle);                       /* 75 */
WRENMAIL_API int pop3_ReadBodyText(int handle, char* buffer, int size);   /* 79 */
/* pop3_SaveAttachedTo with an empty path saves under the name
 * wrenmail_GetAttachedNameUtf8 shows, or refuses (E1222) a part without one
 * and a name with a control character, a bidirectional control or a line
 * separator in it. The content is written beside the target and takes its
 * name only when complete: a save that fails (E1221 with the cause) leaves
 * no file, and an earlier file of that name as it was. */
WRENMAIL_API int pop3_SaveAttachedTo(int handle, int part, const char* path,
                                     int overwrite);                      /* 84 */

/* Extension (called by name; its ordinal lies above the numbered range): a
 * host program shows the progress meter and answers the library's yes/no
 * questions through these callbacks. Every member may be null. Without a display the library shows no
 * meter (a one-line text meter on a terminal's stderr), and a question is
 * asked on the terminal when standard input is one, else answered No. */
typedef struct wrenmail_display {
  void* context;
  /* A job of `job` bytes starts under the window title `title`; the texts are
   * those of the "Total bytes: ", "Elapsed time:" and "Estimated time left:"
   * fields. The bar starts empty. */
  void (*meter_begin)(void* context, const char* title, const char* total_text,
                      const char* elapsed_text, const char* remaining_text, int job);
  /* Called for every block: the "Bytes transferred: " text, the two times,
   * and the bar's value (complete out of job), moved only when the whole
   * percentage grows. */
  void (*meter_update)(void* context, const char* bytes_text, const char* elapsed_text,
                       const char* remaining_text, int complete);
  void (*meter_hide)(void* context);
  /* Non-zero means Yes. */
  int (*ask_yes_no)(void* context, const char* caption, const char* text);
} wrenmail_display;

/* Installs a copy of *display; null removes it. Returns 0. */
WRENMAIL_API int wrenmail_SetDisplay(const wrenmail_display* display);   /* 100 */

/* Extension: a Cancel for the meter. cancelled is asked, with the display's
 * context, after every meter update of a transfer (a retrieval or a send),
 * and by a send also before its first block; non-zero stops it: the call
 * returns -1 with "E2014 Transfer stopped" and the session's connection is
 * closed, since the server is still in the middle of the transfer; the handle
 * stays valid for a new login. A send keeps the end of its data back until
 * after its last question, so after E2014 the server has not got the mail;
 * once the end has gone, the server's answer is the send's result. A quit of
 * the session from a display callback stops a send the same way. Null
 * removes it. Returns 0. */
WRENMAIL_API int wrenmail_SetDisplayCancel(int (*cancelled)(void* context)); /* 104 */

/* Extensions for the servers of mail providers: TLS, authentication, IPv6.
 *
 * security: 0 plain (the commands of smtp_LoginMailPort with an empty
 * auth_user, of pop3_LoginPort with mechanism "", but a password goes in
 * clear only to a loopback address: E2507 otherwise), 1 STARTTLS
 * (SMTP) or STLS (POP3), required: a server that does not offer it, or
 * refuses it, ends the login before anything else is sent; 2 TLS from the
 * first byte. port 0 takes the standard port of the mode: SMTP 25, 587, 465;
 * POP3 110, 110, 995. The server's certificate is verified against the
 * system's trusted certificates (or wrenmail_SetCaFile's) and its host name;
 * there is no way to turn that off. A host name must be among the
 * certificate's subjectAltName names (its common name does not count) and
 * is sent as SNI; an address, also in brackets ("[::1]") or short ("127.1"),
 * must be among its IP addresses and is sent as no name.
 *
 * mechanism: "" takes the best the server offers (SMTP: PLAIN, then LOGIN;
 * POP3: SASL PLAIN, else USER/PASS); "PLAIN", "LOGIN", "XOAUTH2" (the secret
 * is an OAuth access token) or "USER" (POP3) name one, and a mechanism the
 * server does not offer is an error that sends no secret (with "", a server
 * that offers no authentication at all gives E2502 "AUTH not offered"). A
 * secret is never sent over an unencrypted connection, except to a loopback
 * address, and never appears in the trace, a message or a reply text.
 *
 * wrenmail_SmtpLoginSecure returns an SMTP handle as smtp_LoginMailPort does,
 * or -1; an empty auth_user logs in without AUTH. wrenmail_Pop3LoginSecure
 * logs a handle from pop3_NewHandle in as pop3_LoginPort does. */
WRENMAIL_API int wrenmail_SmtpLoginSecure(const char* host, int port, int security,
                                          const char* full_name, const char* user,
                                          const char* domain, const char* auth_user,
                                          const char* auth_secret,
                                          const char* mechanism);        /* 101 */
WRENMAIL_API int wrenmail_Pop3LoginSecure(int handle, const char* host, int port, int security,
                                          const char* user, const char* password,
                                          const char* mechanism);        /* 102 */

/* Extension, exported by name only: the certificates that encrypted
 * connections trust. path names a PEM file of trusted certificates, used
 * instead of the system's store from the next connection on; null or ""
 * returns to the system's store. Returns 0, or -1 (E2508) when the file cannot
 * be read or holds no certificate; the setting is then unchanged. Every call
 * reads the file anew, and a file changed on disk is read again before the
 * next connection; one that is gone or holds no certificate by then fails
 * that connection with E2508. */
WRENMAIL_API int wrenmail_SetCaFile(const char* path);

/* Extensions for text that is not ASCII. Both fill buffer as every other
 * text function does (at most size - 1 bytes and a NUL; returns 0 when all
 * fitted, the number of bytes left out otherwise), never cut a UTF-8
 * character in two, and give a NUL the text decodes to ("=00", "%00") as
 * U+FFFD, so the string never ends before the text does.
 *
 * wrenmail_DecodeHeaderText: text, any header value, with its RFC 2047
 * encoded words decoded to UTF-8 and its folds undone. A word that is
 * malformed or in a charset the system cannot convert, and a quoted string,
 * stay as they stand. Returns -1 for a size below 1. */
WRENMAIL_API int wrenmail_DecodeHeaderText(const char* text, char* buffer, int size); /* 105 */
/* wrenmail_GetAttachedNameUtf8: the file name of a part (counted from 1 as
 * in pop3_GetAttachedName) in UTF-8: filename*, name* (RFC 2231), filename,
 * name (encoded words decoded), the first one there, and of it only the
 * last component (after "/", "\" or ":"): exactly the name
 * pop3_SaveAttachedTo with an empty path saves under. "" when the part names
 * no file ("", ".", ".."). Returns -1 when there is no such part. */
WRENMAIL_API int wrenmail_GetAttachedNameUtf8(int handle, int part, char* buffer,
                                              int size);               /* 106 */
/* wrenmail_RetrieveIntoEml: as pop3_RetrieveIntoFile (same arguments,
 * questions and results), but the file holds the plain RFC 5322 message:
 * the doubled dots undone and no terminating "." line, line ends as the
 * server sent them; the bytes any other POP3 client would store. Returns the
 * bytes written, or -1. pop3_OpenMailFile reads the stored form, not this. */
WRENMAIL_API int wrenmail_RetrieveIntoEml(int handle, int message, const char* path,
                                          int overwrite);              /* 107 */

#ifdef __cplusplus
}
#endif

#endif /* WRENMAIL_H */
