// Graphic: set-up, colours, page operations, lines, circles, rectangles, masks and seed fill.
#include "graphic/graphic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "graph_math.h"
#include "graphic/graph_host.h"
#include "graphic/lcd.h"

using graph_math::Abs;
using graph_math::ClampToInt32;

namespace {

constexpr uint16_t kDefaultPatterns[9] = {0xFFFF, 0x3333, 0x5F5F, 0x3F3F, 0x1FFF, 0x7575, 0xFFFF, 0x5555, 0x3333};
// Style 8 keeps the dash phase from one line to the next.
constexpr uint32_t kContinuousStyle = 8;
constexpr uint32_t kUserStyle = 6;
constexpr uint32_t kFloodDepth = 12;
constexpr uint8_t kNotReached = 0xFF;

uint32_t Mod16(int64_t v) { return static_cast<uint32_t>(((v % 16) + 16) % 16); }

}  // namespace

int64_t graph_isqrt(int64_t v) {
  uint64_t n = v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
  if (n == 0) return 0;
  auto r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
  while (r > 0 && (r > n / r)) --r;  // r * r > n
  while ((r + 1) <= n / (r + 1)) ++r;  // (r + 1)^2 <= n
  return static_cast<int64_t>(r);
}

namespace {

struct TrigTables {
  int32_t sin[3600];
  int32_t cos[3600];
  TrigTables() {
    const long double kPi = 3.14159265358979323846264338327950288L;
    for (int i = 0; i < 3600; ++i) {
      const long double a = static_cast<long double>(i) * kPi / 1800.0L;
      sin[i] = static_cast<int32_t>(std::lround(static_cast<double>(1000.0L * std::sin(a))));
      cos[i] = static_cast<int32_t>(std::lround(static_cast<double>(1000.0L * std::cos(a))));
    }
  }
};

const TrigTables& Trig() {
  static const TrigTables tables;
  return tables;
}

size_t TrigIndex(int64_t tenths) { return static_cast<size_t>(((tenths % 3600) + 3600) % 3600); }

}  // namespace

int32_t graph_sin1000(int64_t tenths) { return Trig().sin[TrigIndex(tenths)]; }
int32_t graph_cos1000(int64_t tenths) { return Trig().cos[TrigIndex(tenths)]; }

// ---------------------------------------------------------------------------------------------
// Set-up

Graphic::Graphic(uint32_t width, uint32_t height, void* owner) : Graphic(width, height, nullptr, owner) {}

Graphic::Graphic(uint32_t width, uint32_t height, uint8_t* buffer, void* owner) : owner_(owner) {
  zoom_source_ = nullptr;
  init(width, height, buffer);
}

void Graphic::init(uint32_t width, uint32_t height, uint8_t* buffer) {
  width_ = width;
  height_ = height;
  buffer_ = buffer;
  cur_x_ = cur_y_ = 0;
  hit_ = 0;
  probe_x_ = probe_y_ = 0;
  probe_radius_ = -1;
  hit_callback_ = nullptr;
  std::copy(std::begin(kDefaultPatterns), std::end(kDefaultPatterns), patterns_.begin());
  line_style_ = 0;
  dash_ = patterns_[0];
  dash_phase_ = 0;
  text_direction_ = text_halign_ = 0;
  text_option_ = 8;
  text_valign_ = 3;
  attach_builtin_font();
  layer_ = 0;
  setcolor(15);
  if (!graph_uses_palette256()) setlayer(0x20);
  zoom_ = 100;
  orientation_ = 0;
  setrastermode(kRasterStore);
  edge_count_ = saved_count_ = crossing_count_ = 0;
  start_x_ = start_y_ = 0;
  depth_ = 0;
}

void Graphic::setbuffer(uint8_t* buffer) {
  buffer_ = buffer;
  if (buffer == nullptr) setrastermode(kRasterOff);
}

void Graphic::setshadowbuffer(uint8_t* buffer) {
  zoom_source_ = buffer;
  // The zoomed operations need the source page: take it into use when a zoom is in force.
  if (buffer_ != nullptr && zoom_ > 100) setrastermode(raster_mode_);
}

void Graphic::setorientation(uint32_t orientation) {
  orientation_ = orientation;
  setrastermode(raster_mode_);
}

int Graphic::setzoom(uint16_t percent, uint32_t which) {
  zoom_ = percent;
  if (which == 1) zoom2_ = percent;
  setrastermode(raster_mode_);
  return 0;
}

void Graphic::apply_color() {
  if (graph_uses_palette256()) {
    // A palette index is drawn whole: or-ing it into the old index would mix two colours.
    set_mask_ = 0xFF;
    layer_clear_ = 0;
    colour_keep_ = 0;
    erase_pixel_ = erase_color_;
    layer_pixel_ = pixel_;
  } else {
    layer_clear_ = static_cast<uint8_t>(~layer_);
    colour_keep_ = 0xF0;
    erase_pixel_ = 0;
    layer_pixel_ = layer_;
  }
  keep_mask_ = static_cast<uint8_t>(~set_mask_);
  pixel4_ = pixel_ * 0x01010101u;
}

void Graphic::seterasecolor(uint8_t index) {
  erase_color_ = index;
  apply_color();
}

errorcode_t Graphic::setcolor(lcd_color_t c) {
  if (c > 255) return kBadColor;
  if (graph_uses_palette256()) {
    color_ = pixel_ = static_cast<uint8_t>(c);
  } else {
    color_ = static_cast<uint8_t>(c & 15);
    pixel_ = static_cast<uint8_t>((c & 15) | (layer_ & 0xF0));
    set_mask_ = static_cast<uint8_t>(layer_ | 15);
  }
  apply_color();
  return 0;
}

void Graphic::setlayer(uint32_t v) {
  if (graph_uses_palette256()) return;
  layer_ = static_cast<uint8_t>(v & 0xF0);
  set_mask_ = static_cast<uint8_t>(layer_ | 15);
  pixel_ = static_cast<uint8_t>((color_ & 15) | layer_);
  apply_color();
}

void Graphic::setlinestyle(uint32_t style) {
  if (style >= patterns_.size()) return;  // no such pattern
  line_style_ = style;
  dash_ = patterns_[style];
  dash_phase_ = 0;
}

void Graphic::setdash(uint16_t pattern) {
  patterns_[kUserStyle] = pattern;
  dash_phase_ = 0;
  if (line_style_ == kUserStyle) dash_ = pattern;
}

void Graphic::setlinewidth(uint16_t width) {
  line_width_ = width;
  dash_phase_ = 0;
}

void Graphic::settextalign(uint32_t halign, uint32_t valign) {
  text_halign_ = halign;
  text_valign_ = valign;
}

void Graphic::setprobe(int32_t x, int32_t y, int32_t radius, int32_t width, int32_t height) {
  probe_x_ = x;
  probe_y_ = y;
  probe_radius_ = radius;
  probe_width_ = width;
  probe_height_ = height;
}

// ---------------------------------------------------------------------------------------------
// Page operations

void Graphic::erasepage(uint8_t value) {
  if (zoom_source_ == nullptr) zoom_source_ = buffer_;
  if (buffer_ == nullptr) return;
  const size_t bytes = size_t{width_} * height_;
  std::memset(buffer_, value, bytes);
  if (!graph_uses_palette256() && zoom_source_ != nullptr) std::memset(zoom_source_, value, bytes);
}

int Graphic::clear() {
  if (buffer_ != nullptr) std::memset(buffer_, graph_uses_palette256() ? 216 : 0, size_t{width_} * height_);
  return 0;
}

void Graphic::putpixels(uint32_t w, uint32_t h, const uint8_t* values) {
  if (values == nullptr) return;
  const uint8_t saved = color_;
  // Only rows and columns that can reach the drawing area are visited.
  const int64_t r0 = std::max<int64_t>(0, -int64_t{cur_y_}), r1 = std::min<int64_t>(h, clip_h_ - cur_y_);
  const int64_t c0 = std::max<int64_t>(0, -int64_t{cur_x_}), c1 = std::min<int64_t>(w, clip_w_ - cur_x_);
  for (int64_t r = r0; r < r1; ++r) {
    for (int64_t c = c0; c < c1; ++c) {
      setcolor(values[r * w + c]);
      drawpixel(cur_x_ + c, cur_y_ + r);
    }
  }
  setcolor(saved);
}

void Graphic::putimage(uint32_t w, uint32_t h, const uint8_t* bytes, uint32_t factor) {
  if (buffer_ == nullptr || bytes == nullptr) return;
  const int64_t stride = lcd_get_resolution() & 0xFFFF;
  const int64_t total = int64_t{width_} * height_;
  const int64_t f = factor == 2 ? 2 : 1;
  // The image is laid out with the LCD's row stride; bytes that would land outside a row or
  // outside the page are left out.
  auto put = [&](int64_t x, int64_t y, uint8_t v) {
    if (x < 0 || y < 0 || x >= stride) return;
    const int64_t i = y * stride + x;
    if (i < total) buffer_[i] = v;
  };
  for (int64_t r = 0; r < h; ++r) {
    for (int64_t c = 0; c < w; ++c) {
      const uint8_t v = bytes[r * w + c];
      for (int64_t dy = 0; dy < f; ++dy) {
        for (int64_t dx = 0; dx < f; ++dx) put(cur_x_ + c * f + dx, cur_y_ + r * f + dy, v);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Lines

void Graphic::moveto(int32_t x, int32_t y) {
  cur_x_ = x;
  cur_y_ = y;
  dash_phase_ = 0;
}

void Graphic::lineto(int32_t x, int32_t y) {
  drawline(cur_x_, cur_y_, x, y);
  cur_x_ = x;
  cur_y_ = y;
}

void Graphic::rlineto(int32_t dx, int32_t dy) {
  lineto(ClampToInt32(int64_t{cur_x_} + dx), ClampToInt32(int64_t{cur_y_} + dy));
}

// One Bresenham run of dmaj + 1 pixels from (sx, sy): the major axis steps by sm at every
// pixel, the minor axis by sn when the error is positive. Pixel k uses dash bit (phase + k),
// or (phase + dmaj - k) for a reversed line. Only the pixels whose major coordinate lies in the
// drawing area are walked; the error at the first of them is computed directly, so that a
// line with far-away end points costs no more than its visible part. Returns the dash phase
// after the run.
uint32_t Graphic::run(int64_t sx, int64_t sy, int64_t dmaj, int64_t dmin, bool steep, int sm, int sn, int64_t e0,
                      bool reversed, uint32_t phase) {
  const uint32_t end_phase = Mod16(int64_t{phase} + dmaj);
  const uint16_t pattern = dash_;
  const int64_t m0 = steep ? sy : sx;
  const int64_t extent = steep ? clip_h_ : clip_w_;
  int64_t klo = sm > 0 ? -m0 : m0 - (extent - 1);
  int64_t khi = sm > 0 ? extent - 1 - m0 : m0;
  klo = std::max<int64_t>(klo, 0);
  khi = std::min<int64_t>(khi, dmaj);
  if (klo > khi) return end_phase;
  // Minor steps before pixel klo: N(k) = ceil((e0 - 2 dmin + 2 k dmin) / (2 dmaj)); the
  // error there is 2 dmin minus the remainder of that division.
  int64_t n = 0, e = e0;
  if (dmaj > 0 && klo > 0) {
    int64_t rem = 0;
    n = -graph_math::FloorMulAddDiv(klo, -2 * dmin, 2 * dmin - e0, 2 * dmaj, &rem);
    e = 2 * dmin - rem;
  }
  int64_t major = m0 + sm * klo;
  int64_t minor = (steep ? sx : sy) + sn * n;
  for (int64_t k = klo; k <= khi; ++k) {
    const uint32_t ph = reversed ? Mod16(int64_t{phase} + dmaj - k) : Mod16(int64_t{phase} + k);
    if ((pattern >> ph) & 1) {
      if (steep) {
        drawpixel(minor, major);
      } else {
        drawpixel(major, minor);
      }
    }
    if (e > 0) {
      minor += sn;
      e += 2 * (dmin - dmaj);
    } else {
      e += 2 * dmin;
    }
    major += sm;
  }
  return end_phase;
}

void Graphic::line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (y0 == y1) {
    drawspan(std::min(x0, x1), std::max(x0, x1), y0);
    return;
  }
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  const bool steep = Abs(dy) > Abs(dx);
  const int64_t dmaj = std::max(Abs(dx), Abs(dy)), dmin = std::min(Abs(dx), Abs(dy));
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const uint16_t saved = dash_;
  dash_ = 0xFFFF;
  run(x0, y0, dmaj, dmin, steep, steep ? sy : sx, steep ? sx : sy, 2 * dmin - dmaj, false, 0);
  dash_ = saved;
}

void Graphic::drawline(int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  if (line_style_ != kContinuousStyle) dash_phase_ = 0;
  int64_t x0 = xa, y0 = ya, x1 = xb, y1 = yb;
  bool reversed = false;
  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    reversed = true;
  }
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const bool steep = Abs(dy) > dx;
  const bool down = dy >= 0;
  const int64_t dmaj = std::max(dx, Abs(dy)), dmin = std::min(dx, Abs(dy));
  if (dmaj == 0) {
    if ((dash_ >> (dash_phase_ & 15)) & 1) drawpixel(x0, y0);
    return;
  }
  const int sm = steep ? (down ? 1 : -1) : 1;
  const int sn = steep ? 1 : (down ? 1 : -1);
  const int64_t e0 = 2 * dmin - dmaj;
  if (line_width_ <= 1) {
    dash_phase_ = run(x0, y0, dmaj, dmin, steep, sm, sn, e0, reversed, dash_phase_);
    return;
  }

  // A wide line is a band of parallel runs, the first 5 (w - 1) tenths of a pixel off the
  // line along its normal, stepping across until the band is w pixels wide.
  const int64_t w = line_width_;
  int64_t d;
  {
    // Lengths beyond 2^27 pixels only occur with absurd coordinates: keep the squares in range.
    const int64_t a = 10 * dmaj, b = 10 * dmin;
    if (dmaj < (int64_t{1} << 27)) {
      d = graph_isqrt(a * a + b * b);
    } else {
      d = static_cast<int64_t>(std::hypot(static_cast<double>(a), static_cast<double>(b)));
    }
  }
  const int64_t ox = 50 * (w - 1) * dmin / d, oy = 50 * (w - 1) * dmaj / d;
  int64_t sx, sy;
  if (!steep) {
    sx = (10 * x0 + ox) / 10;
    sy = down ? (10 * y0 - oy) / 10 : (10 * y0 + oy) / 10;
  } else {
    sx = (10 * x0 - oy) / 10;
    sy = down ? (10 * y0 + ox) / 10 : (10 * y0 - ox) / 10;
  }
  const int dy_across = down ? 1 : -1;
  auto straight = [&]() {
    if (!steep) {
      sy += dy_across;
    } else {
      sx += 1;
    }
  };
  int64_t re = 0, pe = 0, progress = 0;
  const int64_t limit = d * 20 * (w - 1) / 100, t = dmaj - 2 * dmin;
  const uint32_t phase = dash_phase_;
  uint32_t next_phase = phase;
  for (;;) {
    next_phase = run(sx, sy, dmaj, dmin, steep, sm, sn, e0 - re, reversed, phase);
    if (pe < t) {
      straight();
      progress += 2 * dmaj;
      pe += 2 * dmin;
    } else {
      pe -= 2 * dmaj;
      progress += 2 * dmin;
      if (re >= t) {
        // Step back along the line and fill the corner with an extra run.
        if (!steep) {
          sx -= 1;
        } else {
          sy -= dy_across;
        }
        re += 2 * (dmin - dmaj);
        if (progress > limit) break;
        next_phase = run(sx, sy, dmaj, dmin, steep, sm, sn, e0 - re, reversed, phase);
        straight();
        progress += 2 * dmaj;
        pe += 2 * dmin;
      } else {
        if (!steep) {
          sx -= 1;
          sy += dy_across;
        } else {
          sx += 1;
          sy -= dy_across;
        }
        progress += 2 * dmaj;
        re += 2 * dmin;
        pe += 2 * dmin;
      }
    }
    if (progress > limit) break;
  }
  dash_phase_ = next_phase;
}

// ---------------------------------------------------------------------------------------------
// Shapes

void Graphic::circle(int32_t cx, int32_t cy, int32_t radius) {
  const int64_t r = std::max(radius, 0);
  if (r == 0) return;
  // Nothing of a circle whose box misses the drawing area can show.
  if (int64_t{cx} + r < 0 || int64_t{cy} + r < 0 || int64_t{cx} - r >= clip_w_ || int64_t{cy} - r >= clip_h_) return;
  int64_t y = r, x = 0, e = 0, t = 2 * r - 1;
  for (;;) {
    drawpixel(cx + x, cy + y);
    drawpixel(cx + y, cy - x);
    drawpixel(cx - x, cy - y);
    drawpixel(cx - y, cy + x);
    e += 2 * x + 1;
    x += 1;
    if (2 * e > t) {
      y -= 1;
      e -= t;
      t -= 2;
    }
    if (y < x) break;
    drawpixel(cx + y, cy + x);
    drawpixel(cx + x, cy - y);
    drawpixel(cx - y, cy - x);
    drawpixel(cx - x, cy + y);
    if (y <= x) break;
  }
}

void Graphic::rectfill(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const int64_t ya = std::max<int64_t>(std::min(y0, y1), 0);
  const int64_t yb = std::min<int64_t>(std::max(y0, y1), clip_h_ - 1);
  for (int64_t y = ya; y <= yb; ++y) drawspan(std::min(x0, x1), std::max(x0, x1), y);
}

void Graphic::rectstroke(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  dash_phase_ = 0;
  drawline(x0, y0, x1, y0);
  drawline(x1, y0, x1, y1);
  drawline(x1, y1, x0, y1);
  drawline(x0, y1, x0, y0);
}

// ---------------------------------------------------------------------------------------------
// Masks and icons

void Graphic::drawmask(uint32_t w, uint32_t h, const uint8_t* mask, int32_t x, int32_t y) {
  if (mask == nullptr) return;
  const int64_t r0 = std::max<int64_t>(0, -int64_t{y}), r1 = std::min<int64_t>(h, clip_h_ - y);
  const int64_t c0 = std::max<int64_t>(0, -int64_t{x}), c1 = std::min<int64_t>(w, clip_w_ - x);
  for (int64_t r = r0; r < r1; ++r) {
    for (int64_t c = c0; c < c1; ++c) {
      if (mask[r * w + c] != 0) {
        drawpixel(x + c, y + r);
      } else {
        drawbackground(x + c, y + r);
      }
    }
  }
}

void Graphic::drawmaskscaled(uint32_t w, uint32_t h, const uint8_t* mask, int32_t x, int32_t y, uint32_t n) {
  if (mask == nullptr || n == 0 || h / n < 1) return;
  const int64_t mw = w / n, mh = h / n, s = n;
  for (int64_t r = 0; r < mh; ++r) {
    const int64_t by = y + r * s;
    if (by + s <= 0 || by >= clip_h_) continue;
    for (int64_t c = 0; c < mw; ++c) {
      const int64_t bx = x + c * s;
      if (bx + s <= 0 || bx >= clip_w_) continue;
      const bool set = mask[r * mw + c] != 0;
      for (int64_t yy = std::max<int64_t>(by, 0); yy < std::min<int64_t>(by + s, clip_h_); ++yy) {
        for (int64_t xx = std::max<int64_t>(bx, 0); xx < std::min<int64_t>(bx + s, clip_w_); ++xx) {
          if (set) {
            drawpixel(xx, yy);
          } else {
            drawbackground(xx, yy);
          }
        }
      }
    }
  }
}

void Graphic::drawicon(const uint8_t* bits) {
  if (bits == nullptr) return;
  // 4 bands of 20 rows, each of 10 cells 8 pixels wide; a cell is 20 bytes, one per row.
  for (int band = 0; band < 4; ++band) {
    for (int cell = 0; cell < 10; ++cell) {
      const uint8_t* rows = bits + (band * 10 + cell) * 20;
      for (int row = 0; row < 20; ++row) {
        for (int bit = 0; bit < 8; ++bit) {
          const int64_t px = int64_t{cur_x_} + cell * 8 + bit, py = int64_t{cur_y_} + band * 20 + row;
          if ((rows[row] >> (7 - bit)) & 1) {
            drawpixel(px, py);
          } else {
            drawbackground(px, py);
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Seed fill

void Graphic::flood(int32_t x, int32_t y, int32_t seed_x, int32_t seed_y, uint8_t* best, bool* too_deep) {
  if (depth_ > kFloodDepth) {
    *too_deep = true;
    return;
  }
  if (buffer_ == nullptr) return;
  if (x < 0 || y < 0 || int64_t{x} >= width_ || int64_t{y} >= height_) return;
  if ((buffer_[int64_t{y} * width_ + x] & 15) == color_) return;  // boundary, or filled already
  // Every pixel the fill can reach lies within kFloodDepth steps of the seed. A pixel that the
  // drawing does not turn into boundary (colours above 15, non-drawing modes) is drawn once and
  // explored again only when reached in fewer steps, so the fill covers what an exhaustive
  // search would without repeating it exponentially often.
  const int64_t vx = int64_t{x} - seed_x + kFloodDepth, vy = int64_t{y} - seed_y + kFloodDepth;
  uint8_t& reached = best[vy * (2 * kFloodDepth + 1) + vx];
  if (reached != kNotReached && reached <= depth_) return;
  const bool first = reached == kNotReached;
  reached = static_cast<uint8_t>(depth_);
  depth_ += 1;
  if (first) drawpixel(x, y);
  flood(x, y - 1, seed_x, seed_y, best, too_deep);
  flood(x - 1, y, seed_x, seed_y, best, too_deep);
  flood(x + 1, y, seed_x, seed_y, best, too_deep);
  flood(x, y + 1, seed_x, seed_y, best, too_deep);
  depth_ -= 1;
}

void Graphic::floodfill(int32_t x, int32_t y) {
  uint8_t best[(2 * kFloodDepth + 1) * (2 * kFloodDepth + 1)];
  std::fill(std::begin(best), std::end(best), kNotReached);
  bool too_deep = false;
  const uint32_t saved_depth = depth_;
  depth_ = 0;
  flood(x, y, x, y, best, &too_deep);
  depth_ = saved_depth;
  if (too_deep) graph_put_message(kFillTooDeep, kGraphMsgSevere, 0, 0, 0);
}
