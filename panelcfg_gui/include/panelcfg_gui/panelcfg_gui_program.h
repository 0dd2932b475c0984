#pragma once
// panelcfg_gui's main: command line, log, the UI pair by screen size, the main loop, and the
// reboot of the display when the window closes.
#include <string>

namespace panelcfg {

// The files below the system root in force.
std::string GuiLogDirectory();
std::string GuiUiFile(bool large);
std::string GuiStyleFile(bool large);

int RunPanelcfgGui(int argc, char** argv);

}  // namespace panelcfg
