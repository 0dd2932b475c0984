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
  if (!parseOptions(argc, argv, camera, values, std::cout)) return 0;
  if (values.keep_alive_port == 0) return 0;
  return runViewer(camera, values) == 255 ? -1 : 0;
}
