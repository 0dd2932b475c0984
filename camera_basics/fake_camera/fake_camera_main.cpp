// fake_camera [address [port]]: a generation-3 camera's configuration port on loopback, for
// trying the viewer by hand. Prints "listening <address> <port>", then every frame it receives
// in its log form, until SIGINT or SIGTERM. While CAMERA_STREAMING is 1 it streams a test
// picture as the camera does: 640x480 JPEG in RTP to 127.0.0.1 on its STREAMING_PORT.
#include <gst/gst.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <unistd.h>

#include "fake_camera.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// The camera's video stream, following its streaming switch and port.
class Stream {
 public:
  ~Stream() { Stop(); }
  void Follow(bool on, const std::string& port) {
    if (!on || port != port_) Stop();
    if (!on || pipeline_) return;
    const std::string line =
        "videotestsrc is-live=true ! video/x-raw,format=I420,width=640,height=480,framerate=30/1 ! jpegenc ! "
        "rtpjpegpay ! udpsink host=127.0.0.1 port=" + std::to_string(std::atoi(port.c_str()));
    pipeline_ = gst_parse_launch(line.c_str(), nullptr);
    if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    port_ = port;
  }
  void Stop() {
    if (!pipeline_) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
  }

 private:
  GstElement* pipeline_ = nullptr;
  std::string port_;
};
}  // namespace

int main(int argc, char** argv) {
  const std::string address = argc > 1 ? argv[1] : "127.0.0.71";
  const int port = argc > 2 ? std::atoi(argv[2]) : 0;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  try {
    fakecam::FakeCamera camera(address, static_cast<uint16_t>(port));
    camera.OnFrame([](const std::string& frame) {
      std::printf("frame %s\n", frame.c_str());
      std::fflush(stdout);
    });
    std::printf("listening %s %u\n", address.c_str(), static_cast<unsigned>(camera.port()));
    std::fflush(stdout);
    gst_init(nullptr, nullptr);
    Stream stream;
    while (!g_stop) {
      stream.Follow(camera.Value("CAMERA_STREAMING") == "1", camera.Value("STREAMING_PORT"));
      usleep(100 * 1000);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_camera: %s\n", e.what());
    return 1;
  }
  return 0;
}
