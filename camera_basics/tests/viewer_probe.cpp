// The viewer's start-up from the point where the command line has been read, with the start-up
// values given as arguments: ip= tcp= udp= keepalive= number= wait=1 config=1 kagiven=1
// loglevel= logfile= width= height= generation=. Logs to standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "camera_basics/qtx_camera2.h"
#include "camera_basics/viewer_lifecycle.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"

int main(int argc, char** argv) {
  installViewerSignalHandler();
  vemtic::log::Init({vemtic::log::Severity::verbose, "", 1 << 20, 3, false});
  ViewerStartup v;
  bool restart = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string key = arg.substr(0, arg.find('='));
    const std::string value = arg.substr(arg.find('=') + 1);
    if (key == "ip") v.ip_address = value;
    if (key == "tcp") v.tcp_port = std::atoi(value.c_str());
    if (key == "udp") v.udp_port = std::atoi(value.c_str());
    if (key == "keepalive") v.keep_alive_port = static_cast<uint32_t>(std::atoi(value.c_str()));
    if (key == "number") v.camera_number = std::atoi(value.c_str());
    if (key == "wait") v.wait = value == "1";
    if (key == "config") v.from_config = value == "1";
    if (key == "kagiven") v.keep_alive_given = value == "1";
    if (key == "loglevel") v.log_level = value;
    if (key == "logfile") v.log_file = value;
    if (key == "width") v.screen_width = std::atoi(value.c_str());
    if (key == "height") v.screen_height = std::atoi(value.c_str());
    if (key == "restart") restart = value == "1";
    if (key == "generation") v.generation = std::atoi(value.c_str());
  }
  std::unique_ptr<QTXCamera3> client;
  if (v.generation == 2) {
    client = std::make_unique<QTXCamera2>();
  } else {
    client = std::make_unique<QTXCamera3>();
  }
  QTXCamera3& camera = *client;
  // What the command line does before: connect to the camera; an unreachable camera ends here.
  if (!camera.checkConnection(v.ip_address, v.tcp_port, 2000, false)) return 0;
  if (restart) {
    int log_fd = ::open(vemtic::settings::SystemPath("/viewer_probe.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(log_fd, 42);  // a log file opened without close-on-exec
    restartViewer(camera, v);
    return 4;
  }
  if (v.keep_alive_port == 0) return 0;
  const int status = runViewer(camera, v);
  vemtic::log::Flush();
  return status == 255 ? -1 : status;
}
