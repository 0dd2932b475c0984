// Graphic: paths, even-odd and nonzero scan-line fills, Bezier flattening, arcs and the
// outlines of wide curves.
#include <algorithm>

#include "graph_math.h"
#include "graphic/graphic.h"

using graph_math::Abs;
using graph_math::ClampToInt32;

namespace {

constexpr uint32_t kMaxCurveDepth = 12;
// Flatness limit of a cubic in fixed point.
constexpr int64_t kFlatness = 251;
constexpr int64_t kPathScale = 500;
constexpr int64_t kThickScale = 30;

// Rounds a fixed-point coordinate back to pixels as the subdivision does.
int32_t FromFixed(int64_t v, int64_t scale) { return ClampToInt32((v + scale / 2) / scale); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Path storage

void Graphic::edge_add(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (edge_count_ >= kMaxEdges) return;
  Edge& e = edges_[edge_count_++];
  e.dx = x1 - int64_t{x0};
  e.dy = y1 - int64_t{y0};
  if (y0 <= y1) {
    e.y_top = y0;
    e.x_top = x0;
    e.y_bottom = y1;
  } else {
    e.y_top = y1;
    e.x_top = x1;
    e.y_bottom = y0;
  }
}

void Graphic::edge_start(const Edge& e, int64_t* x0, int64_t* y0) {
  if (e.dy >= 0) {
    *x0 = e.x_top;
    *y0 = e.y_top;
  } else {
    *x0 = e.x_top - e.dx;
    *y0 = e.y_bottom;
  }
}

// The x of the edge's line on row y, and the leftmost and rightmost pixel of the edge's own
// Bresenham line (walked from the point it was added from) on that row.
void Graphic::edge_span(int64_t y, const Edge& e, int64_t* x, int64_t* x_first, int64_t* x_last) const {
  if (e.dy == 0) {
    *x = e.x_top + e.dx / 2;
  } else {
    *x = e.x_top + graph_math::MulDiv(e.dx, y - e.y_top, e.dy);
  }
  int64_t x0, y0;
  edge_start(e, &x0, &y0);
  const int64_t adx = Abs(e.dx), ady = Abs(e.dy);
  const int64_t sx = e.dx < 0 ? -1 : 1;
  const int64_t n = Abs(y - y0);  // rows from the start
  if (ady > adx) {
    // Steep: one pixel per row; minor steps before pixel n: ceil((2 n dmin - dmaj) / (2 dmaj)).
    const int64_t steps = -graph_math::FloorMulAddDiv(n, -2 * adx, ady, 2 * ady, nullptr);
    *x_first = *x_last = x0 + sx * std::max<int64_t>(steps, 0);
    return;
  }
  // Shallow: the pixels k whose minor step count is n.
  int64_t k_first = 0, k_last = adx;
  if (ady > 0) {
    if (n > 0) k_first = graph_math::FloorMulAddDiv(2 * n - 1, adx, 0, 2 * ady, nullptr) + 1;
    k_last = std::min<int64_t>(adx, graph_math::FloorMulAddDiv(2 * n + 1, adx, 0, 2 * ady, nullptr));
  }
  const int64_t xa = x0 + sx * k_first, xb = x0 + sx * k_last;
  *x_first = std::min(xa, xb);
  *x_last = std::max(xa, xb);
}

// Sorts the edges by their top row and answers the last row a fill has to visit: the lowest
// edge end, or the last row of the drawing area (rows below it draw nothing in any mode).
int64_t Graphic::sort_edges() {
  for (uint32_t i = 0; i < edge_count_; ++i) order_[i] = static_cast<uint16_t>(i);
  std::stable_sort(order_.begin(), order_.begin() + edge_count_,
                   [this](uint16_t a, uint16_t b) { return edges_[a].y_top < edges_[b].y_top; });
  int64_t y_max = edges_[order_[0]].y_top;
  for (uint32_t i = 0; i < edge_count_; ++i) y_max = std::max(y_max, edges_[i].y_bottom);
  return std::min<int64_t>(y_max, clip_h_ - 1);
}

void Graphic::sort_crossings() {
  std::stable_sort(crossings_.begin(), crossings_.begin() + crossing_count_,
                   [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
}

// A fill or inside test consumes the path; the next subpath starts at the current point.
void Graphic::end_path() {
  edge_count_ = 0;
  start_x_ = cur_x_;
  start_y_ = cur_y_;
}

void Graphic::newpath() {
  end_path();
}

void Graphic::pathmoveto(int32_t x, int32_t y) {
  if (cur_x_ != start_x_ || cur_y_ != start_y_) closepath();
  cur_x_ = start_x_ = x;
  cur_y_ = start_y_ = y;
}

void Graphic::pathlineto(int32_t x, int32_t y) {
  if (edge_count_ == 0) {
    start_x_ = cur_x_;
    start_y_ = cur_y_;
  }
  edge_add(cur_x_, cur_y_, x, y);
  cur_x_ = x;
  cur_y_ = y;
}

void Graphic::closepath() {
  if (cur_x_ != start_x_ || cur_y_ != start_y_) edge_add(cur_x_, cur_y_, start_x_, start_y_);
  start_x_ = cur_x_;
  start_y_ = cur_y_;
}

// Closes the open subpath before a fill or an inside test, as closepath does: the closing
// edge is added once, so a path that a fill leaves in place is not closed a second time.
void Graphic::close_keep_point() { closepath(); }

// ---------------------------------------------------------------------------------------------
// Fills

void Graphic::eofill() {
  close_keep_point();
  if (edge_count_ == 0) return;
  const int64_t y_max = sort_edges();
  const int64_t y_min = edges_[order_[0]].y_top;
  // A path reaching above the page is left unfilled, and stays for the caller.
  if (y_min < 0) return;
  for (int64_t y = y_min; y <= y_max; ++y) {
    crossing_count_ = 0;
    for (uint32_t i = 0; i < edge_count_; ++i) {
      const Edge& e = edges_[order_[i]];
      if (e.y_top > y) break;
      if (e.y_bottom < y) continue;  // finished on an earlier row
      int64_t x, xf, xl;
      edge_span(y, e, &x, &xf, &xl);
      if (e.y_bottom == y) {
        drawspan(xf, xl, y);
      } else if (crossing_count_ < kMaxCrossings) {
        crossings_[crossing_count_++] = Crossing{order_[i], x, xf, xl};
      }
    }
    if (crossing_count_ % 2 != 0) continue;
    sort_crossings();
    for (uint32_t i = 0; i + 1 < crossing_count_; i += 2) {
      const Crossing& a = crossings_[i];
      const Crossing& b = crossings_[i + 1];
      drawspan(std::min(a.x_first, b.x_first), std::max(a.x_last, b.x_last), y);
    }
  }
  end_path();
}

void Graphic::fill() {
  close_keep_point();
  if (edge_count_ == 0) return;
  const int64_t y_max = sort_edges();
  const int64_t y_min = std::max<int64_t>(edges_[order_[0]].y_top, 0);
  for (int64_t y = y_min; y <= y_max; ++y) {
    crossing_count_ = 0;
    for (uint32_t i = 0; i < edge_count_; ++i) {
      const Edge& e = edges_[order_[i]];
      if (e.y_top > y) break;
      if (e.y_bottom <= y || crossing_count_ >= kMaxCrossings) continue;
      const int64_t x = e.x_top + graph_math::MulDiv(e.dx, y - e.y_top, e.dy);
      crossings_[crossing_count_++] = Crossing{order_[i], x, x, x};
    }
    if (crossing_count_ % 2 != 0) continue;
    sort_crossings();
    int winding = 0;
    int64_t span_start = 0;
    for (uint32_t i = 0; i < crossing_count_; ++i) {
      const Crossing& c = crossings_[i];
      if (winding == 0) span_start = c.x;
      winding += edges_[c.edge].dy >= 0 ? 1 : -1;
      if (winding == 0) drawspan(span_start, c.x, y);
    }
  }
  draw_edges();
  end_path();
}

// Draws every stored edge, in the order and direction it was added, with the current width
// and dash pattern.
void Graphic::draw_edges() {
  for (uint32_t i = 0; i < edge_count_; ++i) {
    const Edge& e = edges_[i];
    int64_t x0, y0;
    edge_start(e, &x0, &y0);
    dash_phase_ = 0;
    drawline(ClampToInt32(x0), ClampToInt32(y0), ClampToInt32(x0 + e.dx), ClampToInt32(y0 + e.dy));
  }
}

void Graphic::stroke() {
  const int32_t x = cur_x_, y = cur_y_;
  start_x_ = cur_x_;
  start_y_ = cur_y_;
  draw_edges();
  edge_count_ = 0;
  cur_x_ = x;
  cur_y_ = y;
}

int Graphic::ineofill(int32_t px, int32_t py) {
  close_keep_point();
  uint32_t total = 0, left = 0;
  for (uint32_t i = 0; i < edge_count_; ++i) {
    const Edge& e = edges_[i];
    if (e.y_top > py || py >= e.y_bottom) continue;
    const int64_t x = e.x_top + graph_math::MulDiv(e.dx, py - e.y_top, e.dy);
    ++total;
    if (x < px) ++left;
  }
  end_path();
  if (total % 2 != 0) return 0;
  return left % 2 != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Curves

void Graphic::bezier_emit(CurveSink sink, int64_t x, int64_t y, int64_t scale, const LegacyPen*) {
  const int32_t px = FromFixed(x, scale), py = FromFixed(y, scale);
  if (sink == CurveSink::kPath) {
    pathlineto(px, py);
  } else {
    lineto(px, py);
  }
}

void Graphic::bezier(CurveSink sink, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                     int64_t x3, int64_t y3, int64_t scale, const LegacyPen* pen) {
  const bool all_equal = x0 == x1 && x1 == x2 && x2 == x3 && y0 == y1 && y1 == y2 && y2 == y3;
  const int64_t bend = Abs(x0 - 2 * x1 + x2) + Abs(x1 - 2 * x2 + x3) + Abs(y0 - 2 * y1 + y2) + Abs(y1 - 2 * y2 + y3);
  if (depth_ > kMaxCurveDepth || all_equal || bend < kFlatness) {
    if (sink == CurveSink::kThick) {
      // A flat piece of a wide curve contributes the two side points of its midpoint.
      int32_t ox, oy;
      thick_offset(x0, y0, x3, y3, *pen, &ox, &oy);
      const int32_t mx = FromFixed((x0 + x3) / 2, scale), my = FromFixed((y0 + y3) / 2, scale);
      thick_side(mx, my, ox, oy);
    } else {
      bezier_emit(sink, x3, y3, scale, pen);
    }
    return;
  }
  // de Casteljau split at t = 1/2.
  const int64_t ax = (x0 + x1) / 2, ay = (y0 + y1) / 2;
  const int64_t bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
  const int64_t cx = (x2 + x3) / 2, cy = (y2 + y3) / 2;
  const int64_t abx = (ax + bx) / 2, aby = (ay + by) / 2;
  const int64_t bcx = (bx + cx) / 2, bcy = (by + cy) / 2;
  const int64_t mx = (abx + bcx) / 2, my = (aby + bcy) / 2;
  ++depth_;
  bezier(sink, x0, y0, ax, ay, abx, aby, mx, my, scale, pen);
  bezier(sink, mx, my, bcx, bcy, cx, cy, x3, y3, scale, pen);
  --depth_;
}

void Graphic::bezierpath500(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3,
                            int64_t y3) {
  depth_ = 0;
  bezier(CurveSink::kPath, x0, y0, x1, y1, x2, y2, x3, y3, kPathScale, nullptr);
}

void Graphic::pathcurveto(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  const int64_t s = kPathScale;
  bezierpath500(cur_x_ * s, cur_y_ * s, x1 * s, y1 * s, x2 * s, y2 * s, x3 * s, y3 * s);
  cur_x_ = x3;
  cur_y_ = y3;
  dash_phase_ = 0;
}

void Graphic::pathcurveto4(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                           int32_t y3) {
  pathlineto(x0, y0);
  pathcurveto(x1, y1, x2, y2, x3, y3);
}

void Graphic::curveto(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                      int32_t y3) {
  const int64_t s = kPathScale;
  moveto(x0, y0);
  depth_ = 0;
  bezier(CurveSink::kStroke, x0 * s, y0 * s, x1 * s, y1 * s, x2 * s, y2 * s, x3 * s, y3 * s, s, nullptr);
  cur_x_ = x3;
  cur_y_ = y3;
  dash_phase_ = 0;
}

// Quarter arc as one cubic: the control points lie 0.552284 of the radius vectors turned by 90
// degrees from the end points. c receives the four points at the given scale.
void Graphic::arc90_points(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ccw,
                           int64_t scale, int64_t c[8]) const {
  const int64_t ux = int64_t{x0} - cx, uy = int64_t{y0} - cy;
  const int64_t vx = int64_t{x1} - cx, vy = int64_t{y1} - cy;
  // Turned by 90 degrees: from +x towards +y, or the other way for ccw.
  const int64_t sgn = ccw ? -1 : 1;
  const int64_t tux = -uy * sgn, tuy = ux * sgn, tvx = -vy * sgn, tvy = vx * sgn;
  auto k = [scale](int64_t v) { return v * 138071 * scale / 250000; };
  c[0] = x0 * scale;
  c[1] = y0 * scale;
  c[2] = x0 * scale + k(tux);
  c[3] = y0 * scale + k(tuy);
  c[4] = x1 * scale - k(tvx);
  c[5] = y1 * scale - k(tvy);
  c[6] = x1 * scale;
  c[7] = y1 * scale;
}

// Arc of angle a (1/30 degree) as one cubic with the control factor
// k = 133 (2 cos(a/6) - cos(a/3) - 1) / sin(a/3) in hundredths. False when sin(a/3) is 0.
bool Graphic::arcsegment_points(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a,
                                int64_t scale, int64_t c[8]) const {
  const int64_t s3 = graph_sin1000(a / 3);
  if (s3 == 0) return false;
  int64_t k = 133 * (2 * int64_t{graph_cos1000(a / 6)} - graph_cos1000(a / 3) - 1000) / s3;
  if (k == 0) k = a >= 0 ? 1 : -1;
  const int64_t ux = int64_t{x0} - cx, uy = int64_t{y0} - cy;
  const int64_t vx = int64_t{x1} - cx, vy = int64_t{y1} - cy;
  c[0] = x0 * scale;
  c[1] = y0 * scale;
  c[2] = x0 * scale + k * -uy * scale / 100;
  c[3] = y0 * scale + k * ux * scale / 100;
  c[4] = x1 * scale - k * -vy * scale / 100;
  c[5] = y1 * scale - k * vx * scale / 100;
  c[6] = x1 * scale;
  c[7] = y1 * scale;
  return true;
}

void Graphic::patharc90(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ccw) {
  int64_t c[8];
  arc90_points(cx, cy, x0, y0, x1, y1, ccw, kPathScale, c);
  bezierpath500(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  cur_x_ = x1;
  cur_y_ = y1;
}

void Graphic::patharcsegment(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a) {
  int64_t c[8];
  if (x0 == x1 && y0 == y1) {
    pathlineto(x1, y1);
    return;
  }
  if (!arcsegment_points(cx, cy, x0, y0, x1, y1, a, kPathScale, c)) {
    pathlineto(x0, y0);
    pathlineto(x1, y1);
    return;
  }
  bezierpath500(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  cur_x_ = x1;
  cur_y_ = y1;
}

void Graphic::arc90(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ccw) {
  int64_t c[8];
  arc90_points(cx, cy, x0, y0, x1, y1, ccw, kPathScale, c);
  moveto(x0, y0);
  depth_ = 0;
  bezier(CurveSink::kStroke, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], kPathScale, nullptr);
  cur_x_ = x1;
  cur_y_ = y1;
  dash_phase_ = 0;
}

void Graphic::arcsegment(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a) {
  int64_t c[8];
  moveto(x0, y0);
  if (x0 == x1 && y0 == y1) {
    drawline(x0, y0, x1, y1);
  } else if (!arcsegment_points(cx, cy, x0, y0, x1, y1, a, kPathScale, c)) {
    drawline(x0, y0, x1, y1);
  } else {
    depth_ = 0;
    bezier(CurveSink::kStroke, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], kPathScale, nullptr);
  }
  cur_x_ = x1;
  cur_y_ = y1;
  dash_phase_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Wide curves as outlines

// The side offset of a segment in whole pixels: its normal (-dy, dx) of half the pen's
// extent; below one pixel it becomes one pixel along the larger component.
void Graphic::thick_offset(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const LegacyPen& pen, int32_t* ox,
                           int32_t* oy) const {
  int64_t dx = x1 - x0, dy = y1 - y0;
  // Only the direction counts: scale long vectors down so that their squares stay in range.
  while (Abs(dx) >= (int64_t{1} << 30) || Abs(dy) >= (int64_t{1} << 30)) {
    dx /= 2;
    dy /= 2;
  }
  const int64_t len = graph_isqrt(dx * dx + dy * dy);
  int64_t hx = 0, hy = 0;  // hundredths of a pixel
  if (len > 0) {
    hx = (-dy * pen.x_extent) / (200 * len);
    hy = (dx * pen.y_extent) / (200 * len);
  }
  if (Abs(hx) < 100 && Abs(hy) < 100) {
    const int64_t sx = hx < 0 ? -1 : 1, sy = hy < 0 ? -1 : 1;
    if (Abs(hx) > Abs(hy)) {
      *ox = static_cast<int32_t>(sx);
      *oy = 0;
    } else if (Abs(hx) < Abs(hy)) {
      *ox = 0;
      *oy = static_cast<int32_t>(sy);
    } else {
      *ox = static_cast<int32_t>(sx);
      *oy = static_cast<int32_t>(sy);
    }
    return;
  }
  *ox = ClampToInt32(hx / 100);
  *oy = ClampToInt32(hy / 100);
}

// The plus side becomes a path edge, the minus side is kept for the way back.
void Graphic::thick_side(int32_t px, int32_t py, int32_t ox, int32_t oy) {
  pathlineto(ClampToInt32(int64_t{px} + ox), ClampToInt32(int64_t{py} + oy));
  if (saved_count_ < kMaxSavedPoints) {
    saved_points_[saved_count_++] = Point{ClampToInt32(int64_t{px} - ox), ClampToInt32(int64_t{py} - oy)};
  }
}

void Graphic::pathcap(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const LegacyPen& pen, int32_t which) {
  int32_t ox, oy;
  thick_offset(x0, y0, x1, y1, pen, &ox, &oy);
  // Half the width along the segment: the offset turned back by 90 degrees.
  const int64_t tx = oy, ty = -int64_t{ox};
  const int64_t s = kPathScale;
  auto P = [](int64_t v) { return ClampToInt32(v); };
  // Control points of round caps lie 55/100 of the half width out.
  auto k = [](int64_t v) { return v * kPathScale * 55 / 100; };
  if (which == 0) {
    const int64_t px = x0, py = y0;
    pathmoveto(P(px - ox), P(py - oy));
    if (pen.cap == 1) {
      bezierpath500((px - ox) * s, (py - oy) * s, (px - ox) * s - k(tx), (py - oy) * s - k(ty),
                    (px - tx) * s - k(ox), (py - ty) * s - k(oy), (px - tx) * s, (py - ty) * s);
      bezierpath500((px - tx) * s, (py - ty) * s, (px - tx) * s + k(ox), (py - ty) * s + k(oy),
                    (px + ox) * s - k(tx), (py + oy) * s - k(ty), (px + ox) * s, (py + oy) * s);
    } else if (pen.cap == 2) {
      pathlineto(P(px - ox - tx), P(py - oy - ty));
      pathlineto(P(px + ox - tx), P(py + oy - ty));
    }
    pathlineto(P(px + ox), P(py + oy));
  } else if (which == 1) {
    thick_side(P((int64_t{x0} + x1) / 2), P((int64_t{y0} + y1) / 2), ox, oy);
  } else if (which == 2) {
    const int64_t px = x1, py = y1;
    pathlineto(P(px + ox), P(py + oy));
    if (pen.cap == 1) {
      bezierpath500((px + ox) * s, (py + oy) * s, (px + ox) * s + k(tx), (py + oy) * s + k(ty),
                    (px + tx) * s + k(ox), (py + ty) * s + k(oy), (px + tx) * s, (py + ty) * s);
      bezierpath500((px + tx) * s, (py + ty) * s, (px + tx) * s - k(ox), (py + ty) * s - k(oy),
                    (px - ox) * s + k(tx), (py - oy) * s + k(ty), (px - ox) * s, (py - oy) * s);
    } else if (pen.cap == 2) {
      pathlineto(P(px + ox + tx), P(py + oy + ty));
      pathlineto(P(px - ox + tx), P(py - oy + ty));
    }
    pathlineto(P(px - ox), P(py - oy));
  }
}

void Graphic::thickcurveto(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                           int32_t y3, const LegacyPen& pen) {
  const int64_t s = kThickScale;
  depth_ = 0;
  bezier(CurveSink::kThick, x0 * s, y0 * s, x1 * s, y1 * s, x2 * s, y2 * s, x3 * s, y3 * s, s, &pen);
}

// A wide arc piece: the side points at both ends (along the curve's end directions) and at the
// middle of every flat piece in between. The current point stays on the outline (the last side
// point), so that the next piece continues it.
void Graphic::thick_cubic(const int64_t c[8], const LegacyPen& pen) {
  const int64_t s = kThickScale;
  int32_t ox, oy;
  const bool start_flat = c[2] == c[0] && c[3] == c[1];
  thick_offset(c[0], c[1], start_flat ? c[6] : c[2], start_flat ? c[7] : c[3], pen, &ox, &oy);
  thick_side(FromFixed(c[0], s), FromFixed(c[1], s), ox, oy);
  depth_ = 0;
  bezier(CurveSink::kThick, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], s, &pen);
  const bool end_flat = c[4] == c[6] && c[5] == c[7];
  thick_offset(end_flat ? c[0] : c[4], end_flat ? c[1] : c[5], c[6], c[7], pen, &ox, &oy);
  thick_side(FromFixed(c[6], s), FromFixed(c[7], s), ox, oy);
}

void Graphic::thickarc90(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ccw,
                         const LegacyPen& pen) {
  int64_t c[8];
  arc90_points(cx, cy, x0, y0, x1, y1, ccw, kThickScale, c);
  thick_cubic(c, pen);
}

void Graphic::thickarcsegment(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a,
                              const LegacyPen& pen) {
  int64_t c[8];
  if ((x0 == x1 && y0 == y1) || !arcsegment_points(cx, cy, x0, y0, x1, y1, a, kThickScale, c)) {
    // No curve to follow: the straight piece between the end points.
    const int64_t s = kThickScale;
    const int64_t line[8] = {x0 * s, y0 * s, x0 * s, y0 * s, x1 * s, y1 * s, x1 * s, y1 * s};
    thick_cubic(line, pen);
  } else {
    thick_cubic(c, pen);
  }
}

void Graphic::appendsavedpoints() {
  for (uint32_t i = saved_count_; i > 0; --i) pathlineto(saved_points_[i - 1].x, saved_points_[i - 1].y);
}
