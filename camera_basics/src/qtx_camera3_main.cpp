// qtx_camera3: the viewer of one generation-3 camera, or with no keep-alive port a one-shot
// tool that reads or changes single camera settings.
#include <iostream>

#include "camera_basics/camera_logging.h"
#include "camera_basics/viewer_lifecycle.h"
#include "camera_basics/viewer_options.h"

int main(int argc, char** argv) {
  QTXCamera3 camera = builtBeforeLogSetup<QTXCamera3>();
  installViewerSignalHandler();
  ViewerStartup values;
  // The exit status: 0, or what went wrong (see ViewerCommandStatus; 255 when the viewer
  // cannot start).
  if (const int status = parseOptions(argc, argv, camera, values, std::cout, std::cerr)) return status;
  if (values.keep_alive_port == 0) return 0;
  return runViewer(camera, values);
}
