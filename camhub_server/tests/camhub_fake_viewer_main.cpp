// A viewer program for camhub's process tests, installed in a test root as qtx_camera2 and
// qtx_camera3 under /opt/korvalde/camhub/.
//
//   <ip> <tcp port> -n<N> --article   prints the file /opt/korvalde/camhub/article_<ip> of the
//                                     root as it stands (the scripted read-out), or the viewer's
//                                     "not working" line when there is none; status 0.
//   -c -n<N>                          the viewer of camera N: serves QTXCamera2Service on the
//                                     camera's keep-alive port from camera_config.json (IS_ONLINE
//                                     answers "yes"), creates the ready flag, and on SIGTERM
//                                     removes the flag and ends with status 0.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "camera_basics/camera_configuration.h"
#include "camhub_test/fake_viewer.h"
#include "display_std_lib/settings.h"

namespace {

int Article(const std::string& ip, const std::string& port) {
  std::ifstream in(vemtic::settings::SystemPath("/opt/korvalde/camhub/article_" + ip), std::ios::binary);
  if (!in) {
    std::cout << "The camera connection [" << ip << ", " << port << "] is not working!" << std::endl;
    return 0;
  }
  std::cout << std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) << std::flush;
  return 0;
}

int Viewer(int camera) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before gRPC starts its threads

  CameraConfiguration configuration;
  const int port = configuration.getKeepAlivePort(camera);
  camhub::test::FakeViewer viewer(static_cast<uint16_t>(port));
  if (viewer.port() == 0) return 3;
  viewer.SetFlagText(IS_ONLINE, "yes");
  camhub::test::CreateReadyFlag(camera);
  int received = 0;
  sigwait(&signals, &received);
  camhub::test::RemoveReadyFlag(camera);
  viewer.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string args[4];
  for (int i = 1; i < argc && i <= 4; ++i) args[i - 1] = argv[i];
  if (argc == 5 && args[3] == "--article") return Article(args[0], args[1]);
  if (argc == 3 && args[0] == "-c" && args[1].rfind("-n", 0) == 0) return Viewer(std::stoi(args[1].substr(2)));
  std::cerr << "camhub_fake_viewer: unexpected arguments" << std::endl;
  return 2;
}
