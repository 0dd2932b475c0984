#pragma once
// The names of the main program's graphics engines in legacy_vemtic_app.json ("graphic_level"),
// shared by panelcfg (which writes them) and the main program (which reads them), so that an
// engine chosen in panelcfg_gui is the one the main program draws with. Writers use the long
// names only; readers also take the short ones that older files may hold.
#include <string>

#include "display_config_interface.pb.h"

namespace panelcfg {

// The text written for an engine: any number without a name of its own is the Cairo engine.
inline const char* GraphicsEngineText(DisplayConfigInterface::GraphicsEngine engine) {
  switch (engine) {
    case DisplayConfigInterface::CAIRO_CLIPPED: return "CairoFbClipped";
    case DisplayConfigInterface::KORVALDE: return "KorvaldeFb";
    default: return "CairoFb";
  }
}

// The engine of a text (compared exactly); any other text is the Cairo engine.
inline DisplayConfigInterface::GraphicsEngine GraphicsEngineFromText(const std::string& text) {
  if (text == "KorvaldeFb" || text == "korvalde") return DisplayConfigInterface::KORVALDE;
  if (text == "CairoFbClipped" || text == "cairo_clipped") return DisplayConfigInterface::CAIRO_CLIPPED;
  return DisplayConfigInterface::CAIRO;
}

// The drawing engine number the main program hands its PostScript engine.
inline int GraphicsEngineNumber(DisplayConfigInterface::GraphicsEngine engine) {
  return engine == DisplayConfigInterface::KORVALDE ? 1 : 102;
}

}  // namespace panelcfg
