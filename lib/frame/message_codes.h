// Every message the library reports, named once by its code. The table and
// the index are where the message sits in its table (the hundreds digit of
// the code and its last two digits); the format's arguments are checked
// against each call of SetLastMsg when it is compiled.
#pragma once

#include "message.h"

namespace wrenmail {

// General: handles, internal faults, caller texts, the temporary folder.
inline constexpr Message kE2000{kGeneralTable, 0, "E2000 There is no opened handle"};
inline constexpr Message kS2001{kGeneralTable, 1, "S2001 internal error: unknown type %d"};
inline constexpr Message kS2002{kGeneralTable, 2, "S2002 %-.80s: unknown mode"};
inline constexpr Message kS2003{kGeneralTable, 3, "S2003 Out of memory"};
inline constexpr Message kE2004{kGeneralTable, 4, "E2004 Line break not allowed in: %-.80s"};
// The same refusal for a label that is not of its grammar (a charset or a
// transfer encoding): no line break is in it, so the words say what is.
inline constexpr Message kE2004Name{kGeneralTable, 4, "E2004 Not a valid name here: %-.80s"};
inline constexpr Message kE2005{kGeneralTable, 5, "E2005 Error setting Temp Directory to %-.80s"};
inline constexpr Message kE2006{kGeneralTable, 6, "E2006 %-.80s is not a directory"};
inline constexpr Message kI2007{kGeneralTable, 7, "I2007 Temp Directory is set to %-.80s"};
inline constexpr Message kE2013{kGeneralTable, 13, "E2013 Session busy: another call on this session is still running"};
inline constexpr Message kE2014{kGeneralTable, 14, "E2014 Transfer stopped"};
inline constexpr Message kE2015{kGeneralTable, 15, "E2015 Multipart boundary found in %-.80s; not sent"};
inline constexpr Message kE2016{kGeneralTable, 16, "E2016 No random bytes from the system: %-.80s"};

// Commands and their replies.
inline constexpr Message kE2100{kCommandTable, 0, "E2100 %-.200s"};
inline constexpr Message kE2101{kCommandTable, 1, "E2101 Error opening DATA channel. %-.80s"};
inline constexpr Message kE2102{kCommandTable, 2, "E2102 Mail DATA failed. %-.80s"};
inline constexpr Message kE2103{kCommandTable, 3, "E2103 Command out of sync."};
inline constexpr Message kE2104{kCommandTable, 4, "E2104 Error establishing session with mail server"};
inline constexpr Message kI2105{kCommandTable, 5, "I2105 %-.200s"};
inline constexpr Message kE2106{kCommandTable, 6, "E2106 Invalid address: %-.80s"};
inline constexpr Message kE2107{kCommandTable, 7, "E2107 No connection or connection severed."};
inline constexpr Message kE2108{kCommandTable, 8, "E2108 Connection closed by the server"};
// The same code when the close cuts a message short: the bytes before it are
// the sender's text, so none of them is quoted as the server's words. It
// shares the slot of the plain text, which lookups by slot return.
inline constexpr Message kE2108InMessage{kCommandTable, 8, "E2108 Connection closed by the server during message %d"};
inline constexpr Message kE2109{kCommandTable, 9, "E2109 Connection closed by the server: %-.160s"};
inline constexpr Message kE2110{kCommandTable, 10, "E2110 Session ended without the server's confirmation"};
inline constexpr Message kE2111{kCommandTable, 11, "E2111 Transfer timed out after %d seconds; connection dropped"};
inline constexpr Message kE2112{kCommandTable, 12, "E2112 Invalid message number %d: messages are numbered from 1"};
inline constexpr Message kE2115{kCommandTable, 15, "E2115 Mail not sent: the session was quit inside DATA; connection dropped"};

// Handles of the reading functions and stored message files.
inline constexpr Message kE1200{kReaderTable, 0, "E1200 Invalid handle"};
inline constexpr Message kE1201{kReaderTable, 1, "E1201 Syntax: pop3_GetMailSize requires mail message number > 0"};
inline constexpr Message kE1202{kReaderTable, 2, "E1202 Error opening file: %-.80s"};
inline constexpr Message kE1203{kReaderTable, 3, "E1203 Error. Incomplete attachment, missing ending boundary"};
inline constexpr Message kE1220{kReaderTable, 20, "E1220 Message %d is too large to read here; retrieve it into a file"};
inline constexpr Message kE1221{kReaderTable, 21, "E1221 Error writing %-.80s: %-.80s"};
inline constexpr Message kE1222{kReaderTable, 22, "E1222 Part %d not saved under its own name \"%-.80s\": %-.80s"};

// Transfers on an open connection.
inline constexpr Message kE0300{kTransferTable, 0, "E0300 System error"};
inline constexpr Message kE2301{kTransferTable, 1, "E2301 Connection Severed by server"};
inline constexpr Message kW0302{kTransferTable, 2, "W0302 Internal buffer not big enough, reply truncated"};
inline constexpr Message kE2303{kTransferTable, 3, "E2303 Error sending \"%-.80s\", possible connection severed"};
inline constexpr Message kI2304{kTransferTable, 4, "I2304 Session closed successfully"};
inline constexpr Message kE2305{kTransferTable, 5, "E2305 No control connection established"};
inline constexpr Message kE2306{kTransferTable, 6, "E2306 Error on socket: %-.80s"};
inline constexpr Message kE2307{kTransferTable, 7, "E2307 Error opening file %-.80s: %-.80s"};
inline constexpr Message kE2308{kTransferTable, 8, "E2308 Reply timed out after %d seconds; connection dropped"};

// Making and keeping a connection.
inline constexpr Message kE2400{kSocketTable, 0, "E2400 Error"};
inline constexpr Message kE2401{kSocketTable, 1, "E2401 Error creating a socket: %-.80s"};
inline constexpr Message kE2402{kSocketTable, 2, "E2402 Error connecting to %-.80s: %-.80s"};
inline constexpr Message kE2403{kSocketTable, 3, "E2403 Error invalid socket(%-.80s) connected"};
inline constexpr Message kE2404{kSocketTable, 4, "E2404 Error getsockname: %-.80s"};
inline constexpr Message kE2405{kSocketTable, 5, "E2405 Error communicating with SMTP server"};
inline constexpr Message kE2406{kSocketTable, 6, "E2406 Error setsockopt (reuse address)"};
inline constexpr Message kE2407{kSocketTable, 7, "E2407 Error listening: %-.80s"};
inline constexpr Message kE2408{kSocketTable, 8, "E2408 Error accepting DATA IN connection"};
inline constexpr Message kI2409{kSocketTable, 9, "I2409 Connection closed"};
inline constexpr Message kE2410{kSocketTable, 10, "E2410 Winsock %d.%d, need winsock.dll version 1.1 and above to run"};
inline constexpr Message kE2411{kSocketTable, 11, "E2411 Error setsockopt: %-.80s"};
inline constexpr Message kE2412{kSocketTable, 12, "E2412 Error accept: %-.80s"};
inline constexpr Message kE2413{kSocketTable, 13, "E2413 Error binding: %-.80s"};
inline constexpr Message kE2414{kSocketTable, 14, "E2414 Error unknown host: %-.80s"};

// Encrypted connections and logins.
inline constexpr Message kE2500{kSecureTable, 0, "E2500 TLS error: %-.80s"};
inline constexpr Message kE2501{kSecureTable, 1, "E2501 Certificate of %-.80s refused: %-.80s"};
inline constexpr Message kE2502{kSecureTable, 2, "E2502 %-.20s not offered by the server"};
inline constexpr Message kE2503{kSecureTable, 3, "E2503 %-.20s refused: %-.120s"};
inline constexpr Message kE2504{kSecureTable, 4, "E2504 Unexpected data from the server before the TLS handshake"};
inline constexpr Message kE2505{kSecureTable, 5, "E2505 Authentication refused: %-.120s"};
inline constexpr Message kE2506{kSecureTable, 6, "E2506 Authentication mechanism %-.20s not offered by the server"};
inline constexpr Message kE2507{kSecureTable, 7, "E2507 Secret not sent: the connection to %-.80s is not encrypted"};
inline constexpr Message kE2508{kSecureTable, 8, "E2508 Error reading CA file %-.80s: %-.80s"};
inline constexpr Message kE2509{kSecureTable, 9, "E2509 Invalid security mode %d"};
inline constexpr Message kE2510{kSecureTable, 10, "E2510 Unknown authentication mechanism %-.20s"};
inline constexpr Message kE2511{kSecureTable, 11, "E2511 This build of the library has no TLS"};

}  // namespace wrenmail
