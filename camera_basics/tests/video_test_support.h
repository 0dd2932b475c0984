#pragma once
// Pieces of the video tests: a free UDP port on loopback, the camera's stream as the fake
// camera sends it (JPEG in RTP over UDP from a GStreamer pipeline of the test), and a bounded
// wait for a condition.
#include <arpa/inet.h>
#include <gst/gst.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// One file per test program includes this header. GStreamer's plugins, loaded with dlopen,
// keep dynamic thread-local blocks in the streaming threads that the pipelines leave behind;
// the leak checker's walk over such blocks faults at exit ("Tracer caught signal 11"), so these
// programs leave thread-local storage out of its roots.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }

namespace videotest {

inline uint16_t FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

inline bool WaitFor(const std::function<bool()>& condition, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The camera's video stream: a test picture (or `source`) as 4:2:0 JPEG in RTP to 127.0.0.1, or
// without RTP one plain JPEG frame per datagram as a generation-2 camera sends it.
class Sender {
 public:
  Sender(uint16_t port, int width, int height, const std::string& source = "videotestsrc is-live=true",
         bool rtp = true) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    const std::string line = source + " ! video/x-raw,format=I420,width=" + std::to_string(width) +
                             ",height=" + std::to_string(height) +
                             ",framerate=30/1 ! " + (rtp ? "jpegenc ! rtpjpegpay" : "jpegenc quality=50") +
                             " ! udpsink host=127.0.0.1 port=" + std::to_string(port);
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(line.c_str(), &error);
    if (error) g_clear_error(&error);
  }
  ~Sender() {
    if (pipeline_) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  bool ok() const { return pipeline_ != nullptr; }
  void Play() { gst_element_set_state(pipeline_, GST_STATE_PLAYING); }
  void Pause() { gst_element_set_state(pipeline_, GST_STATE_PAUSED); }

 private:
  GstElement* pipeline_ = nullptr;
};

}  // namespace videotest
