// The ANSI and SCO ANSI terminals: control characters, escape letters and CSI sequences of
// the master, drawn cell by cell on the legacy page. The text engine here (cell tables,
// cursor movement, erasing, fonts, pictograms) serves the VT52 and WNX terminals as well.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "display_source/GraphicController.h"
#include "graphic/graph_font.h"
#include "graphic/graph_screen.h"
#include "graphic/lcd.h"
#include "message_component/msg_put.h"
#include "ps_legacy/PS_Legacy.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/terminals.h"

namespace {

// Columns count from 1. tab() takes the first stop beyond the cursor, so a cursor already on stop
// 8 goes to 16.
constexpr int32_t kTabStops[] = {8, 16, 24, 32, 40, 48, 56, 64, 72, 80};
// Foreground (ANSI) or colour index selector (SCO) of the codes 30 to 37.
constexpr uint8_t kColourOfCode[8] = {0, 2, 3, 5, 4, 7, 6, 1};
// Indexed by the selector that kColourOfCode yields: code 34 gives selector 4, and entry 4 here is
// colour index 9.
constexpr int32_t kScoTable[8] = {0, 15, 12, 10, 9, 14, 11, 13};
constexpr uint32_t kEraseRaster = 129;
// Highest index accepted, so at most 225 pictograms are reachable even if the image's table claims
// more.
constexpr int32_t kLastPictogram = 224;

// The final characters of a CSI sequence.
struct CsiFinals {
  // The flags are filled at compile time, so handle_escape needs one lookup per byte. A byte
  // outside this list does not end a sequence but is collected as parameter text. A letter listed
  // here without a case in csi_final, such as 'v', ends the sequence with no effect.
  constexpr CsiFinals() : is() {
    for (const char* p = "ABCDHfJKhlmntvz"; *p; ++p) is[static_cast<uint8_t>(*p)] = true;
  }
  bool is[256];
};
constexpr CsiFinals kCsiFinals;

// Bytes that put_char draws at once outside a sequence: all but BEL..SI and ESC.
inline bool IsTextByte(uint8_t byte) { return byte < 7 || (byte > 15 && byte != 27); }

// One byte as a text of one character.
inline void ShowByte(PS* ps, uint8_t byte) {
  // show takes a zero-terminated text. Byte 0 therefore becomes an empty text, though draw_text
  // still moves one cell on for it.
  const char text[2] = {static_cast<char>(byte), 0};
  ps->show(text);
}

}  // namespace

// With a controller the terminal works on the controller's state blocks and surface; without one
// it creates its own. The surface must be known before init_state, because the cell is measured on
// the back-end reached through it. The final place lifts the 0,0 that init_geometry leaves to cell
// 1,1, and keeps a shared cursor where it is if that lies in the grid.
ansiterm::ansiterm(std::istream* input, std::ostream* output, const MonitorImageRecord* image, TermCtrl* controller,
                   RuntimeContainer* surface) {
  if (!controller) surface_ = surface;
  set_name("Korvalde ANSI Terminal");
  input_ = input;
  output_ = output;
  image_ = image;
  if (controller) {
    parts_provider_ = controller->terminals().image_parts;
    share_blocks(*static_cast<base_terminal*>(controller));
  } else {
    init_state();
  }
  init_grid();
  place(geometry_->column, geometry_->row);
}

const TerminalImageParts* ansiterm::image_parts() const {
  return parts_provider_ && image_ ? parts_provider_(image_) : nullptr;
}

errorcode_t ansiterm::set_option(const MonitorImageRecord* image) {
  image_ = image;
  return 0;
}

// ---- cell tables and cursor placement ----

void ansiterm::init_grid() {
  columns_x_.clear();
  rows_y_.clear();
  PS* ps = backend();
  if (!ps) return;
  double w = 0, h = 0;
  ps->stringwidth("F", &w, &h);
  if (!ps->isLegacyGraphic()) h *= 2;
  if (w <= 0 || h <= 0) {
    msg_put_info(kTermNoCell, kTermMessagePriority, 0, 0, 0);
    grid_->columns = 0;
    grid_->rows = 0;
    return;
  }
  // A page 800 wide is laid out as 640: with a cell 8 wide that gives 80 columns, not 100.
  const int32_t width = page_width_ == 800 ? 640 : page_width_;
  // The grid stores its counts as 16-bit values, so both are capped before the narrowing casts.
  const int32_t columns = std::min<int32_t>(static_cast<int32_t>(width / w), INT16_MAX);
  const int32_t rows = std::min<int32_t>(static_cast<int32_t>(page_height_ / h), INT16_MAX);
  grid_->columns = static_cast<int16_t>(columns);
  grid_->rows = static_cast<int16_t>(rows);
  // Entry 0 is unused, which lets the tables be indexed directly with the 1-based column and row.
  columns_x_.assign(static_cast<size_t>(columns) + 1, 0);
  rows_y_.assign(static_cast<size_t>(rows) + 1, 0);
  // Each position is rounded from the unrounded cell size, so errors do not add up: with w = 7.6,
  // column 3 is at 15.2 and becomes 15, where a rounded width of 8 would give 16.
  for (int32_t c = 1; c <= columns; ++c) columns_x_[c] = term_pixel((c - 1) * w);
  // The y axis runs upwards, so row 1 has the largest value. With a page height of 480 and h = 16,
  // row 1 starts at 464 and row 30 at 0.
  for (int32_t r = 1; r <= rows; ++r) rows_y_[r] = std::max(0, term_pixel(page_height_ - r * h));
}

void ansiterm::place(int32_t column, int32_t row) { place_on(backend(), column, row); }

// Clamps the cell, stores it in the shared geometry and moves the drawing point there. The stored
// position changes even without tables or a back-end; the result only tells whether the drawing
// point was moved.
bool ansiterm::place_on(PS* ps, int32_t column, int32_t row, bool restart_blink) {
  const int32_t columns = grid_->columns;
  // The WNX terminal narrows the rows below the table's length; never beyond the table.
  const int32_t rows = std::min<int32_t>(grid_->rows, static_cast<int32_t>(rows_y_.size()) - 1);
  // This test is what makes every clamped column and row a valid index into its table.
  const bool tables = columns > 0 && rows > 0 && static_cast<int32_t>(columns_x_.size()) > columns;
  // With 80 columns, 95 becomes 80 and 0 becomes 1. Without tables only the lower limit of 1
  // applies.
  column = std::max(1, tables ? std::min(column, columns) : column);
  row = std::max(1, tables ? std::min(row, rows) : row);
  geometry_->column = column;
  geometry_->row = row;
  if (!tables || !ps) return false;
  if (restart_blink) restart_cursor_blink();
  ps->moveto(cell_x(column), cell_y(row));
  return true;
}

void ansiterm::cursor_goto(int32_t column, int32_t row) { place(column, row); }

void ansiterm::cursor_up(int32_t n, bool scroll) {
  // n can be a number sent by the master, so the sum is formed in 64 bits to rule out overflow.
  // From row 2 with n = 5 the target is -3, which is 1 - (-3) = 4 rows above the top: the page
  // scrolls by four cells, at most by its height, and the cursor ends on row 1.
  const int64_t target = int64_t{geometry_->row} - n;
  if (target < 1 && scroll) {
    if (auto* gc = graphics()) {
      gc->ScrollDown(static_cast<uint32_t>(std::min<int64_t>(geometry_->cell_height * (1 - target), page_height_)));
    }
  }
  place(geometry_->column, static_cast<int32_t>(std::max<int64_t>(target, 1)));
}

void ansiterm::cursor_down(int32_t n, bool scroll) {
  const int64_t target = int64_t{geometry_->row} + n;
  const int32_t rows = grid_->rows;
  // The mirror of cursor_up: from row 24 of 25 with n = 3 the target is 27, so the page scrolls up
  // two cells and the cursor stays on row 25.
  if (target > rows && scroll) {
    if (auto* gc = graphics()) {
      gc->ScrollUp(static_cast<uint32_t>(std::min<int64_t>(geometry_->cell_height * (target - rows), page_height_)));
    }
  }
  // The inner maximum keeps the row at 1 when the grid has no rows.
  place(geometry_->column, static_cast<int32_t>(std::min<int64_t>(target, std::max<int32_t>(rows, 1))));
}

void ansiterm::cursor_left(int32_t n) {
  place(static_cast<int32_t>(std::max<int64_t>(int64_t{geometry_->column} - n, 1)), geometry_->row);
}

// Past the last column the cursor either stops there or, with wrap, goes on in the next row: 80 of
// 80 plus 1 gives 81, hence column 1. The row step does not scroll, so on the last row the wrap
// returns to the start of that same row.
void ansiterm::cursor_right(int32_t n, bool wrap) {
  const int32_t columns = grid_->columns;
  int64_t column = int64_t{geometry_->column} + n;
  if (column > columns) {
    if (wrap && columns > 0) {
      cursor_down(1, false);
      column = std::max<int64_t>(column - columns, 1);
    } else {
      column = columns;
    }
  }
  place(static_cast<int32_t>(std::min<int64_t>(column, INT32_MAX)), geometry_->row);
}

// Script is 0 for normal, 1 for raised and 2 for lowered, and one call moves one step: raised goes
// to normal, normal to lowered, and lowered stays. The baseline must change together with it.
void ansiterm::partial_line_down() {
  if (attributes_->script == 0) {
    attributes_->script = 2;
    geometry_->baseline = -1;
  } else if (attributes_->script == 1) {
    attributes_->script = 0;
    geometry_->baseline = 0;
  }
  place(geometry_->column, geometry_->row);
}

// The counterpart of partial_line_down: lowered goes back to normal, normal to raised, and raised
// stays. apply_attribute relies on this pairing to return to script 0.
void ansiterm::partial_line_up() {
  if (attributes_->script == 0) {
    attributes_->script = 1;
    geometry_->baseline = 1;
  } else if (attributes_->script == 2) {
    attributes_->script = 0;
    geometry_->baseline = 0;
  }
  place(geometry_->column, geometry_->row);
}

void ansiterm::tab() {
  for (int32_t stop : kTabStops) {
    if (stop > geometry_->column) {
      place(stop, geometry_->row);
      return;
    }
  }
  // From column 80 on there is no further stop, so the cursor goes to the last column.
  place(grid_->columns, geometry_->row);
}

// The result decides what the caller still has to do. True means that only the stored row changed
// and the caller must call place; false means the cursor has already been placed at 1,1 and the
// caller must leave it there.
bool ansiterm::advance_row() {
  const int32_t row = geometry_->row + 1;
  if (row <= grid_->rows) {
    geometry_->row = row;
    return true;
  }
  // On the last row a zero setting sends the cursor home, while any other value scrolls the page
  // one cell and keeps the cursor on the last row. CSI ?4h stores the 0 and ?4l the 1.
  if (settings_->word[kSetScroll] == 0) {
    place(1, 1);
    return false;
  }
  if (auto* gc = graphics()) gc->ScrollUp(static_cast<uint32_t>(geometry_->cell_height));
  geometry_->row = std::max<int32_t>(grid_->rows, 1);
  return true;
}

void ansiterm::line_feed() {
  if (!advance_row()) return;
  // The column has to be reset before the erase, because erase_line(0) starts at the stored
  // column: with both settings on, the whole new row is cleared.
  if (settings_->word[kSetLfCr]) geometry_->column = 1;
  if (settings_->word[kSetLfErase]) erase_line(0);
  place(geometry_->column, geometry_->row);
}

void ansiterm::carriage_return() {
  // advance_row runs only when the setting is on; when it has sent the cursor home, the return
  // keeps that position.
  if (settings_->word[kSetCrLf] && !advance_row()) return;
  place(1, geometry_->row);
}

// Both colour notations are saved, because the ANSI restore_cursor brings back the foreground and
// the SCO one the selector.
void ansiterm::save_cursor() {
  saved_column_ = geometry_->column;
  saved_row_ = geometry_->row;
  saved_foreground_ = colours_->foreground;
  saved_selector_ = colours_->selector;
}

// ---- erasing ----

void ansiterm::begin_erase() {
  if (!legacy()) return;
  set_layer(colours_->background);
  set_raster(kEraseRaster);
}

// Restores from the shared state rather than from saved copies, so foreground and *raster_mode_
// must hold the current text settings at this point.
void ansiterm::end_erase() {
  if (!legacy()) return;
  set_layer(colours_->foreground);
  set_raster(*raster_mode_);
}

void ansiterm::erase_display(int32_t mode) { fill_erase(mode, grid_->columns, grid_->rows, false); }

// C and R give the extent in cells, so a caller can erase an area other than the grid. Modes 0 and
// 1 work on whole rows, including the cursor's, whatever its column. An unknown mode draws
// nothing, and the cursor does not move.
void ansiterm::fill_erase(int32_t mode, double C, double R, bool erase_page) {
  PS* ps = backend();
  if (!ps) return;
  const double w = geometry_->cell_width, h = geometry_->cell_height, r = geometry_->row;
  begin_erase();
  switch (mode) {
    case 0:
      // The origin is at the bottom left, so the lower part starts at 0. With R = 25, row 20 and h
      // = 16 it covers six rows: 6 * 16 - 2 = 94 units.
      ps->rectfill(0, 0, C * w - 1, (R - r + 1) * h - 2);
      break;
    case 1:
      ps->rectfill(0, (R - r) * h, C * w - 1, R * h - 2);
      break;
    case 2:
      if (colours_->background == 7 && erase_page) {
        ps->erasepage();
      } else if (colours_->background == 7) {
        // setcolorindex replaces the current colour, so it is kept here and put back after the
        // fill.
        const uint32_t saved = ps->currentcolor(nullptr);
        ps->setcolorindex(17);
        ps->rectfill(0, 0, C * w - 1, R * h - 1);
        ps->setcolor(saved);
      } else {
        ps->rectfill(0, 0, C * w - 2, R * h - 2);
      }
      break;
    default:
      break;
  }
  end_erase();
}

// Erases within the cursor's row and leaves the cursor in place. y0 is the row's lower edge, as
// rows count from the top and y from the bottom.
void ansiterm::erase_line(int32_t mode) {
  PS* ps = backend();
  if (!ps) return;
  const double w = geometry_->cell_width, h = geometry_->cell_height;
  const double C = grid_->columns, R = grid_->rows, c = geometry_->column;
  const double y0 = (R - geometry_->row) * h;
  begin_erase();
  switch (mode) {
    case 0:
      // The cursor's own cell is included: at column 10 of 80 with w = 8 the fill starts at 72 and
      // is 71 * 8 - 1 = 567 wide.
      ps->rectfill((c - 1) * w, y0, (C - c + 1) * w - 1, h - 1);
      break;
    case 1:
      ps->rectfill(0, y0, c * w - 1, h - 1);
      break;
    case 2:
      ps->rectfill(0, y0 - 1, C * w - 1, h - 1);
      break;
    default:
      break;
  }
  end_erase();
}

// ---- fonts, national tables, pictograms, colours ----

void ansiterm::apply_font(const TextAttributes& a, int32_t size) {
  PS* ps = backend();
  if (!ps) return;
  std::string name = "Terminal ";
  name += a.active_set ? a.g1 : a.g0;
  if (a.bold) name += " bold";
  if (a.overlined) name += " overlined";
  if (a.underlined) name += " underlined";
  if (a.inverse) name += " invers";
  if (a.crossed) name += " crossed";
  auto select = [&] { return ps->isLegacyGraphic() ? ps->selectfont(name.c_str(), size) : ps->selectfont("arial", 12); };
  if (select() == 0) return;
  // A font the list does not hold yet is built from the image's fonts, when it has them.
  const TerminalImageParts* parts = image_parts();
  if (!parts || (!parts->font1 && !parts->font2 && !parts->font_x)) return;
  const uint32_t none = 0;
  const uint32_t flags = (a.bold ? uint32_t{kFontBold} : none) | (a.inverse ? uint32_t{kFontInverse} : none) |
                         (a.underlined ? uint32_t{kFontUnderline} : none) |
                         (a.overlined ? uint32_t{kFontOverline} : none) | (a.crossed ? uint32_t{kFontStrike} : none);
  const uint32_t font_size = static_cast<uint32_t>(std::max(size, 0));
  // Starts as the current font, so setfont below puts that one back if no build replaces the
  // handle.
  auto* handle = reinterpret_cast<graph_font_t*>(ps->currentfont());
  const char designator = a.active_set ? a.g1 : a.g0;
  int32_t table[256];
  int32_t font_flag = 0;
  auto build = [&](const char* base) {
    if (base) graph_font_select(base, parts->font_size, name.c_str(), font_size, flags, table, &handle);
  };
  if (designator == 'X') {
    for (int32_t k = 0; k < 256; ++k) table[k] = k;
    build(parts->font_x);
  } else {
    // Set '0' is made in two passes: first the letters of national table 'B', then a second build
    // on the same handle that passes real codes just for 0x60 to 0x7F, taken from the graphics
    // font.
    national_table(designator == '0' ? 'B' : designator, table, &font_flag);
    build(font_flag ? parts->font2 : parts->font1);
    if (designator == '0') {
      for (int32_t k = 0; k < 256; ++k) table[k] = (k >= 0x60 && k <= 0x7F) ? k : -1;
      build(parts->graphics_font);
    }
  }
  ps->setfont(reinterpret_cast<PSFontRecord*>(handle));
  select();
}

// Starts from the identity mapping and applies the first entry whose designator matches. Without a
// match the table stays the identity and font_flag is not written, so the caller has to preset it.
void ansiterm::national_table(char designator, int32_t table[256], int32_t* font_flag) const {
  for (int32_t k = 0; k < 256; ++k) table[k] = k;
  const TerminalImageParts* parts = image_parts();
  if (!parts || !parts->national_tables) return;
  const uint32_t count = std::min<uint32_t>(parts->national_count, 12);
  for (uint32_t e = 0; e < count; ++e) {
    // An entry is 42 bytes: designator, font flag and 20 pairs of new and old code. Pair 3, for
    // example, is at bytes 8 and 9; a new code of 0 marks a pair without replacement.
    const uint8_t* entry = parts->national_tables + e * 42;
    if (entry[0] != static_cast<uint8_t>(designator)) continue;
    if (font_flag) *font_flag = entry[1];
    for (int32_t p = 0; p < 20; ++p) {
      const uint8_t now = entry[2 + 2 * p], old = entry[3 + 2 * p];
      if (now != 0) table[old] = now;
    }
    return;
  }
}

void ansiterm::show_pictogram(int32_t n) {
  const TerminalImageParts* parts = image_parts();
  PS* ps = backend();
  // The number comes from the master: only pictograms the table really holds are drawn.
  if (!ps || !parts || !parts->pictograms || n < 0 || n > kLastPictogram ||
      static_cast<uint32_t>(n) >= parts->pictogram_count)
    return;
  const int32_t column = geometry_->column, row = geometry_->row;
  if (column >= static_cast<int32_t>(columns_x_.size()) || row >= static_cast<int32_t>(rows_y_.size())) return;
  // The table gives the lower edge of the row; adding the cell height less 1 moves the point to
  // the cell's top line.
  ps->moveto(columns_x_[column], rows_y_[row] + geometry_->cell_height - 1);
  // Each pictogram takes 800 bytes, so number 3 starts at offset 2400.
  ps->show_rawimage(reinterpret_cast<const PSRawImage*>(parts->pictograms + static_cast<size_t>(n) * 800));
}

void ansiterm::set_flash_timing(int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
  // Each value is limited to 0 to 255 and then multiplied by 100: 5 becomes 500 and 300 becomes
  // 25500.
  auto limit = [](int32_t v) { return static_cast<uint32_t>(std::max(0, std::min(v, 255)) * 100); };
  RuntimeContainer* c = container();
  if (!c) return;
  graph_set_flash_timing(limit(p0), limit(p1), limit(p2), limit(p3), vemtic::engine::LegacyScreen(*c));
}

void ansiterm::set_attribute_colour(int32_t r, int32_t g, int32_t b, int32_t index) {
  RuntimeContainer* c = container();
  if (!c || index < 0 || index > 31) return;
  // Eight colours per set: index 19 is set 2, colour 3. Indexes 0 to 7 have no set of their own
  // and change the colour in all four sets.
  const uint32_t set = static_cast<uint32_t>(index / 8), colour = static_cast<uint32_t>(index % 8);
  const uint32_t bright = (r != 0 && g != 0 && b != 0) ? 1 : 0;
  if (set == 0) {
    for (uint32_t s = 0; s < 4; ++s) graph_set_attribute_color(s, colour, bright, vemtic::engine::LegacyScreen(*c));
  } else {
    graph_set_attribute_color(set, colour, bright, vemtic::engine::LegacyScreen(*c));
  }
}

// Changes one attribute in the shared block and then selects the matching font. Returns 0 for a
// known code and 1 for an unknown one; the font is selected again in both cases.
errorcode_t ansiterm::apply_attribute(int32_t code) {
  if (!container()) return kRomNoContainer;
  TextAttributes& a = *attributes_;
  errorcode_t known = 0;
  switch (code) {
    case 0:
      a.bold = a.overlined = a.underlined = a.inverse = a.crossed = 0;
      // One step brings either script back to 0. After the first line has acted, script is 0, so
      // the second cannot fire as well.
      if (a.script == 1) partial_line_down();
      if (a.script == 2) partial_line_up();
      break;
    case 1: a.bold = 1; break;
    case 21: a.bold = 0; break;
    case 2: a.overlined = 1; break;
    case 22: a.overlined = 0; break;
    case 4: a.underlined = 1; break;
    case 24: a.underlined = 0; break;
    case 7: a.inverse = 1; break;
    case 27: a.inverse = 0; break;
    case 9: a.crossed = 1; break;
    case 29: a.crossed = 0; break;
    case 50:
      // Toggles between normal and lowered; raised text is left as it is. Code 55 does the same
      // between normal and raised.
      if (a.script == 0) partial_line_down();
      else if (a.script == 2) partial_line_up();
      break;
    case 51: a.bold ^= 1; break;
    case 52: a.overlined ^= 1; break;
    case 54: a.underlined ^= 1; break;
    case 57: a.inverse ^= 1; break;
    case 59: a.crossed ^= 1; break;
    case 55:
      if (a.script == 0) partial_line_up();
      else if (a.script == 1) partial_line_down();
      break;
    default:
      if (code >= 30 && code <= 37) {
        colours_->foreground = kColourOfCode[code - 30];
        if (legacy()) set_layer(colours_->foreground);
      } else if (code >= 90 && code <= 93) {
        *raster_mode_ = static_cast<uint8_t>(code - 90);
        if (legacy()) set_raster(*raster_mode_);
      } else {
        known = 1;
      }
      break;
  }
  apply_font(a, 1);
  return known;
}

// ---- modes and reports ----

void ansiterm::set_mode_number(int32_t n) {
  int32_t* w = settings_->word;
  switch (n) {
    case 2: w[kSetKeysToMaster] = 0; break;
    case 20: w[kSetCrLf] = 1; break;
    case 22: w[kSetLfCr] = 1; break;
    case 23: w[kSetAnswerEot] = 1; break;
    case 24: w[kSetAnswerCr] = 1; break;
    case 26: w[kSetStored26] = 1; break;
    case 27:
      // The flag bits record the cursor's state even when there is no cursor object to act on.
      geometry_->flags &= ~1;
      if (Cursor* c = text_cursor()) c->Hide();
      break;
    case 29:
      if (Cursor* c = text_cursor()) c->SetBlink(1);
      geometry_->flags |= 2;
      break;
    case 37: w[kSetNoDrain] = 0; break;
    case 50: w[kSetStored50] = 1; break;
    case 60: w[kSetStored50] = 0; break;
    default: break;
  }
}

void ansiterm::reset_mode_number(int32_t n) {
  int32_t* w = settings_->word;
  switch (n) {
    case 2: w[kSetKeysToMaster] = 1; break;
    case 20: w[kSetCrLf] = 0; break;
    case 22: w[kSetLfCr] = 0; break;
    case 23: w[kSetAnswerEot] = 0; break;
    case 24: w[kSetAnswerCr] = 0; break;
    case 26: w[kSetStored26] = 0; break;
    case 27:
      geometry_->flags |= 1;
      if (Cursor* c = text_cursor()) c->Show();
      break;
    case 29:
      if (Cursor* c = text_cursor()) c->SetBlink(0);
      geometry_->flags &= ~2;
      break;
    case 37: w[kSetNoDrain] = 1; break;
    case 50: w[kSetStored50] = 0; break;
    case 60: w[kSetStored50] = 1; break;
    default: break;
  }
}

void ansiterm::set_modes(bool on) {
  for (int32_t k = 0; k < parameter_count(); ++k) {
    const char* field = fields_[k];
    // Each parameter needs its own question mark: in "?4;7" the second field is plain mode 7, not
    // ?7. Empty fields match nothing and are ignored. The cast is needed because isalnum is
    // undefined for negative values.
    if (std::isalnum(static_cast<unsigned char>(field[0]))) {
      on ? set_mode_number(parameter(k)) : reset_mode_number(parameter(k));
    } else if (std::strcmp(field, "?4") == 0) {
      settings_->word[kSetScroll] = on ? 0 : 1;
    } else if (std::strcmp(field, "?7") == 0) {
      settings_->word[kSetWrap] = on ? 1 : 0;
    } else if (std::strcmp(field, "?9") == 0) {
      settings_->word[kSetLfErase] = on ? 1 : 0;
    }
  }
}

void ansiterm::status_report(int32_t n) {
  if (n == 5) {
    write_answer("\x1b[0n", 4);
    answer_suffix();
  } else if (n == 6) {
    // Two 32-bit numbers with the sign and the fixed characters need at most 27 bytes, so the
    // answer is never cut and size is its real length.
    char text[40];
    const int size = std::snprintf(text, sizeof text, "\x1b[%d;%dR", geometry_->column, geometry_->row);
    write_answer(text, static_cast<size_t>(size));
    answer_suffix();
  }
}

// ---- the byte stages ----

errorcode_t ansiterm::process_input() {
  if (!input_) return 0;
  const int byte = input_->get();
  // The end of the input returns 0, the same as a byte that was handled.
  if (byte == std::char_traits<char>::eof()) return 0;
  return put_char(static_cast<uint8_t>(byte));
}

errorcode_t ansiterm::put_char(uint8_t byte) {
  // Text outside a sequence passes the control and escape stages untouched (they consume only
  // BEL..SI and ESC, and states 0 and 1 consume nothing): draw it at once. A terminal with a
  // control stage of its own brings its own put_char.
  if (IsTextByte(byte) && escape_state_ <= 1 && escape_state_ >= 0) {
    escape_state_ = 0;
    return draw_char(byte);
  }
  // Each stage returns 1 to pass the byte on; any other result ends its processing here.
  errorcode_t rc = handle_control_char(byte);
  if (rc != 1) return rc;
  rc = handle_escape(byte);
  if (rc != 1) return rc;
  return draw_char(byte);
}

// Runs before the escape stage, so control characters act in the middle of a sequence too. State 1
// then drops that sequence, and its remaining bytes are treated as text. ESC instead starts a new
// sequence at once.
errorcode_t ansiterm::handle_control_char(uint8_t byte) {
  switch (byte) {
    case 7:
      // The bell is silent on this display: the beep hook has nothing to do.
      break;
    case 8: cursor_left(1); break;
    case 9: tab(); break;
    case 10:
    case 11:
    case 12: line_feed(); break;
    case 13: carriage_return(); break;
    case 14:
      attributes_->active_set = 1;
      apply_font(*attributes_, 1);
      break;
    case 15:
      attributes_->active_set = 0;
      apply_font(*attributes_, 1);
      break;
    case 27:
      escape_state_ = 2;
      return 0;
    default:
      return 1;
  }
  escape_state_ = 1;
  return 0;
}

errorcode_t ansiterm::draw_char(uint8_t byte) {
  draw_text(&byte, 1);
  return 0;
}

// Has the same effect as put_char for each byte, but passes text on in runs. The state is tested
// again in each round, because put_char may have opened or closed a sequence.
void ansiterm::put_block(const uint8_t* data, uint32_t size) {
  uint32_t k = 0;
  while (k < size) {
    // Text outside a sequence, as put_char takes it straight to draw_char, is drawn as a run.
    if (escape_state_ <= 1 && escape_state_ >= 0) {
      const uint32_t n = term_run_before(data + k, size - k, [](uint8_t b) { return !IsTextByte(b); });
      if (n > 0) {
        escape_state_ = 0;
        draw_text(data + k, n);
        k += n;
        continue;
      }
    }
    put_char(data[k++]);
  }
}

void ansiterm::draw_text(const uint8_t* bytes, uint32_t n) {
  PS* ps = backend();
  const bool drawn = ps && !columns_x_.empty();
  // The blink restarts (erasing the cursor's cell) before the first character. Nothing of the
  // run draws the cursor again, so a restart before each character would leave it the same.
  if (drawn) restart_cursor_blink();
  uint32_t i = 0;
  while (i < n) {
    if (drawn) ShowByte(ps, bytes[i]);
    ++i;
    // One cell to the right; the end of the row takes the general path (wrap or stop).
    if (geometry_->column >= grid_->columns) {
      cursor_right(1, settings_->word[kSetWrap] != 0);
      continue;
    }
    if (!place_on(ps, geometry_->column + 1, geometry_->row, false) || !drawn) continue;
    // The cursor is on a cell of the tables now: the next cells of its row differ in x alone.
    const int32_t columns = grid_->columns;
    const int32_t y = cell_y(geometry_->row);
    int32_t column = geometry_->column;
    // Stops at the last column and leaves its character to the outer loop. With 80 columns, five
    // bytes from column 77 go like this: the outer loop draws 77, this one 78 and 79, the outer
    // one 80 with the wrap, and the fifth byte lands in column 1.
    while (i < n && column < columns) {
      ShowByte(ps, bytes[i++]);
      geometry_->column = ++column;
      ps->moveto(cell_x(column), y);
    }
  }
}

// State 2 follows ESC, 5 collects a CSI sequence, and 7 and 8 wait for the designator of G0 or G1.
// Other states fall back to 0 and return 1, which lets the byte be drawn.
errorcode_t ansiterm::handle_escape(uint8_t byte) {
  switch (escape_state_) {
    case 0:
      return 1;
    case 2:
      return handle_escape_char(byte);
    case 5:
      if (kCsiFinals.is[byte]) {
        csi_final(byte);
        escape_state_ = 0;
        return 0;
      }
      // A longer sequence than the buffer holds keeps its first bytes only.
      if (raw_pos_ < kRawBytes) raw_[raw_pos_++] = static_cast<char>(byte);
      return 0;
    case 7:
    case 8:
      (escape_state_ == 7 ? attributes_->g0 : attributes_->g1) = static_cast<char>(byte);
      apply_font(*attributes_, 1);
      escape_state_ = 0;
      return 0;
    default:
      escape_state_ = 0;
      return 1;
  }
}

errorcode_t ansiterm::handle_escape_char(uint8_t byte) {
  // The state is cleared first, so only the cases that expect more bytes set it again. An unknown
  // letter returns 1 and is drawn as text.
  escape_state_ = 0;
  switch (byte) {
    case '(': escape_state_ = 7; break;
    case ')': escape_state_ = 8; break;
    case '7': save_cursor(); break;
    case '8': restore_cursor(); break;
    case 'A': cursor_up(1, false); break;
    case 'B':
    case 'D': cursor_down(1, false); break;
    case 'C': cursor_right(1, false); break;
    case 'E': cursor_down(1, true); break;
    case 'K': partial_line_down(); break;
    case 'L': partial_line_up(); break;
    case 'M': cursor_up(1, true); break;
    case 'Y': break;
    case 'Z':
      write_answer("\x1b/Z", 3);
      answer_suffix();
      start_input_timer();
      break;
    case '[':
      escape_state_ = 5;
      raw_pos_ = 0;
      break;
    // Only leaves a request for whoever reads request_; no state is reset here.
    case 'c': request_ = kTermRequestFinished; break;
    default: return 1;
  }
  return 0;
}

// Splits the collected bytes at the semicolons: "12;5" gives the fields "12" and "5" and
// last_parameter_ 1. Clearing all fields first also supplies the zero that ends each one.
void ansiterm::parse_parameters() {
  raw_[std::min(raw_pos_, static_cast<int32_t>(kRawBytes))] = 0;
  std::memset(fields_, 0, sizeof fields_);
  last_parameter_ = 0;
  int32_t length = 0;
  for (const char* p = raw_; *p; ++p) {
    if (*p == ';') {
      // Parameters beyond the twentieth are dropped; the last field keeps its own.
      if (last_parameter_ + 1 < kFields) {
        ++last_parameter_;
        length = 0;
      } else {
        // Marks the last field as full, so the characters of surplus parameters are not appended
        // to it.
        length = kFieldChars;
      }
      continue;
    }
    if (length < kFieldChars) fields_[last_parameter_][length++] = *p;
  }
  raw_pos_ = 0;
}

// A missing or empty parameter reads as 0, and reading stops at the first character that is no
// digit, so "?4" is 0 as well. set_modes therefore compares such fields as text.
int32_t ansiterm::parameter(int32_t index) const {
  if (index < 0 || index > last_parameter_) return 0;
  int32_t value = 0;
  for (const char* p = fields_[index]; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  return value;
}

void ansiterm::csi_final(uint8_t final_byte) {
  parse_parameters();
  const int32_t p0 = parameter(0);
  switch (final_byte) {
    case 'A': cursor_up(p0, false); break;
    case 'B': cursor_down(p0, false); break;
    case 'C': cursor_right(p0, false); break;
    case 'D': cursor_left(p0); break;
    case 'H':
    // The row comes first in the sequence: 5;10 goes to column 10, row 5. Without numbers both are
    // 0, which place raises to 1, so the cursor goes home.
    case 'f': cursor_goto(parameter(1), p0); break;
    case 'J': erase_display(p0); break;
    case 'K': erase_line(p0); break;
    case 'h': set_modes(true); break;
    case 'l': set_modes(false); break;
    case 'm':
      for (int32_t k = 0; k < parameter_count(); ++k) apply_attribute(parameter(k));
      break;
    case 'n':
      status_report(p0);
      start_input_timer();
      break;
    case 't': set_flash_timing(p0, parameter(1), parameter(2), parameter(3)); break;
    case 'z': show_pictogram(p0); break;
    default: break;
  }
}

// Sends the stored position, font, layer and raster to the back-end again, so that drawing matches
// the shared state blocks. An unfinished sequence is dropped.
errorcode_t ansiterm::enter() {
  escape_state_ = 0;
  if (!container()) return kRomNoContainer;
  place(geometry_->column, geometry_->row);
  if (legacy()) {
    apply_font(*attributes_, 1);
    set_layer(colours_->foreground);
    set_raster(*raster_mode_);
  } else {
    apply_font(*attributes_, 10);
    if (PS* ps = backend()) ps->setrgbcolor(1, 1, 1);
  }
  return 0;
}

void ansiterm::restore_cursor() {
  cursor_goto(saved_column_, saved_row_);
  colours_->foreground = saved_foreground_;
  // The foreground is restored in the state in any case, but the layer is set only on a legacy
  // page without the 256-colour palette.
  if (legacy() && !graph_uses_palette256()) set_layer(colours_->foreground);
}

// ---- SCO ANSI ----

real_ansiterm::real_ansiterm(std::istream* input, std::ostream* output, const MonitorImageRecord* image,
                             TermCtrl* controller, RuntimeContainer* surface)
    : ansiterm(input, output, image, controller, surface) {
  set_name("SCO ANSI Terminal");
}

// The mask keeps any selector inside the eight entries; init_colors may read a larger one, and 9,
// for instance, counts as 1.
int32_t real_ansiterm::sco_colour(uint8_t selector) { return kScoTable[selector & 7]; }

errorcode_t real_ansiterm::enter() {
  escape_state_ = 0;
  place(geometry_->column, geometry_->row);
  apply_font(*attributes_, 1);
  if (legacy()) set_layer(7);
  return 0;
}

// Only codes 30 to 37 differ from the ANSI terminal: they set the selector and a colour index and
// leave the foreground alone. Code 31 gives selector 2 and colour index 12.
errorcode_t real_ansiterm::apply_attribute(int32_t code) {
  if (code < 30 || code > 37) return ansiterm::apply_attribute(code);
  if (!container()) return kRomNoContainer;
  colours_->selector = kColourOfCode[code - 30];
  if (PS* ps = backend()) ps->setcolorindex(sco_colour(colours_->selector));
  apply_font(*attributes_, 1);
  return 0;
}

void real_ansiterm::restore_cursor() {
  cursor_goto(saved_column_, saved_row_);
  colours_->selector = saved_selector_;
  if (PS* ps = backend()) ps->setcolorindex(sco_colour(colours_->selector));
}
