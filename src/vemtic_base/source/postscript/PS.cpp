/*
 * Supplies do-nothing defaults for a PostScript drawing backend, together with colour handling
 * that ends in setrgbcolor or setLegacyGraphicColor. While flashing is on and the host reports the
 * flash phase, the colour setters draw base colour 1 instead and keep the wanted value in
 * requested_color_, where -1 means that nothing is hidden. currentcolor reads that value back, so
 * the setters and the getter have to agree on it.
 */
#include "vemtic_engine/PS.h"

#include <cstdio>
#include <cstdlib>

#include "display_std_lib/settings.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_legacy_services.h"

namespace {

// The 16-colour palette has no entries 16 and 17: the base colours become white and black.
int32_t to_palette16(int32_t index) {
  if (index == 17) return 0;
  if (index == 16) return 15;
  return index;
}

// Expects a component from 0 to 1. Taking off u >> 8 only matters at the top: 1.0 gives 256 - 1 =
// 255, while 0.5 stays 128. A byte divided by 255.0 in setcolor comes back unchanged.
uint32_t to_byte(double component) {
  const uint32_t u = static_cast<uint32_t>(component * 256.0);
  return u - (u >> 8);
}

}  // namespace

PS::PS(PsBackendHost& host) : host_(host) {}
PS::~PS() = default;

void PS::setupscreen(uint32_t, uint32_t, bool_t, double, double) {}
void PS::setrgbacolor(double red, double green, double blue, double) { setrgbcolor(red, green, blue); }
errorcode_t PS::flushpage() { return 0; }
int32_t PS::selectfontfile(const char*, double) { return 0; }
void PS::show_start(const char*, bool_t, double, double) {}
void PS::show_end() {}
void PS::dumpppm(const char*) {}

std::string PS::DefaultDumpPath(const char* engine, std::atomic<uint32_t>& counter) {
  // Names repeat after 20 dumps, so later dumps reuse the paths of earlier ones; the atomic step
  // gives concurrent callers different counts.
  const unsigned n = counter.fetch_add(1) % 20;
  return vemtic::settings::SystemPath("/tmp/" + std::string(engine) + "_" + std::to_string(n) + ".ppm");
}
bool_t PS::isClippingSupported() { return 0; }
void PS::setClippingEnabled(bool_t on) { clipping_enabled_ = on; }
bool_t PS::isClippingEnabled() { return clipping_enabled_; }
void PS::invalidate() {}
void PS::beginpart() {}
void PS::endpart() {}
void PS::show_image(const char*) {}
bool_t PS::isLegacyGraphic() { return 0; }
void PS::gradient_linear(double, double, double, double) {}
void PS::gradient_radial(double, double, double) {}
void PS::gradient_color_stop_rgb(double, double, double, double) {}
void PS::gradient_color_stop_rgba(double, double, double, double, double) {}
void PS::gradient_reset() {}
void PS::gradient_size(double, double) {}
void PS::gradient_boundingbox(double, double, double, double) {}
void PS::gradient_finish() {}
void PS::setLegacyGraphicColor(int32_t) {}

void PS::setflash(uint32_t on) {
  // Set before setcolor, which tests it; currentcolor then supplies the colour to hide or to bring
  // back.
  flashing_ = on;
  setcolor(currentcolor(nullptr));
}

// Draws with a palette index: straight into the legacy graphic in 16-colour mode, else as the
// palette's RGB colour.
void PS::drawIndexColor(int32_t index) {
  const LegacyGraphicServices palette = ps_legacy_services();
  if (isLegacyGraphic() && !palette.uses_palette256()) {
    setLegacyGraphicColor(to_palette16(index));
    return;
  }
  double r = 0.0, g = 0.0, b = 0.0;
  palette.palette_rgb(static_cast<uint32_t>(index), &r, &g, &b, 15, 0);
  setrgbcolor(r, g, b);
}

void PS::setcolorindex(int32_t index) {
  if (flashing_ && host_.GetFlashPhase()) {
    requested_color_ = index;
    index = static_cast<int32_t>(host_.GetBaseColor(1));
  } else {
    requested_color_ = -1;
  }
  // 18 and 19 stand for the host's base colours 0 and 1 and are resolved before the palette
  // lookup.
  if (index == 18) index = static_cast<int32_t>(host_.GetBaseColor(0));
  else if (index == 19) index = static_cast<int32_t>(host_.GetBaseColor(1));
  drawIndexColor(index);
}

void PS::setcolor(uint32_t colour) {
  if (flashing_ && host_.GetFlashPhase()) {
    drawIndexColor(static_cast<int32_t>(host_.GetBaseColor(1)));
    requested_color_ = static_cast<int32_t>(colour);
    return;
  }
  requested_color_ = -1;
  setrgbcolor(((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0);
}

uint32_t PS::currentcolor(uint32_t* out) {
  double r = 0.0, g = 0.0, b = 0.0;
  currentrgbcolor(&r, &g, &b);
  const uint32_t packed = (to_byte(r) << 16) | (to_byte(g) << 8) | to_byte(b);
  uint32_t result = packed;
  // With base colour 17, a black page and a requested 0xFF0000, the result is 0xFF0000; with -1
  // stored, black is reported as it is.
  const uint32_t background = host_.GetBaseColor(1);
  // The page shows the background that the flash phase put in place of the real colour.
  if ((background == 17 && packed == 0x000000) || (background == 16 && packed == 0xFFFFFF)) {
    if (requested_color_ != -1) result = static_cast<uint32_t>(requested_color_);
  }
  if (out) *out = result;
  return result;
}

void ps_check_failed(const char* expression, const char* function, const char* file) {
  std::fprintf(stderr, "%s: %s: Assertion `%s' failed.\n", file, function, expression);
  // abort need not flush streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}
