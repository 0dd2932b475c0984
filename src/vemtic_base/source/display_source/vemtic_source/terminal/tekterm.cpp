// The Tektronix terminal: 4010 graphic modes with their coordinate addresses and the 4100
// escape command groups, drawn on the legacy page with the origin at the bottom left.
//
// A byte passes the control stage (BEL and ESC always, the mode and cursor characters only
// outside a sequence), then the escape stage (the command groups), and what both pass on goes
// to the current mode.
#include "vemtic_source/tekterm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datetime/time_date.h"
#include "display_osal/display_osal.h"
#include "display_source/GraphicController.h"
#include "graphic/graph_font.h"
#include "message_component/msg_put.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PS.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/monitor_image.h"
#include "vemtic_source/rom_image.h"

namespace {

// Raster mode used while erasing. Each drawing routine that sets it puts *raster_mode_ back
// afterwards.
constexpr uint32_t kEraseRaster = 129;
constexpr int32_t kAlphaTop = 20;  // the alpha home line lies this far below the top
// The escape state inside a group is this number plus the letter's index in kGroups: 'I' gives 12,
// 'T' gives 17.
constexpr int32_t kGroupState = 12;
constexpr char kGroups[] = "IKLMRT";
// The version the status report 0 tells the master.
constexpr const char* kFirmwareVersion = "2.032";
constexpr const char* kBuildDate = "Mar 11 2020";

// The parameters of one command, in order: l a single low byte, i an integer, a an integer
// array, p an address, b a raw byte; x takes every byte up to ESC or BEL.
struct TekCommand {
  uint8_t group, letter;
  const char* kinds;
};
// A command listed here without a case in run_command() still needs its entry: it makes the
// parameter bytes be consumed instead of passing on to the current mode as text or coordinates.
constexpr TekCommand kCommands[] = {
    {'I', 'Q', "l"},   {'K', 'C', ""},    {'K', 'E', "l"},    {'K', 'F', "l"},   {'K', 'L', "l"},   {'K', 'R', "l"},
    {'K', 'V', ""},    {'L', 'F', "p"},   {'L', 'G', "p"},    {'L', 'H', "p"},   {'L', 'C', "x"},   {'M', 'D', "a"},
    {'M', 'E', "i"},   {'M', 'G', "i"},   {'M', 'L', "i"},    {'M', 'S', "i"},   {'M', 'T', "i"},   {'M', 'V', "i"},
    {'M', 'Z', "i"},   {'M', 'a', "i"},   {'M', 'b', "i"},    {'M', 'c', "b"},   {'M', 'z', "b"},   {'M', 'd', "b"},
    {'M', 'f', "iii"}, {'M', 'g', "iii"}, {'M', 'h', "i"},    {'M', 'l', "i"},   {'M', 'r', "i"},   {'M', 's', "i"},
    {'M', 'v', "bbb"}, {'M', 'w', "bbbbbbbbbbb"},             {'M', 'x', "bbbbbbbbbbbbbbbbbbb"}, {'M', 'y', "b"},
    {'R', 'B', "i"},   {'R', 'C', "i"},   {'R', 'G', "a"},    {'R', 'P', "b"},   {'R', 'T', "b"},   {'R', 'Y', "b"},
    {'R', 'R', "ppi"}, {'R', 'S', "pp"},  {'T', 'F', "a"},    {'T', 'P', "iiii"},
};

const TekCommand* FindCommand(uint8_t group, uint8_t letter) {
  for (const TekCommand& c : kCommands) {
    if (c.group == group && c.letter == letter) return &c;
  }
  return nullptr;
}

// Joins both letters into one constant usable as a case label: 'I', 'Q' gives 0x4951.
constexpr uint16_t Key(uint8_t group, uint8_t letter) { return static_cast<uint16_t>(group << 8 | letter); }

// Incremental plot: eight characters that also choose the colour 0..7, one that keeps it.
struct Direction {
  uint8_t first, letter;
  int32_t dx, dy;
};
// The coloured ranges and the letters do not overlap, so the order of entries does not matter.
// Byte 0x33 moves up and right in colour 3; 'E' makes the same move in the current colour.
constexpr Direction kDirections[] = {{0x28, 'A', 1, 0},   {0x30, 'E', 1, 1},   {0x38, 'D', 0, 1},
                                     {0x58, 'F', -1, 1},  {0x60, 'B', -1, 0},  {0x68, 'J', -1, -1},
                                     {0x70, 'H', 0, -1},  {0x78, 'I', 1, -1}};

// A tuple's text as a decimal number (0 when missing); the text is cut at 255 characters.
int32_t TupleNumber(const MonitorParameters& parameters, tuple_id_t id) {
  uint8_t data[256] = {};
  uint16_t length = 0;
  if (parameters.TupleRead(0, id, data, 255, &length) != 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data),
                                                                     std::min<size_t>(length, 255)));
  // strtoll saturates on overflow and gives 0 for text without a leading number; the clamp below
  // then brings the result into 32 bits.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, value)));
}

int32_t Divide(int64_t a, int64_t b) { return b == 0 ? 0 : static_cast<int32_t>(a / b); }

// A back-end's page size as an integer, whatever the back-end answers.
int32_t PageSize(double value) {
  // Written as a negated test so that NaN gives 0 as well.
  if (!(value > 0)) return 0;
  return value < INT16_MAX ? static_cast<int32_t>(value) : INT16_MAX;
}

}  // namespace

// Turns the integer array of one command into either a page to show or a viewport. H is the page
// height in pixels and R the address range in y; the third to fifth values are scaled by H / R.
// With H 480, R 768 and the values 0, 1, 384, s becomes 240 and the result is a viewport. The
// array must hold as many values as count says, up to the five that are read.
TekPageWindow tek_page_window(const int32_t* a, int32_t count, int32_t H, int32_t R) {
  TekPageWindow w;
  auto show = [&](int32_t page) {
    w.viewport = false;
    w.page = static_cast<uint32_t>(page);
    return w;
  };
  auto viewport = [&](int32_t s, int32_t t, int32_t u) {
    w.viewport = true;
    w.x = a[0], w.y = a[1], w.s = s, w.t = t, w.u = u;
    return w;
  };
  if (count < 1) return show(0);
  if (count == 1) return show(a[0]);
  // Without a given height s is a sixth of the page, 80 pixels of 480. The same value replaces
  // heights that do not fit together below.
  if (count == 2) return viewport(H / 6, 0, 0);
  const int32_t s = Divide(int64_t{a[2]} * H, R);
  // The two extremes need no split: nothing means the first page alone, the full height the second
  // page alone.
  if (s == 0) return show(a[0]);
  if (s == H) return show(a[1]);
  if (count == 3) return viewport(s, 0, 0);
  const int32_t u = Divide(int64_t{a[3]} * H, R);
  if (int64_t{s} + u > H) return viewport(H / 6, 0, 0);
  if (count == 4) return viewport(s, 0, u);
  const int32_t t = Divide(int64_t{a[4]} * H, R);
  // s and t together must reach the page height. With H 480 and s 240, t 240 is accepted, while t
  // 200 falls back to s 80 and t 0.
  if (int64_t{s} >= int64_t{H} - t) return viewport(s, t, u);
  return viewport(H / 6, 0, u);
}

// Gives the integers of status report n in sending order. An unknown n gives an empty list, for
// which status_report() sends nothing. Without an image the layout stays zeroed, so the values
// taken from it are 0.
std::vector<int32_t> tek_report_values(int32_t n, const MonitorParameters& parameters, const MonitorImageRecord* image,
                                       int32_t page_width,
                                       int32_t page_height, int32_t columns, int32_t rows, int32_t backend_width,
                                       int32_t backend_height) {
  MonitorImageLayout layout{};
  std::memset(&layout, 0, sizeof layout);
  if (image) layout = monitor_image_layout(*image);
  auto value_of = [](const MonitorImagePart& part, char letter) {
    // A part counts only if its type letter matches; otherwise its value is reported as 0.
    return part.type == static_cast<uint8_t>(letter) ? static_cast<int32_t>(part.value24) : 0;
  };
  switch (n) {
    case 0: {
      // atoi stops at the dot and reads "032" as decimal, so "2.032" gives 2 * 256 + 32 = 544. The
      // date is packed the same way from the month and the last two digits of the year.
      const int32_t major = std::atoi(kFirmwareVersion);
      const int32_t minor = std::atoi(std::strchr(kFirmwareVersion, '.') + 1);
      const int32_t month = rom_month_number(std::string(kBuildDate, 3).c_str());
      const int32_t year = std::atoi(kBuildDate + std::strlen(kBuildDate) - 2);
      return {major * 256 + minor, month * 256 + year};
    }
    case 1: return {page_width, page_height};
    case 2: return {columns, rows};
    case 3: return {value_of(layout.init, 'I') & 0xFFFF, 0};
    case 4: return {20, 25};
    case 8: return {backend_width, backend_height};
    case 9: return {5, 522};
    case 10: return {5 * 256 + 255, value_of(layout.pictures, 'P')};
    case 11: return {value_of(layout.init, 'I'), value_of(layout.fonts[0], 'Z')};
    case 12: {
      const int32_t version = monitor_get_pstab_version();
      return {0, version != 0 ? version : 99999};
    }
    case 13: return {TupleNumber(parameters, 80), TupleNumber(parameters, 81)};
    case 14: return {TupleNumber(parameters, 1)};
    default: return {};
  }
}

tekterm::tekterm(std::istream* input, std::ostream* output, const MonitorImageRecord* image, TermCtrl* controller,
                 RuntimeContainer* surface)
    : VT52term(input, output, image, controller, surface) {
  set_name("Tektronix Terminal");
  set_input_timer(0);
  // Settings, attributes, colours and the text geometry stay shared; the grid (the page in
  // pixels) and the raster mode are this terminal's own.
  grid_ = &page_grid_;
  raster_mode_ = &page_raster_;
  // Writes through grid_, so the pointer must already be set to this terminal's own grid.
  init_grid();
  measure_cell();
  // Must be set before alpha_home(), which ends in alpha_moved() and adds the baseline to the
  // drawing position.
  cursor_.baseline = 0;
  cursor_.flags = 1;
  alpha_home();
}

tekterm::~tekterm() = default;

void tekterm::init_grid() {
  // Used only without a back-end. One that answers with no usable size gives 0, which the clamp
  // below raises to 1.
  int32_t w = 640, h = 480;
  if (PS* ps = backend()) {
    w = PageSize(ps->getwidth());
    h = PageSize(ps->getheight());
  }
  grid_->columns = static_cast<int16_t>(std::max(1, std::min<int32_t>(w, INT16_MAX)));
  grid_->rows = static_cast<int16_t>(std::max(1, std::min<int32_t>(h, INT16_MAX)));
}

void tekterm::measure_cell() {
  double w = 0, h = 0;
  if (PS* ps = backend()) ps->stringwidth("M", &w, &h);
  // At least one pixel, so the cursor still advances when there is no back-end or it measures
  // nothing.
  cursor_.cell_width = std::max(1, term_pixel(w));
  cursor_.cell_height = std::max(1, term_pixel(h));
}

// Drops any half-received sequence and puts the font and raster mode of this terminal in force
// again.
errorcode_t tekterm::enter() {
  escape_state_ = 0;
  mode_ = kAlpha;
  clear_command();
  alpha_moved();
  apply_font(*attributes_, 1);
  if (legacy()) set_raster(*raster_mode_);
  return 0;
}

errorcode_t tekterm::process_input() {
  if (!input_) return 0;
  const int byte = input_->get();
  if (byte == std::char_traits<char>::eof()) {
    // Clears the end state so that the next call can read bytes that arrive later.
    input_->clear();
    return 0;
  }
  return put_char(static_cast<uint8_t>(byte));
}

errorcode_t tekterm::put_char(uint8_t byte) {
  errorcode_t rc = handle_control_char(byte);
  // A stage returns 1 to pass the byte on; any other value means it was dealt with and ends the
  // processing here.
  if (rc != 1) return rc;
  rc = handle_escape(byte);
  if (rc != 1) return rc;
  return mode_byte(byte);
}

// ---- modes ----

void tekterm::select_mode(int32_t mode, bool hide_cursor) {
  mode_ = mode;
  address_.reset();
  // Makes the next address a move without drawing, so a new figure does not connect to the old
  // position.
  if (mode == kVector) dark_vector_ = 0;
  if (mode == kRectangle) corner_set_ = 0;
  colour_pending_ = mode == kColouredPoint;
  if (Cursor* c = hide_cursor ? text_cursor() : nullptr) c->Hide();
}

void tekterm::show_cursor_when_flagged() {
  if (Cursor* c = geometry_->flags & 1 ? text_cursor() : nullptr) c->Show();
}

// Leaves escape_state_, array_ and address_ alone: the callers set the state, and group_byte()
// empties the other two when a command letter arrives.
void tekterm::clear_command() {
  group_ = 0;
  letter_ = 0;
  kinds_ = "";
  integer_.clear();
  value_count_ = 0;
  point_count_ = 0;
  in_array_ = false;
  array_left_ = 0;
}

tekterm::Point tekterm::address_point() const {
  return {address_.x(page_w(), x_range_), address_.y(page_h(), y_range_)};
}

errorcode_t tekterm::mode_byte(uint8_t byte) {
  switch (mode_) {
    case kColouredPoint:
      // The first byte after the mode was chosen is a colour, not part of an address: 0x24 gives
      // colour 4 for lines, fills and text. Later bytes are handled as in point mode.
      if (colour_pending_) {
        colour_pending_ = false;
        line_colour_ = fill_colour_ = attributes_->text_colour = byte - 32;
        return 0;
      }
      [[fallthrough]];
    case kPoint:
      if (address_.feed(byte)) {
        const Point p = address_point();
        plot(p, line_colour_);
        move_to(p);
        escape_state_ = 0;
      }
      return 0;
    case kVector:
      if (address_.feed(byte)) {
        // The first address only moves; each later one draws from the end of the line before it.
        if (dark_vector_ == 0) {
          move_to(address_point());
          dark_vector_ = 1;
        } else {
          line_to(address_point(), line_colour_, false);
        }
      }
      return 0;
    case kIncremental:
      incremental(byte);
      return 0;
    case kAlpha:
      return draw_char(byte);
    case kRectangle:
      if (address_.feed(byte)) {
        const Point p = address_point();
        // Addresses are taken in pairs. After the second corner the flag is cleared, so the next
        // address starts another rectangle.
        if (corner_set_ == 0) {
          corner_ = p;
          corner_set_ = 1;
        } else {
          fill_rectangle(corner_, p, fill_colour_);
          move_to(p);
          corner_set_ = 0;
        }
      }
      return 0;
    default:
      clear_command();
      return draw_char(byte);
  }
}

void tekterm::incremental(uint8_t byte) {
  if (byte == ' ') {
    pen_ = 0;
    return;
  }
  if (byte == 'P') {
    pen_ = 1;
    return;
  }
  // A byte that matches no entry is ignored and leaves position, pen and colour as they were.
  for (const Direction& d : kDirections) {
    const bool coloured = byte >= d.first && byte < d.first + 8;
    if (!coloured && byte != d.letter) continue;
    if (coloured) set_colour(byte - d.first);
    move_to({cursor_.x + d.dx, cursor_.y + d.dy});
    if (pen_) {
      // move_to() has already brought the back-end to this point, so the line has no length and
      // marks just the one spot.
      if (PS* ps = backend()) ps->lineto(cursor_.x, cursor_.y);
    }
    return;
  }
}

// ---- drawing ----

void tekterm::move_to(Point p) {
  // Keeps the position on the page, 0 to 639 at a width of 640, so a step over the edge stays at
  // the edge.
  cursor_.x = std::max(0, std::min(p.x, page_w() - 1));
  cursor_.y = std::max(0, std::min(p.y, page_h() - 1));
  if (PS* ps = backend()) ps->moveto(cursor_.x, cursor_.y);
}

// On a legacy back-end the colour number selects a layer; elsewhere only its low three bits count,
// so 9 gives index 1.
void tekterm::set_colour(int32_t colour) {
  PS* ps = backend();
  if (!ps) return;
  if (ps->isLegacyGraphic()) {
    set_layer(static_cast<uint32_t>(colour));
  } else {
    ps->setcolorindex(colour & 7);
  }
}

// Moves the back-end's point but not cursor_, so callers that want the cursor there call move_to()
// as well.
void tekterm::plot(Point p, int32_t colour) {
  PS* ps = backend();
  if (!ps) return;
  const int32_t x = std::max(0, std::min(p.x, page_w() - 1));
  const int32_t y = std::max(0, std::min(p.y, page_h() - 1));
  set_colour(colour);
  ps->moveto(x, y);
  ps->lineto(x, y);
}

// Draws from cursor_ to p and leaves the cursor at p. With erase_with_zero, colour 0 means drawing
// in the background colour with the erase raster; without it, 0 is an ordinary colour.
void tekterm::line_to(Point p, int32_t colour, bool erase_with_zero) {
  PS* ps = backend();
  const int32_t x = std::max(0, std::min(p.x, page_w() - 1));
  const int32_t y = std::max(0, std::min(p.y, page_h() - 1));
  if (ps) {
    const bool erase = erase_with_zero && colour == 0;
    set_colour(erase ? colours_->background : colour);
    if (legacy()) set_raster(erase ? kEraseRaster : *raster_mode_);
    ps->moveto(cursor_.x, cursor_.y);
    ps->lineto(x, y);
    if (*raster_mode_ == 2 && !erase) {
      ps->moveto(x, y);
      ps->lineto(x, y);
    }
    // The erase raster must not stay in force, or later drawing that does not set the raster
    // itself would erase too.
    if (erase && legacy()) set_raster(*raster_mode_);
  }
  move_to({x, y});
}

void tekterm::fill_rectangle(Point a, Point b, int32_t colour) {
  PS* ps = backend();
  if (!ps) return;
  // An empty pattern erases just as colour 0 does, but with the layer of the given colour.
  const bool erase = colour == 0 || (fill_pattern_[0] == 0 && fill_pattern_[1] == 0);
  set_colour(colour == 0 ? colours_->background : colour);
  if (legacy()) set_raster(erase ? kEraseRaster : *raster_mode_);
  // Measures the area between the corners: (10,10) and (20,30) give a width of 9 and a height of
  // 19, starting at (10,11). A shared x or y gives -1 and no fill.
  const int32_t w = std::abs(b.x - a.x) - 1, h = std::abs(b.y - a.y) - 1;
  // Corners next to each other enclose nothing.
  if (w >= 0 && h >= 0) ps->rectfill(std::min(a.x, b.x), std::min(a.y, b.y) + 1, w, h);
  if (legacy()) {
    set_raster(*raster_mode_);
    set_layer(static_cast<uint32_t>(colour));
  }
}

errorcode_t tekterm::draw_char(uint8_t byte) {
  // There is no wrap: a character whose cell does not fit is dropped and the cursor stays. With
  // cells of 8 on a 640 page, x 632 is the last place that draws.
  if (cursor_.x + cursor_.cell_width > page_w()) return 0;
  if (PS* ps = backend()) {
    const char text[2] = {static_cast<char>(byte), 0};
    set_colour(attributes_->text_colour);
    ps->moveto(cursor_.x, cursor_.y);
    // Shifts the glyph against the cursor line: a cell 16 high starts 4 pixels above it.
    ps->rmoveto(0, kAlphaTop - cursor_.cell_height);
    restart_cursor_blink();
    ps->show(text);
  }
  cursor_.x += cursor_.cell_width;
  // Takes back the vertical shift and puts the back-end at the next cell.
  if (PS* ps = backend()) ps->moveto(cursor_.x, cursor_.y);
  return 0;
}

// ---- the alpha cursor ----

int32_t tekterm::step() const { return cursor_.cell_height / std::max(1, attributes_->line_divisor); }

// Brings the back-end's point to the alpha cursor. The baseline is added to that point only;
// cursor_ stays without it, so repeated calls do not add up.
void tekterm::alpha_moved() {
  if (PS* ps = backend()) {
    ps->moveto(std::min(cursor_.x, page_w()), std::min(cursor_.y + cursor_.baseline, page_h()));
  }
  restart_cursor_blink();
}

void tekterm::alpha_right() {
  // The limit is the width itself, one past the last pixel, a place where draw_char() draws
  // nothing.
  cursor_.x = std::min(cursor_.x + cursor_.cell_width, page_w());
  alpha_moved();
}

void tekterm::alpha_left() {
  cursor_.x = std::max(cursor_.x - cursor_.cell_width, 0);
  alpha_moved();
}

// y grows upwards, so moving down subtracts. At the bottom the cursor stops at 0 and the page does
// not scroll.
void tekterm::alpha_down() {
  cursor_.y = std::max(cursor_.y - step(), 0);
  alpha_moved();
}

void tekterm::alpha_up() {
  cursor_.y = std::min(cursor_.y + step(), page_h());
  alpha_moved();
}

// On a page 480 high the home position is (0, 460).
void tekterm::alpha_home() {
  cursor_.x = 0;
  // A page lower than the home line's distance keeps the cursor on its bottom row.
  cursor_.y = std::max(0, page_h() - kAlphaTop);
  alpha_moved();
}

void tekterm::clear_page() {
  // With background 7 the clearing is left to the system state; otherwise the page is erased here,
  // which needs a legacy back-end.
  if (colours_->background == 7) {
    (void)sysstate_set(SYSSTATE_CLEAR_SCREEN);  // a change the state table refuses keeps the state and its screen
  } else if (legacy()) {
    PS* ps = backend();
    set_layer(colours_->background);
    set_raster(kEraseRaster);
    ps->rectfill(0, 0, page_w() - 2, page_h() - 2);
    // Selects the text layer and the terminal's raster again, so that what follows is not drawn
    // with the erase settings.
    set_layer(static_cast<uint32_t>(attributes_->text_colour));
    set_raster(*raster_mode_);
  }
  alpha_home();
  mode_ = kAlpha;
  // Bytes of an address begun before the clearing must not mix with the next one.
  address_.clear_bytes();
  address_.reset();
  show_cursor_when_flagged();
}

// ---- control characters and escapes ----

errorcode_t tekterm::handle_control_char(uint8_t byte) {
  if (byte == 7) {
    // The bell is silent on this display; it abandons any sequence.
    escape_state_ = 0;
    clear_command();
    return 0;
  }
  // ESC starts afresh even in the middle of a sequence; state 2 means that the next byte selects
  // what follows.
  if (byte == 27) {
    escape_state_ = 2;
    clear_command();
    return 0;
  }
  // Inside a sequence the characters below belong to the escape stage, where some have another
  // meaning, such as 0x1C, which then selects coloured points.
  if (escape_state_ != 0) return 1;
  switch (byte) {
    case 8: alpha_left(); break;
    case 9: alpha_right(); break;
    case 10: alpha_down(); break;
    case 11: alpha_up(); break;
    case 13:
      // With this setting a carriage return also moves one line down.
      if (settings_->word[kSetCrLf]) alpha_down();
      cursor_.x = 0;
      alpha_moved();
      break;
    case 0x1C: select_mode(kPoint, true); break;
    case 0x1D: select_mode(kVector, true); break;
    case 0x1E: select_mode(kIncremental, true); break;
    case 0x1F:
      select_mode(kAlpha, false);
      clear_command();
      show_cursor_when_flagged();
      break;
    default:
      return 1;
  }
  return 0;
}

// State 0 means no sequence, 2 follows an ESC, and 12 to 17 are the command groups. Any other
// state is dropped and the byte goes on to the mode.
errorcode_t tekterm::handle_escape(uint8_t byte) {
  if (escape_state_ == 0) return 1;
  if (escape_state_ == 2) return handle_escape_char(byte);
  if (escape_state_ >= kGroupState && escape_state_ < kGroupState + 6) return group_byte(byte);
  escape_state_ = 0;
  return 1;
}

errorcode_t tekterm::handle_escape_char(uint8_t byte) {
  clear_command();
  // A one-character sequence ends here; only a group letter below sets a new state.
  escape_state_ = 0;
  switch (byte) {
    case 2: select_mode(kRectangle, true); break;
    case 8: alpha_left(); break;
    case 9: alpha_right(); break;
    // After ESC, 10 goes up and 11 down, the reverse of the plain characters in
    // handle_control_char().
    case 10: alpha_up(); break;
    case 11: alpha_down(); break;
    case 12: clear_page(); break;
    case 14:
    case 15:
      attributes_->active_set = byte == 14 ? 1 : 0;
      apply_font(*attributes_, 1);
      break;
    case 0x1C: select_mode(kColouredPoint, true); break;
    case 0x1D: select_mode(kVector, true); break;
    case 0x1E: select_mode(kIncremental, true); break;
    case 0x1F:
      select_mode(kAlpha, false);
      show_cursor_when_flagged();
      break;
    default:
      // Zero is excluded because strchr would find the terminator of kGroups and give a state past
      // the last group.
      if (const char* g = byte ? std::strchr(kGroups, byte) : nullptr) {
        group_ = byte;
        escape_state_ = kGroupState + static_cast<int32_t>(g - kGroups);
      } else if (byte >= 0x60 && byte <= 0x7D) {
        // One byte carries both settings: the low three bits are the line style, the next two the
        // raster mode. 0x6A selects style 2 and raster mode 1.
        if (PS* ps = backend()) ps->selectlinestyle(byte & 7);
        *raster_mode_ = static_cast<uint8_t>((byte / 8) & 3);
        if (legacy()) set_raster(*raster_mode_);
      } else {
        // The state is already 0, so the mode receives this byte as an ordinary one.
        return 1;
      }
      break;
  }
  return 0;
}

// ---- command groups ----

errorcode_t tekterm::group_byte(uint8_t byte) {
  // No letter yet, so this byte names the command within the open group.
  if (letter_ == 0) {
    const TekCommand* command = FindCommand(group_, byte);
    if (!command) {
      // Unknown letters go on to the mode; "I" and "K" end with them, the others stay open.
      if (group_ == 'I' || group_ == 'K') {
        escape_state_ = 0;
        group_ = 0;
      }
      return 1;
    }
    // clear_command() wipes the group too, so it is kept aside and put back.
    const uint8_t group = group_;
    clear_command();
    group_ = group;
    letter_ = byte;
    kinds_ = command->kinds;
    array_.clear();
    array_count_ = 0;
    address_.reset();
    // A command without parameters must run now, since no further byte belongs to it.
    if (*kinds_ == 0) run_command();
    return 0;
  }
  // ESC and BEL end the text without coming here, because handle_control_char() takes them first.
  if (*kinds_ == 'x') return 0;
  if (feed_parameter(byte)) run_command();
  return 0;
}

// Feeds one byte to the current parameter and returns true when it completes the last one. kinds_
// moves on by one letter per finished parameter; values beyond kKeptValues are dropped.
bool tekterm::feed_parameter(uint8_t byte) {
  auto keep = [this](int32_t v) {
    if (value_count_ < kKeptValues) values_[value_count_++] = v;
  };
  switch (*kinds_) {
    case 'l':
      // A single low byte; anything else is a value outside every table.
      keep(byte >= 0x20 && byte <= 0x3F ? ((byte & 0x10) ? (byte & 0x0F) : -(byte & 0x0F)) : -1);
      break;
    case 'i':
      if (!integer_.feed(byte)) return false;
      keep(integer_.value());
      break;
    case 'a':
      if (!integer_.feed(byte)) return false;
      // The first integer is the count and the rest are values. A count of 3 sets array_left_ to
      // 3, and the third value brings it to 0 and ends the parameter.
      if (!in_array_) {
        // A count below 1 announces no values: the array is empty.
        in_array_ = true;
        array_count_ = integer_.value();
        array_left_ = std::max(0, array_count_);
        array_.clear();
      } else {
        // Surplus values are not stored but still counted, so the command ends at its announced
        // length and leaves no bytes for the mode.
        if (static_cast<int32_t>(array_.size()) < kKeptValues) array_.push_back(integer_.value());
        --array_left_;
      }
      if (array_left_ > 0) return false;
      in_array_ = false;
      break;
    case 'p':
      if (!address_.feed(byte)) return false;
      if (point_count_ < 2) points_[point_count_++] = address_point();
      break;
    case 'b':
      // A single byte is kept, so after several raw parameters only the last remains.
      raw_byte_ = byte;
      break;
    default:
      return true;
  }
  ++kinds_;
  return *kinds_ == 0;
}

// Carries out the completed command, then closes the sequence or keeps its group open. With
// stays_open the next byte is again a command letter: after ESC L G and an address, another G and
// address draws the next line without a new ESC.
void tekterm::run_command() {
  const int32_t v0 = value_count_ > 0 ? values_[0] : 0;
  const int32_t* v = values_;
  PS* ps = backend();
  auto* gc = graphics();
  bool stays_open = false;
  switch (Key(group_, letter_)) {
    case Key('I', 'Q'):
      status_report(v0);
      start_input_timer();
      break;
    case Key('K', 'C'):
      select_mode(kAlpha, false);
      show_cursor_when_flagged();
      break;
    case Key('K', 'E'):
      // Other numbers leave the setting as it is.
      if (v0 == 0 || v0 == 1) settings_->word[kSetEcho] = v0;
      break;
    case Key('K', 'F'):
      if (v0 == 0 || v0 == 1) settings_->word[kSetCrLf] = v0;
      stays_open = true;
      break;
    case Key('K', 'L'):
      // Stored inverted: 0 switches the setting on and 1 switches it off.
      if (v0 == 0 || v0 == 1) settings_->word[kSetKeysToMaster] = v0 == 0 ? 1 : 0;
      stays_open = true;
      break;
    case Key('K', 'R'):
      // 0 and 1 are a setting, while 2 to 4 choose the range that later addresses are scaled from;
      // 4 takes the page's own size.
      if (v0 == 0 || v0 == 1) settings_->word[kSetLfCr] = v0;
      if (v0 == 2) x_range_ = 1024, y_range_ = 768;
      if (v0 == 3) x_range_ = 640, y_range_ = 288;
      if (v0 == 4) x_range_ = page_w(), y_range_ = page_h();
      break;
    case Key('K', 'V'):
      request_ = static_cast<int32_t>(kTermRequestFinished);
      break;
    case Key('L', 'F'):
      move_to(points_[0]);
      stays_open = true;
      break;
    case Key('L', 'G'):
      line_to(points_[0], line_colour_, true);
      stays_open = true;
      break;
    case Key('L', 'H'):
      plot(points_[0], line_colour_);
      move_to(points_[0]);
      stays_open = true;
      break;
    case Key('M', 'D'):
      fill_pattern_[0] = fill_pattern_[1] = 0;
      break;
    case Key('M', 'E'):
      line_style_ = v0;
      if (ps) ps->setlinestyle(v0);
      break;
    case Key('M', 'G'):
      *raster_mode_ = static_cast<uint8_t>(v0);
      if (legacy()) set_raster(*raster_mode_);
      break;
    case Key('M', 'L'): line_colour_ = v0; break;
    case Key('M', 'S'):
      if (Cursor* c = text_cursor()) c->SetShape(v0 == 2 ? 3 : v0 == 4 ? 2 : 1);
      break;
    case Key('M', 'T'): attributes_->text_colour = v0; break;
    case Key('M', 'V'):
      if (ps) ps->selectlinestyle(v0);
      break;
    case Key('M', 'Z'):
      // 0 keeps whole line steps and 1 gives half lines: step() divides the cell height by this
      // number.
      attributes_->line_divisor = v0 + 1;
      apply_font(*attributes_, 1);
      // Must follow apply_font(), because the cell is measured in the font in force.
      measure_cell();
      break;
    // The parameter counts in units of 20, so 5 stores 100.
    case Key('M', 'b'): settings_->word[kSetBeepMs] = static_cast<int32_t>(20LL * v0); break;
    case Key('M', 'f'):
    case Key('M', 'g'): {
      char text[48];
      std::snprintf(text, sizeof text, letter_ == 'f' ? "%i.%i.%i" : "%i:%i:%i", v[0], v[1], v[2]);
      const errorcode_t rc = letter_ == 'f' ? time_set_date(text) : time_set_time(text);
      if (rc != 0) msg_put_info(rc, kTermMessagePriority, 0, 0, 0);
      break;
    }
    case Key('M', 'h'): set_mode_number(v0); break;
    case Key('M', 'l'): reset_mode_number(v0); break;
    case Key('M', 'r'):
    case Key('M', 's'): {
      static const unsigned long kBauds[] = {9600, 4800, 2400, 1200, 19200, 38400, 76800, 115200};
      // The parameter is an index into the table, so 7 selects 115200; a number outside it changes
      // nothing.
      if (v0 >= 0 && v0 < 8) server_baudrate(letter_ == 'r' ? "/tyCo/2" : "/tyCo/0", kBauds[v0]);
      break;
    }
    case Key('M', 'y'): machine_answer(raw_byte_); break;
    case Key('R', 'C'):
      if (gc) gc->SelectPage(v0);
      // Discards the address bytes counted so far.
      address_.clear_bytes();
      break;
    case Key('R', 'G'):
      page_window_ = tek_page_window(array_.data(), array_count_, page_h(), y_range_);
      if (gc && page_window_.viewport) {
        gc->SetViewport(static_cast<uint16_t>(page_window_.x), static_cast<uint16_t>(page_window_.y), page_window_.s,
                        page_window_.t, page_window_.u);
      } else if (gc) {
        gc->ShowPage(page_window_.page);
      }
      break;
    case Key('R', 'R'): fill_rectangle(points_[0], points_[1], v0); break;
    // Sets the first corner only; fill_rectangle() is not called.
    case Key('R', 'S'): corner_ = points_[0]; break;
    case Key('T', 'P'): set_flash_timing(v[0], v[1], v[2], v[3]); break;
    default:
      // The rest is taken without visible effect.
      break;
  }
  // clear_command() resets the group, which an open group still needs.
  const uint8_t group = group_;
  clear_command();
  if (stays_open) {
    group_ = group;
  } else {
    escape_state_ = 0;
  }
}

// Answers a request with the integers of tek_report_values(), encoded one after the other and sent
// in one write, followed by the suffix. The page size comes from this terminal's grid, while the
// back-end is asked anew for its own.
void tekterm::status_report(int32_t n) {
  // A change the state table refuses keeps the state; the report is sent anyway.
  (void)sysstate_set(SYSSTATE_DATA_RECEIVED);
  int32_t backend_w = 0, backend_h = 0;
  if (PS* ps = backend()) {
    backend_w = PageSize(ps->getwidth());
    backend_h = PageSize(ps->getheight());
  }
  const std::vector<int32_t> values =
      tek_report_values(n, MonitorParameters(container()), image_, page_w(), page_h(), page_w() / std::max(1, cursor_.cell_width),
                        page_h() / std::max(1, cursor_.cell_height), backend_w, backend_h);
  // An unknown report number gets no answer at all, not even the suffix.
  if (values.empty()) return;
  std::string answer;
  for (int32_t value : values) answer += tek_encode_int(value);
  write_answer(answer.data(), answer.size());
  answer_suffix();
}

void tekterm::machine_answer(uint8_t byte) {
  uint8_t bytes[9];
  unsigned sum = 0;
  for (int k = 0; k < 8; ++k) sum += bytes[k] = 0xFF;
  // Makes the sum of all nine bytes a multiple of 256: eight times 255 is 2040, whose low byte is
  // 0xF8, so this one becomes 8.
  bytes[8] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
  std::string answer = "\x1bMx";
  answer += static_cast<char>(byte);
  for (uint8_t b : bytes) {
    answer += static_cast<char>('0' + (b >> 4));
    answer += static_cast<char>('0' + (b & 0x0F));
  }
  write_answer(answer.data(), answer.size());
}
