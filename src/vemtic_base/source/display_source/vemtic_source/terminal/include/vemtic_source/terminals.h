#pragma once
// The terminal emulations of the monitor emulation: the common base with its shared state
// blocks, the terminal controller that filters the master's control sequences and owns the
// terminals, and the character terminals (ANSI, SCO ANSI, VT52, WNX).
//
// A byte stage answers 0 when it consumed the byte, 1 when the next stage gets it, and an error
// code otherwise; a key stage answers a TermPass. Everything here runs on the terminal thread.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"
#include "vemtic_source/monitor_terminal.h"

class Cursor;
class PS;
class RuntimeContainer;
namespace vemtic::display {
class GraphicController;
}

constexpr uint32_t kTermMessagePriority = 0xA000;

// What a key stage did with a key: took it, or passes it on to the next stage (after the last
// one, the master gets it).
enum class TermPass : uint8_t { kConsumed, kNext };

// Settings words (see base_terminal::init_settings for the defaults).
enum : int {
  kSetKeysToMaster = 0,
  kSetCrLf = 1,
  kSetLfCr = 2,
  kSetAnswerEot = 3,
  kSetAnswerCr = 4,
  kSetStored26 = 5,
  kSetNoDrain = 6,
  kSetStored50 = 7,
  kSetScroll = 8,
  kSetWrap = 9,
  kSetLfErase = 10,
  kSetBeepMs = 11,
  kSetEcho = 12,
  kSettingsWords = 13,
};

struct TerminalSettings {
  int32_t word[kSettingsWords];
};

struct TextAttributes {
  int32_t bold, overlined, underlined, inverse, crossed;
  int32_t script;        // 0 normal, 1 superscript, 2 subscript
  int32_t line_divisor;  // vector terminal only
  int32_t text_colour;   // vector terminal only
  char g0, g1;
  int32_t active_set;    // 0 = G0, 1 = G1
};

struct CellGeometry {
  int32_t column, row;  // 1-based
  int32_t cell_width, cell_height;
  int32_t baseline;     // -1 subscript, +1 superscript
  int32_t flags;        // bit 0 cursor shown, bit 1 blinking
};

struct TextColours {
  uint8_t foreground, background, selector;
};

struct TextGrid {
  int16_t columns, rows;
};

// The state the character terminals share: one block, owned by the terminal controller (or by
// a terminal made without one); every terminal of the controller works on it.
struct TerminalState {
  TerminalSettings settings{};
  TextAttributes attributes{};
  CellGeometry geometry{};
  TextColours colours{};
  TextGrid grid{};
  uint8_t raster_mode = 1;
};

// The parts of the monitor image the character terminals read. Until the download file
// store fills them from the image's files, a provider may be installed (tests hand-build it).
struct TerminalImageParts {
  const uint8_t* national_tables = nullptr;  // entries of 42 bytes
  uint32_t national_count = 0;               // at most 12 are searched
  const uint8_t* pictograms = nullptr;       // images of 800 bytes
  uint32_t pictogram_count = 0;
  // The image's bitmap fonts, by their names in the legacy font list (null: none): the font
  // of designator "X", the two text fonts a national entry chooses between, the line
  // graphics; all of one base size.
  const char* font_x = nullptr;
  const char* font1 = nullptr;
  const char* font2 = nullptr;
  const char* graphics_font = nullptr;
  uint32_t font_size = 1;
};
using TerminalImagePartsProvider = const TerminalImageParts* (*)(const MonitorImageRecord* record);

// Pixel conversion of the terminals: round half away from zero, a little generously.
int32_t term_pixel(double value);

// The bytes at the start of data[0..size) before the first for which stop(byte) holds, for a
// stop that holds for bytes below 32 only: eight bytes of which none is below 32 pass at once,
// the others one by one.
template <typename Stop>
uint32_t term_run_before(const uint8_t* data, uint32_t size, Stop stop) {
  constexpr uint64_t kEach32 = 0x2020202020202020ULL;
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  uint32_t n = 0;
  while (n < size) {
    if (size - n >= 8) {
      uint64_t word;
      std::memcpy(&word, data + n, sizeof word);
      if (((word - kEach32) & ~word & kHighBits) == 0) {  // no byte below 32
        n += 8;
        continue;
      }
    }
    const uint32_t end = std::min(size, n + 8);
    for (; n < end; ++n) {
      if (stop(data[n])) return n;
    }
  }
  return n;
}

class TermCtrl;

class base_terminal {
 public:
  base_terminal();
  virtual ~base_terminal();
  base_terminal(const base_terminal&) = delete;
  base_terminal& operator=(const base_terminal&) = delete;

  virtual uint32_t get_request() const { return static_cast<uint32_t>(request_); }
  virtual void clear_request() { request_ = 0; }
  virtual errorcode_t process_input() = 0;
  virtual errorcode_t put_char(uint8_t byte) = 0;
  // The bytes in order, as put_char takes them one by one (a terminal may take runs at once).
  virtual void put_block(const uint8_t* data, uint32_t size);
  virtual TermPass handle_key(uint8_t key);
  virtual errorcode_t update() = 0;
  virtual errorcode_t enter();
  virtual void leave() {}
  virtual int32_t check_timer(uint64_t ms);
  virtual void set_streams(std::istream* input, std::ostream* output);
  // The monitor image record of the terminals (not owned; may be null).
  virtual errorcode_t set_option(const MonitorImageRecord*) { return 0; }
  virtual errorcode_t handle_escape(uint8_t byte);
  virtual void init_grid();
  virtual void init_state();
  virtual void init_settings();
  virtual void init_attributes();
  virtual void init_geometry();
  virtual void init_colors();

  // Removes DLE escapes in place; the number removed, or -1 when the text ends in DLE.
  static int32_t unescape_dle(char* text);

  const char* name() const { return name_; }
  int32_t escape_state() const { return escape_state_; }
  void set_escape_state(int32_t state) { escape_state_ = state; }
  TerminalSettings& settings() const { return *settings_; }
  TextAttributes& attributes() const { return *attributes_; }
  CellGeometry& geometry() const { return *geometry_; }
  TextColours& colours() const { return *colours_; }
  TextGrid& grid() const { return *grid_; }
  uint8_t raster_mode() const { return *raster_mode_; }
  bool shared() const { return shared_ != 0; }
  // The container this terminal draws on: its controller's, or for a terminal made alone the one
  // given at construction. Null when there is none.
  RuntimeContainer* container() const;

  // The input timer shared by every terminal (0 = not running).
  static uint64_t input_timer();
  static void start_input_timer();
  static void set_input_timer(uint64_t ms);

 protected:
  // Works on the controller's state from now on (the controller outlives its terminals).
  void share_blocks(const base_terminal& owner);
  // Draws on the owner's surface from now on (share_blocks does this as well).
  void draw_on(const base_terminal& owner) { surface_ = owner.surface_; }
  void set_name(const char* name);
  // Writes an answer to the master and flushes it.
  void write_answer(const char* bytes, size_t size);
  // CR and/or EOT as the settings ask, after every answer.
  void answer_suffix();

  // The terminal back-end of that container, or null.
  PS* backend() const;
  bool legacy() const;
  // The graphic controller of that container (pages, scrolling), or null.
  vemtic::display::GraphicController* graphics() const;
  // The text cursor of that container's screen (its graphic controller's), or null.
  Cursor* text_cursor() const;
  // Restarts that cursor's blink (erasing the cell), when there is one.
  void restart_cursor_blink() const;
  void set_layer(uint32_t colour) const;
  void set_raster(uint32_t mode) const;

  char name_[30];
  int32_t escape_state_ = 0;
  int32_t request_ = 0;
  // The state this terminal owns (made by init_state); null while it works on its controller's.
  std::unique_ptr<TerminalState> own_state_;
  // Views into the state in force (own or the controller's), never owning.
  TerminalSettings* settings_ = nullptr;
  TextAttributes* attributes_ = nullptr;
  CellGeometry* geometry_ = nullptr;
  TextColours* colours_ = nullptr;
  TextGrid* grid_ = nullptr;
  uint8_t* raster_mode_ = nullptr;
  std::istream* input_ = nullptr;
  std::ostream* output_ = nullptr;
  // The drawing surface given at construction (not owned), shared with the controller's terminals.
  RuntimeContainer* surface_ = nullptr;
  int32_t page_width_ = 640;
  int32_t page_height_ = 480;
  int32_t shared_ = 0;
};

// ANSI terminal: the text engine every character terminal uses.
class ansiterm : public base_terminal {
 public:
  // A terminal with a controller draws on the controller's surface; one made alone (controller
  // null) on `surface` (null: it has none and draws nothing).
  ansiterm(std::istream* input, std::ostream* output, const MonitorImageRecord* image, TermCtrl* controller,
           RuntimeContainer* surface = nullptr);
  ~ansiterm() override = default;

  errorcode_t process_input() override;
  errorcode_t put_char(uint8_t byte) override;
  // Runs of text outside a sequence are drawn at once, the cursor looked up and its blink
  // restarted once a run; a terminal that draws text its own way (draw_char) takes its bytes
  // one by one instead.
  void put_block(const uint8_t* data, uint32_t size) override;
  errorcode_t update() override { return 0; }
  errorcode_t enter() override;
  void leave() override {}
  errorcode_t handle_escape(uint8_t byte) override;
  void init_grid() override;

  errorcode_t set_option(const MonitorImageRecord* image) override;
  virtual errorcode_t apply_attribute(int32_t code);
  virtual errorcode_t handle_control_char(uint8_t byte);
  virtual errorcode_t draw_char(uint8_t byte);
  virtual void erase_display(int32_t mode);
  virtual errorcode_t handle_escape_char(uint8_t byte);
  virtual void restore_cursor();

  void cursor_goto(int32_t column, int32_t row);
  void cursor_up(int32_t n, bool scroll);
  void cursor_down(int32_t n, bool scroll);
  void cursor_left(int32_t n);
  void cursor_right(int32_t n, bool wrap);
  void partial_line_down();
  void partial_line_up();
  void tab();
  void line_feed();
  void carriage_return();
  void save_cursor();
  void erase_line(int32_t mode);
  void apply_font(const TextAttributes& attributes, int32_t size);
  void national_table(char designator, int32_t table[256], int32_t* font_flag) const;
  void show_pictogram(int32_t n);
  void set_flash_timing(int32_t p0, int32_t p1, int32_t p2, int32_t p3);
  void set_attribute_colour(int32_t r, int32_t g, int32_t b, int32_t index);
  void set_mode_number(int32_t n);
  void reset_mode_number(int32_t n);
  void status_report(int32_t n);
  void parse_parameters();

  // The cell tables (x of each column, y of each row's lower edge), 1-based.
  const std::vector<int32_t>& column_table() const { return columns_x_; }
  const std::vector<int32_t>& row_table() const { return rows_y_; }
  int32_t parameter_count() const { return last_parameter_ + 1; }
  int32_t parameter(int32_t index) const;

  static constexpr int kRawBytes = 39;
  static constexpr int kFields = 20;
  static constexpr int kFieldChars = 3;

 protected:
  // Puts the cursor on a cell after clamping it to the grid.
  void place(int32_t column, int32_t row);
  // The same on the back-end ps; false when nothing was moved (no back-end or no cell tables).
  bool place_on(PS* ps, int32_t column, int32_t row, bool restart_blink = true);
  // The point of a cell of the tables on the page.
  int32_t cell_x(int32_t column) const { return std::max(0, std::min(columns_x_[column], page_width_ - 1)); }
  int32_t cell_y(int32_t row) const {
    return std::max(0, std::min(rows_y_[row] + geometry_->baseline, page_height_ - 1));
  }
  // n text bytes, each as draw_char of this terminal draws it.
  void draw_text(const uint8_t* bytes, uint32_t n);
  // The row movement of a line feed past the last row: a scroll, or a jump home.
  bool advance_row();
  void csi_final(uint8_t final_byte);
  void set_modes(bool on);
  void begin_erase();
  void end_erase();
  // The erase rectangles of erase_display on a grid of C columns and R rows; erase_page:
  // a whole-screen erase in background 7 clears the page instead.
  void fill_erase(int32_t mode, double C, double R, bool erase_page);
  const TerminalImageParts* image_parts() const;

  std::vector<int32_t> columns_x_;
  std::vector<int32_t> rows_y_;
  char raw_[kRawBytes + 1] = {};
  int32_t raw_pos_ = 0;
  const MonitorImageRecord* image_ = nullptr;
  // The image's parts, from the controller's factory (null without a controller).
  TerminalImagePartsProvider parts_provider_ = nullptr;
  char fields_[kFields][kFieldChars + 1] = {};
  int32_t last_parameter_ = 0;
  int32_t saved_column_ = 1, saved_row_ = 1;
  uint8_t saved_foreground_ = 7, saved_selector_ = 1;
};

// SCO ANSI terminal: colours from the 16-colour palette.
class real_ansiterm : public ansiterm {
 public:
  real_ansiterm(std::istream* input, std::ostream* output, const MonitorImageRecord* image, TermCtrl* controller,
                RuntimeContainer* surface = nullptr);
  errorcode_t enter() override;
  errorcode_t apply_attribute(int32_t code) override;
  void restore_cursor() override;
  static int32_t sco_colour(uint8_t selector);
};

class VT52term : public ansiterm {
 public:
  VT52term(std::istream* input, std::ostream* output, const MonitorImageRecord* image, TermCtrl* controller,
           RuntimeContainer* surface = nullptr);
  errorcode_t handle_escape(uint8_t byte) override;
  errorcode_t handle_escape_char(uint8_t byte) override;

 private:
  void run_command();
  uint8_t command_ = 0;
  int32_t arguments_[20] = {};
  int32_t argument_count_ = 0;
};

// Keypad geometry of the WNX terminal, shared by the drawing and the touch mapping.
struct WnxKeypad {
  uint32_t w = 0, h = 0, gx = 0, gy = 0, x0 = 0, y0 = 0;
};

class wnx_term : public real_ansiterm {
 public:
  wnx_term(std::istream* input, std::ostream* output, const MonitorImageRecord* image, TermCtrl* controller,
           RuntimeContainer* surface = nullptr);
  errorcode_t enter() override;
  void leave() override;
  void erase_display(int32_t mode) override;

  // Touch (x, y from the bottom) to key code; 0xFE outside every button.
  static uint8_t touch_key(uint32_t x, uint32_t y);
  static WnxKeypad keypad();

 private:
  void draw_keypad(uint32_t w, uint32_t h, uint32_t gx, uint32_t gy);
  RuntimeContainer* runtime_ = nullptr;
  double cell_height_ = 0;
};

// The terminals of modes 3 (vector), 4 (download), 6 (screen dump) and 10 (PS-online) come
// from their own libraries through this factory, which the controller's maker hands it at
// construction; without an entry those modes find no terminal.
struct TermCtrlTerminalFactory {
  // Makes the owned terminal of mode 3, 4 or 6, or null.
  std::function<base_terminal*(int32_t mode, std::istream* input, std::ostream* output,
                               const MonitorImageRecord* image, TermCtrl* controller)>
      make;
  // The PS-online terminal kept by the runtime container (not owned), made there on first
  // use; null when there is none.
  std::function<base_terminal*(std::istream* input, std::ostream* output, const MonitorImageRecord* image,
                               TermCtrl* controller)>
      ps_online;
  // The parts of the image for the character terminals (national tables, pictograms, fonts);
  // null: the image has none.
  TerminalImagePartsProvider image_parts = nullptr;
};

class TermCtrl : public base_terminal, public TerminalControl {
 public:
  // The terminals draw on `surface` (not owned; null: the registered container); those of
  // modes 3, 4, 6 and 10 and the image's parts come from `terminals`.
  TermCtrl(std::istream* primary_in, std::ostream* primary_out, std::istream* secondary_in,
           std::ostream* secondary_out, std::istream* aux_in, const MonitorImageRecord* image,
           RuntimeContainer* surface = nullptr, TermCtrlTerminalFactory terminals = {});
  ~TermCtrl() override;

  // What the terminals of modes 3, 4, 6 and 10 and the image's parts come from.
  const TermCtrlTerminalFactory& terminals() const { return terminals_; }

  uint32_t get_request() const override;
  void clear_request() override;
  errorcode_t process_input() override { return 0; }
  errorcode_t put_char(uint8_t byte) override;
  void put_block(const uint8_t* data, uint32_t size) override;
  errorcode_t update() override;
  errorcode_t handle_escape(uint8_t byte) override;
  errorcode_t keyboard_input(uint8_t key) override;
  errorcode_t set_option_all(const MonitorImageRecord* image) override;

  errorcode_t select_terminal(int32_t mode) override;
  errorcode_t handle_command(uint8_t command);
  errorcode_t switch_port(int32_t port) override;
  void primary_closed(int32_t flag) override;
  void secondary_closed(int32_t flag) override;
  int32_t get_mode() const override { return mode_; }
  int32_t previous_mode() const { return previous_mode_; }
  TermPass hot_key(uint8_t key);
  TermPass brightness_volume_key(uint8_t key);
  void load_dump_key();
  void load_brightness_keys();
  void load_volume_keys();

  base_terminal* current() const { return current_; }
  bool capturing() const { return capture_ != 0; }
  uint8_t dump_key() const { return dump_key_; }

 private:
  void both_states(int32_t state);
  base_terminal* make_character_terminal(int32_t mode);
  template <typename Terminal>
  void destroy(std::unique_ptr<Terminal>& terminal);
  void drain(std::istream* stream, bool keep_first);

  base_terminal* current_ = nullptr;
  int32_t mode_ = 0;
  int32_t previous_mode_ = 0;
  int32_t capture_ = 0;
  int32_t active_port_ = 0;
  int32_t dump_active_ = 0;
  // Working streams: terminal in/out, secondary in/out (capture target), auxiliary in.
  std::istream* term_in_ = nullptr;
  std::ostream* term_out_ = nullptr;
  std::istream* second_in_ = nullptr;
  std::ostream* second_out_ = nullptr;
  std::istream* aux_in_ = nullptr;
  // As given at construction.
  std::istream* init_primary_in_;
  std::ostream* init_primary_out_;
  std::istream* init_second_in_;
  std::ostream* init_second_out_;
  std::istream* init_aux_in_;
  // The terminals, made on first use (the PS-online terminal is the container's).
  std::unique_ptr<ansiterm> ansi_;
  std::unique_ptr<real_ansiterm> sco_;
  std::unique_ptr<VT52term> vt52_;
  std::unique_ptr<base_terminal> dnld_;
  std::unique_ptr<base_terminal> tek_;
  std::unique_ptr<base_terminal> dump_;
  std::unique_ptr<wnx_term> wnx_;
  const MonitorImageRecord* image_ = nullptr;
  const TermCtrlTerminalFactory terminals_;
  uint8_t dump_key_ = 0;
  uint8_t bright_up_[2] = {};
  uint8_t bright_down_[2] = {};
  uint8_t volume_down_[2] = {};
  uint8_t volume_up_[2] = {};
};

// The controller the monitor emulation makes: only the stream to the master; its terminals draw
// on `surface` and those of modes 3, 4, 6 and 10 come from `terminals`.
std::unique_ptr<TerminalControl> make_terminal_controller(std::ostream* output, const MonitorImageRecord* image,
                                                          RuntimeContainer* surface,
                                                          const TermCtrlTerminalFactory& terminals);
