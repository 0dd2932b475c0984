// The software LCD driver: a table of driver entries whose only real work is the colour table.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "graphic/graph_host.h"
#include "graphic/lcd.h"

namespace {

// Holds the 256-entry colour table that turns pixel bytes into 0x00RRGGBB values, behind a driver
// table whose init, brightness and switch entries do nothing. Functions that need a driver entry
// fetch it through Driver(), which installs the built-in table on first use, so they work without
// a prior lcd_init. Loading writes g_color_record; the darkness test, lcd_get_color_rgb and
// lcd_convert_frame read that record directly.
struct LcdState {
  uint32_t palette256 = 0;
  lcd_driver_t* driver = nullptr;
  uint32_t initialised = 0;
  uint8_t brightness = 0;
  uint32_t enabled = 0;
};

LcdState g_lcd;
lcd_driver_t g_driver_table{};
lcd_color_record_t g_color_record{};

int DriverInit(uint32_t) { return 0; }
int DriverSetBrightness(int) { return 0; }
void DriverSwitchOn() {}
void DriverSwitchOff() {}

void DriverLoadColors(uint32_t first, uint32_t count, const uint32_t* source) {
  if (source == nullptr || first >= 256) return;
  // Since first is below 256 here, the subtraction cannot wrap: first 250 with count 10 stores six
  // entries. The mask keeps the top byte of stored colours zero.
  count = std::min<uint32_t>(count, 256 - first);
  for (uint32_t i = 0; i < count; ++i) g_color_record.colours[first + i] = source[i] & 0x00FFFFFFu;
}

int DriverSetMode(uint32_t mode, uint32_t, uint32_t) {
  g_color_record.mode = mode;
  return 0;
}

int DriverSplitColor(uint32_t v, float* r, float* g, float* b) {
  if (r) *r = static_cast<float>(((v >> 16) & 255) / 255.0);
  if (g) *g = static_cast<float>(((v >> 8) & 255) / 255.0);
  if (b) *b = static_cast<float>((v & 255) / 255.0);
  return 0;
}

uint32_t DriverResolution() { return 640u | (480u << 16); }

// The driver in force; installs the built-in one when nobody did yet, so that the colour
// operations never call through an empty table.
lcd_driver_t& Driver() {
  if (g_lcd.driver == nullptr) g_lcd.driver = lcd_driver_table_init();
  return *g_lcd.driver;
}

}  // namespace

// Refills the same static table and returns its address; a repeated call resets valid, mode and
// reserved but keeps the colours already loaded.
lcd_driver_t* lcd_driver_table_init() {
  g_color_record.valid = 1;
  g_color_record.mode = 0;
  g_color_record.reserved = 0;
  g_driver_table.init = DriverInit;
  g_driver_table.set_brightness = DriverSetBrightness;
  g_driver_table.unused = nullptr;
  g_driver_table.switch_on = DriverSwitchOn;
  g_driver_table.switch_off = DriverSwitchOff;
  g_driver_table.load_colors = DriverLoadColors;
  g_driver_table.set_mode = DriverSetMode;
  g_driver_table.split_color = DriverSplitColor;
  g_driver_table.resolution = DriverResolution;
  return &g_driver_table;
}

lcd_driver_t* lcd_init() {
  g_lcd.driver = lcd_driver_table_init();
  g_lcd.initialised = 1;
  return g_lcd.driver;
}

uint32_t lcd_is_initialized() { return g_lcd.initialised; }

void lcd_set_brightness(int percent) {
  // A request of 0 becomes 5, so a stored brightness of 0 means that none was set yet.
  percent = std::clamp(percent, 5, 100);
  Driver().set_brightness(percent);
  g_lcd.brightness = static_cast<uint8_t>(percent);
}

uint8_t lcd_get_brightness() { return g_lcd.brightness; }

void lcd_enable() {
  Driver().switch_on();
  g_lcd.enabled = 1;
}

void lcd_disable() {
  Driver().switch_off();
  g_lcd.enabled = 0;
}

uint32_t lcd_is_enabled() { return g_lcd.enabled; }

errorcode_t lcd_set_mode(uint32_t mode, uint32_t arg1, uint32_t arg2) {
  int rc = Driver().set_mode(mode, arg1, arg2);
  if (rc != 0) {
    graph_put_message(static_cast<errorcode_t>(rc), kGraphMsgWarning, 0, static_cast<uint32_t>(errno), 0);
  }
  return 0;
}

void lcd_load_colors(uint32_t first, uint32_t count, const uint32_t* source) {
  Driver().load_colors(first, count, source);
}

int lcd_color_to_rgbf(uint32_t index, float* r, float* g, float* b) {
  // Reads the built-in tables, so loaded colours do not change the answer. The masks wrap the
  // index: in 16-colour mode 18 becomes 2, grey level 47.
  uint32_t rgb = g_lcd.palette256 ? palette_normal[index & 255] : grey_ascending[index & 15];
  return Driver().split_color(rgb, r, g, b);
}

uint32_t lcd_get_resolution() {
  uint32_t v = Driver().resolution();
  return (v & 0xFFFFu) | ((v >> 16) << 16);
}

void lcd_load_palette(uint32_t set) {
  // The high four bits of a pixel byte select the block, the low four the entry in it. Pixel 0x35
  // takes grey_descending[5], 0xAFAFAF, when set is 0, and grey_ascending[5], 0x5F5F5F, otherwise.
  for (uint32_t block = 0; block < 16; ++block) {
    const uint32_t* table;
    if (block == 0) {
      table = set ? all_white : all_black;
    } else if (block == 1) {
      table = set ? all_black : all_white;
    } else if (block % 2 == 0) {
      table = set ? grey_descending : grey_ascending;
    } else {
      table = set ? grey_ascending : grey_descending;
    }
    lcd_load_colors(block * 16, 16, table);
  }
}

// Null until the driver table has been filled once.
lcd_color_record_t* lcd_get_color_table() { return g_color_record.valid ? &g_color_record : nullptr; }

uint32_t* lcd_color_table_entries(lcd_color_record_t* record) { return record ? record->colours : nullptr; }

uint32_t lcd_color_is_dark(uint32_t index) {
  uint32_t v = g_color_record.colours[index & 255];
  uint32_t sum = ((v >> 16) & 255) + ((v >> 8) & 255) + (v & 255);
  // Judges the loaded colour by its unweighted sum: pure red (255) counts as dark, pure yellow
  // (510) does not.
  return sum <= 380 ? 1 : 0;
}

void lcd_get_color_rgb(uint32_t index, uint8_t* r, uint8_t* g, uint8_t* b) {
  uint32_t v = g_color_record.colours[index & 255];
  if (r) *r = static_cast<uint8_t>(v >> 16);
  if (g) *g = static_cast<uint8_t>(v >> 8);
  if (b) *b = static_cast<uint8_t>(v);
}

void lcd_set_palette256(uint32_t flag) { g_lcd.palette256 = flag; }

uint32_t lcd_uses_palette256() { return g_lcd.palette256; }

void lcd_convert_frame(const uint8_t* indices, uint32_t* rgb, size_t count) {
  if (indices == nullptr || rgb == nullptr) return;
  const uint32_t* colours = g_color_record.colours;
  // A byte index cannot pass 255, so the lookup needs no range check.
  for (size_t i = 0; i < count; ++i) rgb[i] = colours[indices[i]];
}
