#pragma once
// The viewer's life after its command line: cache the camera's settings, settle the UDP port,
// build the pipeline, wait for the main program's window, open the window, serve the camera
// commands, announce readiness, report heartbeats, and end by quit, signal or self-restart.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "camera_basics/qtx_camera3.h"

// The start-up values that the command line (or the camera configuration file) gives.
struct ViewerStartup {
  uint32_t keep_alive_port = 0;  // 0: one-shot run from a shell
  std::string log_level;
  std::string log_file;
  int camera_number = 0;
  bool wait = false;  // wait for the main program's window first
  int screen_width = 800;
  int screen_height = 480;
  std::string ip_address;
  int tcp_port = 0;
  int udp_port = 0;  // 0: the camera's streaming port
  bool portrait = false;
  bool from_config = false;       // started with -c: the settings come from the configuration file
  bool keep_alive_given = false;  // --keep-alive was on the command line
  std::string service_host = "127.0.0.1";  // the command service listens here only
  int generation = 3;  // the camera generation of this build (qtx_camera2 or qtx_camera3)
};

// Set by SIGINT and SIGTERM; ends the wait for the window and the main loop.
std::atomic<int>& viewerStopFlag();
void installViewerSignalHandler();

// The program path that a self-restart runs.
std::string viewerProgramPath(int generation = 3);
// The program name of a generation ("qtx_camera2", "qtx_camera3").
std::string viewerProgramName(int generation);
// The readiness flag of camera n.
std::string viewerReadyFlagPath(int cameraNumber);
// The argument list of a self-restart.
std::vector<std::string> viewerRestartArguments(const ViewerStartup& values);

// Replaces the process by a fresh viewer of the same camera (camera connection closed, no
// descriptor handed on); returns only when that fails.
void restartViewer(QTXCamera3& camera, const ViewerStartup& values);

// Runs the viewer from its start-up to its end; the result is the exit status (0, or 255
// after a start-up failure). A self-restart replaces the process and does not return.
int runViewer(QTXCamera3& camera, ViewerStartup& values);
