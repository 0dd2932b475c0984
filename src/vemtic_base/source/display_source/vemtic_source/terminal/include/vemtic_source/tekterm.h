#pragma once
// The Tektronix terminal (mode 3): the vector graphics terminal of the master. 4010 modes
// (alpha, vector, point plot, incremental plot) with 4-byte coordinate addresses, 4100 escape
// commands in two-letter groups with integer parameters, status answers as 4100 integers.
// It draws on the legacy page in the page's pixel coordinates (origin bottom left, y upward).
#include <cstdint>
#include <string>
#include <vector>

#include "vemtic_source/tek_codec.h"
#include "vemtic_source/terminals.h"

class MonitorParameters;

// What the page window command ("R" "G") asks of the graphic controller.
struct TekPageWindow {
  bool viewport = false;  // false: ShowPage(page)
  uint32_t page = 0;
  int32_t x = 0, y = 0, s = 0, t = 0, u = 0;  // SetViewport(x, y, s, t, u)
};
// The page window of the values a[0 .. count-1] (count may exceed what `a` holds: only the
// first five are ever read) for a grid of height H and a y range R.
TekPageWindow tek_page_window(const int32_t* a, int32_t count, int32_t H, int32_t R);

// The values of status report n as 4100 integers (empty: nothing is sent); the parameter
// tuples come from `parameters`.
std::vector<int32_t> tek_report_values(int32_t n, const MonitorParameters& parameters, const MonitorImageRecord* image,
                                       int32_t page_width,
                                       int32_t page_height, int32_t columns, int32_t rows, int32_t backend_width,
                                       int32_t backend_height);

class tekterm : public VT52term {
 public:
  // Graphic modes.
  enum : int32_t { kPoint = 0, kVector = 1, kIncremental = 2, kAlpha = 3, kRectangle = 4, kColouredPoint = 5 };

  // The graphics cursor: position in pixels, the cell of "M", baseline offset, flags.
  struct GraphicsCursor {
    int32_t x, y, cell_width, cell_height, baseline, flags;
  };

  tekterm(std::istream* input, std::ostream* output, const MonitorImageRecord* image, TermCtrl* controller,
          RuntimeContainer* surface = nullptr);
  ~tekterm() override;

  errorcode_t process_input() override;
  errorcode_t put_char(uint8_t byte) override;
  // Byte by byte: text is drawn in the graphic modes' own way.
  void put_block(const uint8_t* data, uint32_t size) override { base_terminal::put_block(data, size); }
  errorcode_t update() override { return 0; }
  errorcode_t enter() override;
  errorcode_t handle_escape(uint8_t byte) override;
  void init_grid() override;
  errorcode_t handle_control_char(uint8_t byte) override;
  errorcode_t draw_char(uint8_t byte) override;
  errorcode_t handle_escape_char(uint8_t byte) override;

  int32_t mode() const { return mode_; }
  const GraphicsCursor& graphics_cursor() const { return cursor_; }
  int32_t x_range() const { return x_range_; }
  int32_t y_range() const { return y_range_; }
  int32_t line_colour() const { return line_colour_; }
  int32_t fill_colour() const { return fill_colour_; }
  int32_t line_style() const { return line_style_; }
  bool pen_down() const { return pen_ != 0; }
  const int32_t* fill_pattern() const { return fill_pattern_; }
  // The values of the last array parameter (at most kKeptValues) and the count it announced.
  const std::vector<int32_t>& array_values() const { return array_; }
  int32_t array_count() const { return array_count_; }
  const TekPageWindow& last_page_window() const { return page_window_; }

  // Array values kept of one command; further ones are read and dropped.
  static constexpr int32_t kKeptValues = 20;

 private:
  struct Point {
    int32_t x, y;
  };

  // Mode selection: a new mode always starts a fresh address.
  void select_mode(int32_t mode, bool hide_cursor);
  void show_cursor_when_flagged();
  void clear_command();
  errorcode_t mode_byte(uint8_t byte);
  void incremental(uint8_t byte);
  // Graphics cursor to a point (limited to the page), with the back-end's current point.
  void move_to(Point p);
  Point address_point() const;
  void plot(Point p, int32_t colour);
  void line_to(Point p, int32_t colour, bool erase_with_zero);
  void fill_rectangle(Point a, Point b, int32_t colour);
  void set_colour(int32_t colour);
  void measure_cell();
  // Alpha cursor movements.
  void alpha_moved();
  void alpha_right();
  void alpha_left();
  void alpha_down();
  void alpha_up();
  void alpha_home();
  int32_t step() const;
  void clear_page();

  // The command groups.
  errorcode_t group_byte(uint8_t byte);
  bool feed_parameter(uint8_t byte);
  void run_command();
  void status_report(int32_t n);
  void machine_answer(uint8_t byte);

  int32_t page_w() const { return grid_->columns; }
  int32_t page_h() const { return grid_->rows; }

  // The page in pixels and the raster mode are this terminal's own, not the shared state's.
  TextGrid page_grid_{};
  uint8_t page_raster_ = 1;
  GraphicsCursor cursor_{};
  int32_t mode_ = kAlpha;
  TekAddress address_;
  int32_t x_range_ = 640, y_range_ = 288;
  int32_t line_colour_ = 7;
  int32_t dark_vector_ = 0;  // 0: the next address of vector mode only moves
  int32_t line_style_ = 0;
  int32_t fill_colour_ = 7;
  int32_t corner_set_ = 0;
  Point corner_{};
  int32_t pen_ = 0;
  bool colour_pending_ = false;  // coloured point plot: the next byte is the colour
  int32_t fill_pattern_[2] = {-1, -1};

  // Command collector: group letter, command letter (0: the next byte is one), the
  // parameter kinds still to come, integers, addresses and raw bytes collected so far.
  uint8_t group_ = 0;
  uint8_t letter_ = 0;
  const char* kinds_ = "";
  TekIntCollector integer_;
  int32_t values_[kKeptValues] = {};
  int32_t value_count_ = 0;
  Point points_[2] = {};
  int32_t point_count_ = 0;
  uint8_t raw_byte_ = 0;
  bool in_array_ = false;
  int32_t array_left_ = 0;
  int32_t array_count_ = 0;
  std::vector<int32_t> array_;
  TekPageWindow page_window_{};
};
