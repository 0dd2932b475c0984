// Where panelcfg_gui keeps its log and finds its UI files, below the system root in force.
#include "display_std_lib/settings.h"
#include "panelcfg_gui/panelcfg_gui_program.h"

namespace panelcfg {

std::string GuiLogDirectory() { return vemtic::settings::SystemPath("/var/log/panelcfg_gui/"); }

std::string GuiUiFile(bool large) {
  return vemtic::settings::SystemPath(large ? "/opt/korvalde/panelcfg_gui/panelcfg_1280x800.glade"
                                            : "/opt/korvalde/panelcfg_gui/panelcfg_800x480.glade");
}

std::string GuiStyleFile(bool large) {
  return vemtic::settings::SystemPath(large ? "/opt/korvalde/panelcfg_gui/glade_config_1280x800.css"
                                            : "/opt/korvalde/panelcfg_gui/glade_config_800x480.css");
}

}  // namespace panelcfg
