// The plain face: the socket itself, through the Xsoc calls that already
// bound every wait.
#include "net/transport.h"
#include "net/xsoc.h"

namespace wrenmail {
namespace {

class PlainTransport final : public Transport {
 public:
  explicit PlainTransport(int socket) : socket_(socket) {}
  ~PlainTransport() override {
    if (socket_ != Xsoc::kNoSocket) Xsoc::Close(socket_);
  }

  int Receive(char* buffer, int length, int seconds) override {
    return Xsoc::recv(socket_, buffer, length, seconds);
  }

  bool Readable(int seconds) override { return Xsoc::waitonread(socket_, seconds) > 0; }

  int Send(const char* data, int length, int seconds) override {
    return Xsoc::waitsend(socket_, data, length, seconds);
  }

  void SetTimeouts(int seconds) override {
    Xsoc::SetRecvTimeout(socket_, seconds);
    Xsoc::SetSendTimeout(socket_, seconds);
  }

  bool Close() override {
    if (socket_ == Xsoc::kNoSocket) return true;
    // POSIX releases the descriptor even when close reports an error, so
    // the number is forgotten either way.
    const bool closed = Xsoc::Close(socket_);
    socket_ = Xsoc::kNoSocket;
    return closed;
  }

  int Release() override {
    const int socket = socket_;
    socket_ = Xsoc::kNoSocket;
    return socket;
  }

  int Socket() const override { return socket_; }
  bool Secure() const override { return false; }

 private:
  int socket_;
};

}  // namespace

std::unique_ptr<Transport> MakePlainTransport(int socket) {
  return std::make_unique<PlainTransport>(socket);
}

}  // namespace wrenmail
