#pragma once
// Blocking socket operations with a deadline on top of Boost.Asio's asynchronous ones: connect
// to the camera, take one connection from the camera, write one frame, read one reply line.
// Each operation runs the socket's I/O service on the calling thread until both the operation
// and its deadline have completed. The socket belongs to the caller and outlives the handler.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace network {

// Longest reply line the camera may send; a longer one fails the read and closes the socket.
inline constexpr std::size_t kMaxReplyLine = 64 * 1024;

// The display's port that the camera connects back to while an outer-core image is written.
uint16_t CameraServerPort();

}  // namespace network

class SocketHandler {
 public:
  explicit SocketHandler(boost::asio::ip::tcp::socket& socket);
  ~SocketHandler();
  SocketHandler(const SocketHandler&) = delete;
  SocketHandler& operator=(const SocketHandler&) = delete;

  bool connect_socket(const std::string& host, const std::string& port, size_t timeout);
  bool open_socket_server(const std::string& camera_address, int timeout);
  bool write_socket(const std::string& frame);
  bool read_socket(std::string& line, size_t timeout);

  // Completion and deadline handlers (run by the I/O service on the calling thread).
  void connect_complete(const boost::system::error_code& ec);
  void handle_accept(const boost::system::error_code& ec);
  void write_complete(const boost::system::error_code& ec, std::size_t n);
  void read_complete(const boost::system::error_code& ec, std::size_t n);
  void time_out(const boost::system::error_code& ec);
  void time_out_server(const boost::system::error_code& ec);

 private:
  void arm_deadline(bool server);
  bool run();
  void start_accept();

  boost::asio::ip::tcp::socket& socket;
  unsigned timeout_ms = 0;
  boost::asio::steady_timer timer;
  bool failed = true;
  std::size_t bytes_transferred = 0;
  boost::asio::ip::tcp::acceptor acceptor;
  boost::asio::ip::address expected_peer_;
};
