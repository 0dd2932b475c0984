// legacy_vemtic_app: the display's main program.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "camclient_engine/camera_client_link.h"
#include "display_osal/display_osal.h"
#include "display_source/GraphicController.h"
#include "display_std_lib/stop_signal.h"
#include "panelcfg_client_engine/user_config_link.h"
#include "vemtic_app/application.h"

int main(int argc, char** argv) {
  try {
    if (VemticApp::ParseCommandLine(argc, argv) != 0) return 0;
  } catch (const std::invalid_argument& e) {
    std::cerr << "legacy_vemtic_app: " << e.what() << "\n";
    return 1;
  }
  osal_task_register("main");
  // What the monitor emulation's container is built with: the graphic controller (its system
  // screens, the terminals' legacy screen and the back-end the project runs on; without it
  // nothing is drawn), the panel configuration's user configuration and the camera client that
  // the project's system functions reach (the program's one client).
  const RuntimeContainerServices services = panelcfg_client::UserConfigServices(
      camclient::CameraClientServices(vemtic::display::GraphicControllerServices()));

  int result;
  {
    // SIGTERM and SIGINT only raise the stop flag: the main loop sees it at its next pass and
    // shuts down on the main thread.
    vemtic::InstallStopSignals();
    VemticApp::Application application(services);
    result = application.Start();
  }
  // The drawing keeps cairo's and fontconfig's caches for the life of the process: released
  // here, once nothing draws any more, so that a leak check sees only real leaks.
  cairo_debug_reset_static_data();
  FcFini();
  return result;
}
