// Fuzz target: random bytes as the camera's side of one command exchange on a real loopback
// connection, and the same bytes through the conversions of camera answers and the log form.
// Input: byte 0 selects the exchange, byte 1 how many of the following bytes arrive before
// the frame (old unread data); the rest is the camera's answer, after which it closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "camera_basics/camera_protocol.h"
#include "camera_basics/qtx_camera2_cache.h"
#include "camera_basics/qtx_camera3.h"
#include "display_std_lib/logging.h"
#include "fake_camera/fake_camera.h"

namespace {

int Listener(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(fd, 4);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

// The camera: waits for one frame (up to its CR), answers with the bytes given and closes.
void Camera(int fd, const std::string& answer) {
  char c;
  while (recv(fd, &c, 1, 0) == 1 && c != '\r') {
  }
  fakecam::SendAll(fd, answer);
  shutdown(fd, SHUT_WR);
  while (recv(fd, &c, 1, 0) > 0) {
  }
  close(fd);
}

void Conversions(const std::string& text) {
  std::string address, error, number;
  ipAddressFromCamera(text, address, error);
  ipAddressToCamera(text, number);
  allowAdaptiveControl(text);
  network::escapeControlCharacters(text);
  network::replyPayload(text);
  CameraNumberFromName(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    vemtic::log::SetLevel(vemtic::log::Severity::none);
    return true;
  }();
  (void)quiet;
  static uint16_t port = 0;
  static const int listener = Listener(&port);
  if (size < 2) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  Conversions(bytes);
  const std::size_t stale = std::min<std::size_t>(data[1], bytes.size());

  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  std::mutex mutex;
  if (!network::connectSocket(socket, mutex, "127.0.0.1", std::to_string(port), 1000)) return 0;
  const int camera_fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (camera_fd < 0) return 0;
  fakecam::SendAll(camera_fd, bytes.substr(0, stale));
  std::thread camera(Camera, camera_fd, bytes.substr(stale));
  std::string reply;
  int unused_port = 0;
  std::string address = "127.0.0.1";
  switch (data[0] % 5) {
    case 0: network::sendTCPcommandSet(socket, mutex, "JPEG_QUALITY", "80", true); break;
    case 1: network::sendTCPcommandSet(socket, mutex, "ACT_JPEG_CTRL", "1", true); break;
    case 2: network::sendTCPcommandGet(socket, mutex, "CAMERA_IP", reply); break;
    case 3: network::sendUpdateRequest(socket, mutex, "TU", "CAM_FPGA", address, unused_port, reply); break;
    default: network::sendUpdateEnd(socket, mutex, 1, 2, 3, reply); break;
  }
  Conversions(reply);
  socket.close();
  camera.join();
  return 0;
}
