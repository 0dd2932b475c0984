#include "app_network/message_service.h"

#include <poll.h>
#include <sys/socket.h>

#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/steady_timer.hpp>
#include <algorithm>
#include <cerrno>
#include <limits>

#include "display_std_lib/logging.h"

namespace VemticApp::Network {

MessageService::MessageService(std::chrono::milliseconds connection_timeout)
    : MessageService(connection_timeout, connection_timeout) {}

MessageService::MessageService(std::chrono::milliseconds connection_timeout, std::chrono::milliseconds send_timeout)
    : connection_timeout_(connection_timeout), send_timeout_(send_timeout) {
  io_thread_ = std::thread([this] {
    auto guard = asio::make_work_guard(io_);
    try {
      io_.run();
    } catch (const std::system_error& e) {
      VLOG_ERROR << "IoService: " << e.code().message();
    }
  });
}

MessageService::~MessageService() {
  io_.stop();
  if (io_thread_.joinable()) io_thread_.join();
  std::lock_guard<std::mutex> guard(socket_lock_);
  if (socket_) {
    std::error_code ignored;
    socket_->close(ignored);
  }
}

void MessageService::AddReceiveCallback(ReceiveCallback callback) { receive_callbacks_.push_back(std::move(callback)); }

void MessageService::AddErrorCallback(ErrorCallback callback) { error_callbacks_.push_back(std::move(callback)); }

std::shared_ptr<MessageService::Socket> MessageService::CurrentSocket() {
  std::lock_guard<std::mutex> guard(socket_lock_);
  return socket_;
}

void MessageService::ConnectToServer(const asio::ip::tcp::endpoint& endpoint, ConnectCallback on_connect) {
  if (closed_) return;
  if (auto old = CurrentSocket(); old && old->is_open()) {
    std::error_code error;
    old->shutdown(Socket::shutdown_both, error);
    if (error) {
      VLOG_ERROR << "ConnectToServer: " << std::system_error(error, "shutdown").what();
    } else {
      std::lock_guard<std::mutex> sending(send_lock_);
      old->close(error);
      if (error) {
        VLOG_ERROR << "ConnectToServer: " << std::system_error(error, "close").what();
      }
    }
  }
  auto socket = std::make_shared<Socket>(io_);
  socket->open(asio::ip::tcp::v4());
  socket->set_option(asio::ip::tcp::no_delay(true));
  {
    // The old socket, if still open, closes when its last user lets go of it.
    std::lock_guard<std::mutex> guard(socket_lock_);
    socket_ = socket;
  }
  send_failed_ = false;

  struct Attempt {
    explicit Attempt(asio::io_context& io) : timer(io) {}
    asio::steady_timer timer;
    bool done = false;
    bool timed_out = false;
  };
  auto attempt = std::make_shared<Attempt>(io_);
  attempt->timer.expires_after(connection_timeout_);
  attempt->timer.async_wait([attempt, socket](const std::error_code& error) {
    if (error || attempt->done) return;
    attempt->timed_out = true;
    std::error_code ignored;
    socket->close(ignored);  // ends the pending connect
  });
  socket->async_connect(endpoint, [this, attempt, socket, on_connect](std::error_code error) {
    attempt->done = true;
    attempt->timer.cancel();
    if (attempt->timed_out) error = asio::error::timed_out;
    // The read is issued before the connect is reported: a caller that reconnects as soon as it
    // hears of this connection then closes a socket whose read is already pending, which ends
    // that read once, instead of starting a read on a closed socket.
    if (!error) StartRead(socket);
    on_connect(error);
  });
}

void MessageService::StartRead(std::shared_ptr<Socket> socket) {
  socket->async_read_some(asio::buffer(receive_buffer_),
                          [this, socket](const std::error_code& error, std::size_t size) { ReadHandler(socket, error, size); });
}

bool MessageService::IsAbandoned(const std::shared_ptr<Socket>& socket) {
  std::lock_guard<std::mutex> guard(socket_lock_);
  return !abandoned_.owner_before(socket) && !socket.owner_before(abandoned_) && !abandoned_.expired();
}

void MessageService::ReadHandler(const std::shared_ptr<Socket>& socket, const std::error_code& error,
                                 std::size_t size) {
  // A connection a stalled send gave up was reported then: its bytes and its end are not.
  if (IsAbandoned(socket)) return;
  if (error) {
    VLOG_ERROR << "Receive " << error.message();
    for (const auto& callback : error_callbacks_) callback(error);
    return;
  }
  for (const auto& callback : receive_callbacks_) callback(receive_buffer_, static_cast<uint32_t>(size));
  // The next read stays on the socket this one came from.
  StartRead(socket);
}

void MessageService::Close() {
  closed_ = true;
  std::shared_ptr<Socket> socket;
  {
    // Marked before the shut-down, so that the read it ends reports nothing.
    std::lock_guard<std::mutex> guard(socket_lock_);
    socket = socket_;
    abandoned_ = socket;
  }
  // The shut-down wakes a send that waits for room; the descriptor stays open until the
  // socket's last user lets go of it.
  if (socket && socket->is_open()) ::shutdown(socket->native_handle(), SHUT_RDWR);
}

void MessageService::SendData(const std::string& data) {
  auto socket = CurrentSocket();
  if (!socket || send_failed_ || closed_) return;
  std::error_code error;
  bool stalled = false;
  {
    std::lock_guard<std::mutex> sending(send_lock_);
    const int fd = socket->is_open() ? socket->native_handle() : -1;
    // poll takes an int: a longer time-out must not turn into "wait for ever" (-1).
    const int wait_ms = static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(send_timeout_.count(), 1, std::numeric_limits<int>::max()));
    std::size_t done = 0;
    while (done < data.size()) {
      if (fd < 0) {
        error = std::error_code(EBADF, asio::error::get_system_category());
        break;
      }
      const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Each wait is bounded: a master that takes nothing for that long has stopped reading.
        pollfd wait{fd, POLLOUT, 0};
        const int ready = ::poll(&wait, 1, wait_ms);
        if (ready == 0) {
          stalled = true;
          {
            // Marked before the shut-down, so that the read it ends reports nothing.
            std::lock_guard<std::mutex> guard(socket_lock_);
            abandoned_ = socket;
          }
          ::shutdown(fd, SHUT_RDWR);
          error = std::error_code(ECONNABORTED, asio::error::get_system_category());
          break;
        }
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        error = std::error_code(n < 0 ? errno : EPIPE, asio::error::get_system_category());
        break;
      }
    }
  }
  // A send the close ended is no fault of the link.
  if (error && closed_) return;
  if (error) {
    send_failed_ = true;
    if (stalled) {
      VLOG_ERROR << "Send: the master took no data for " << send_timeout_.count()
                 << " ms; the connection is given up: " << error.message();
    } else {
      VLOG_ERROR << "Send: " << error.message();
    }
    for (const auto& callback : error_callbacks_) callback(error);
  }
}

}  // namespace VemticApp::Network
