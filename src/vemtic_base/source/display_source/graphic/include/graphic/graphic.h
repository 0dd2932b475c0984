#pragma once
// Graphic: the integer drawing engine of the legacy back-end. It draws pixels, styled lines of
// any width, circles, Bezier curves and arcs, even-odd and nonzero filled paths, rectangles,
// masks and icons into one 8-bit page of the legacy screen. Every pixel goes through the three
// pixel operations that the raster mode selects, so the same primitives can paint, erase or
// toggle layer bits, draw only glyph backgrounds, or hit-test a probe area without drawing.
//
// Coordinates are whole pixels, x to the right and y downwards, origin top left. Every raster
// mode, orientation and zoom clips to the target, so coordinates from projects or from the
// master's terminal stream can never reach outside the page.
#include <array>
#include <cstdint>

#include "graphic/graph_types.h"

struct graph_font_t;

// The back-end's pen for wide lines and curves: extents in ten-thousandths of a device pixel
// (the full line width in x and y) and the cap style (1 round, 2 square, other butt).
struct LegacyPen {
  int32_t x_extent = 0;
  int32_t y_extent = 0;
  int32_t cap = 0;
};

// Raster modes (see setrastermode).
enum : uint16_t {
  kRasterColour = 0,
  kRasterCopy = 1,
  kRasterToggle = 2,
  kRasterErase = 3,
  kRasterStoreFast = 4,
  kRasterProbe = 5,
  kRasterStore = 6,
  kRasterLayer = 33,
  kRasterBackColour = 128,
  kRasterBackCopy = 129,
  kRasterBackToggle = 130,
  kRasterBackErase = 131,
  kRasterOff = 240,
};

class Graphic {
 public:
  using HitCallback = void (*)(int32_t x, int32_t y, int32_t flag);
  using PixelOp = void (*)(Graphic& g, int64_t x, int64_t y);
  using SpanOp = void (*)(Graphic& g, int64_t x1, int64_t x2, int64_t y);

  static constexpr uint32_t kMaxEdges = 1999;
  static constexpr uint32_t kMaxCrossings = 2000;
  static constexpr uint32_t kMaxSavedPoints = 999;

  Graphic(uint32_t width, uint32_t height, void* owner);
  Graphic(uint32_t width, uint32_t height, uint8_t* buffer, void* owner);
  ~Graphic() = default;
  Graphic(const Graphic&) = delete;
  Graphic& operator=(const Graphic&) = delete;

  // Set-up.
  void init(uint32_t width, uint32_t height, uint8_t* buffer);
  void setbuffer(uint8_t* buffer);
  void setshadowbuffer(uint8_t* buffer);
  void setorientation(uint32_t orientation);
  uint32_t currentorientation() const { return orientation_; }
  int setzoom(uint16_t percent, uint32_t which);
  uint16_t currentzoom() const { return zoom_; }
  uint16_t currentzoom2() const { return zoom2_; }
  uint16_t setrastermode(uint16_t mode);
  uint16_t currentrastermode() const { return raster_mode_; }
  // Refuses colour values above 255 (kBadColor) and keeps the colour in force.
  errorcode_t setcolor(lcd_color_t c);
  uint8_t currentcolor() const { return color_; }
  void setlayer(uint32_t v);
  uint8_t currentlayer() const { return layer_; }
  // 256-colour mode: the palette index that the erasing operations leave (the page's
  // background; black 216 until set). 16-colour mode erases layer bits and ignores it.
  void seterasecolor(uint8_t index);
  void setlinestyle(uint32_t style);
  uint32_t currentlinestyle() const { return line_style_; }
  void setdash(uint16_t pattern);
  uint16_t currentdash() const { return dash_; }
  void setlinewidth(uint16_t width);
  uint16_t currentlinewidth() const { return line_width_; }
  void settextalign(uint32_t halign, uint32_t valign);
  void settextdirection(uint32_t direction) { text_direction_ = direction; }
  uint32_t currenttextoption() const { return text_option_; }
  uint32_t currenttextdirection() const { return text_direction_; }
  uint32_t currenttexthalign() const { return text_halign_; }
  uint32_t currenttextvalign() const { return text_valign_; }
  uint32_t currentdashphase() const { return dash_phase_; }

  // Hit test (raster mode 5): radius < 0 probes the rectangle x..x+w, y..y+h, else the disc.
  void setprobe(int32_t x, int32_t y, int32_t radius, int32_t width, int32_t height);
  void sethitcallback(HitCallback cb) { hit_callback_ = cb; }
  uint32_t hit() const { return hit_; }
  void resethit() { hit_ = 0; }

  // Target.
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint8_t* buffer() const { return buffer_; }
  uint8_t* zoomsource() const { return zoom_source_; }
  void* owner() const { return owner_; }
  graph_font_t* font() const { return font_; }
  void setfont(graph_font_t* font) { font_ = font; }

  // The current raster mode's pixel operations.
  void drawpixel(int64_t x, int64_t y) { pixel_op_(*this, x, y); }
  void drawbackground(int64_t x, int64_t y) { back_op_(*this, x, y); }
  void drawspan(int64_t x1, int64_t x2, int64_t y) { span_op_(*this, x1, x2, y); }

  // Page operations.
  void erasepage(uint8_t value);
  int clear();
  void zoomrefresh();
  void zoompixel(int64_t x, int64_t y);
  void putpixels(uint32_t w, uint32_t h, const uint8_t* values);
  void putimage(uint32_t w, uint32_t h, const uint8_t* bytes, uint32_t factor);

  // Points, lines and shapes.
  int32_t currentx() const { return cur_x_; }
  int32_t currenty() const { return cur_y_; }
  void moveto(int32_t x, int32_t y);
  void lineto(int32_t x, int32_t y);
  void rlineto(int32_t dx, int32_t dy);
  void drawline(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void circle(int32_t cx, int32_t cy, int32_t r);
  void rectfill(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void rectstroke(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void floodfill(int32_t x, int32_t y);
  void drawmask(uint32_t w, uint32_t h, const uint8_t* mask, int32_t x, int32_t y);
  void drawmaskscaled(uint32_t w, uint32_t h, const uint8_t* mask, int32_t x, int32_t y, uint32_t n);
  void drawicon(const uint8_t* bits);
  // Draws text in the current font at (x, y) with the text alignment and direction in force;
  // answers the total advance in pixels of what was drawn.
  int32_t show(const char* text, int32_t x, int32_t y);

  // Paths.
  void newpath();
  void pathmoveto(int32_t x, int32_t y);
  void pathlineto(int32_t x, int32_t y);
  void closepath();
  void pathcurveto(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
  void pathcurveto4(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
  // Adds a cubic given in 500-fold fixed point (the back-end's own subdivision entry).
  void bezierpath500(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3);
  // Quarter arc around (cx, cy); ccw 0 turns from +x towards +y (clockwise on the screen).
  void patharc90(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ccw);
  // Arc of angle a in 1/30 degree (positive turns from +x towards +y).
  void patharcsegment(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a);
  void eofill();
  void fill();
  int ineofill(int32_t x, int32_t y);
  void stroke();
  uint32_t edgecount() const { return edge_count_; }

  // Wide curves and arcs as outlines (filled afterwards by the caller).
  void pathcap(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const LegacyPen& pen, int32_t which);
  void thickcurveto(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                    const LegacyPen& pen);
  void thickarc90(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ccw,
                  const LegacyPen& pen);
  void thickarcsegment(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a,
                       const LegacyPen& pen);
  void clearsavedpoints() { saved_count_ = 0; }
  void appendsavedpoints();
  uint32_t savedcount() const { return saved_count_; }

  // Direct curves, drawn at once with drawline.
  void curveto(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
  void arc90(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ccw);
  void arcsegment(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a);

 private:
  // A path segment: its top row, the x there, its bottom row, and the direction it was added in.
  struct Edge {
    int64_t y_top, x_top, y_bottom, dx, dy;
  };
  // An edge met on a scan line: the x of its line there and its own pixels on that row.
  struct Crossing {
    uint16_t edge;
    int64_t x, x_first, x_last;
  };
  struct Point {
    int32_t x, y;
  };
  // How flattened curve pieces are used.
  enum class CurveSink { kPath, kStroke, kThick };

  template <int K, int A>
  friend struct GraphicOps;
  friend struct GraphicOpTable;

  void select_ops();
  void attach_builtin_font();
  void apply_color();
  uint32_t run(int64_t sx, int64_t sy, int64_t dmaj, int64_t dmin, bool steep, int sm, int sn, int64_t e0,
               bool reversed, uint32_t phase);
  void edge_add(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void edge_span(int64_t y, const Edge& e, int64_t* x, int64_t* x_first, int64_t* x_last) const;
  static void edge_start(const Edge& e, int64_t* x0, int64_t* y0);
  int64_t sort_edges();
  void sort_crossings();
  void end_path();
  void draw_edges();
  void bezier(CurveSink sink, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3,
              int64_t y3, int64_t scale, const LegacyPen* pen);
  void bezier_emit(CurveSink sink, int64_t x, int64_t y, int64_t scale, const LegacyPen* pen);
  void arc90_points(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ccw,
                    int64_t scale, int64_t c[8]) const;
  bool arcsegment_points(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a,
                         int64_t scale, int64_t c[8]) const;
  void thick_side(int32_t px, int32_t py, int32_t ox, int32_t oy);
  void thick_offset(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const LegacyPen& pen, int32_t* ox,
                    int32_t* oy) const;
  void thick_cubic(const int64_t c[8], const LegacyPen& pen);
  void close_keep_point();
  void flood(int32_t x, int32_t y, int32_t seed_x, int32_t seed_y, uint8_t* best, bool* too_deep);

  void* owner_ = nullptr;
  graph_font_t* font_ = nullptr;
  uint32_t height_ = 0;
  uint32_t width_ = 0;
  int32_t cur_x_ = 0, cur_y_ = 0;
  uint8_t* buffer_ = nullptr;
  uint8_t* zoom_source_ = nullptr;
  uint8_t color_ = 0;
  uint8_t layer_ = 0;
  uint8_t layer_clear_ = 0xFF;
  uint8_t pixel_ = 0;
  uint8_t set_mask_ = 0;
  uint8_t keep_mask_ = 0xFF;
  // What the colour, erase-layer and set-layer operations keep of and put into the target byte.
  // 16-colour mode: the layer bits, the byte's layer bits less the current ones, the current
  // layer. 256-colour mode has no layer bits, so a pixel byte is one palette index and each of
  // them replaces it whole: with the colour, the erase colour and the colour.
  uint8_t colour_keep_ = 0xF0;
  uint8_t erase_pixel_ = 0;
  uint8_t layer_pixel_ = 0;
  uint8_t erase_color_ = 216;
  uint32_t pixel4_ = 0;
  uint32_t hit_ = 0;
  int32_t probe_x_ = 0, probe_y_ = 0, probe_radius_ = -1, probe_width_ = 0, probe_height_ = 0;
  HitCallback hit_callback_ = nullptr;
  uint32_t line_style_ = 0;
  uint16_t dash_ = 0xFFFF;
  std::array<uint16_t, 9> patterns_{};
  uint16_t line_width_ = 0;
  uint32_t dash_phase_ = 0;
  uint32_t text_option_ = 8;
  uint32_t text_direction_ = 0;
  uint32_t text_halign_ = 0;
  uint32_t text_valign_ = 3;
  uint32_t depth_ = 0;
  uint16_t raster_mode_ = kRasterStore;
  uint16_t zoom_ = 100;
  uint16_t zoom2_ = 100;
  uint32_t orientation_ = 0;
  // Pixel operations of the raster mode in force (each object keeps its own).
  PixelOp pixel_op_ = nullptr;
  PixelOp back_op_ = nullptr;
  SpanOp span_op_ = nullptr;
  // Extent of the drawing area the operations clip to (the source page while zoomed).
  int64_t clip_w_ = 0, clip_h_ = 0;

  std::array<Edge, kMaxEdges> edges_{};
  std::array<uint16_t, kMaxEdges> order_{};  // edges sorted by y_top
  std::array<Crossing, kMaxCrossings> crossings_{};
  std::array<Point, kMaxSavedPoints> saved_points_{};
  int32_t start_x_ = 0, start_y_ = 0;
  uint32_t edge_count_ = 0, saved_count_ = 0, crossing_count_ = 0;
};

// Trigonometry tables shared with the back-end's integer geometry: round(1000 x sin) and
// round(1000 x cos) of angles in tenths of a degree, any index (taken modulo 3600).
int32_t graph_sin1000(int64_t tenths);
int32_t graph_cos1000(int64_t tenths);
// Floor of the square root of |v|.
int64_t graph_isqrt(int64_t v);
