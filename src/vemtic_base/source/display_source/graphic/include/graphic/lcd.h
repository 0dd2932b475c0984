#pragma once
// The software LCD driver of the legacy screen and its palette: the driver table, the 256-entry
// colour table that turns pixel bytes into colours, the built-in colour tables, and the
// conversions between RGB values and colour indices in 16- and 256-colour mode.
#include <cstddef>
#include <cstdint>

#include "graphic/graph_types.h"

// The nine driver entries, in table order.
struct lcd_driver_t {
  int (*init)(uint32_t arg);
  int (*set_brightness)(int percent);
  void (*unused)();  // never filled, never called
  void (*switch_on)();
  void (*switch_off)();
  void (*load_colors)(uint32_t first, uint32_t count, const uint32_t* source);
  int (*set_mode)(uint32_t mode, uint32_t arg1, uint32_t arg2);
  int (*split_color)(uint32_t rgb, float* r, float* g, float* b);
  uint32_t (*resolution)();
};

// The driver colour record: colours[i] is the colour of pixel value i as 0x00RRGGBB.
struct lcd_color_record_t {
  uint32_t valid;
  uint32_t mode;
  uint32_t reserved;
  uint32_t colours[256];
};

lcd_driver_t* lcd_driver_table_init();
lcd_driver_t* lcd_init();
uint32_t lcd_is_initialized();
void lcd_set_brightness(int percent);
uint8_t lcd_get_brightness();
void lcd_enable();
void lcd_disable();
uint32_t lcd_is_enabled();
errorcode_t lcd_set_mode(uint32_t mode, uint32_t arg1, uint32_t arg2);
void lcd_load_colors(uint32_t first, uint32_t count, const uint32_t* source);
int lcd_color_to_rgbf(uint32_t index, float* r, float* g, float* b);
uint32_t lcd_get_resolution();
void lcd_load_palette(uint32_t set);
lcd_color_record_t* lcd_get_color_table();
uint32_t* lcd_color_table_entries(lcd_color_record_t* record);
uint32_t lcd_color_is_dark(uint32_t index);
void lcd_get_color_rgb(uint32_t index, uint8_t* r, uint8_t* g, uint8_t* b);
void lcd_set_palette256(uint32_t flag);
uint32_t lcd_uses_palette256();

// Turns count palette-index pixels into 0x00RRGGBB pixels through the driver colour table
// (what the host's legacy-frame handler does with a shown page).
void lcd_convert_frame(const uint8_t* indices, uint32_t* rgb, size_t count);

// Built-in colour tables (0x00RRGGBB entries).
// The tables are told apart by their address (colour maps hold these pointers).
extern const uint32_t* const palette_normal;    // 256 entries
extern const uint32_t* const palette_inverted;  // 256 entries
extern const uint32_t* const grey_ascending;    // 16 entries
extern const uint32_t* const grey_descending;   // 16 entries
extern const uint32_t all_white[16];
extern const uint32_t all_black[16];
extern const uint8_t rgb_to_color16_table[5][5][5];

// Number of entries of a built-in table (256 or 16), 0 for anything else.
uint32_t graph_table_size(const uint32_t* table);

// Palette conversions.
void graph_color_to_rgb(uint32_t color, double* r, double* g, double* b, uint32_t flag16, uint32_t flag17);
uint8_t graph_rgb_to_color(float r, float g, float b);
uint8_t graph_rgb8_to_color(int r, int g, int b);
uint32_t graph_color16_to_256(uint32_t color);

// The colour mode of the drawing library (both copies, see graph_set_palette256 in graph_screen.h).
uint32_t graph_uses_palette256();
void graph_set_palette256(uint32_t flag);
