#pragma once
// The display's one TCP connection to the master controller. It knows nothing of the bytes:
// every received block goes to the receive callbacks, every failure to the error callbacks.
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace VemticApp::Network {

using ReceiveCallback = std::function<uint32_t(uint8_t* data, uint32_t size)>;
using ErrorCallback = std::function<uint32_t(const std::error_code& error)>;
using ConnectCallback = std::function<void(const std::error_code& error)>;

class MessageService {
 public:
  // A connect attempt that has not completed after connection_timeout ends with timed_out. A
  // send that the master takes no byte of within send_timeout (the connection time-out unless
  // given) gives the connection up (see SendData).
  explicit MessageService(std::chrono::milliseconds connection_timeout);
  MessageService(std::chrono::milliseconds connection_timeout, std::chrono::milliseconds send_timeout);
  ~MessageService();
  MessageService(const MessageService&) = delete;
  MessageService& operator=(const MessageService&) = delete;

  // Callbacks are added before the first ConnectToServer and only read afterwards.
  void AddReceiveCallback(ReceiveCallback callback);
  void AddErrorCallback(ErrorCallback callback);

  // Drops the current connection and starts connecting; on_connect runs once on the I/O
  // thread. Failing to open the new socket throws std::system_error.
  void ConnectToServer(const asio::ip::tcp::endpoint& endpoint, ConnectCallback on_connect);
  // Sends every byte of data on the calling thread, waiting while the socket is full. When the
  // master takes nothing for the send time-out (it stopped reading), the connection is given
  // up: it is shut down, its reads end without further reports, and the error callbacks get
  // connection_aborted (a broken link, like a reset: the owner connects again).
  void SendData(const std::string& data);
  // Ends the link for good, from any thread: a send that waits for room wakes and returns, and
  // later sends and connects do nothing. Nothing of the end is reported to the callbacks. The
  // owner's threads that send can then be joined without a time limit.
  void Close();

 private:
  using Socket = asio::ip::tcp::socket;
  std::shared_ptr<Socket> CurrentSocket();
  void StartRead(std::shared_ptr<Socket> socket);
  void ReadHandler(const std::shared_ptr<Socket>& socket, const std::error_code& error, std::size_t size);
  bool IsAbandoned(const std::shared_ptr<Socket>& socket);

  std::atomic<bool> send_failed_{false};
  std::atomic<bool> closed_{false};
  asio::io_context io_;
  std::thread io_thread_;
  std::chrono::milliseconds connection_timeout_;
  std::chrono::milliseconds send_timeout_;
  // Guards the pointer only: a send or a read holds its own reference to the socket it uses,
  // so a reconnect never pulls a socket from under them.
  std::mutex socket_lock_;
  std::shared_ptr<Socket> socket_;
  // The connection a stalled send gave up (socket_lock_).
  std::weak_ptr<Socket> abandoned_;
  // Held by a send for its whole duration and by ConnectToServer to close the old socket, so
  // a descriptor is never reused under a running send (the shut-down before it wakes the send).
  std::mutex send_lock_;
  std::vector<ReceiveCallback> receive_callbacks_;
  std::vector<ErrorCallback> error_callbacks_;
  uint8_t receive_buffer_[4096];
};

}  // namespace VemticApp::Network
