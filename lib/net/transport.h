// One connection as a session sees it: bytes in and bytes out, each wait
// bounded. It has two faces, the plain socket and TLS over that socket; a
// session holds one and never asks which, so every protocol step, time-out,
// cap and the progress meter work the same over both. STARTTLS and STLS swap
// the face in place: the plain face hands its socket to a TLS face.
#pragma once

#include <memory>

namespace wrenmail {

class Transport {
 public:
  virtual ~Transport() = default;  // closes whatever is still open, silently

  // Bytes received, 0 on time-out or when the peer closed, -1 on error. A
  // positive seconds waits for data first; otherwise the receive is made at
  // once (and may block for the socket's receive time-out).
  virtual int Receive(char* buffer, int length, int seconds) = 0;

  // Whether a Receive would find something (data, a close or an error)
  // within seconds; 0 asks about now. Bytes a face already holds count.
  virtual bool Readable(int seconds) = 0;

  // length when every byte went out, else -1 (the cause noted for
  // SocketErrorText). Waits at most seconds for the peer to take data.
  virtual int Send(const char* data, int length, int seconds) = 0;

  // The socket's receive and send time-outs (0: none).
  virtual void SetTimeouts(int seconds) = 0;

  // Closes the connection; false (with the error noted) when the close
  // failed. The transport is empty afterwards.
  virtual bool Close() = 0;

  // Gives up the socket without closing it, for a face that wraps it; -1
  // when the transport holds none.
  virtual int Release() = 0;

  // The socket number, for the trace; -1 when closed.
  virtual int Socket() const = 0;

  // Whether the bytes travel encrypted over a verified connection.
  virtual bool Secure() const = 0;
};

// The plain face over a connected socket, which it owns from now on.
std::unique_ptr<Transport> MakePlainTransport(int socket);

}  // namespace wrenmail
