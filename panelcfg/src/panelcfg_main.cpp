// panelcfg: the display's configuration service.
#include "display_std_lib/stop_signal.h"
#include "panelcfg/panelcfg_program.h"

int main(int argc, char** argv) {
  // SIGINT and SIGTERM only raise the stop flag: RunPanelcfg writes the shutdown's lines
  // when it sees it.
  vemtic::InstallStopSignals();
  return RunPanelcfg(argc, argv, vemtic::StopFlag());
}
