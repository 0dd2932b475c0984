#pragma once
// panelcfg_gui's main: command line, log, the UI pair by screen size, the main loop, and the
// reboot of the display when the window closes.
#include <string>
#include <vector>

namespace panelcfg {

// The files below the system root in force.
std::string GuiLogDirectory();
std::string GuiUiFile(bool large);
std::string GuiStyleFile(bool large);

// The application id: GLib takes only a dotted name of at least two elements.
inline constexpr const char* kGuiApplicationId = "com.korvalde.panelcfg";

// The command line as the option library reads it. The version option's value is optional,
// and the library takes a value only when it is attached with "="; a word that follows "-v" or
// "--version" and is no option is attached here ("-v buildtime" reads as "--version=buildtime").
std::vector<std::string> VersionValueJoined(int argc, char** argv);

int RunPanelcfgGui(int argc, char** argv);

}  // namespace panelcfg
