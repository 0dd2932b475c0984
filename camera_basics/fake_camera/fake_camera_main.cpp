// fake_camera [address [port]]: a generation-3 camera's configuration port on loopback, for
// trying the viewer by hand. Prints "listening <address> <port>", then every frame it receives
// in its log form, until SIGINT or SIGTERM.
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
    while (!g_stop) pause();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_camera: %s\n", e.what());
    return 1;
  }
  return 0;
}
