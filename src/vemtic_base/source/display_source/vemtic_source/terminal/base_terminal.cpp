// The common part of every terminal: the shared state blocks and their defaults, the text
// cell measured on the drawing back-end, the shared input timer and the answer suffix.
#include <atomic>
#include <cstring>

#include "display_osal/display_osal.h"
#include "display_source/GraphicController.h"
#include "message_component/msg_put.h"
#include "ps_legacy/PS_Legacy.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/terminals.h"

namespace {
// Written and read on the terminal threads (one per emulation).
std::atomic<uint64_t> g_input_timer{0};
}  // namespace

int32_t term_pixel(double value) {
  return static_cast<int32_t>(value > 0 ? value + 0.501 : value - 0.501);
}

base_terminal::base_terminal() { set_name("Standard Terminal"); }

base_terminal::~base_terminal() = default;

void base_terminal::set_name(const char* name) {
  std::strncpy(name_, name, sizeof name_ - 1);
  // strncpy writes no terminating zero when the name fills the buffer, so it is set here.
  name_[sizeof name_ - 1] = 0;
}

void base_terminal::put_block(const uint8_t* data, uint32_t size) {
  for (uint32_t k = 0; k < size; ++k) put_char(data[k]);
}

TermPass base_terminal::handle_key(uint8_t) { return TermPass::kNext; }

errorcode_t base_terminal::enter() {
  escape_state_ = 0;
  return 0;
}

// Returns 2 when no timer is running, 1 while the time has not passed and 0 afterwards. Started at
// 1000 with ms = 500, tick 1500 still gives 1 and tick 1501 gives 0.
int32_t base_terminal::check_timer(uint64_t ms) {
  // Read once, because another terminal thread may restart the shared timer between the test and
  // the comparison.
  const uint64_t timer = g_input_timer;
  if (timer == 0) return 2;
  return tickGet() <= timer + ms ? 1 : 0;
}

void base_terminal::set_streams(std::istream* input, std::ostream* output) {
  input_ = input;
  output_ = output;
}

errorcode_t base_terminal::handle_escape(uint8_t) { return 1; }

void base_terminal::init_grid() {
  grid_->columns = 0;
  grid_->rows = 0;
}

// Creates or resets the terminal's own state. An existing state is overwritten in place, so
// terminals that took its addresses through share_blocks keep valid pointers. The block pointers
// must be set before the init calls, which write through them.
void base_terminal::init_state() {
  if (own_state_) {
    *own_state_ = TerminalState{};
  } else {
    own_state_ = std::make_unique<TerminalState>();
  }
  TerminalState& state = *own_state_;
  settings_ = &state.settings;
  attributes_ = &state.attributes;
  geometry_ = &state.geometry;
  colours_ = &state.colours;
  grid_ = &state.grid;
  raster_mode_ = &state.raster_mode;
  shared_ = 0;
  init_geometry();
  init_colors();
  init_grid();
  init_settings();
  init_attributes();
  request_ = 0;
  // There is one timer for all terminals, so this stops it for the others too.
  g_input_timer = 0;
}

void base_terminal::init_settings() {
  static const int32_t kDefaults[kSettingsWords] = {1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 400, 0};
  // Copies kSettingsWords values in the order of the kSet indexes, so a new setting needs its
  // default at the matching place.
  std::memcpy(settings_->word, kDefaults, sizeof kDefaults);
}

void base_terminal::init_attributes() {
  *attributes_ = TextAttributes{};
  attributes_->line_divisor = 1;
  attributes_->text_colour = 7;
  attributes_->g0 = 'B';
  attributes_->g1 = 'K';
}

void base_terminal::init_geometry() {
  PS* ps = backend();
  if (!ps) return;
  double w = 0, h = 0;
  ps->stringwidth("M", &w, &h);
  if (w == 0 || h == 0) {
    // A cell of 1 by 1 stands in for a failed measurement, so the cell size is not zero in later
    // calculations.
    geometry_->cell_width = 1;
    geometry_->cell_height = 1;
    msg_put_info(kTermNoCell, kTermMessagePriority, 0, 0, 0);
  } else {
    geometry_->cell_width = term_pixel(w);
    geometry_->cell_height = term_pixel(h);
  }
  // Cells count from 1, so 0,0 is not a cell yet; a terminal with a grid corrects it through
  // place.
  geometry_->column = 0;
  geometry_->row = 0;
  geometry_->baseline = 0;
  geometry_->flags = 0;
}

void base_terminal::init_colors() {
  uint8_t tuple[8] = {};
  uint16_t length = 0;
  colours_->selector = 1;
  if (MonitorParameters(container()).TupleRead(0, 128, tuple, sizeof tuple, &length) == 0 && length >= 3) {
    // The selector is the third byte of the tuple. A failed read, a tuple shorter than three bytes
    // or a zero there leaves it at 1.
    colours_->selector = tuple[2] == 0 ? 1 : tuple[2];
  }
  if (!container()) return;
  colours_->foreground = 7;
  colours_->background = 7;
  if (legacy()) set_layer(colours_->foreground);
}

// Works in place, which is possible because the text only shrinks. A DLE is dropped and bit 0x40
// of the next byte cleared: 0x10 0x43 becomes 0x03, and 0x10 0x50 becomes a plain 0x10. The result
// is the number of DLEs removed, or -1 for a broken text.
int32_t base_terminal::unescape_dle(char* text) {
  if (!text) return 0;
  int32_t removed = 0;
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (*in != 0x10) {
      *out++ = *in;
      continue;
    }
    if (in[1] == 0) {
      // A trailing DLE has nothing to escape: it stays, and the text is reported broken.
      *out++ = *in;
      *out = 0;
      return -1;
    }
    ++in;
    *out++ = static_cast<char>(*in & ~0x40);
    ++removed;
  }
  *out = 0;
  return removed;
}

uint64_t base_terminal::input_timer() { return g_input_timer; }
void base_terminal::start_input_timer() { g_input_timer = tickGet(); }
void base_terminal::set_input_timer(uint64_t ms) { g_input_timer = ms; }

// Takes over addresses, not copies, so both terminals see each other's changes. The terminal that
// owns the blocks has to outlive this one.
void base_terminal::share_blocks(const base_terminal& owner) {
  surface_ = owner.surface_;
  settings_ = owner.settings_;
  attributes_ = owner.attributes_;
  geometry_ = owner.geometry_;
  colours_ = owner.colours_;
  grid_ = owner.grid_;
  raster_mode_ = owner.raster_mode_;
  shared_ = 1;
}

void base_terminal::write_answer(const char* bytes, size_t size) {
  if (!output_) return;
  output_->write(bytes, static_cast<std::streamsize>(size));
  // Flushed at once, so the answer does not wait in the stream's buffer.
  output_->flush();
}

// When both settings are on, the carriage return goes out before the EOT.
void base_terminal::answer_suffix() {
  if (settings_->word[kSetAnswerCr]) write_answer("\r", 1);
  if (settings_->word[kSetAnswerEot]) write_answer("\x04", 1);
}

RuntimeContainer* base_terminal::container() const { return surface_; }

PS* base_terminal::backend() const {
  RuntimeContainer* c = container();
  return c ? vemtic::engine::TerminalBackend(*c) : nullptr;
}

vemtic::display::GraphicController* base_terminal::graphics() const {
  RuntimeContainer* c = container();
  return c ? vemtic::display::GraphicController::Of(*c) : nullptr;
}

Cursor* base_terminal::text_cursor() const {
  vemtic::display::GraphicController* g = graphics();
  return g ? &g->cursor() : nullptr;
}

void base_terminal::restart_cursor_blink() const {
  if (Cursor* c = text_cursor()) c->RestartBlink();
}

bool base_terminal::legacy() const {
  PS* ps = backend();
  return ps && ps->isLegacyGraphic();
}

void base_terminal::set_layer(uint32_t colour) const {
  // The cast yields null for a missing or a different back-end, and the call then does nothing.
  // Colours map to layers in steps of 32: 7 gives 224, and 9 is masked to 1 and gives 32.
  if (auto* ps = dynamic_cast<PS_Legacy*>(backend())) ps->setlayer((colour & 7) * 32);
}

void base_terminal::set_raster(uint32_t mode) const {
  if (auto* ps = dynamic_cast<PS_Legacy*>(backend())) ps->setrastermode(mode);
}
