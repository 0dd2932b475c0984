#pragma once
// What the engine needs of the legacy graphic library and the legacy engines. The legacy
// graphic library serves the palette, LCD and colour-map entries by default; the legacy
// engines and the clipping wrapper install theirs when they are built, and tests install
// their own.
#include <cstdint>

#include "display_osal/base_types.h"

class PS;
struct CursorTarget;

struct LegacyGraphicServices {
  // The palette colour of an index as fractions 0 to 1 (flag16/flag17: what the base
  // colours 16 and 17 become; the engine passes 15 and 0: white and black).
  void (*palette_rgb)(uint32_t index, double* red, double* green, double* blue, uint32_t flag16, uint32_t flag17);
  // 1 with the 256-colour palette, 0 in 16-colour mode.
  uint32_t (*uses_palette256)();
  // The legacy LCD driver: installed once; resolution with the width in the low 16 bits.
  void (*lcd_init)();
  uint32_t (*lcd_is_initialized)();
  uint32_t (*lcd_get_resolution)();
  void (*lcd_load_palette)(uint32_t set);
  // Installs the colour maps of a legacy screen for an inverse flag.
  errorcode_t (*apply_color_map)(uint32_t inverse, void* screen);
  // Sets the raster mode of a legacy engine (getType 11).
  void (*set_raster_mode)(PS* legacy, uint32_t mode);
  // Marks the whole surface changed when the engine is the clipping wrapper; false otherwise.
  bool (*invalidate_if_clipping)(PS* engine);
};

// Installs the services (null restores the defaults). Entries left null keep their default.
// One set for the process: the legacy graphics library they stand for is one.
void ps_set_legacy_services(const LegacyGraphicServices* services);
LegacyGraphicServices ps_legacy_services();

// The text cursor's view of a runtime container (the context): the draw page of its legacy
// screen and its terminal back-end, which draws the cursor. The container's graphic controller
// hands it to the cursor it owns.
bool ps_cursor_target_of_container(void* container, CursorTarget* out);
