// The integer layer of the legacy back-ends: the fixed-point transformation (coefficients in
// hundredths, translation in hundredths of a device pixel), the current point, lines,
// rectangles, curves, circular and elliptical arcs and the inside test. User coordinates are
// hundredths of a unit, angles hundredths of a degree, device coordinates whole pixels.
//
// Sums and products use 64-bit intermediates and are saturated to the 32-bit range, so very
// large coordinates from a project pin at the page's far side instead of wrapping around; where
// the 32-bit sums of the original fit, the results are identical.
#include <algorithm>
#include <limits>
#include <vector>

#include "graphic/graphic.h"
#include "ps_legacy/PS_Legacy.h"

namespace {

// From two pixels upwards a line is drawn as a filled outline; below that the Graphic's thin line
// calls are used.
constexpr int32_t kWideLine = 200;  // device line width (hundredths of a pixel) of a wide line
constexpr int64_t kTurn = 36000;
constexpr int64_t kQuarter = 9000;

// Clamps instead of wrapping: 3000000000 becomes 2147483647, so a far coordinate keeps its side of
// the page.
int32_t Sat(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Products of saturated 32-bit values stay far inside 64 bits; their sums need saturation too.
int64_t SatAdd(int64_t a, int64_t b) {
  int64_t r;
  // A sum can overflow only when both terms have the same sign, so the sign of a tells which limit
  // to return.
  if (__builtin_add_overflow(a, b, &r)) return a > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

int64_t Isqrt(int64_t v) { return graph_isqrt(v); }

// A 32-bit coefficient times a 64-bit coordinate can need more than 64 bits, hence the wider type
// for the matrix sums.
__extension__ typedef __int128 Wide;

int32_t SatWide(Wide v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Moves the origin along the matrix's own axes, so the offset is scaled and turned with them: with
// a = 200, an x of 500 (five units) adds 1000 to tx, which is ten pixels.
void TranslateMatrix(FixedMatrix& m, int64_t x, int64_t y) {
  m.tx = SatWide(m.tx + (Wide{m.a} * x + Wide{m.c} * y) / 100);
  m.ty = SatWide(m.ty + (Wide{m.b} * x + Wide{m.d} * y) / 100);
}

void RotateMatrix(FixedMatrix& m, int64_t angle) {
  // The tables work in tenths of a degree, so finer parts of the angle are dropped. Their values
  // are thousandths, hence the division by 1000 below.
  const int64_t t = angle / 10;
  const int64_t i = t % 3600;
  const int64_t C = graph_cos1000(i), S = graph_sin1000(i);
  // The old coefficients are needed throughout: c and d are computed from a and b after those have
  // been replaced. At 90 degrees C is 0 and S is 1000, so a takes the old c and c takes minus the
  // old a.
  const FixedMatrix o = m;
  m.a = Sat((C * o.a + S * o.c) / 1000);
  m.b = Sat((C * o.b + S * o.d) / 1000);
  m.c = Sat((C * o.c - S * o.a) / 1000);
  m.d = Sat((C * o.d - S * o.b) / 1000);
}

// Adds whole turns until a <= b (counter-clockwise) or b <= a (clockwise).
void OrderAngles(int64_t& a1, int64_t& a2, bool ccw) {
  // Counter-clockwise from 27000 to 9000 adds one turn and gives 45000, a sweep of half a circle.
  // Equal angles stay equal, which fx_arc treats as an arc without length.
  if (ccw && a2 < a1) a2 += (a1 - a2 + kTurn - 1) / kTurn * kTurn;
  if (!ccw && a2 > a1) a2 -= (a2 - a1 + kTurn - 1) / kTurn * kTurn;
  const int64_t low = std::min(a1, a2);
  // Shifts both angles by the same whole turns until neither is negative. The quarter cutting in
  // arc_circle depends on this, because integer division rounds negative values towards zero and
  // would miss a boundary.
  if (low < 0) {
    const int64_t add = (-low + kTurn - 1) / kTurn * kTurn;
    a1 += add;
    a2 += add;
  }
}

// Unlike the % operator, this gives 0 to m - 1 for negative values too: -100 modulo 36000 is
// 35900.
int64_t Mod(int64_t v, int64_t m) { return ((v % m) + m) % m; }

double DeviceDistance(int32_t p, int32_t q, double dx, double dy, double factor) {
  int64_t n = Isqrt(int64_t{p} * p + int64_t{q} * q);
  // A column of zero length would otherwise divide by zero.
  if (n == 0) n = 1;
  const int64_t x = ps_legacy_round(dx), y = ps_legacy_round(dy), f = ps_legacy_round(factor);
  // Both divisions cut off fractions, so their order matters. With p = 200, q = 0, x = 3 and f =
  // 1, the inner quotient is 3 and the result is 300 / 200 = 1.
  return static_cast<double>(SatWide(100 * f * ((Wide{p} * x - Wide{q} * y) / n) / n));
}

}  // namespace

// Scales an integer argument by unit(), held within 32 bits. out divides by the same factor and
// drops the remainder.
int32_t PS_Legacy::in(int32_t v) const { return Sat(int64_t{v} * unit()); }
int32_t PS_Legacy::out(int32_t v) const { return v / unit(); }

// Derives the device line width and the pen extents from the matrix and the line width. It has to
// run after every change to the coefficients or to line_width_, or lines would be drawn with the
// old thickness. A plain translation does not need it.
void PS_Legacy::applymatrix() {
  const FixedMatrix& m = matrix_;
  const int64_t w = line_width_;
  const int64_t n = Isqrt(int64_t{m.a} * m.a + int64_t{m.c} * m.c);
  const int64_t dlw = n * w / 100;
  // A width of 100 at scale 3 (a = 300) gives 300, which counts as wide. If the product falls to
  // 0, the untransformed width is used instead.
  device_line_width_ = Sat(dlw == 0 ? w : dlw);
  pen_->x_extent = Sat(w * Isqrt(int64_t{m.a} * m.a + int64_t{m.b} * m.b));
  pen_->y_extent = Sat(w * Isqrt(int64_t{m.c} * m.c + int64_t{m.d} * m.d));
}

// ---------------------------------------------------------------------------------------------
// Transformation

void PS_Legacy::fx_point(const FixedMatrix& m, int64_t x, int64_t y, int32_t* dx, int32_t* dy) const {
  *dx = SatWide((Wide{m.a} * x + Wide{m.c} * y + Wide{100} * m.tx + 5000) / 10000);
  *dy = SatWide((Wide{m.b} * x + Wide{m.d} * y + Wide{100} * m.ty + 5000) / 10000);
}

// Transforms an offset, so the translation is left out. It also truncates where fx_point adds half
// a pixel: at scale 1 an x of 150 gives 1 here but 2 as a point.
void PS_Legacy::fx_distance(int64_t x, int64_t y, int32_t* dx, int32_t* dy) const {
  const FixedMatrix& m = matrix_;
  *dx = SatWide((Wide{m.a} * x + Wide{m.c} * y) / 10000);
  *dy = SatWide((Wide{m.b} * x + Wide{m.d} * y) / 10000);
}

bool PS_Legacy::fx_inverse(const FixedMatrix& m, int64_t dx, int64_t dy, int32_t* x, int32_t* y) const {
  // The determinant is divided by 100 before the test, so very small scales count as singular as
  // well: a = d = 5 gives 25 / 100 = 0. For the plain page matrix (100, 0, 0, -100) q is -100, and
  // pixel 5 with tx = 0 maps back to 500, five units.
  const int64_t q = (int64_t{m.a} * m.d - int64_t{m.b} * m.c) / 100;
  if (q == 0) {  // singular (for example after scale 0 0): no user point maps there
    *x = *y = 0;
    return false;
  }
  *x = SatWide((100 * (Wide{m.d} * dx - Wide{m.c} * dy) - Wide{m.d} * m.tx + Wide{m.c} * m.ty) / q);
  *y = SatWide((100 * (Wide{m.a} * dy - Wide{m.b} * dx) + Wide{m.b} * m.tx - Wide{m.a} * m.ty) / q);
  return true;
}

void PS_Legacy::fx_translate(int32_t x, int32_t y) { TranslateMatrix(matrix_, x, y); }

// Factors are percentages, sx for the x axis (a, b) and sy for the y axis (c, d). Each division
// truncates, so repeated scaling drifts: 100 scaled by 33 and then by 300 ends at 99.
void PS_Legacy::fx_scale(int32_t sx, int32_t sy) {
  matrix_.a = Sat(int64_t{matrix_.a} * sx / 100);
  matrix_.b = Sat(int64_t{matrix_.b} * sx / 100);
  matrix_.c = Sat(int64_t{matrix_.c} * sy / 100);
  matrix_.d = Sat(int64_t{matrix_.d} * sy / 100);
  applymatrix();
}

void PS_Legacy::fx_rotate(int32_t angle) {
  RotateMatrix(matrix_, angle);
  applymatrix();
}

void PS_Legacy::fx_setlinewidth(int32_t w) {
  line_width_ = w;
  applymatrix();
}

// ---------------------------------------------------------------------------------------------
// Current point and lines

void PS_Legacy::fx_moveto(int32_t x, int32_t y) {
  int32_t px, py;
  fx_point(matrix_, x, y, &px, &py);
  // While a path is being built the move goes into the path; otherwise it sets the Graphic's
  // current point.
  if (path_pending_) {
    graphic_->pathmoveto(px, py);
  } else {
    graphic_->moveto(px, py);
  }
}

// Adds the offset to the current point in whole pixels, so fractions lost by one relative step are
// not carried to the next.
void PS_Legacy::fx_rmoveto(int32_t x, int32_t y) {
  int32_t dx, dy;
  fx_distance(x, y, &dx, &dy);
  const int32_t px = Sat(int64_t{graphic_->currentx()} + dx), py = Sat(int64_t{graphic_->currenty()} + dy);
  graphic_->moveto(px, py);
  if (path_pending_) graphic_->pathmoveto(px, py);
}

// Every straight line ends up here, as do the lines that join the current point to an arc. It
// extends a pending path, draws a thin line at once, or builds and fills the outline of a wide
// one.
void PS_Legacy::device_line_to(int32_t px, int32_t py) {
  if (path_pending_) {
    graphic_->pathlineto(px, py);
  } else if (device_line_width_ < kWideLine) {
    graphic_->lineto(px, py);
  } else {
    const int32_t cx = graphic_->currentx(), cy = graphic_->currenty();
    // Calls the Graphic directly instead of this class's newpath, which would set path_pending_
    // and send the following lines into a path.
    graphic_->newpath();
    graphic_->pathcap(cx, cy, px, py, *pen_, 0);
    graphic_->pathcap(cx, cy, px, py, *pen_, 2);
    graphic_->fill();
    // Puts the current point at the line's end, so that the next segment starts there and not at a
    // corner of the outline.
    graphic_->moveto(px, py);
  }
}

void PS_Legacy::fx_lineto(int32_t x, int32_t y) {
  int32_t px, py;
  fx_point(matrix_, x, y, &px, &py);
  device_line_to(px, py);
}

void PS_Legacy::fx_rlineto(int32_t x, int32_t y) {
  int32_t dx, dy;
  fx_distance(x, y, &dx, &dy);
  device_line_to(Sat(int64_t{graphic_->currentx()} + dx), Sat(int64_t{graphic_->currenty()} + dy));
}

// ---------------------------------------------------------------------------------------------
// Rectangles

void PS_Legacy::fx_rectstroke(int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t xs[4] = {x, Sat(int64_t{x} + w), Sat(int64_t{x} + w), x};
  const int32_t ys[4] = {y, y, Sat(int64_t{y} + h), Sat(int64_t{y} + h)};
  if (device_line_width_ >= kWideLine) {
    const int32_t cap = pen_->cap;
    // The wide edges are drawn as four separate lines. Cap 2, the projecting square in
    // PostScript's numbering, lets them cover the corners; the user's cap is put back afterwards.
    pen_->cap = 2;
    fx_moveto(xs[0], ys[0]);
    for (int i = 1; i <= 4; ++i) fx_lineto(xs[i % 4], ys[i % 4]);
    pen_->cap = cap;
    return;
  }
  int32_t px[4], py[4];
  for (int i = 0; i < 4; ++i) fx_point(matrix_, xs[i], ys[i], &px[i], &py[i]);
  for (int i = 0; i < 4; ++i) graphic_->drawline(px[i], py[i], px[(i + 1) % 4], py[(i + 1) % 4]);
}

void PS_Legacy::fx_rectfill(int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t x2 = Sat(int64_t{x} + w), y2 = Sat(int64_t{y} + h);
  // Without rotation or shear the rectangle stays upright on the page and can be filled row by
  // row. Minimum and maximum are needed because the upward y axis, or a negative size, swaps the
  // corners.
  if (matrix_.b == 0 && matrix_.c == 0) {
    int32_t ax, ay, bx, by;
    fx_point(matrix_, x, y, &ax, &ay);
    fx_point(matrix_, x2, y2, &bx, &by);
    const int64_t x0 = std::min(ax, bx), x1 = std::max(ax, bx);
    // Rows beyond the page draw nothing: the walk stays within it.
    const int64_t y0 = std::max<int64_t>(std::min(ay, by), 0);
    const int64_t y1 = std::min<int64_t>(std::max(ay, by), int64_t{graphic_->height()} - 1);
    // Both edge rows are included: corners on rows 10 and 12 draw three spans.
    for (int64_t row = y0; row <= y1; ++row) graphic_->drawspan(x0, x1, row);
    return;
  }
  // A turned or sheared rectangle is no longer made of equal rows, so its four transformed corners
  // are filled as a polygon. This replaces the path held by the Graphic.
  const int32_t xs[4] = {x, x2, x2, x}, ys[4] = {y, y, y2, y2};
  int32_t px[4], py[4];
  for (int i = 0; i < 4; ++i) fx_point(matrix_, xs[i], ys[i], &px[i], &py[i]);
  graphic_->newpath();
  graphic_->pathmoveto(px[0], py[0]);
  for (int i = 1; i <= 4; ++i) graphic_->pathlineto(px[i % 4], py[i % 4]);
  graphic_->fill();
  graphic_->moveto(px[0], py[0]);
}

// ---------------------------------------------------------------------------------------------
// Curves

void PS_Legacy::fx_curveto(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  int32_t p[6];
  fx_point(matrix_, x1, y1, &p[0], &p[1]);
  fx_point(matrix_, x2, y2, &p[2], &p[3]);
  fx_point(matrix_, x3, y3, &p[4], &p[5]);
  const int32_t cx = graphic_->currentx(), cy = graphic_->currenty();
  if (path_pending_) {
    // The factor is 64 bits wide so that the products of 32-bit pixel coordinates cannot overflow.
    const int64_t s = 500;
    graphic_->bezierpath500(cx * s, cy * s, p[0] * s, p[1] * s, p[2] * s, p[3] * s, p[4] * s, p[5] * s);
    graphic_->moveto(p[4], p[5]);
  } else if (device_line_width_ < kWideLine) {
    graphic_->curveto(cx, cy, p[0], p[1], p[2], p[3], p[4], p[5]);
  } else {
    graphic_->clearsavedpoints();
    graphic_->newpath();
    // The start cap takes its direction from the current point to the first control point, and the
    // end cap below from the second control point to the end, which are the curve's tangents
    // there. The saved points are cleared before and appended after, so the outline is complete
    // when it is filled.
    graphic_->pathcap(cx, cy, p[0], p[1], *pen_, 0);
    graphic_->thickcurveto(cx, cy, p[0], p[1], p[2], p[3], p[4], p[5], *pen_);
    graphic_->pathcap(p[2], p[3], p[4], p[5], *pen_, 2);
    graphic_->appendsavedpoints();
    graphic_->fill();
    graphic_->moveto(p[4], p[5]);
  }
}

// ---------------------------------------------------------------------------------------------
// Arcs

void PS_Legacy::arc_point(int32_t x, int32_t y, int32_t r, int64_t angle, int32_t* px, int32_t* py) {
  // Works on a copy, so the real matrix is untouched. The move to the centre must precede the
  // rotation, or the centre itself would swing around the origin. With the plain page matrix, r =
  // 1000 and 90 degrees give the point ten pixels above the centre.
  FixedMatrix m = matrix_;
  TranslateMatrix(m, x, y);
  RotateMatrix(m, angle);
  fx_point(m, r, 0, px, py);
}

// On the screen y grows downwards: a matrix with a positive determinant mirrors the turning sense.
bool PS_Legacy::screen_clockwise(bool ccw) const {
  // The plain page matrix has the determinant 100 * -100, which is negative, so a
  // counter-clockwise arc also turns counter-clockwise on the screen.
  const int64_t det = int64_t{matrix_.a} * matrix_.d - int64_t{matrix_.b} * matrix_.c;
  return det > 0 ? ccw : !ccw;
}

// Angles 0 and 36000 give a full circle, while 0 and 0 give just a line to the starting point.
// Whether the arc is a circle is decided by comparing the transformed lengths of the two axes as
// whole numbers, so tiny differences still count as equal.
void PS_Legacy::fx_arc(int32_t x, int32_t y, int32_t r, int32_t angle1, int32_t angle2, bool ccw) {
  int64_t a1 = angle1, a2 = angle2;
  OrderAngles(a1, a2, ccw);
  if (a1 == a2) {
    int32_t sx, sy;
    arc_point(x, y, r, a1, &sx, &sy);
    device_line_to(sx, sy);
    return;
  }
  const FixedMatrix& m = matrix_;
  if (Isqrt(int64_t{m.a} * m.a + int64_t{m.b} * m.b) == Isqrt(int64_t{m.c} * m.c + int64_t{m.d} * m.d)) {
    arc_circle(x, y, r, a1, a2, ccw);
  } else {
    arc_ellipse(x, y, r, a1, a2, ccw);
  }
}

void PS_Legacy::arc_circle(int32_t x, int32_t y, int32_t r, int64_t a1, int64_t a2, bool ccw) {
  int32_t cx, cy, sx, sy, ex, ey;
  fx_point(matrix_, x, y, &cx, &cy);
  arc_point(x, y, r, a1, &sx, &sy);
  arc_point(x, y, r, a2, &ex, &ey);
  // Joins the current point to the arc's start, as PostScript does. For a wide line this is a
  // filled shape of its own, so it must be finished before the arc starts its path below.
  device_line_to(sx, sy);
  // Pieces cut at every multiple of 90 degrees between the two angles.
  struct Piece {
    int64_t from, to;
    bool quarter;
  };
  std::vector<Piece> pieces;
  int64_t from = a1;
  bool first = true;
  // A sweep of many turns (angles from a project) draws its last turn and the rest only: the
  // pixels are the same and the piece count stays small.
  if ((ccw ? a2 - a1 : a1 - a2) > 4 * kTurn) {
    // From 0 to 190000, more than five turns, becomes 0 to 46000. The end changes by whole turns,
    // so the end point computed above stays valid.
    a2 = ccw ? a1 + kTurn + Mod(a2 - a1, kTurn) : a1 - kTurn - Mod(a1 - a2, kTurn);
  }
  while (from != a2) {
    // Finds the next multiple of 90 degrees strictly ahead, so the loop makes progress at each
    // pass: counter-clockwise 9000 leads to 18000, clockwise 10000 leads to 9000. An arc from 30
    // to 200 degrees becomes 3000-9000, 9000-18000 and 18000-20000, and just the middle piece is a
    // quarter.
    int64_t next = ccw ? (from / kQuarter + 1) * kQuarter : ((from + kQuarter - 1) / kQuarter - 1) * kQuarter;
    if ((ccw && next > a2) || (!ccw && next < a2)) next = a2;
    // The first piece may start up to a degree past the axis: from 9050 to 18000 the sweep is
    // 8950, which is above 8900 and still drawn as a quarter.
    const bool on_quarter = first ? (a1 / 100) % 90 == 0 : from % kQuarter == 0;
    const int64_t sweep = ccw ? next - from : from - next;
    pieces.push_back({from, next, on_quarter && sweep > kQuarter - 100 && sweep < kQuarter + 100});
    from = next;
    first = false;
  }
  const int32_t dir = screen_clockwise(ccw) ? 0 : 1;
  // While a path is pending, the arc adds its centre line to it, whatever the line width.
  const bool wide = !path_pending_ && device_line_width_ >= kWideLine;
  if (wide) {
    graphic_->clearsavedpoints();
    graphic_->newpath();
  }
  for (const Piece& p : pieces) {
    int32_t px0, py0, px1, py1;
    arc_point(x, y, r, p.from, &px0, &py0);
    arc_point(x, y, r, p.to, &px1, &py1);
    const int64_t sweep = (p.to > p.from ? p.to - p.from : p.from - p.to) * 30 / 100;
    // The segment calls get the turning sense as the sign of this value, where the quarter calls
    // take dir.
    const int32_t a = Sat(dir ? -sweep : sweep);
    if (p.quarter) {
      if (wide) {
        graphic_->thickarc90(cx, cy, px0, py0, px1, py1, dir, *pen_);
      } else if (path_pending_) {
        graphic_->patharc90(cx, cy, px0, py0, px1, py1, dir);
      } else {
        graphic_->arc90(cx, cy, px0, py0, px1, py1, dir);
      }
    } else if (wide) {
      graphic_->thickarcsegment(cx, cy, px0, py0, px1, py1, a, *pen_);
    } else if (path_pending_) {
      graphic_->patharcsegment(cx, cy, px0, py0, px1, py1, a);
    } else {
      graphic_->arcsegment(cx, cy, px0, py0, px1, py1, a);
    }
  }
  if (wide) {
    // The saved points are appended once, after the last piece, and the whole outline is closed
    // and filled as a single shape.
    graphic_->appendsavedpoints();
    graphic_->closepath();
    graphic_->fill();
  }
  // Leaves the current point at the arc's end, ready for a following line.
  graphic_->moveto(ex, ey);
}

void PS_Legacy::arc_ellipse(int32_t x, int32_t y, int32_t r, int64_t a1, int64_t a2, bool ccw) {
  const int64_t sweep = ccw ? a2 - a1 : a1 - a2;
  int64_t step = 1000;
  if (r > 0) {
    const int64_t k = r < 200 ? 572900 : (r < 500 ? 1145800 : 2864500);
    int64_t s = k / r;
    // Larger radii get smaller steps, cut down to a multiple of 22.5 degrees. With r = 1000, s is
    // 2864 and becomes 2250, so a full turn has 16 chords. With r = 10000, s is 286, falls to 0
    // and the step becomes 1000, ten degrees.
    if (s == 0 || sweep / s < 4) s = sweep / 4;
    s -= s % 2250;
    step = s > 0 ? s : 1000;
  }
  if (!ccw) {
    int64_t s = Mod(a1, 2 * kTurn), e = Mod(a2, 2 * kTurn);
    if (s <= e) s += kTurn;
    if (s - e > kTurn) s -= kTurn;
    a1 = s;
    a2 = e;
  }
  // Chord angles from a1 towards a2, then a2 itself.
  auto angles = [&](int64_t from, int64_t to, bool forward) {
    std::vector<int64_t> out{from};
    const int64_t limit = 4096;  // a sweep of many turns is drawn with coarser chords
    const int64_t span = forward ? to - from : from - to;
    // Raises the step where needed to keep the number of chords near the limit.
    const int64_t st = std::max(step, span / limit + 1);
    for (int64_t t = from + (forward ? st : -st); forward ? t < to : t > to; t += forward ? st : -st) out.push_back(t);
    // The step need not divide the sweep evenly, so the exact end is added separately; the loop
    // stops short of it and does not produce it twice.
    out.push_back(to);
    return out;
  };
  auto point_at = [&](int64_t rr, int64_t theta, int32_t* px, int32_t* py) {
    // The circle is computed in user space and then transformed, which is what turns it into the
    // right ellipse, rotated or sheared as the matrix asks.
    const int64_t i = Mod(theta / 10, 3600);
    fx_point(matrix_, SatAdd(x, rr * graph_cos1000(i) / 1000), SatAdd(y, rr * graph_sin1000(i) / 1000), px, py);
  };
  const std::vector<int64_t> thetas = angles(a1, a2, ccw);
  int32_t px, py;
  if (path_pending_ || device_line_width_ < kWideLine) {
    for (int64_t t : thetas) {
      point_at(r, t, &px, &py);
      if (path_pending_) {
        graphic_->pathlineto(px, py);
      } else {
        graphic_->lineto(px, py);
      }
    }
    return;
  }
  point_at(r, a1, &px, &py);
  device_line_to(px, py);
  const int64_t half = line_width_ / 2;
  const int64_t outer = int64_t{r} + half, inner = int64_t{r} - half;
  // A sweep of whole turns has no ends to cap and is drawn as two closed rings.
  const bool full = Mod(a1 - a2, kTurn) == 0;
  graphic_->newpath();
  bool started = false;
  auto add = [&](int32_t qx, int32_t qy) {
    if (!started) {
      graphic_->pathmoveto(qx, qy);
      started = true;
    } else {
      graphic_->pathlineto(qx, qy);
    }
  };
  // A round cap: half a circle of radius w/2 around the arc's end, turning through the
  // direction the arc leaves (or enters) it.
  auto cap = [&](int64_t theta, int64_t from, int64_t to) {
    const int64_t i = Mod(theta / 10, 3600);
    const int64_t ex = SatAdd(x, int64_t{r} * graph_cos1000(i) / 1000);
    const int64_t ey = SatAdd(y, int64_t{r} * graph_sin1000(i) / 1000);
    const int64_t dir = to > from ? 3000 : -3000;
    // Steps of 30 degrees with both ends included make seven points for each half circle. At phi =
    // 0 the point lies on the outer edge, at 18000 on the inner one.
    for (int64_t phi = from; dir > 0 ? phi <= to : phi >= to; phi += dir) {
      const int64_t j = Mod((theta + phi) / 10, 3600);
      int32_t qx, qy;
      fx_point(matrix_, SatAdd(ex, half * graph_cos1000(j) / 1000), SatAdd(ey, half * graph_sin1000(j) / 1000), &qx,
               &qy);
      add(qx, qy);
    }
  };
  // The outline runs along the outer edge from a1 to a2, round the end cap, back along the inner
  // edge and round the start cap. Each part begins where the previous one stopped, so the order
  // must be kept.
  for (int64_t t : thetas) {
    point_at(outer, t, &px, &py);
    add(px, py);
  }
  const int64_t sense = ccw ? 1 : -1;
  if (full) {
    graphic_->closepath();
    // Makes the inner ring start with a move of its own, separate from the closed outer ring.
    started = false;
  } else {
    cap(a2, 0, sense * 18000);
  }
  for (auto it = thetas.rbegin(); it != thetas.rend(); ++it) {
    point_at(inner, *it, &px, &py);
    add(px, py);
  }
  if (!full) cap(a1, sense * 18000, sense * 36000);
  graphic_->closepath();
  // The even-odd rule leaves the inside of the inner ring unpainted when the outline consists of
  // two rings.
  graphic_->eofill();
  point_at(r, a2, &px, &py);
  graphic_->moveto(px, py);
}

bool_t PS_Legacy::fx_ineofill(int32_t x, int32_t y) {
  if (!path_pending_) return 0;
  // The test uses up the path: later lines are drawn at once again, and a second call returns 0
  // until newpath is called.
  path_pending_ = 0;
  int32_t px, py;
  fx_point(matrix_, x, y, &px, &py);
  return graphic_->ineofill(px, py) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The PS operations: real arguments rounded into the integer layer

void PS_Legacy::currentmatrix(double m[6]) { matrix_from_fixed(matrix_, m); }
void PS_Legacy::defaultmatrix(double m[6]) {
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  std::copy(identity, identity + 6, m);
}
void PS_Legacy::setmatrix(const double m[6]) {
  // Scales finer than a hundredth are lost here, so a coefficient of 0.001 becomes 0.
  matrix_ = matrix_to_fixed(m);
  applymatrix();
}


// Rounds the translation to whole pixels: 1250 becomes 1300 and 1249 becomes 1200. The
// coefficients stay as they are, so applymatrix is not needed.
void PS_Legacy::translate_fit_to_raster() {
  matrix_.tx = Sat((int64_t{matrix_.tx} + 50) / 100 * 100);
  matrix_.ty = Sat((int64_t{matrix_.ty} + 50) / 100 * 100);
}

// Whole units for PS_Legacy, hundredths for PS_VOS_Legacy, into hundredths.
#define PS_LEGACY_ARG(v) in(ps_legacy_round(unit() == 1 ? 100 * (v) : (v)))

void PS_Legacy::translate(double tx, double ty) { fx_translate(PS_LEGACY_ARG(tx), PS_LEGACY_ARG(ty)); }

void PS_Legacy::scale(double sx, double sy) {
  // Factors become percentages, 1.5 giving 150 when unit() is 1. They bypass PS_LEGACY_ARG because
  // in() would multiply them by unit() as well.
  fx_scale(ps_legacy_round(unit() == 1 ? 100 * sx : sx), ps_legacy_round(unit() == 1 ? 100 * sy : sy));
}
void PS_Legacy::rotate(double angle) { fx_rotate(PS_LEGACY_ARG(angle)); }

void PS_Legacy::transform(double x, double y, double* dx, double* dy) {
  int32_t px, py;
  // The coordinates are rounded to whole units first, whatever unit() is, and the result is in
  // whole pixels.
  fx_point(matrix_, int64_t{ps_legacy_round(x)} * 100, int64_t{ps_legacy_round(y)} * 100, &px, &py);
  *dx = px;
  *dy = py;
}

void PS_Legacy::dtransform(double x, double y, double* dx, double* dy) {
  int32_t px, py;
  fx_distance(int64_t{ps_legacy_round(x)} * 100, int64_t{ps_legacy_round(y)} * 100, &px, &py);
  *dx = px;
  *dy = py;
}

// Both steps drop fractions: the device position is rounded to a pixel, and the final integer
// division turns 250 into 2. A singular matrix gives 0, 0.
void PS_Legacy::itransform(double dx, double dy, double* x, double* y) {
  int32_t ux, uy;
  fx_inverse(matrix_, ps_legacy_round(dx), ps_legacy_round(dy), &ux, &uy);
  *x = ux / 100;
  *y = uy / 100;
}

// (100 f ((p x - q y) / n)) / n with n the length of the matrix column (p, q), 1 when that is 0.
double PS_Legacy::devicedistancex(double dx, double dy, double factor) {
  return DeviceDistance(matrix_.a, matrix_.c, dx, dy, factor);
}

double PS_Legacy::devicedistancey(double dx, double dy, double factor) {
  return DeviceDistance(matrix_.b, matrix_.d, dx, dy, factor);
}

// From here on, lines, curves and arcs are collected instead of drawn, until stroke, fill, eofill
// or ineofill clears the flag.
void PS_Legacy::newpath() {
  graphic_->newpath();
  path_pending_ = 1;
}

// Recovers the point from its pixel, so it need not equal what moveto was given: at scale 1 with
// unit() 1, an x of 1.5 is drawn at pixel 2 and reads back as 2.
void PS_Legacy::currentpoint(double* x, double* y) {
  int32_t ux, uy;
  fx_inverse(matrix_, graphic_->currentx(), graphic_->currenty(), &ux, &uy);
  *x = ux / 100;
  *y = uy / 100;
}

void PS_Legacy::moveto(double x, double y) { fx_moveto(PS_LEGACY_ARG(x), PS_LEGACY_ARG(y)); }
void PS_Legacy::rmoveto(double x, double y) { fx_rmoveto(PS_LEGACY_ARG(x), PS_LEGACY_ARG(y)); }
void PS_Legacy::lineto(double x, double y) { fx_lineto(PS_LEGACY_ARG(x), PS_LEGACY_ARG(y)); }
void PS_Legacy::rlineto(double x, double y) { fx_rlineto(PS_LEGACY_ARG(x), PS_LEGACY_ARG(y)); }
void PS_Legacy::arc(double x, double y, double r, double a1, double a2) {
  fx_arc(PS_LEGACY_ARG(x), PS_LEGACY_ARG(y), PS_LEGACY_ARG(r), PS_LEGACY_ARG(a1), PS_LEGACY_ARG(a2), true);
}
// The same conversion as arc, but turning clockwise from a1 to a2.
void PS_Legacy::arcn(double x, double y, double r, double a1, double a2) {
  fx_arc(PS_LEGACY_ARG(x), PS_LEGACY_ARG(y), PS_LEGACY_ARG(r), PS_LEGACY_ARG(a1), PS_LEGACY_ARG(a2), false);
}
void PS_Legacy::curveto(double x1, double y1, double x2, double y2, double x3, double y3) {
  fx_curveto(PS_LEGACY_ARG(x1), PS_LEGACY_ARG(y1), PS_LEGACY_ARG(x2), PS_LEGACY_ARG(y2), PS_LEGACY_ARG(x3),
             PS_LEGACY_ARG(y3));
}
void PS_Legacy::rectstroke(double x, double y, double w, double h) {
  fx_rectstroke(PS_LEGACY_ARG(x), PS_LEGACY_ARG(y), PS_LEGACY_ARG(w), PS_LEGACY_ARG(h));
}
void PS_Legacy::rectfill(double x, double y, double w, double h) {
  fx_rectfill(PS_LEGACY_ARG(x), PS_LEGACY_ARG(y), PS_LEGACY_ARG(w), PS_LEGACY_ARG(h));
}
bool_t PS_Legacy::ineofill(double x, double y) { return fx_ineofill(PS_LEGACY_ARG(x), PS_LEGACY_ARG(y)); }
void PS_Legacy::setlinewidth(double w) { fx_setlinewidth(PS_LEGACY_ARG(w)); }
// The integer division drops the fraction, so a stored width of 150 is reported as 1.
void PS_Legacy::currentlinewidth(double* w) { *w = line_width_ / 100; }

#undef PS_LEGACY_ARG

// Closes the subpath but leaves the path pending, so more can be added before it is painted.
void PS_Legacy::closepath() { graphic_->closepath(); }

// Painting ends the pending path here and in the two fills below, so that following lines are
// drawn directly again.
void PS_Legacy::stroke() {
  graphic_->stroke();
  path_pending_ = 0;
}
void PS_Legacy::fill() {
  graphic_->fill();
  path_pending_ = 0;
}
void PS_Legacy::eofill() {
  graphic_->eofill();
  path_pending_ = 0;
}
