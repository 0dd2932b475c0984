/*
 * Offers connect, accept, write and read on a TCP socket as blocking calls with a deadline, built
 * on Boost.Asio's asynchronous operations. Each call restarts the io_context, starts one operation
 * and a timer, and runs the context until both are done. The completion handler records the
 * outcome in failed and cancels the timer; if the timer fires first, it closes the socket, which
 * ends the operation with an error. All calls share timer, timeout_ms and failed, so only one may
 * be under way at a time.
 */
#include "camera_basics/socket_handler.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <functional>

#include "camera_basics/camera_pause.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace network {
uint16_t CameraServerPort() { return vemtic::settings::Port(53252); }
}  // namespace network

namespace {

std::string ErrorText(const error_code& ec) { return std::string(ec.category().name()) + ":" + std::to_string(ec.value()); }

// Errors after which the camera's end of the connection is gone: the socket is closed so that
// the client's next connection check connects again instead of failing on it for ever.
bool ConnectionLost(const error_code& ec) {
  // An aborted operation is not listed: that is what the deadline causes, and the deadline closes
  // the socket itself.
  return ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
         ec == asio::error::connection_aborted;
}

// The cast is unchecked, so the socket must have been created on an io_context.
asio::io_context& ServiceOf(tcp::socket& socket) { return static_cast<asio::io_context&>(socket.get_executor().context()); }

}  // namespace

// Timer and acceptor use the socket's executor, so a single run() drives all three. The socket is
// only referenced and must outlive this object; the destructor does not close it.
SocketHandler::SocketHandler(tcp::socket& s) : socket(s), timer(s.get_executor()), acceptor(s.get_executor()) {}

SocketHandler::~SocketHandler() {
  error_code ignored;
  if (acceptor.is_open()) acceptor.close(ignored);
  timer.cancel();
}

void SocketHandler::arm_deadline(bool server) {
  // timeout_ms must be set before this call. No handler runs until run() is called, so the
  // operation may be started before its deadline is armed.
  timer.expires_after(std::chrono::milliseconds(camera::ScaledMs(static_cast<int>(timeout_ms))));
  if (server) {
    timer.async_wait([this](const error_code& ec) { time_out_server(ec); });
  } else {
    timer.async_wait([this](const error_code& ec) { time_out(ec); });
  }
}

bool SocketHandler::run() {
  // Returns only when the context has no work left, so other lasting work on the same context
  // would keep each call from ending.
  ServiceOf(socket).run();
  return !failed;
}

bool SocketHandler::connect_socket(const std::string& host, const std::string& port, size_t timeout) {
  timeout_ms = static_cast<unsigned>(timeout);
  asio::io_context& service = ServiceOf(socket);
  // A context that ran out of work counts as stopped, and without the restart the next run() would
  // return at once.
  service.restart();
  tcp::resolver resolver(service);
  error_code ec;
  // Name lookup blocks and lies outside the deadline, which starts only with the connection
  // attempt.
  auto endpoints = resolver.resolve(host, port, tcp::resolver::address_configured, ec);
  if (ec) {
    VLOG_WARN << "Abort connection because '" << ec.message() << "'!";
    VLOG_WARN << "The connection to the socket failed!";
    return false;
  }
  asio::async_connect(socket, endpoints,
                      [this](const error_code& e, const tcp::endpoint&) { connect_complete(e); });
  arm_deadline(false);
  if (!run()) {
    VLOG_WARN << "The connection to the socket failed!";
    error_code ignored;
    socket.close(ignored);
    return false;
  }
  return true;
}

void SocketHandler::start_accept() {
  acceptor.async_accept(socket, [this](const error_code& ec) {
    if (!ec) {
      error_code peer_ec;
      tcp::endpoint peer = socket.remote_endpoint(peer_ec);
      // Only the address is compared; the peer's port may be any. The timer keeps running through
      // a rejection, so strangers cannot stretch the deadline.
      if (peer_ec || peer.address() != expected_peer_) {
        // Only the camera we expect may take this place; anybody else is sent away at once.
        error_code ignored;
        socket.close(ignored);
        start_accept();
        return;
      }
    }
    handle_accept(ec);
  });
}

bool SocketHandler::open_socket_server(const std::string& camera_address, int timeout) {
  timeout_ms = static_cast<unsigned>(timeout < 0 ? 0 : timeout);
  ServiceOf(socket).restart();
  error_code ec;
  expected_peer_ = asio::ip::make_address(camera_address, ec);
  // The first error skips the remaining steps and leads to the common exit. Only IPv4 is listened
  // on, so an IPv6 camera address would parse but never match a peer.
  if (!ec) acceptor.open(tcp::v4(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(tcp::endpoint(tcp::v4(), network::CameraServerPort()), ec);
  if (!ec) acceptor.listen(128, ec);
  if (ec) {
    VLOG_WARN << "Server open and listening to the socket failed!";
    error_code ignored;
    acceptor.close(ignored);
    return false;
  }
  error_code port_ec;
  VLOG_INFO << "Connect server listening port: " << acceptor.local_endpoint(port_ec).port();
  // An accept needs a closed socket to put the new connection in; an open one would make it fail.
  if (socket.is_open()) {
    error_code ignored;
    socket.close(ignored);
  }
  start_accept();
  arm_deadline(true);
  if (!run()) {
    VLOG_WARN << "Server open and listening to the socket failed!";
    error_code ignored;
    acceptor.close(ignored);
    return false;
  }
  return true;
}

// The frame is not copied but stays valid, because the call returns only after the write has
// ended. An empty frame counts as failed, since zero bytes are sent.
bool SocketHandler::write_socket(const std::string& frame) {
  timeout_ms = 500;
  ServiceOf(socket).restart();
  asio::async_write(socket, asio::buffer(frame),
                    [this](const error_code& ec, std::size_t n) { write_complete(ec, n); });
  arm_deadline(false);
  return run();
}

bool SocketHandler::read_socket(std::string& line, size_t timeout) {
  line.clear();
  timeout_ms = static_cast<unsigned>(timeout);
  ServiceOf(socket).restart();
  asio::streambuf buffer(network::kMaxReplyLine);
  asio::async_read_until(socket, buffer, '\r',
                         [this](const error_code& ec, std::size_t n) { read_complete(ec, n); });
  arm_deadline(false);
  if (!run()) return false;
  auto data = buffer.data();
  // The count includes the '\r', so the line keeps it. If "OK\rXY" arrives in one piece, line
  // becomes "OK\r" and the rest is dropped with the local buffer. After a failure line stays
  // empty.
  line.assign(asio::buffers_begin(data), asio::buffers_begin(data) + static_cast<std::ptrdiff_t>(bytes_transferred));
  return true;
}

void SocketHandler::connect_complete(const error_code& ec) {
  failed = static_cast<bool>(ec);
  if (!failed) {
    error_code ignored;
    // Sends small frames at once instead of holding them back to be merged.
    socket.set_option(tcp::no_delay(true), ignored);
  } else {
    VLOG_WARN << "Abort connection because '" << ec.message() << "'!";
  }
  // Lets run() end now instead of waiting out the deadline; the timer's handler then sees an error
  // and does nothing.
  timer.cancel();
}

void SocketHandler::handle_accept(const error_code& ec) {
  failed = static_cast<bool>(ec);
  if (!failed) {
    VLOG_INFO << "Server connection accepted";
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
  } else {
    VLOG_WARN << "Abort connection because '" << ec.message() << "'!";
  }
  timer.cancel();
}

void SocketHandler::write_complete(const error_code& ec, std::size_t n) {
  bytes_transferred = n;
  failed = ec || n == 0;
  if (ec) {
    VLOG_ERROR << "Sent " << n << " bytes (error = " << ErrorText(ec) << ")";
    if (ConnectionLost(ec)) {
      error_code ignored;
      socket.close(ignored);
    }
  } else {
    VLOG_VERB << "Sent " << n << " bytes (error = " << ErrorText(ec) << ")";
  }
  timer.cancel();
}

void SocketHandler::read_complete(const error_code& ec, std::size_t n) {
  bytes_transferred = n;
  failed = ec || n == 0;
  if (ec) {
    VLOG_ERROR << "Received " << n << " bytes (error = " << ErrorText(ec) << ")";
    // not_found means the buffer was full before a '\r' turned up.
    if (ec == asio::error::not_found || ConnectionLost(ec)) {
      // The camera sent more than a reply line can hold: the rest of the stream cannot be
      // trusted to line up with the next command any more.
      error_code ignored;
      socket.close(ignored);
    }
  } else {
    VLOG_VERB << "Received " << n << " bytes (error = " << ErrorText(ec) << ")";
  }
  timer.cancel();
}

void SocketHandler::time_out(const error_code& ec) {
  // An error here means the timer was cancelled because the operation finished in time.
  if (ec) return;
  VLOG_WARN << "Disconnected socket and close!";
  if (socket.is_open()) {
    error_code ignored;
    // The pending operation now completes with an error, and its own handler sets failed.
    socket.cancel(ignored);
    socket.close(ignored);
  }
}

void SocketHandler::time_out_server(const error_code& ec) {
  if (ec) return;
  VLOG_WARN << "Disconnected socket and close!";
  error_code ignored;
  // Closing the acceptor is what ends a waiting accept; closing the socket alone would leave run()
  // waiting.
  if (acceptor.is_open()) acceptor.close(ignored);
  if (socket.is_open()) {
    socket.cancel(ignored);
    socket.close(ignored);
  }
}
