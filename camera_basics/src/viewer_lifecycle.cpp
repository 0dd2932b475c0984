#include "camera_basics/viewer_lifecycle.h"

#include <dirent.h>
#include <fcntl.h>
#include <grpcpp/grpcpp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "camera_basics/qtx_camera3_server.h"
#include "camera_basics/udp_pipeline.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "display_std_lib/stop_signal.h"
#include "heartbeat/heartbeat_client.h"
#include "wayland_window/wayland_window.h"

namespace {

constexpr auto kLoopPeriod = std::chrono::milliseconds(100);

// Raised by SIGINT and SIGTERM, and by the viewer itself when it quits.
std::atomic<int>& g_stop = vemtic::StopFlag();

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Creates the readiness flag unless it is there already; never follows a link planted in its place.
void CreateReadyFlag(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    VLOG_ERROR << "Cannot create the readiness flag " << path << "!";
  }
}

// Descriptors of this process (log files, sockets) must not live on in the restarted viewer.
void CloseOnExec() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return;
  const int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    if (fd > 2 && fd != own) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
  ::closedir(dir);
}

// The pipeline hid and showed the window on its own copy of the window objects, so the EGL
// objects that exist now are in that copy; the input objects (touch) went into the viewer's
// record, whose address the listeners hold. Both parts are released together.
void CloseWindow(wayland_objects& window, const wayland_objects& pipeline_copy) {
  window.egl_context = pipeline_copy.egl_context;
  window.window = pipeline_copy.window;
  wl_destroy_window(window);
  wl_terminate(window);
}

// A start-up that cannot go on: the log and standard error say why, whatever the log level.
int StartFailure(const ViewerStartup& v, const std::string& why) {
  VLOG_ERROR << why;
  vemtic::log::Flush();
  std::cerr << viewerProgramName(v.generation) << ": " << why << std::endl;
  return 255;
}

}  // namespace

void restartViewer(QTXCamera3& camera, const ViewerStartup& values) {
  camera.closeSocketLocked();
  vemtic::log::Flush();
  CloseOnExec();
  std::vector<std::string> args = viewerRestartArguments(values);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  VLOG_ERROR << "Restart of " << args[0] << " failed!";
}

std::atomic<int>& viewerStopFlag() { return g_stop; }

void installViewerSignalHandler() { vemtic::InstallStopSignals(); }

std::string viewerProgramName(int generation) { return "qtx_camera" + std::to_string(generation); }

std::string viewerProgramPath(int generation) {
  return vemtic::settings::SystemPath("/opt/korvalde/camhub/" + viewerProgramName(generation));
}

std::string viewerReadyFlagPath(int cameraNumber) {
  return vemtic::settings::SystemPath("/tmp/qtx_camera_" + std::to_string(cameraNumber) + "_is_ready");
}

std::vector<std::string> viewerRestartArguments(const ViewerStartup& v) {
  std::vector<std::string> args = {viewerProgramPath(v.generation)};
  if (v.from_config) {
    // The configuration file holds everything else, as it did at the first start.
    args.push_back("-c");
    args.push_back("-n" + std::to_string(v.camera_number));
    if (v.keep_alive_given) {
      args.push_back("--keep-alive");
      args.push_back(std::to_string(v.keep_alive_port));
    }
    return args;
  }
  args.push_back(v.ip_address);
  args.push_back(std::to_string(v.tcp_port));
  args.push_back("-n" + std::to_string(v.camera_number));
  args.push_back("--udp-port");
  args.push_back(std::to_string(v.udp_port));
  if (v.wait) args.push_back("-w");
  args.push_back("--keep-alive");
  args.push_back(std::to_string(v.keep_alive_port));
  args.push_back("--loglevel");
  args.push_back(v.log_level);
  args.push_back("--logfile");
  args.push_back(v.log_file);
  return args;
}

int runViewer(QTXCamera3& camera, ViewerStartup& v) {
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    VLOG_WARN << "Set XDG_RUNTIME_DIR to default (/run/usr/0)!";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/0", 0);
  }
  if (!camera.cacheSettings(true)) {
    VLOG_WARN << "Failed to cache the camera settings!";
  }

  int camera_udp = 0;
  const bool udp_read = camera.getUDPport(camera_udp, false);
  if (v.udp_port == 0) {
    if (!udp_read) return StartFailure(v, "Failed to determine the UDP port!");
    if (camera_udp > 0 && camera_udp <= 65535) {
      v.udp_port = camera_udp;
    } else {
      // No port to listen on: the pipeline gets 0 and raises its error flag, and the main loop
      // restarts the viewer, which asks the camera again, instead of the camera staying dark.
      VLOG_ERROR << "The camera reports the UDP port " << camera_udp << ", which is no port!";
    }
  } else if (udp_read && camera_udp != v.udp_port) {
    VLOG_WARN << "The provided UDP port does not equal the UDP port from the camera!";
    if (!camera.setUDPport(v.udp_port, true)) {
      return StartFailure(v, "The provided UDP port could not be changed on the camera!");
    }
  }

  // Unknown image size: the screen's, until the camera tells another.
  int width = v.screen_width;
  int height = v.screen_height;
  camera.getImageWidth(width, false);
  camera.getImageHeight(height, false);
  // Generation 3 is told to send RTP/JPEG; generation 2 sends plain JPEG frames.
  const bool rtp = v.generation != 2;
  if (rtp) camera.setImageFormat(2);

  UDPPipeline pipeline(v.udp_port, width, height, rtp, v.portrait);
  if (!pipeline.init()) return StartFailure(v, "Pipeline initialization failed!");

  if (v.wait) {
    if (v.generation == 2) {
      VLOG_WARN << "Wait for the legacy_vemtic_app!";
    } else {
      VLOG_WARN << "Wait for wayland init from extern!";
    }
    while (!Exists(wayland_ready_flag_path())) {
      if (g_stop.load()) return 0;
      std::this_thread::sleep_for(kLoopPeriod);
    }
  }

  wayland_objects window{};
  if (!wl_init(window)) return StartFailure(v, "wl_init failed!");
  if (!wl_get_window_handle(window, static_cast<uint32_t>(v.screen_width), static_cast<uint32_t>(v.screen_height))) {
    wl_terminate(window);
    return StartFailure(v, "wl_get_window_handle failed!");
  }
  pipeline.setWaylandObjects(window);
  std::thread pipeline_thread([&pipeline] { pipeline.run(); });

  const std::string address = v.service_host + ":" + std::to_string(v.keep_alive_port);
  auto server = std::make_unique<QTXCamera3Server>(camera, pipeline);
  grpc::ServerBuilder builder;
  builder.AddListeningPort(address, grpc::InsecureServerCredentials());
  builder.RegisterService(server.get());
  std::unique_ptr<grpc::Server> grpc_server = builder.BuildAndStart();
  if (!grpc_server) {
    // Without its service the viewer is of no use to camhub: no readiness flag, no heartbeat.
    pipeline.exit();
    pipeline_thread.join();
    server.reset();
    pipeline.release();
    CloseWindow(window, *pipeline.getWaylandObjects());
    return StartFailure(v, "QTXCamera2Server could not listen on " + address + "!");
  }
  VLOG_INFO << "QTXCamera2Server is listening on " << address;
  VLOG_DEBUG << "create temporary file to indicate that the grpc server is running!";
  const std::string flag = viewerReadyFlagPath(v.camera_number);
  CreateReadyFlag(flag);

  auto heartbeat = std::make_unique<HeartbeatClient>(viewerProgramName(v.generation) + "_" + std::to_string(v.camera_number),
                                                     SystemMonitor::QtxCamera, std::chrono::milliseconds(200), 62100);
  heartbeat->RegisterTask();

  while (g_stop.load() == 0) {
    heartbeat->Update();
    std::this_thread::sleep_for(kLoopPeriod);
    if (pipeline.getShutdown()) {
      VLOG_WARN << "Camera quit signal received, shutting down!";
      heartbeat->UnregisterTask();
      // camhub keeps a generation-2 viewer's flag for the camera's whole life.
      if (v.generation != 2) ::unlink(flag.c_str());
      g_stop.store(1);
    } else if (pipeline.getError()) {
      VLOG_WARN << "Error flag received, restart camera!";
      heartbeat->UnregisterTask();
      restartViewer(camera, v);
      g_stop.store(1);
    }
  }

  pipeline.exit();
  // Calls still open and the connection of a caller that keeps its channel (as camhub does) are
  // cut off after a short deadline instead of holding the viewer's end for seconds; the quit
  // answer has gone out before.
  constexpr auto kServerShutdownDeadline = std::chrono::milliseconds(50);
  grpc_server->Shutdown(std::chrono::system_clock::now() + kServerShutdownDeadline);
  grpc_server.reset();
  VLOG_INFO << "Join gstreamer thread!";
  pipeline_thread.join();
  VLOG_INFO << "Exit program!";
  heartbeat.reset();
  server.reset();
  // The pipeline hid and showed the window on its own copy of the window objects: that copy
  // holds the EGL objects that exist now.
  pipeline.release();
  CloseWindow(window, *pipeline.getWaylandObjects());
  // The program ends right after: no thread of GStreamer's may still be winding down then.
  UDPPipeline::endStreamingThreads();
  return 0;
}
