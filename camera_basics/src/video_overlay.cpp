// The lane guide and the text line drawn into every decoded frame.
#include <cairo.h>

#include <cmath>
#include <cstdio>

#include "camera_basics/udp_pipeline.h"

namespace {

bool Finite(const float (&p)[2]) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// Slopes of one edge at its four points; e holds the edge's x at each level, a0 and a3 its
// ends at levels 0 and 3 without the bend.
void EdgeSlopes(const float (&e)[4], const float (&y)[4], float a0, float a3, float c, const float (&t)[4],
                float (&m)[4]) {
  m[1] = (y[2] - y[0]) / (e[2] - e[0]);
  m[2] = (y[3] - y[1]) / (e[3] - e[1]);
  const float b = 2 * a0 - (a0 + (a3 - a0) * t[1]) + c * t[1] * t[1];
  m[0] = (y[1] - (2 * y[0] - y[1])) / (e[1] - b);
  const float a = 2 * (a3 + c) - (a0 + (a3 - a0) * t[2]);
  m[3] = ((2 * y[3] - y[2]) - y[2]) / (a - e[2]);
}

// Control points of the three pieces of one edge.
void EdgeControls(const float (&e)[4], const float (&y)[4], const float (&m)[4], float (&c1)[3][2],
                  float (&c2)[3][2]) {
  for (int k = 0; k < 3; ++k) {
    const float dy = y[k + 1] - y[k];
    c1[k][0] = e[k] + dy / (4 * m[k]);
    c1[k][1] = y[k] + dy / 4;
    c2[k][0] = e[k + 1] - dy / (4 * m[k + 1]);
    c2[k][1] = y[k + 1] - dy / 4;
  }
}

}  // namespace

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
    t[k] = (a0 - a) / (a0 - a3);
  }
  const float l0 = w * (1 - lane.x0 / 100.0f) / 2;
  const float r0 = l0 + w * lane.x0 / 100.0f;
  const float l3 = w * (1 - lane.x3 / 100.0f) / 2;
  const float r3 = l3 + w * lane.x3 / 100.0f;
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

float textSizeFactor(int size) {
  switch (size) {
    case 10: return 1.44f;
    case 20: return 1.18f;
    case 30: return 1.40f;
    default: return 1.35f;
  }
}

void drawOverlays(cairo_t* cr, OverlayState& state) {
  if (!state.valid) return;
  std::lock_guard<std::mutex> lock(state.lock);
  const int w = state.width;
  const int h = state.height;
  if (state.lane_enable) {
    LaneGeometry g;
    if (computeLane(state.lane, w, h, g)) {
      cairo_set_line_width(cr, g.line_width);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      const float* colours[3] = {state.lane.col0, state.lane.col1, state.lane.col2};
      for (int k = 0; k < 3; ++k) {
        cairo_set_source_rgb(cr, colours[k][0], colours[k][1], colours[k][2]);
        cairo_move_to(cr, g.left[k][0], g.left[k][1]);
        cairo_curve_to(cr, g.left_c1[k][0], g.left_c1[k][1], g.left_c2[k][0], g.left_c2[k][1], g.left[k + 1][0],
                       g.left[k + 1][1]);
        cairo_line_to(cr, g.right[k + 1][0], g.right[k + 1][1]);
        cairo_curve_to(cr, g.right_c2[k][0], g.right_c2[k][1], g.right_c1[k][0], g.right_c1[k][1], g.right[k][0],
                       g.right[k][1]);
        cairo_stroke(cr);
      }
    }
  }
  if (state.text_enable) {
    const TextOverlay& t = state.text;
    cairo_move_to(cr, t.posX, static_cast<double>(h - t.posY));
    cairo_set_source_rgb(cr, t.r, t.g, t.b);
    if (t.font) cairo_set_font_face(cr, t.font);
    cairo_set_font_size(cr, static_cast<double>(static_cast<float>(t.size) * textSizeFactor(t.size)));
    cairo_show_text(cr, t.text.c_str());
  }
}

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
  if (!std::isfinite(v) || v >= 2147483647.0f || v <= -2147483648.0f) return 2147483647;
  return static_cast<int32_t>(v);
}
}  // namespace

void updateFpsStatistics(FpsStatistics& s, int32_t rendered, float current, float average) {
  s.rendered = rendered;
  s.frame_time = current == 0.0f ? 2147483647 : Truncated(1000.0f / current);
  s.current = Truncated(current);
  s.average = Truncated(average);
  if (s.frame_time < s.min_time) s.min_time = s.frame_time;
  if (s.frame_time > s.max_time) s.max_time = s.frame_time;
}
