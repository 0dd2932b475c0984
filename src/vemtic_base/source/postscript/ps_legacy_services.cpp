#include "ps_legacy_services.h"

#include <mutex>

namespace {

void base_colours_only(uint32_t index, double* red, double* green, double* blue, uint32_t, uint32_t) {
  const double level = index == 16 ? 1.0 : 0.0;
  *red = *green = *blue = level;
}
uint32_t palette256_assumed() { return 1; }
void no_lcd() {}
uint32_t lcd_absent() { return 0; }
void no_palette_set(uint32_t) {}
errorcode_t no_color_map(uint32_t, void*) { return 0; }
void no_raster_mode(PS*, uint32_t) {}
bool not_clipping(PS*) { return false; }

const LegacyGraphicServices kDefaults{base_colours_only, palette256_assumed, no_lcd,        lcd_absent, lcd_absent,
                                      no_palette_set,    no_color_map,       no_raster_mode, not_clipping};

std::mutex g_lock;
LegacyGraphicServices g_services = kDefaults;

template <typename F>
void take(F& slot, F given, F fallback) {
  slot = given ? given : fallback;
}

}  // namespace

void ps_set_legacy_services(const LegacyGraphicServices* services) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!services) {
    g_services = kDefaults;
    return;
  }
  take(g_services.palette_rgb, services->palette_rgb, kDefaults.palette_rgb);
  take(g_services.uses_palette256, services->uses_palette256, kDefaults.uses_palette256);
  take(g_services.lcd_init, services->lcd_init, kDefaults.lcd_init);
  take(g_services.lcd_is_initialized, services->lcd_is_initialized, kDefaults.lcd_is_initialized);
  take(g_services.lcd_get_resolution, services->lcd_get_resolution, kDefaults.lcd_get_resolution);
  take(g_services.lcd_load_palette, services->lcd_load_palette, kDefaults.lcd_load_palette);
  take(g_services.apply_color_map, services->apply_color_map, kDefaults.apply_color_map);
  take(g_services.set_raster_mode, services->set_raster_mode, kDefaults.set_raster_mode);
  take(g_services.invalidate_if_clipping, services->invalidate_if_clipping, kDefaults.invalidate_if_clipping);
}

LegacyGraphicServices ps_legacy_services() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_services;
}
