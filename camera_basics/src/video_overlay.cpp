// The lane guide and the text line drawn into every decoded frame.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "camera_basics/udp_pipeline.h"

namespace {

bool Finite(const float (&p)[2]) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// Slopes of one edge at its four points; e holds the edge's x at each level, a0 and a3 its
// ends at levels 0 and 3 without the bend.
void EdgeSlopes(const float (&e)[4], const float (&y)[4], float a0, float a3, float c, const float (&t)[4],
                float (&m)[4]) {
  // Slope as the difference between the two neighbouring points. A vertical edge divides by zero
  // and gives infinity, which EdgeControls() turns into a sideways shift of 0.
  m[1] = (y[2] - y[0]) / (e[2] - e[0]);
  m[2] = (y[3] - y[1]) / (e[3] - e[1]);
  // The first point has no neighbour before it, so one is made up: b is the edge's formula
  // continued to -t[1], and its height mirrors y[1] about y[0].
  const float b = 2 * a0 - (a0 + (a3 - a0) * t[1]) + c * t[1] * t[1];
  m[0] = (y[1] - (2 * y[0] - y[1])) / (e[1] - b);
  // The same at the far end: level 2, taken without its bend, is mirrored about the bent end a3 +
  // c.
  const float a = 2 * (a3 + c) - (a0 + (a3 - a0) * t[2]);
  m[3] = ((2 * y[3] - y[2]) - y[2]) / (a - e[2]);
}

// Control points of the three pieces of one edge.
void EdgeControls(const float (&e)[4], const float (&y)[4], const float (&m)[4], float (&c1)[3][2],
                  float (&c2)[3][2]) {
  for (int k = 0; k < 3; ++k) {
    const float dy = y[k + 1] - y[k];
    // Each control point lies a quarter of the piece's height along the tangent: with dy = -40 and
    // slope 2 it is 10 up and 5 to the left of the start.
    c1[k][0] = e[k] + dy / (4 * m[k]);
    c1[k][1] = y[k] + dy / 4;
    c2[k][0] = e[k + 1] - dy / (4 * m[k + 1]);
    c2[k][1] = y[k + 1] - dy / 4;
  }
}

}  // namespace

// Levels and widths are percentages of the frame, with levels measured from the bottom: level 25
// in a height of 480 gives y = 360. On false, out may be partly filled and must not be used.
bool computeLane(const LaneOverlay& lane, int width, int height, LaneGeometry& out) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  out.line_width = width > 400 ? 2.0f : 1.0f;
  const int32_t levels[4] = {lane.y0, lane.y1, lane.y2, lane.y3};
  float y[4], t[4];
  const float a0 = 1 - lane.y0 / 100.0f;
  const float a3 = 1 - lane.y3 / 100.0f;
  for (int k = 0; k < 4; ++k) {
    const float a = 1 - levels[k] / 100.0f;
    y[k] = h * a;
    // Runs from 0 at the first level to 1 at the last, whatever their distance.
    t[k] = (a0 - a) / (a0 - a3);
  }
  // Centres the lane: 50 percent of a width of 640 gives edges at 160 and 480.
  const float l0 = w * (1 - lane.x0 / 100.0f) / 2;
  const float r0 = l0 + w * lane.x0 / 100.0f;
  const float l3 = w * (1 - lane.x3 / 100.0f) / 2;
  const float r3 = l3 + w * lane.x3 / 100.0f;
  // Sideways bend at the last level, as a share of the margin left there: width 640, x3 = 20 and
  // angle 10 give 256 * 0.1 = 25.6, and a quarter of that at t = 0.5. A lane as wide as the frame
  // has no margin and does not bend.
  const float c = l3 * lane.angle / 100.0f;
  float el[4], er[4];
  for (int k = 0; k < 4; ++k) {
    el[k] = l0 + (l3 - l0) * t[k] + c * t[k] * t[k];
    er[k] = r0 - (r0 - r3) * t[k] + c * t[k] * t[k];
    out.left[k][0] = el[k];
    out.left[k][1] = y[k];
    out.right[k][0] = er[k];
    out.right[k][1] = y[k];
  }
  float ml[4], mr[4];
  EdgeSlopes(el, y, l0, l3, c, t, ml);
  EdgeSlopes(er, y, r0, r3, c, t, mr);
  EdgeControls(el, y, ml, out.left_c1, out.left_c2);
  EdgeControls(er, y, mr, out.right_c1, out.right_c2);
  // Equal levels divide zero by zero: such values give no lane.
  for (int k = 0; k < 4; ++k) {
    if (!Finite(out.left[k]) || !Finite(out.right[k])) return false;
  }
  for (int k = 0; k < 3; ++k) {
    if (!Finite(out.left_c1[k]) || !Finite(out.left_c2[k]) || !Finite(out.right_c1[k]) || !Finite(out.right_c2[k])) {
      return false;
    }
  }
  return true;
}

// Matches exact sizes only: 10 is drawn at 14.4, while 25 takes the default and is drawn at 33.75.
float textSizeFactor(int size) {
  switch (size) {
    case 10: return 1.44f;
    case 20: return 1.18f;
    case 30: return 1.40f;
    default: return 1.35f;
  }
}

namespace {

// The overlays of one frame of the given size (the state's records, read under its lock or
// copied from it).
void DrawInto(cairo_t* cr, int w, int h, bool lane_enable, const LaneOverlay& lane, bool text_enable,
              const TextOverlay& t) {
  if (lane_enable) {
    LaneGeometry g;
    if (computeLane(lane, w, h, g)) {
      cairo_set_line_width(cr, g.line_width);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      const float* colours[3] = {lane.col0, lane.col1, lane.col2};
      // Each band goes up the left edge, across at level k + 1 and back down the right edge. The
      // path stays open, so no line is drawn across level 0.
      for (int k = 0; k < 3; ++k) {
        cairo_set_source_rgb(cr, colours[k][0], colours[k][1], colours[k][2]);
        cairo_move_to(cr, g.left[k][0], g.left[k][1]);
        cairo_curve_to(cr, g.left_c1[k][0], g.left_c1[k][1], g.left_c2[k][0], g.left_c2[k][1], g.left[k + 1][0],
                       g.left[k + 1][1]);
        cairo_line_to(cr, g.right[k + 1][0], g.right[k + 1][1]);
        // The right edge is walked backwards, so its control points swap places.
        cairo_curve_to(cr, g.right_c2[k][0], g.right_c2[k][1], g.right_c1[k][0], g.right_c1[k][1], g.right[k][0],
                       g.right[k][1]);
        cairo_stroke(cr);
      }
    }
  }
  if (text_enable) {
    // posY counts from the bottom to the text's baseline, while cairo counts from the top: 20 in a
    // height of 480 becomes 460.
    cairo_move_to(cr, t.posX, static_cast<double>(h - t.posY));
    cairo_set_source_rgb(cr, t.r, t.g, t.b);
    if (t.font) cairo_set_font_face(cr, t.font);
    cairo_set_font_size(cr, static_cast<double>(static_cast<float>(t.size) * textSizeFactor(t.size)));
    cairo_show_text(cr, t.text.c_str());
  }
}

}  // namespace

// Draws straight into the frame, holding the lock throughout, so setters wait until it is done.
void drawOverlays(cairo_t* cr, OverlayState& state) {
  if (!state.valid) return;
  std::lock_guard<std::mutex> lock(state.lock);
  DrawInto(cr, state.width, state.height, state.lane_enable, state.lane, state.text_enable, state.text);
}

namespace {

// Compares bit for bit, so that a value that is not a number still counts as unchanged.
template <typename T>
bool SameBits(const T& a, const T& b) {
  static_assert(std::is_trivially_copyable_v<T>);
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Fonts are compared by address. That works because the layer holds a reference to the font it
// shows, so the address cannot pass to a new face meanwhile.
bool SameText(const TextOverlay& a, const TextOverlay& b) {
  return a.posX == b.posX && a.posY == b.posY && a.size == b.size && SameBits(a.r, b.r) && SameBits(a.g, b.g) &&
         SameBits(a.b, b.b) && a.font == b.font && a.text == b.text;
}

// One premultiplied pixel over another, each byte as the image backend's OVER rounds it: the
// source plus the destination times the source's transparency (two bytes at a time). A valid
// premultiplied source never carries a byte past 255.
inline uint32_t Over(uint32_t src, uint32_t dst) {
  const uint32_t clear = 255 - (src >> 24);
  if (clear == 0) return src;
  // Adding 128 and then the high byte divides by 255 with rounding. 255 * 255 + 128 still fits 16
  // bits, so the two lanes never mix. Example: 0x80800000 over white has clear = 127, and the
  // result is 0xffff7f7f.
  uint32_t rb = (dst & 0x00ff00ffu) * clear + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  uint32_t ag = ((dst >> 8) & 0x00ff00ffu) * clear + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
  return src + (rb | ag);
}

}  // namespace

OverlayLayer::~OverlayLayer() { release(); }

void OverlayLayer::release() {
  if (shown_.text.font) cairo_font_face_destroy(shown_.text.font);
  shown_.text.font = nullptr;
}

// Call with the state's lock held. The records of a disabled overlay are ignored, so moving a
// hidden lane causes no redraw; before the first redraw the answer is false.
bool OverlayLayer::shows(const OverlayState& state, int width, int height) const {
  return redraws_ > 0 && shown_.width == width && shown_.height == height && shown_.state_width == state.width &&
         shown_.state_height == state.height && shown_.lane_enable == state.lane_enable &&
         shown_.text_enable == state.text_enable && (!state.lane_enable || SameBits(shown_.lane, state.lane)) &&
         (!state.text_enable || SameText(shown_.text, state.text));
}

void OverlayLayer::draw(cairo_t* cr, OverlayState& state) {
  if (!state.valid) return;
  cairo_surface_t* target = cairo_get_target(cr);
  const bool image = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE;
  const cairo_format_t format = image ? cairo_image_surface_get_format(target) : CAIRO_FORMAT_INVALID;
  // Both accepted formats store a pixel as one 32-bit word laid out like the layer's; other
  // targets are drawn on directly.
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) {
    drawOverlays(cr, state);
    return;
  }
  const int width = cairo_image_surface_get_width(target);
  const int height = cairo_image_surface_get_height(target);
  bool changed = false;
  {
    // Compared in place: a frame whose overlays did not change copies nothing.
    std::lock_guard<std::mutex> lock(state.lock);
    if (!shows(state, width, height)) {
      // Gives up the old font reference before shown_.text is overwritten, or it would be lost.
      release();
      shown_.width = width;
      shown_.height = height;
      shown_.state_width = state.width;
      shown_.state_height = state.height;
      shown_.lane_enable = state.lane_enable;
      shown_.text_enable = state.text_enable;
      shown_.lane = state.lane;
      shown_.text = state.text;
      if (shown_.text.font) cairo_font_face_reference(shown_.text.font);
      changed = true;
    }
  }
  // Works on the copy in shown_ with the lock released, so a slow redraw does not hold up the
  // setters.
  if (changed) redraw();
  // Cairo requires a flush before its pixels are touched directly, and the dirty mark afterwards.
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  // The pixels of all runs lie back to back in the order of runs_, so src simply moves on by each
  // run's length.
  const uint32_t* src = pixels_.data();
  for (const Run& run : runs_) {
    auto* dst = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(run.row) * stride) + run.x;
    for (int i = 0; i < run.length; ++i) dst[i] = Over(src[i], dst[i]);
    src += run.length;
  }
  cairo_surface_mark_dirty(target);
}

// Renders the overlays once into a transparent image and keeps only the pixels that are not empty.
// If the image cannot be created, both lists stay empty and draw() blends nothing.
void OverlayLayer::redraw() {
  ++redraws_;
  runs_.clear();
  pixels_.clear();
  // A new image surface starts transparent.
  cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, shown_.width, shown_.height);
  if (cairo_surface_status(layer) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(layer);
    return;
  }
  cairo_t* cr = cairo_create(layer);
  DrawInto(cr, shown_.state_width, shown_.state_height, shown_.lane_enable, shown_.lane, shown_.text_enable,
           shown_.text);
  cairo_destroy(cr);
  cairo_surface_flush(layer);
  const unsigned char* data = cairo_image_surface_get_data(layer);
  const int stride = cairo_image_surface_get_stride(layer);
  for (int y = 0; y < shown_.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < shown_.width;) {
      // A zero word is fully transparent, and blending it would leave the frame as it is. A row 0,
      // 0, 5, 6, 0, 7 gives two runs, at x = 2 with length 2 and at x = 5 with length 1.
      if (row[x] == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < shown_.width && row[x] != 0) pixels_.push_back(row[x++]);
      runs_.push_back({y, start, x - start});
    }
  }
  cairo_surface_destroy(layer);
}

// The outputs are written only on success. A null text, a message of another shape or a count
// beyond 32 bits returns false.
bool parseFpsMessage(const char* text, int32_t& rendered, float& current, float& average) {
  if (!text) return false;
  long long r = 0, dropped = 0;
  float cur = 0, avg = 0;
  if (std::sscanf(text, "rendered: %lld, dropped: %lld, current: %f, average: %f", &r, &dropped, &cur, &avg) != 4) {
    return false;
  }
  if (r < INT32_MIN || r > INT32_MAX) return false;
  rendered = static_cast<int32_t>(r);
  current = cur;
  average = avg;
  return true;
}

namespace {
// A rate or time as a whole number; values no 32-bit count can hold give the keep marker.
int32_t Truncated(float v) {
  // 2147483647 has no exact float and rounds up to 2147483648, so >= is needed; converting a value
  // out of range would be undefined.
  if (!std::isfinite(v) || v >= 2147483647.0f || v <= -2147483648.0f) return 2147483647;
  return static_cast<int32_t>(v);
}
}  // namespace

// The caller holds the lock on the record. Fractions are cut off, not rounded: 29.97 frames per
// second gives current 29 and a frame time of 33 ms.
void updateFpsStatistics(FpsStatistics& s, int32_t rendered, float current, float average) {
  s.rendered = rendered;
  s.frame_time = current == 0.0f ? 2147483647 : Truncated(1000.0f / current);
  s.current = Truncated(current);
  s.average = Truncated(average);
  if (s.frame_time < s.min_time) s.min_time = s.frame_time;
  if (s.frame_time > s.max_time) s.max_time = s.frame_time;
}
