// qtx_camera2: the viewer of one generation-2 camera (plain JPEG frames over UDP), or with no
// keep-alive port a one-shot tool that reads or changes single camera settings.
#include <iostream>

#include "camera_basics/qtx_camera2.h"
#include "camera_basics/camera_logging.h"
#include "camera_basics/viewer_lifecycle.h"
#include "camera_basics/viewer_options.h"

int main(int argc, char** argv) {
  QTXCamera2 camera = builtBeforeLogSetup<QTXCamera2>();
  installViewerSignalHandler();
  ViewerStartup values;
  values.generation = 2;
  // The exit status: 0, or what went wrong (see ViewerCommandStatus; 255 when the viewer
  // cannot start).
  if (const int status = parseOptions(argc, argv, camera, values, std::cout, std::cerr)) return status;
  if (values.keep_alive_port == 0) return 0;
  return runViewer(camera, values);
}
