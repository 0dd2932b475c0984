#pragma once
// Peers for the tests of the system's ZeroMQ sockets. RawPeer: a listener on loopback that
// speaks ZeroMQ's wire protocol (ZMTP 3.0, NULL mechanism) by hand,
// for the peers no ZeroMQ socket can be: one that sends frames to a PUSH socket, which never
// receives, or that announces a frame larger than any message of the protocol. It poses as the
// socket type it is given.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace zmtp_test {

class RawPeer {
 public:
  // Listens on 127.0.0.1:port (0: the kernel picks one, see port()).
  explicit RawPeer(uint16_t port = 0) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(listener_);
      listener_ = -1;
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~RawPeer() {
    CloseConnection();
    if (listener_ >= 0) ::close(listener_);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool listening() const { return listener_ >= 0; }
  uint16_t port() const { return port_; }

  // Takes the next connection (waiting at most `wait_ms` for it) and greets it as
  // `socket_type` ("PULL", "SUB", ...): greeting, READY, and the other side's greeting and
  // READY read.
  bool Accept(const std::string& socket_type, int wait_ms, int timeout_ms = 10000) {
    CloseConnection();
    pollfd wait{listener_, POLLIN, 0};
    if (::poll(&wait, 1, wait_ms) != 1) return false;
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection_ < 0) return false;
    std::string greeting(64, '\0');
    greeting[0] = '\xff';
    greeting[9] = '\x7f';
    greeting[10] = 3;  // version 3.0
    greeting.replace(12, 4, "NULL");
    std::string ready = std::string("\x05READY\x0bSocket-Type", 18) + BigEndian(socket_type.size(), 4) + socket_type;
    if (!Send(greeting) || !Send(std::string(1, '\x04') + static_cast<char>(ready.size()) + ready)) return false;
    std::string theirs;
    return Read(64, theirs, timeout_ms) && ReadFrame(timeout_ms).has_value();
  }

  // The header of a long frame of `size` bytes, followed by `sent` of its bytes.
  bool SendFrameStart(uint64_t size, std::size_t sent) {
    return Send(std::string(1, '\x02') + BigEndian(size, 8) + std::string(sent, 'y'));
  }

  struct Frame {
    bool command = false;
    std::string body;
  };
  // The next frame; nothing when the connection ends or the time-out passes.
  std::optional<Frame> ReadFrame(int timeout_ms) {
    std::string header;
    if (!Read(1, header, timeout_ms)) return std::nullopt;
    std::string size_bytes;
    if (!Read((header[0] & 0x02) != 0 ? 8 : 1, size_bytes, timeout_ms)) return std::nullopt;
    uint64_t size = 0;
    for (char c : size_bytes) size = (size << 8) | static_cast<unsigned char>(c);
    if (size > (1u << 20)) return std::nullopt;  // no frame of the tests is near that
    Frame frame;
    frame.command = (header[0] & 0x04) != 0;
    if (!Read(static_cast<std::size_t>(size), frame.body, timeout_ms)) return std::nullopt;
    return frame;
  }

  // The body of the next message frame (commands such as PING are passed over).
  std::optional<std::string> ReadMessage(int timeout_ms) {
    for (;;) {
      auto frame = ReadFrame(timeout_ms);
      if (!frame) return std::nullopt;
      if (!frame->command) return frame->body;
    }
  }

  // True once the other side has closed or reset the connection; whatever it sends before is
  // read and dropped.
  bool WaitClosed(int timeout_ms) {
    char buffer[4096];
    for (;;) {
      if (!WaitReadable(timeout_ms)) return false;
      const ssize_t n = ::recv(connection_, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
    }
  }

  void CloseConnection() {
    if (connection_ >= 0) ::close(connection_);
    connection_ = -1;
  }

 private:
  static std::string BigEndian(uint64_t value, int bytes) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
      out[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
    return out;
  }
  bool WaitReadable(int timeout_ms) {
    pollfd wait{connection_, POLLIN, 0};
    return ::poll(&wait, 1, timeout_ms) == 1;
  }
  bool Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(connection_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool Read(std::size_t count, std::string& out, int timeout_ms) {
    out.clear();
    char buffer[4096];
    while (out.size() < count) {
      if (!WaitReadable(timeout_ms)) return false;
      const ssize_t n = ::recv(connection_, buffer, std::min(sizeof buffer, count - out.size()), 0);
      if (n <= 0) return false;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  int listener_ = -1;
  int connection_ = -1;
  uint16_t port_ = 0;
};

// A real ZeroMQ subscriber (XSUB) that sends one subscription of `size` bytes to the publisher
// at `address`: true when the publisher cut its connection within the time-out.
inline bool SubscriptionIsCut(const std::string& address, std::size_t size, int timeout_ms) {
  void* context = zmq_ctx_new();
  const int linger = 0;
  void* xsub = zmq_socket(context, ZMQ_XSUB);
  zmq_setsockopt(xsub, ZMQ_LINGER, &linger, sizeof linger);
  zmq_socket_monitor(xsub, "inproc://zmtp-test-xsub", ZMQ_EVENT_DISCONNECTED);
  void* events = zmq_socket(context, ZMQ_PAIR);
  zmq_setsockopt(events, ZMQ_LINGER, &linger, sizeof linger);
  zmq_connect(events, "inproc://zmtp-test-xsub");
  std::string subscription(size, 'a');
  subscription[0] = '\x01';  // subscribe, then the topic
  bool cut = false;
  if (zmq_connect(xsub, address.c_str()) == 0 &&
      zmq_send(xsub, subscription.data(), subscription.size(), 0) == static_cast<int>(subscription.size())) {
    zmq_pollitem_t item{events, 0, ZMQ_POLLIN, 0};
    cut = zmq_poll(&item, 1, timeout_ms) == 1;
  }
  zmq_socket_monitor(xsub, nullptr, 0);
  zmq_close(events);
  zmq_close(xsub);
  zmq_ctx_term(context);
  return cut;
}

}  // namespace zmtp_test
