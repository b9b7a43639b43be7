// Socket failures are reported in the fixed English texts of the Windows
// Sockets numbers, whatever platform we run on, so callers and logs read the
// same on every build. The socket layer notes each failure as it happens;
// errno would not survive the calls made between the failure and the report.
#pragma once

namespace wrenmail {

// Remember a failed socket call's errno (mapped to its Windows Sockets number).
void NoteSocketErrno(int error_number);
// Remember a Windows Sockets error number as it stands.
void NoteWsaError(int wsa_number);
// Remember a failed name lookup (an h_errno value of gethostbyname).
void NoteResolverError(int h_error);

// The Windows Sockets number of the last noted failure.
int LastSocketError();
// Text for the last noted failure, kept for the calling thread until its next call.
const char* SocketErrorText();
// Text for one Windows Sockets number; "Winsock error %d" when it has none.
const char* SocketErrorTextFor(int wsa_number, char* text, int size);

}  // namespace wrenmail
