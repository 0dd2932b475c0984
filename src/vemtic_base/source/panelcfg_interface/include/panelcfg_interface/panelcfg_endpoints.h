#pragma once
// Where panelcfg and its callers meet: the port of DisplayConfigService and the flag that
// announces a running service with the display's identity read. One default each for
// panelcfg, panelcfg_gui, the main program's client and the monitor emulation.
#include <cstdint>
#include <string>

#include "display_std_lib/settings.h"

namespace panelcfg {

inline uint16_t PanelcfgServicePort() { return vemtic::settings::Port(62110); }

// What the clients dial: "0.0.0.0:" and the port (Linux delivers it to the loopback listener).
inline std::string PanelcfgClientAddress() { return "0.0.0.0:" + std::to_string(PanelcfgServicePort()); }

inline std::string PanelcfgReadyFlagPath() { return vemtic::settings::SystemPath("/tmp/panelcfg_is_ready"); }

}  // namespace panelcfg
