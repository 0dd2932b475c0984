#pragma once
// Bitmap fonts of the legacy library: the process-wide font list, the built-in 8 x 20 font
// "default8859-1", raster fonts read from Windows 2.x ".fnt" files, derived fonts (bold,
// inverse, underline, overline, strike-through, remapped character set) and the text cursor
// of the terminals. Every glyph is expanded once into an 8-bit mask (255 set, 0 clear).
//
// The font list and the cursor are process globals without locks: they belong to the thread
// that draws legacy graphics.
#include <cstdint>
#include <string>

#include "graphic/graph_types.h"
#include "syscheck/errorcode.h"

// The built-in font description.
struct graph_font_config_t {
  uint8_t width;           // 8
  uint8_t height;          // 20
  uint8_t bytes_per_row;   // 1
  uint8_t spare;           // 0
  const uint8_t* glyphs;   // 256 glyphs of 20 bytes, bit 7 leftmost
  const uint8_t* cursors;  // 4 cursor shapes of 8 x 20 bytes (bit 0x10 used)
};

struct graph_font_t {
  graph_font_t* next;
  char name[256];
  uint16_t size;              // size factor
  uint8_t scaled_when_drawn;  // glyphs stored at factor 1, enlarged by size when drawn
  // Cell width and height in pixels. Wider than the 16 bits of the original record, so that a
  // large size factor from a project cannot wrap the cell size.
  uint32_t width;
  uint32_t height;
  uint16_t first, last;
  uint32_t cell_bytes;
  uint32_t widths[256];      // advance width of each character (already multiplied by size)
  uint8_t* glyphs[256];      // mask of each character, stride = its width at the load factor
  uint8_t* glyph_data;       // one block of 256 x cell_bytes
};

constexpr const char* kGraphBuiltinFontName = "default8859-1";
constexpr uint32_t kGraphFntHeaderBytes = 118;
// Largest glyph width and pixel height accepted from a .fnt file.
constexpr uint32_t kGraphFntMaxExtent = 255;

extern const uint8_t graph_builtin_glyphs[256 * 20];
extern const uint8_t* const graph_cursor_shapes;  // 4 x 160 bytes

void graph_font_config_set(uint8_t spare);
errorcode_t graph_font_config_get(graph_font_config_t* out);

errorcode_t graph_font_load(const char* name, uint32_t size, const uint8_t* bitmaps, uint32_t first, uint32_t last,
                            graph_font_t** out);
// Like graph_font_load, but a font already in the list under this name and size gets the new
// glyphs in place (its record stays, so fonts held by the terminals show the new characters).
errorcode_t graph_font_reload(const char* name, uint32_t size, const uint8_t* bitmaps, uint32_t first,
                              uint32_t last, graph_font_t** out);
errorcode_t graph_font_open(const char* name, uint32_t size, graph_font_t** out);
errorcode_t graph_font_select(const char* base_name, uint32_t base_size, const char* name, uint32_t size,
                              uint32_t flags, const int32_t map[256], graph_font_t** out);
errorcode_t graph_font_free(const char* name, graph_font_t** current);
graph_font_t** graph_fonts_free();
void graph_fonts_reset();
// The first font of the list (null when empty).
graph_font_t* graph_fonts_head();

// Reads a font from a .fnt image in memory (what graph_font_open does with the file's bytes);
// the result is not entered into the font list. Free it with graph_font_destroy.
errorcode_t graph_font_parse_fnt(const uint8_t* data, size_t size, const char* name, uint32_t factor,
                                 graph_font_t** out);
void graph_font_destroy(graph_font_t* font);

// Directory that font ids are looked up in ("font" relative to the working directory unless
// set). A font id is a plain file name: ids with a path separator or ".." are refused.
void graph_font_set_directory(const std::string& directory);
std::string graph_font_directory();

// Style flags of derived fonts.
enum : uint32_t {
  kFontBold = 1,
  kFontInverse = 2,
  kFontUnderline = 4,
  kFontOverline = 8,
  kFontStrike = 16,
};

// Expands glyph bits into a mask: strips of 8 columns, one byte per row, bit 7 leftmost; each
// bit becomes a factor x factor block of 255 or 0. Bytes come from source (file reading is done
// by the callers through graph_font_parse_fnt).
void graph_expand_bitmap(uint8_t* dest, const uint8_t* source, uint32_t width, uint32_t rows, uint32_t factor);

// ---------------------------------------------------------------------------------------------
// The text cursor of a terminal screen: an 8 x 20 cell drawn by setting pixel bit 0x10.

// What the cursor draws on: the runtime container's legacy side answers it.
struct CursorTarget {
  uint8_t* page = nullptr;   // draw page of the legacy screen
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t zoom = 100;        // zoom percent of the legacy back-end
  bool legacy = true;        // the back-end draws on the legacy screen itself
  // For other back-ends: a square-capped line of the given width in colour index 15.
  void (*stroke)(void* context, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width) = nullptr;
  void* context = nullptr;
};
// Fills in what the cursor draws on; answers false while there is nothing to draw on.
using CursorTargetProvider = bool (*)(void* context, CursorTarget* out);

// One cursor per screen, with its blink state; its owner (the graphic controller of a
// container) hands it the provider of its target at construction. Used by the thread that
// draws on that screen only.
class Cursor {
 public:
  // Without a provider the cursor keeps its state and draws nothing.
  explicit Cursor(CursorTargetProvider provider = nullptr, void* context = nullptr);
  virtual ~Cursor() {}
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  void Draw(int32_t x, int32_t y);
  void Erase();
  void EraseIfShown();
  uint8_t Show();
  uint8_t Hide();
  void SetShape(uint32_t n);
  // Where the terminal wants the cell (bottom-left corner, before the zoom mapping); Show and
  // SetShape redraw there. Draws at once when enabled.
  void DrawAt(int32_t x, int32_t y);
  // Draws again where it was requested, when enabled.
  void RedrawIfEnabled();

  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  int32_t requested_x() const { return req_x_; }
  int32_t requested_y() const { return req_y_; }
  uint8_t enabled() const { return enabled_; }
  uint32_t shape() const { return shape_; }
  uint8_t drawn() const { return drawn_; }
  // Back to the state at program start (tests and the graphic controller's restart).
  void Reset();

  // Blinking: a period of 500 ms (on) or none (off), the time since the last restart and the
  // phase. A restart erases the cell and starts with the shown phase.
  void SetBlink(uint32_t on) { blink_period_ = on ? 500 : 0; }
  void SetBlinkPeriod(uint64_t ms) { blink_period_ = ms; }
  void RestartBlink();
  uint64_t BlinkPeriod() const { return blink_period_; }
  uint64_t BlinkElapsed(uint64_t advance_ms) { return blink_elapsed_ += advance_ms; }
  uint32_t BlinkPhase() const { return blink_phase_; }
  void ToggleBlinkPhase() { blink_phase_ = blink_phase_ == 1 ? 0 : 1; }

 private:
  bool Target(CursorTarget* out) const { return provider_ != nullptr && provider_(context_, out); }
  void Paint(bool set);

  CursorTargetProvider provider_ = nullptr;
  void* context_ = nullptr;
  int32_t x_ = 0, y_ = 0;        // mapped position as last drawn
  int32_t req_x_ = 0, req_y_ = 0;  // position as given, before mapping
  uint8_t enabled_ = 0;
  uint32_t shape_ = 0;
  uint32_t width_ = 8;
  uint32_t height_ = 20;
  const uint8_t* mask_ = nullptr;
  uint8_t drawn_ = 0;
  uint64_t blink_period_ = 0;
  uint64_t blink_elapsed_ = 0;
  uint32_t blink_phase_ = 0;
};
