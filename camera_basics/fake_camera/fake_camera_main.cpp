// fake_camera [--gen2] [--article CODE] [--block-size N] [--callback-port P] [--fail-at-block K]
// [address [port]]:
// a camera's configuration port on loopback, for trying the viewers and the firmware updater by
// hand. Prints "listening <address> <port>", then every frame it receives in its log form (a
// firmware block as its length only), until SIGINT or SIGTERM. While CAMERA_STREAMING is 1 it
// streams a test picture to 127.0.0.1 on its STREAMING_PORT as the camera does: generation 3
// 640x480 JPEG in RTP, generation 2 (--gen2) one plain JPEG frame per datagram. A firmware
// update answers "TU" with the block size, an outer-core image calls back to 127.0.0.1 on the
// callback port (default 53252); --fail-at-block closes the connection at block K once.
#include <gst/gst.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <unistd.h>

#include "display_std_lib/stop_signal.h"
#include "fake_camera/fake_camera.h"

namespace {

// The camera's video stream, following its streaming switch and port.
class Stream {
 public:
  explicit Stream(bool rtp) : rtp_(rtp) {}
  ~Stream() { Stop(); }
  void Follow(bool on, const std::string& port) {
    if (!on || port != port_) Stop();
    if (!on || pipeline_) return;
    // A generation-2 camera sends each JPEG frame as one datagram: the quality keeps a frame
    // well below the 65,507 bytes a datagram holds.
    const std::string line =
        "videotestsrc is-live=true ! video/x-raw,format=I420,width=640,height=480,framerate=30/1 ! " +
        std::string(rtp_ ? "jpegenc ! rtpjpegpay" : "jpegenc quality=50") + " ! udpsink host=127.0.0.1 port=" +
        std::to_string(std::atoi(port.c_str()));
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
  bool rtp_;
  GstElement* pipeline_ = nullptr;
  std::string port_;
};

// The log form of a frame, a firmware block shortened to its length.
std::string Shown(const std::string& frame) {
  if (frame.compare(0, 4, "\\x1BTB") == 0) return frame.substr(0, frame.find("\\t")) + " ...";
  return frame;
}
}  // namespace

int main(int argc, char** argv) {
  bool gen2 = false;
  int block_size = 1024;
  int callback_port = 53252;
  int fail_at = 0;
  std::string article;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--gen2") {
      gen2 = true;
    } else if (arg == "--article" && has_value) {
      article = argv[++i];
    } else if (arg == "--block-size" && has_value) {
      block_size = std::atoi(argv[++i]);
    } else if (arg == "--callback-port" && has_value) {
      callback_port = std::atoi(argv[++i]);
    } else if (arg == "--fail-at-block" && has_value) {
      fail_at = std::atoi(argv[++i]);
    } else {
      positional.push_back(arg);
    }
  }
  const std::string address = positional.size() > 0 ? positional[0] : "127.0.0.71";
  const int port = positional.size() > 1 ? std::atoi(positional[1].c_str()) : 0;
  vemtic::InstallStopSignals();
  try {
    fakecam::FakeCamera camera(address, static_cast<uint16_t>(port));
    if (gen2) camera.UseGeneration2();
    if (!article.empty()) camera.SetValue("ARTICLE_CODE", article);
    camera.SetBlockSize(block_size);
    camera.SetCallbackPort(static_cast<uint16_t>(callback_port));
    if (fail_at > 0) camera.SetUpdateFault(fakecam::UpdateFault::close_at_block, fail_at);
    camera.OnFrame([](const std::string& frame) {
      std::printf("frame %s\n", Shown(frame).c_str());
      std::fflush(stdout);
    });
    std::printf("listening %s %u\n", address.c_str(), static_cast<unsigned>(camera.port()));
    std::fflush(stdout);
    gst_init(nullptr, nullptr);
    Stream stream(!gen2);
    while (!vemtic::StopRequested()) {
      stream.Follow(camera.Value("CAMERA_STREAMING") == "1", camera.Value("STREAMING_PORT"));
      usleep(100 * 1000);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_camera: %s\n", e.what());
    return 1;
  }
  return 0;
}
