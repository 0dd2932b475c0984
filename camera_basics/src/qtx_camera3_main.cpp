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
  if (!parseOptions(argc, argv, camera, values, std::cout)) return 0;
  if (values.keep_alive_port == 0) return 0;
  return runViewer(camera, values) == 255 ? -1 : 0;
}
