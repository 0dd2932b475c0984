// legacy_vemtic_app: the display's main program.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "application.h"
#include "camera_client_link.h"
#include "display_osal/display_osal.h"
#include "user_config_link.h"

namespace {
VemticApp::Application* running = nullptr;

void OnSignal(int) {
  // Only the stop flag: the main loop does the rest at its next pass.
  if (running) running->Shutdown();
}
}  // namespace

int main(int argc, char** argv) {
  try {
    if (VemticApp::ParseCommandLine(argc, argv) != 0) return 0;
  } catch (const std::invalid_argument& e) {
    std::cerr << "legacy_vemtic_app: " << e.what() << "\n";
    return 1;
  }
  osal_task_register("main");
  camclient::RegisterCameraClientWithEngine();
  panelcfg_client::RegisterUserConfigWithEngine();

  int result;
  {
    VemticApp::Application application;
    running = &application;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    result = application.Start();
    running = nullptr;
  }
  return result;
}
