/*
 * Keeps one process-wide table of graphic functions and describes a container as a target for the
 * cursor. ps_set_legacy_services fills the table under a lock and ps_legacy_services hands out a
 * copy, so a caller keeps a consistent set while another thread installs a new one. The cursor
 * part collects page, size and zoom from the container's screen and back-end, and passes
 * CursorStroke along as the drawing function.
 */
#include "vemtic_engine/ps_legacy_services.h"

#include <mutex>

#include "graphic/graph_font.h"
#include "graphic/graph_screen.h"
#include "graphic/lcd.h"
#include "vemtic_engine/RuntimeContainer.h"

namespace {

void install_lcd() { lcd_init(); }
errorcode_t apply_map(uint32_t inverse, void* screen) {
  return graph_apply_color_map(inverse, static_cast<graph_screen_t*>(screen));
}
// These two stand in until an engine brings its own, so that callers need no null test.
void no_raster_mode(PS*, uint32_t) {}
bool not_clipping(PS*) { return false; }

// The legacy graphic library serves the palette, the LCD driver and the colour maps; the
// legacy engines and the clipping wrapper add theirs when they exist.
const LegacyGraphicServices kDefaults{graph_color_to_rgb, graph_uses_palette256, install_lcd,    lcd_is_initialized,
                                      lcd_get_resolution, lcd_load_palette,      apply_map,      no_raster_mode,
                                      not_clipping};

std::mutex g_lock;
LegacyGraphicServices g_services = kDefaults;

template <typename F>
void take(F& slot, F given, F fallback) {
  // A null entry takes the default, not the function installed before, so no slot is ever null.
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

namespace {

// Draws one cursor stroke with a back-end, leaving its colour and line width as they were.
void CursorStroke(void* context, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width) {
  PS* ps = static_cast<PS*>(context);
  uint32_t colour = 0;
  ps->currentcolor(&colour);
  double saved_width = 0;
  ps->currentlinewidth(&saved_width);
  ps->setcolorindex(15);
  // Style 2 is PostScript's projecting square cap: the stroke reaches half its width beyond both
  // ends.
  ps->setlinecap(2);
  ps->setlinewidth(width);
  ps->newpath();
  ps->moveto(x0, y0);
  ps->lineto(x1, y1);
  ps->stroke();
  ps->setlinewidth(saved_width);
  ps->setcolor(colour);
}

}  // namespace

// Fails just for a null context. A container without a screen or without a back-end still gives
// true and leaves the matching fields of out untouched, so the caller must preset them.
bool ps_cursor_target_of_container(void* context, CursorTarget* out) {
  auto* container = static_cast<RuntimeContainer*>(context);
  if (container == nullptr) return false;
  graph_screen_t* screen = container->GetLegacyScreen();
  if (screen != nullptr) {
    out->page = graph_get_page_buffer(graph_get_draw_page(screen), screen);
    out->width = screen->width;
    out->height = screen->height;
  }
  PS* backend = container->GetTerminalBackend();
  if (backend != nullptr) {
    out->zoom = backend->currentzoomx();
    out->legacy = backend->isLegacyGraphic() != 0;
    // The stroke function and the context form a pair: CursorStroke casts the context back to PS.
    out->stroke = CursorStroke;
    out->context = backend;
  }
  return true;
}
