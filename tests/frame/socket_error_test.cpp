/*
 * Checks the text given for socket failures. An errno value or a resolver code is noted first, and
 * SocketErrorText then reads the text of the last one noted. Texts use the wording of Windows
 * socket errors, with a numbered fallback for codes that have no text.
 */
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <string>

#include "socket_error.h"

namespace wrenmail {
namespace {

struct ErrnoCase {
  int error_number;
  const char* text;
};

// By meaning, not by number: POSIX conditions read as the Windows texts.
const ErrnoCase kErrnoCases[] = {
    {EINTR, "Blocking call cancelled"},
    {ECONNREFUSED, "Connection refused"},
    {ECONNRESET, "Connection reset"},
    {EPIPE, "Connection reset"},
    {ETIMEDOUT, "Connection timed out"},
    {EHOSTUNREACH, "Host is unreachable"},
    {EMFILE, "No more file descriptors available"},
    {ENOTSOCK, "Descriptor is not a socket"},
    {EADDRINUSE, "Address already in use"},
    {ENOTCONN, "Not connected"},
    {ENETUNREACH, "Winsock error 10051"},  // a Windows number the text table lacks
    {EROFS, "Winsock error 30"},           // no Windows counterpart at all
};

TEST(SocketErrorText, MapsErrnoByMeaning) {
  for (const ErrnoCase& c : kErrnoCases) {
    NoteSocketErrno(c.error_number);
    EXPECT_STREQ(SocketErrorText(), c.text) << c.error_number;
  }
}

TEST(SocketErrorText, MapsResolverFailures) {
  NoteResolverError(HOST_NOT_FOUND);
  EXPECT_STREQ(SocketErrorText(), "Authoritative Answer Host not found");
  // A resolver failure is kept as its Windows number, 11001 for host not found.
  EXPECT_EQ(LastSocketError(), 11001);
  NoteResolverError(TRY_AGAIN);
  EXPECT_STREQ(SocketErrorText(), "Non-Authoritative Host not found, or SERVERFAIL");
  NoteResolverError(NO_DATA);
  EXPECT_STREQ(SocketErrorText(), "Valid name, no data record of requested type");
}

TEST(SocketErrorText, TextFitsItsField) {
  char text[100];
  SocketErrorTextFor(10092, text, sizeof text);
  EXPECT_STREQ(text, "The version of Windows Sockets API support is not supported");
  // The most negative int is written this way because 2147483648 does not fit an int literal. Its
  // fallback text must still fit the 100-byte buffer.
  SocketErrorTextFor(-2147483647 - 1, text, sizeof text);
  EXPECT_STREQ(text, "Winsock error -2147483648");
}

}  // namespace
}  // namespace wrenmail
