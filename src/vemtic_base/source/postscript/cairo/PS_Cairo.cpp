/*
 * Carries out PostScript-like drawing operators on a cairo context. initsurface has to succeed
 * first: it creates the surface and context and then sets the starting matrix, pen and colour.
 * Colours are only noted when set and become cairo's source shortly before painting, while a
 * finished gradient replaces the plain colour in fills. On image surfaces rectclip redirects cr_
 * to a side image, and initclip copies the finished regions back and returns cr_ to the frame, so
 * code must not keep a copy of cr_ across these calls.
 */
#include "ps_cairo/PS_Cairo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_check.h"
#include "vemtic_engine/ps_numeric.h"
#include "vemtic_engine/psd.h"

namespace {

// Bounds the stack arrays in setdash and currentdash; longer patterns are cut to this many
// lengths.
constexpr int kMaxDashes = 100;

double trunc_toward_zero(double v) { return std::trunc(v); }

// Device coordinate on a pixel corner (fills) or a pixel centre (thin strokes).
double snap_corner(double c) { return c >= 0 ? std::trunc(c + 0.499) : std::trunc(c - 0.499); }
// A one-pixel line centred on a pixel boundary would be smeared over two pixels by antialiasing.
// Here 3.2 becomes trunc(3.699) + 0.5 = 3.5 and 3.6 becomes trunc(4.099) + 0.5 = 4.5; negative
// values mirror this.
double snap_centre(double c) { return c >= 0 ? std::trunc(c + 0.499) + 0.5 : std::trunc(c - 0.499) - 0.5; }

// Succeeds only while the source is a plain colour. With a gradient or image as source the outputs
// are not set, so the caller must check the result before using them.
bool solid_colour(cairo_t* cr, double* r, double* g, double* b) {
  double a = 0.0;
  return cairo_pattern_get_rgba(cairo_get_source(cr), r, g, b, &a) == CAIRO_STATUS_SUCCESS;
}

// A matrix that cairo can use: a singular matrix would put the context into a permanent
// error state in which nothing more is drawn.
bool invertible(const cairo_matrix_t& m) {
  // cairo_matrix_invert works in place, so the test runs on a copy.
  cairo_matrix_t copy = m;
  return cairo_matrix_invert(&copy) == CAIRO_STATUS_SUCCESS;
}

// cairo refuses negative lengths and patterns whose lengths are all zero by poisoning the
// context; such patterns are ignored.
bool usable_dashes(const double* lengths, int count) {
  bool any = false;
  for (int i = 0; i < count; ++i) {
    // Written as a negated comparison so that NaN is rejected along with negative lengths.
    if (!(lengths[i] >= 0.0)) return false;
    if (lengths[i] > 0.0) any = true;
  }
  // An empty pattern is accepted because cairo takes a count of zero as dashing switched off.
  return count == 0 || any;
}

}  // namespace

// Angles arrive in 1/unit degrees, and angle_factor_ turns them into the radians cairo expects:
// with unit 10, an angle of 1800 gives 1800 * pi / 1800 = pi, half a turn.
PS_Cairo::PS_Cairo(PsBackendHost& container, double width, double height, int32_t unit)
    : PS(container),
      width_(width),
      height_(height),
      unit_(unit),
      angle_factor_(M_PI / (unit * 180.0)),
      requested_line_width_(unit) {}

PS_Cairo::~PS_Cairo() {
  gradient_reset();
  forgetmeasures();
  releasecontext();
  font_cache_.clear();
  default_font_data_.release();
}

// While a side image is in use cr_ is the side context and frame_cr_ the real one, so the side
// context is destroyed first and the frame context then takes its place to be destroyed in turn.
// Regions not yet copied back are dropped.
void PS_Cairo::releasecontext() {
  dropcolour();
  if (frame_cr_) {
    cairo_destroy(cr_);
    cr_ = frame_cr_;
    frame_cr_ = nullptr;
  }
  if (side_surface_) cairo_surface_destroy(side_surface_);
  side_surface_ = nullptr;
  if (cr_) cairo_destroy(cr_);
  cr_ = nullptr;
  // The pointer holds no reference of its own; setupsurfaceandcontext gave that up, so there is
  // nothing to destroy here.
  surface_ = nullptr;
}

bool PS_Cairo::initsurface() {
  if (!setupsurfaceandcontext()) return false;
  initgraphics();
  return surface_ != nullptr && cr_ != nullptr;
}

bool PS_Cairo::setupsurfaceandcontext() {
  // Expects a released state: a second set-up has to be preceded by releasecontext, or the old
  // surface and context would be overwritten.
  PS_CHECK(surface_ == NULL);
  PS_CHECK(cr_ == NULL);
  surface_ = createsurface();
  // cairo reports a failed creation through the status of a non-null object, so testing the
  // pointer alone is not enough.
  if (!surface_ || cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return false;
  }
  onSurfaceCreated();
  const bool ok = setupcontext();
  // The context keeps the surface alive from here on.
  cairo_surface_destroy(surface_);
  // After a failed setupcontext no context holds the surface, so the destroy above freed it and
  // the pointer would dangle.
  if (!ok) surface_ = nullptr;
  return ok;
}

bool PS_Cairo::setupcontext() {
  PS_CHECK(surface_ != NULL);
  PS_CHECK(cr_ == NULL);
  clip_boxes_.clear();  // a new context has no clip
  dropcolour();
  cr_ = cairo_create(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr_);
    cr_ = nullptr;
    return false;
  }
  return true;
}

void PS_Cairo::onSurfaceCreated() { PS_CHECK(surface_ != NULL); }

int32_t PS_Cairo::typesettingmode() {
  return host_.GetTypesettingMode();
}

void PS_Cairo::background(double* r, double* g, double* b) {
  // All three channels share one level: white in inverse mode, black otherwise.
  const double level = host_.GetInverseMode() ? 1.0 : 0.0;
  *r = *g = *b = level;
}

// ---- graphics state ----

void PS_Cairo::initgraphics() {
  // The non-zero last argument keeps initmatrix from using the scales stored by setscalingmode.
  // While no page size is set, only the base matrix and a pen of one unit are applied.
  initmatrix(1, 1, 1);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  cairo_set_antialias(cr_, static_cast<cairo_antialias_t>(antialias_));
  cairo_set_tolerance(cr_, tolerance_);
  // Gives the context a current point, so relative moves and lines start from the origin.
  cairo_move_to(cr_, 0, 0);
  default_font_size_ = 0.0;
  default_font_loaded_ = 0;
  // The all-zero cache matches its flag below: setmatrix with six zeros hits the cache and is
  // ignored, and any other matrix misses it and is tested for invertibility.
  std::fill(std::begin(last_matrix_), std::end(last_matrix_), 0.0);
  context_matrix_ = {0, 0, 0, 0, 0, 0};
  context_matrix_invertible_ = false;
  setcolorindex(static_cast<int32_t>(host_.GetBaseColor(0)));
}

// The mode is also kept in the member so that initgraphics can apply it to a context created
// later; settolerance does the same.
void PS_Cairo::setantialias(int32_t mode) {
  antialias_ = mode;
  cairo_set_antialias(cr_, static_cast<cairo_antialias_t>(mode));
}
int32_t PS_Cairo::currentantialias() { return cairo_get_antialias(cr_); }
void PS_Cairo::setlinecap(int32_t cap) { cairo_set_line_cap(cr_, static_cast<cairo_line_cap_t>(cap)); }
int32_t PS_Cairo::currentlinecap() { return cairo_get_line_cap(cr_); }
void PS_Cairo::setlinejoin(int32_t join) { cairo_set_line_join(cr_, static_cast<cairo_line_join_t>(join)); }
int32_t PS_Cairo::currentlinejoin() { return cairo_get_line_join(cr_); }

void PS_Cairo::settolerance(double tolerance) {
  tolerance_ = tolerance;
  cairo_set_tolerance(cr_, tolerance);
}

void PS_Cairo::setrgbcolor(double red, double green, double blue) { setcolour(red, green, blue, 1.0); }

void PS_Cairo::setrgbacolor(double red, double green, double blue, double alpha) {
  setcolour(red, green, blue, alpha);
}

// Only notes the colour; setsource hands it to cairo later, so several changes before one paint
// cost a single source. Setting a colour also discards the current gradient, so a gradient has to
// be defined after the colour that goes with it.
void PS_Cairo::setcolour(double red, double green, double blue, double alpha) {
  gradient_reset();
  pending_[0] = red;
  pending_[1] = green;
  pending_[2] = blue;
  pending_[3] = alpha;
  colour_pending_ = true;
}

void PS_Cairo::setsource() {
  colour_pending_ = false;
  cairo_set_source_rgba(cr_, pending_[0], pending_[1], pending_[2], pending_[3]);
}

// Looks in three places in order: the colour not yet given to cairo, cairo's own source if it is a
// plain colour, and otherwise the colour gradientfill noted before it made the gradient the
// source.
void PS_Cairo::currentrgbcolor(double* red, double* green, double* blue) {
  double r, g, b;
  if (colour_pending_) {
    r = pending_[0];
    g = pending_[1];
    b = pending_[2];
  } else if (!solid_colour(cr_, &r, &g, &b)) {
    r = remembered_[0];
    g = remembered_[1];
    b = remembered_[2];
  }
  *red = r;
  *green = g;
  *blue = b;
}

// ---- page set-up ----

void PS_Cairo::initpage(double width, double height) {
  const CPSTab* table = host_.GetPSTab();
  const uint32_t position = table ? static_cast<uint32_t>(table->GetPosition()) : 0;
  const uint32_t mode = table ? static_cast<uint32_t>(table->GetEffectiveScalingMode()) : 0;
  const std::string project = host_.GetCurrentProjectName();
  // For a home project initmatrix ignores the stored scales and offsets, even in scaling modes 0
  // and 1.
  const bool_t home = project.empty() || project == "HOME";
  setupscreen(position, mode, home, width, height);
}

void PS_Cairo::setupscreen(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project, double width,
                           double height) {
  // Page sides are divisors in currentfitscale and pagescales, so empty or negative sizes never
  // reach them from here.
  if (width <= 0 || height <= 0) return;
  if (double_equal(width, page_width_) && double_equal(height, page_height_)) return;
  // With orientation_ set the sides trade places: a page of 200 by 100 is kept as 100 by 200.
  page_width_ = orientation_ ? height : width;
  page_height_ = orientation_ ? width : height;
  initmatrix(position_mode, scaling_mode, home_project);
}

void PS_Cairo::currentpagesize(double* width, double* height) {
  *width = page_width_;
  *height = page_height_;
}

// The largest uniform scale at which the page fits, cut to whole hundredths so that rounding
// cannot push it past the edge. An output of 1000 by 800 and a page of 1500 by 1000 give
// min(0.667, 0.8), hence 0.66. The page size must be set.
double PS_Cairo::currentfitscale() {
  const double fit = std::min(width_ / page_width_, height_ / page_height_);
  return trunc_toward_zero(fit * 100.0) / 100.0;
}

// Modes 0 and 1 keep the scale found in m, with yy negated because the upright base matrix flips
// y; 2 scales both axes alike, 3 stretches each axis to fill, and others use 1. Any spare room is
// split to centre the page: output 1000 by 800 and page 1000 by 1000 in mode 2 give scale 0.8, ox
// = (1000 - 1 - 800) * 0.5 = 99.5 and oy = 0.
void PS_Cairo::pagescales(uint32_t mode, const cairo_matrix_t& m, double* sx, double* sy, double* ox, double* oy) {
  switch (mode) {
    case 0:
    case 1:
      *sx = m.xx;
      *sy = -m.yy;
      break;
    case 2:
      *sx = *sy = currentfitscale();
      break;
    case 3:
      *sx = width_ / page_width_;
      *sy = height_ / page_height_;
      break;
    default:
      *sx = *sy = 1.0;
      break;
  }
  *ox = page_width_ * *sx < width_ ? (width_ - 1.0 - page_width_ * *sx) * 0.5 : 0.0;
  *oy = page_height_ * *sy < height_ ? (height_ - 1.0 - page_height_ * *sy) * 0.5 : 0.0;
}

// Leaves the context as it is and only stores scales and offsets. They take effect at the next
// initmatrix in mode 0 or 1 for a project other than the home project.
void PS_Cairo::setscalingmode(uint32_t scaling_mode) {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  const bool unset = page_width_ <= 0 || page_height_ <= 0;
  // Without a page, or with one the size of the output, there is nothing to fit, and the early
  // return also keeps zero sides out of the divisions in pagescales.
  if (unset || (double_equal(page_width_, width_) && double_equal(page_height_, height_))) {
    offset_x_ = offset_y_ = 0.0;
    scale_x_ = scale_y_ = 1.0;
    return;
  }
  double sx, sy, ox, oy;
  pagescales(scaling_mode, m, &sx, &sy, &ox, &oy);
  offset_x_ = ox;
  offset_y_ = oy;
  // With orientation_ set, x and y trade places on the device, so the unequal factors of mode 3
  // have to trade places too.
  const bool swap = scaling_mode == 3 && orientation_;
  scale_x_ = swap ? sy : sx;
  scale_y_ = swap ? sx : sy;
}

void PS_Cairo::initmatrix(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project) {
  const bool page_set = page_width_ > 0 && page_height_ > 0;
  bool needs_page = page_set && !(double_equal(page_width_, width_) && double_equal(page_height_, height_));
  cairo_matrix_t m;
  // Read before the base matrix replaces it, because pagescales takes the factors of modes 0 and 1
  // from this former matrix.
  cairo_get_matrix(cr_, &m);
  const bool use_stored = !home_project && (scaling_mode == 0 || scaling_mode == 1);
  if (use_stored) needs_page = true;

  cairo_matrix_t base;
  if (!orientation_) {
    // Puts the origin at the bottom left with y pointing up and unit_ user units to a pixel. With
    // unit 10 and height 600, the point (100, 200) lands on x = 10 and y = 599 - 20 = 579.
    cairo_matrix_init_translate(&base, 0, height_ - 1.0);
    cairo_matrix_scale(&base, 1.0 / unit_, -1.0 / unit_);
  } else {
    // Rotation and mirroring together exchange the axes: (x, y) lands on (y / unit, x / unit), so
    // with unit 10 the point (100, 200) goes to (20, 10).
    cairo_matrix_init_translate(&base, 0, 0);
    cairo_matrix_scale(&base, -1.0 / unit_, 1.0 / unit_);
    cairo_matrix_rotate(&base, M_PI / 2);
  }
  cairo_set_matrix(cr_, &base);
  translate_fit_to_raster();
  // Comes after the new matrix is set, since the lower limit on the line width is worked out from
  // it.
  setlinewidth(unit_);
  if (!needs_page) return;

  double sx, sy, ox, oy;
  bool swap = false;
  if (use_stored) {
    sx = scale_x_;
    sy = scale_y_;
    ox = offset_x_;
    oy = offset_y_;
  } else {
    pagescales(scaling_mode, m, &sx, &sy, &ox, &oy);
    // Position mode 2 leaves the page at the origin instead of centring it.
    if (position_mode == 2) ox = oy = 0.0;
    swap = scaling_mode == 3 && orientation_;
  }
  // Offsets are in pixels and cairo_translate wants user units, hence the factor unit_. With
  // orientation_ set, the user axes are exchanged and so are the offsets.
  if (!orientation_) cairo_translate(cr_, ox * unit_, oy * unit_);
  else cairo_translate(cr_, oy * unit_, ox * unit_);
  const double ax = swap ? sy : sx;
  const double ay = swap ? sx : sy;
  // A zero or non-finite factor would leave cairo with a matrix it cannot invert and stop all
  // later drawing, so the scaling is skipped.
  if (ax != 0.0 && ay != 0.0 && std::isfinite(ax) && std::isfinite(ay)) cairo_scale(cr_, ax, ay);
  // scale() falls back on these factors when it is given one close to zero.
  applied_scale_x_ = ax;
  applied_scale_y_ = ay;
}

// ---- matrices ----

void PS_Cairo::defaultmatrix(double m[6]) {
  m[0] = unit_;
  m[1] = 0;
  m[2] = 0;
  m[3] = unit_;
  m[4] = 0;
  m[5] = 0;
}

void PS_Cairo::currentmatrix(double m[6]) {
  cairo_matrix_t c;
  cairo_get_matrix(cr_, &c);
  // The element order equals the argument order of cairo_matrix_init in setmatrix, so a matrix
  // saved here can be handed back unchanged.
  m[0] = c.xx;
  m[1] = c.yx;
  m[2] = c.xy;
  m[3] = c.yy;
  m[4] = c.x0;
  m[5] = c.y0;
}

void PS_Cairo::setmatrix(const double m[6]) {
  // Every element of a page sets its matrix, mostly the one before.
  if (!std::equal(m, m + 6, last_matrix_)) {
    std::copy(m, m + 6, last_matrix_);
    cairo_matrix_init(&context_matrix_, m[0], m[1], m[2], m[3], m[4], m[5]);
    context_matrix_invertible_ = invertible(context_matrix_);
  }
  // Set even when the cache matches, because translate, scale or rotate may have altered the
  // context's matrix since. A singular matrix is ignored and the current one stays.
  if (context_matrix_invertible_) cairo_set_matrix(cr_, &context_matrix_);
}

void PS_Cairo::translate(double tx, double ty) { cairo_translate(cr_, tx, ty); }

void PS_Cairo::scale(double sx, double sy) {
  // Factors are in units of unit_, so passing unit_ leaves the size alone. One close to zero, of
  // either sign, stands for the page scale last applied by initmatrix.
  if (std::fabs(sx) < 0.0001) sx = unit_ * applied_scale_x_;
  if (std::fabs(sy) < 0.0001) sy = unit_ * applied_scale_y_;
  if (sx == 0.0 || sy == 0.0 || !std::isfinite(sx) || !std::isfinite(sy)) return;
  cairo_scale(cr_, sx / unit_, sy / unit_);
  // Shrinking the matrix can make the pen thinner than a pixel. The pen is widened for drawing,
  // but the requested width is put back so that currentlinewidth still reports what the caller
  // asked for.
  const double min_width = minlinewidth();
  if (min_width > requested_line_width_) {
    const double requested = requested_line_width_;
    setlinewidth(min_width);
    requested_line_width_ = requested;
  }
}

void PS_Cairo::rotate(double angle) { cairo_rotate(cr_, angle * angle_factor_); }

void PS_Cairo::transform(double x, double y, double* dx, double* dy) {
  cairo_user_to_device(cr_, &x, &y);
  *dx = x;
  *dy = y;
}

void PS_Cairo::dtransform(double dx, double dy, double* ddx, double* ddy) {
  cairo_user_to_device_distance(cr_, &dx, &dy);
  *ddx = dx;
  *ddy = dy;
}

void PS_Cairo::itransform(double dx, double dy, double* x, double* y) {
  cairo_device_to_user(cr_, &dx, &dy);
  *x = dx;
  *y = dy;
}

double PS_Cairo::devicedistancex(double dx, double dy, double factor) {
  cairo_user_to_device_distance(cr_, &dx, &dy);
  return factor * dx;
}

double PS_Cairo::devicedistancey(double dx, double dy, double factor) {
  cairo_user_to_device_distance(cr_, &dx, &dy);
  return factor * dy;
}

// The user-space length of one device pixel. A base matrix with unit 10 has xx = 0.1 and gives 10;
// including xy gives the same result when the axes are exchanged and xx is 0.
double PS_Cairo::minlinewidth() {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  return 1.0 / std::sqrt(m.xx * m.xx + m.xy * m.xy);
}

// cairo gets at least one pixel of width, while the width as requested is remembered separately.
void PS_Cairo::setlinewidth(double width) {
  requested_line_width_ = width;
  cairo_set_line_width(cr_, std::max(width, minlinewidth()));
}

void PS_Cairo::currentlinewidth(double* width) { *width = requested_line_width_; }

// ---- paths ----

void PS_Cairo::newpath() { cairo_new_path(cr_); }

void PS_Cairo::currentpoint(double* x, double* y) { cairo_get_current_point(cr_, x, y); }

// cairo reports (0, 0) when there is no current point, so the result is then the device position
// of the user origin.
double PS_Cairo::currentdevicex() {
  double x, y;
  cairo_get_current_point(cr_, &x, &y);
  cairo_user_to_device(cr_, &x, &y);
  return x;
}

double PS_Cairo::currentdevicey() {
  double x, y;
  cairo_get_current_point(cr_, &x, &y);
  cairo_user_to_device(cr_, &x, &y);
  return y;
}

void PS_Cairo::moveto(double x, double y) { cairo_move_to(cr_, x, y); }

void PS_Cairo::rmoveto(double dx, double dy) {
  // cairo puts the context into an error state on a relative move without a current point; such a
  // move is taken as starting from the origin.
  if (cairo_has_current_point(cr_)) cairo_rel_move_to(cr_, dx, dy);
  else cairo_move_to(cr_, dx, dy);
}

void PS_Cairo::lineto(double x, double y) { cairo_line_to(cr_, x, y); }

void PS_Cairo::rlineto(double dx, double dy) {
  // Without a current point cairo_line_to acts as a move, so the first call only starts the path
  // and draws no segment.
  if (cairo_has_current_point(cr_)) cairo_rel_line_to(cr_, dx, dy);
  else cairo_line_to(cr_, dx, dy);
}

void PS_Cairo::arc(double x, double y, double radius, double angle1, double angle2) {
  cairo_arc(cr_, x, y, radius, angle1 * angle_factor_, angle2 * angle_factor_);
}

void PS_Cairo::arcn(double x, double y, double radius, double angle1, double angle2) {
  cairo_arc_negative(cr_, x, y, radius, angle1 * angle_factor_, angle2 * angle_factor_);
}

void PS_Cairo::curveto(double x1, double y1, double x2, double y2, double x3, double y3) {
  cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
}

void PS_Cairo::closepath() { cairo_close_path(cr_); }

// Moves each point of the current path onto the pixel grid. cairo hands out the path in user
// space, so every point goes to device space, is rounded there and comes back, and the altered
// copy then replaces the path.
void PS_Cairo::snappath(bool stroke) {
  cairo_path_t* path = cairo_copy_path(cr_);
  // If the copy failed, the path in the context is left as it was, without snapping.
  if (path->status != CAIRO_STATUS_SUCCESS) {
    cairo_path_destroy(path);
    return;
  }
  // An element's length counts its header as well as its points, so adding it leads to the next
  // header.
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    cairo_path_data_t* element = &path->data[i];
    int points = 0;
    switch (element->header.type) {
      case CAIRO_PATH_MOVE_TO:
      case CAIRO_PATH_LINE_TO:
        points = 1;
        break;
      case CAIRO_PATH_CURVE_TO:
        points = 3;
        break;
      case CAIRO_PATH_CLOSE_PATH:
        break;
    }
    // Entry 0 is the header and the points start at 1; a closing element has none and passes
    // through untouched.
    for (int p = 1; p <= points; ++p) {
      double x = element[p].point.x, y = element[p].point.y;
      cairo_user_to_device(cr_, &x, &y);
      x = stroke ? snap_centre(x) : snap_corner(x);
      y = stroke ? snap_centre(y) : snap_corner(y);
      cairo_device_to_user(cr_, &x, &y);
      element[p].point.x = x;
      element[p].point.y = y;
    }
  }
  // cairo_append_path adds to what is there, so the old path has to go first or both would be
  // drawn.
  cairo_new_path(cr_);
  cairo_append_path(cr_, path);
  cairo_path_destroy(path);
}

void PS_Cairo::snapfillpath() { snappath(false); }

void PS_Cairo::snapstrokepath() {
  // The limit is in user units, so the matrix decides what counts as thin: at one pixel per unit a
  // pen of 1 is snapped and a pen of 2 is not.
  if (cairo_get_line_width(cr_) > 1.5) return;
  snappath(true);
}

// ---- painting ----

void PS_Cairo::stroke() {
  snapstrokepath();
  applycolour();
  cairo_stroke(cr_);
}

void PS_Cairo::fill() {
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  gradientfill();
}

void PS_Cairo::eofill() {
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  gradientfill();
}

void PS_Cairo::rectstroke(double x, double y, double width, double height) {
  // The rectangle joins whatever path already exists, so earlier segments are stroked with it;
  // rectfill behaves alike.
  cairo_rectangle(cr_, x, y, width, height);
  snapstrokepath();
  applycolour();
  cairo_stroke(cr_);
}

void PS_Cairo::rectfill(double x, double y, double width, double height) {
  cairo_rectangle(cr_, x, y, width, height);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  gradientfill();
}

bool_t PS_Cairo::ineofill(double x, double y) {
  const bool_t inside = cairo_in_fill(cr_, x, y) ? 1 : 0;
  // The test uses up the path, just as painting it would.
  cairo_new_path(cr_);
  return inside;
}

// Common end of fill, eofill and rectfill, which choose the fill rule beforehand. Without a
// finished gradient it is a plain fill; otherwise the gradient is stretched over the path or the
// box given for it.
void PS_Cairo::gradientfill() {
  applycolour();
  if (!gradient_ || !gradient_finished_) {
    cairo_fill(cr_);
    return;
  }
  double r, g, b;
  // Once the gradient is the source its colour can no longer be read back, so the plain colour is
  // noted now for currentrgbcolor. If a gradient is the source already, the earlier note stays.
  if (solid_colour(cr_, &r, &g, &b)) {
    remembered_[0] = r;
    remembered_[1] = g;
    remembered_[2] = b;
  }
  // Snapped before the extents are taken, so that the gradient is fitted to the area really
  // filled.
  snapfillpath();
  double x1, y1, x2, y2;
  // Mode 2 takes position and size from the box, mode 1 takes the position from the path and the
  // size from gradient_size, and mode 0 takes both from the path.
  if (gradient_mode_ == 2) {
    x1 = gradient_box_[0];
    y1 = gradient_box_[1];
    x2 = gradient_box_[0] + gradient_box_[2];
    y2 = gradient_box_[1] + gradient_box_[3];
  } else {
    cairo_path_extents(cr_, &x1, &y1, &x2, &y2);
  }
  double w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  if (gradient_mode_ != 0) {
    w = gradient_box_[2];
    h = gradient_box_[3];
  }
  // An area without extent along an axis keeps the gradient's own scale on that axis: a zero
  // factor would make the pattern matrix singular and put the context into a lasting error.
  const double sx = w >= 1.0 ? 1.0 / w : 1.0;
  const double sy = h >= 1.0 ? 1.0 / h : 1.0;
  // A pattern matrix leads from user space to gradient space, so it shifts the corner to 0 and
  // divides by the size. For an area from x = 100 to 300, sx is 1/200 and x = 200 maps to (200 -
  // 100) / 200 = 0.5.
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, sx, sy);
  cairo_matrix_translate(&matrix, -std::min(x1, x2), -std::min(y1, y2));
  cairo_pattern_set_matrix(gradient_, &matrix);
  cairo_set_source(cr_, gradient_);
  cairo_fill(cr_);
}

// ---- gradients ----

void PS_Cairo::gradient_linear(double x0, double y0, double x1, double y1) {
  // Starts over with mode 0, so gradient_size and gradient_boundingbox have an effect only after
  // this call. Colour stops follow, and gradient_finish makes the gradient ready for fills.
  gradient_reset();
  gradient_ = cairo_pattern_create_linear(x0, y0, x1, y1);
  gradient_mode_ = 0;
}

void PS_Cairo::gradient_radial(double x, double y, double radius) {
  gradient_reset();
  gradient_ = cairo_pattern_create_radial(x, y, 0, x, y, radius);
  gradient_mode_ = 0;
}

void PS_Cairo::gradient_color_stop_rgb(double offset, double red, double green, double blue) {
  if (gradient_) cairo_pattern_add_color_stop_rgb(gradient_, offset, red, green, blue);
}

void PS_Cairo::gradient_color_stop_rgba(double offset, double red, double green, double blue, double alpha) {
  if (gradient_) cairo_pattern_add_color_stop_rgba(gradient_, offset, red, green, blue, alpha);
}

void PS_Cairo::gradient_reset() {
  if (!gradient_) return;
  // Gives up only this object's reference; a context that still has the pattern as its source
  // keeps it alive.
  cairo_pattern_destroy(gradient_);
  gradient_ = nullptr;
  gradient_mode_ = 0;
  gradient_finished_ = false;
}

void PS_Cairo::gradient_size(double width, double height) {
  gradient_mode_ = 1;
  gradient_box_[2] = width;
  gradient_box_[3] = height;
}

void PS_Cairo::gradient_boundingbox(double x, double y, double width, double height) {
  gradient_mode_ = 2;
  gradient_box_[0] = x;
  gradient_box_[1] = y;
  gradient_box_[2] = width;
  gradient_box_[3] = height;
}

// Until this call fills keep using the plain colour, so a half-defined gradient is never painted.
void PS_Cairo::gradient_finish() {
  if (gradient_) gradient_finished_ = true;
}

// ---- clearing and clipping ----

void PS_Cairo::erasepage() {
  double r, g, b, br, bg, bb;
  // The colour is read first because the background is written straight into cairo's source below.
  // The paint obeys the clip, so only the clipped area is erased.
  currentrgbcolor(&r, &g, &b);
  background(&br, &bg, &bb);
  cairo_set_source_rgb(cr_, br, bg, bb);
  cairo_paint(cr_);
  setrgbcolor(r, g, b);
}

void PS_Cairo::clearrect(double x, double y, double width, double height) {
  const uint32_t colour = currentcolor(nullptr);
  double br, bg, bb;
  background(&br, &bg, &bb);
  // This also discards a gradient, which makes rectfill paint the plain background colour.
  setrgbcolor(br, bg, bb);
  rectfill(x, y, width, height);
  setcolor(colour);
}

void PS_Cairo::rectclip(const std::vector<PSClipRect>& rects) {
  double saved[6];
  currentmatrix(saved);
  // Boxes are given in device pixels, so the user matrix is put aside until the end.
  cairo_identity_matrix(cr_);
  std::vector<PSClipRect> boxes;
  boxes.reserve(rects.size());
  for (const PSClipRect& box : rects) {
    // Corners may come in either order and are widened to whole pixels, which the copying in
    // endsideregions relies on: x from 12.7 to 3.4 becomes left 3 and right trunc(13.6999) = 13.
    double left = std::min(box.x0, box.x1);
    double bottom = std::min(box.y0, box.y1);
    double right = std::min(std::max(box.x0, box.x1), width_);
    double top = std::min(std::max(box.y0, box.y1), height_);
    left = left < 0 ? 0.0 : std::trunc(left);
    bottom = bottom < 0 ? 0.0 : std::trunc(bottom);
    // A box wholly outside the page shrinks to zero width or height instead of turning inside out.
    if (right < left) right = left;
    if (top < bottom) top = bottom;
    right = std::trunc(right + 0.9999);
    top = std::trunc(top + 0.9999);
    boxes.push_back({left, bottom, right, top});
  }
  // A side image is preferred; an ordinary cairo clip is used where none can be started, for
  // example on a surface that is not an image.
  if (!beginsideregions(boxes)) {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_new_path(cr_);
    for (const PSClipRect& b : boxes) cairo_rectangle(cr_, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    cairo_clip(cr_);
    clip_boxes_ = boxes;
    for (const PSClipRect& b : boxes) clearregion(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
  }
  // cr_ may be the side context by now, and it is that context which gets the caller's matrix
  // back.
  setmatrix(saved);
}

namespace {
// Everything a page may have set in a context, so that another context draws the same.
void copycontextstate(cairo_t* from, cairo_t* to) {
  cairo_matrix_t matrix;
  cairo_get_matrix(from, &matrix);
  // Goes first because cairo ties a source to the user space in force when it is set, and the path
  // copied at the end is in user coordinates as well. The clip is not copied.
  cairo_set_matrix(to, &matrix);
  cairo_set_source(to, cairo_get_source(from));
  cairo_set_operator(to, cairo_get_operator(from));
  cairo_set_tolerance(to, cairo_get_tolerance(from));
  cairo_set_antialias(to, cairo_get_antialias(from));
  cairo_set_fill_rule(to, cairo_get_fill_rule(from));
  cairo_set_line_width(to, cairo_get_line_width(from));
  cairo_set_line_cap(to, cairo_get_line_cap(from));
  cairo_set_line_join(to, cairo_get_line_join(from));
  cairo_set_miter_limit(to, cairo_get_miter_limit(from));
  const int dashes = cairo_get_dash_count(from);
  std::vector<double> lengths(static_cast<size_t>(dashes));
  double offset = 0.0;
  cairo_get_dash(from, lengths.data(), &offset);
  cairo_set_dash(to, lengths.data(), dashes, offset);
  cairo_set_font_face(to, cairo_get_font_face(from));
  cairo_get_font_matrix(from, &matrix);
  cairo_set_font_matrix(to, &matrix);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_get_font_options(from, options);
  cairo_set_font_options(to, options);
  cairo_font_options_destroy(options);
  cairo_path_t* path = cairo_copy_path(from);
  cairo_new_path(to);
  if (path->status == CAIRO_STATUS_SUCCESS) cairo_append_path(to, path);
  cairo_path_destroy(path);
}

// Cleared around each region of a side image, so that what is drawn there starts from the
// page's background too.
constexpr double kSideMargin = 4.0;
}  // namespace

bool PS_Cairo::beginsideregions(const std::vector<PSClipRect>& boxes) {
  // Only one level is supported: a further rectclip while a side image is in use falls back to a
  // clip on the side context.
  if (frame_cr_ || cairo_surface_get_type(surface_) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(surface_);
  const int width = cairo_image_surface_get_width(surface_);
  const int height = cairo_image_surface_get_height(surface_);
  // endsideregions copies four bytes per pixel, so other formats are turned down.
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  // Kept for later calls and shaped like the frame, so a pixel has the same position in both. It
  // still holds old drawing, which is why the regions are cleared below.
  if (!side_surface_) {
    side_surface_ = cairo_image_surface_create(format, width, height);
    if (cairo_surface_status(side_surface_) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(side_surface_);
      side_surface_ = nullptr;
      return false;
    }
  }
  cairo_t* side = cairo_create(side_surface_);
  if (cairo_status(side) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(side);
    return false;
  }
  // The frame shows the regions cleared at once, as a clipped redraw would, until they are
  // copied back.
  for (const PSClipRect& b : boxes) clearregion(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
  // copycontextstate sees only cairo's source, so a colour still waiting has to be handed over
  // first.
  applycolour();
  copycontextstate(cr_, side);
  // From here on the drawing methods reach the side image through cr_, while the frame keeps its
  // cleared regions.
  frame_cr_ = cr_;
  cr_ = side;
  // Only these exact boxes are copied back; the boxes cleared on the side image are wider. An edge
  // pair of 10 and 20 is cleared from 6 to 24, and an edge at 2 is held at 0.
  side_boxes_ = boxes;
  clip_boxes_.clear();
  for (const PSClipRect& b : boxes) {
    clip_boxes_.push_back({std::max(b.x0 - kSideMargin, 0.0), std::max(b.y0 - kSideMargin, 0.0),
                           std::min(b.x1 + kSideMargin, static_cast<double>(width)),
                           std::min(b.y1 + kSideMargin, static_cast<double>(height))});
  }
  cairo_identity_matrix(cr_);
  for (const PSClipRect& b : clip_boxes_) clearregion(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
  return true;
}

void PS_Cairo::endsideregions() {
  // cairo may hold back drawing, so both images are flushed before their bytes are touched
  // directly.
  cairo_surface_flush(side_surface_);
  cairo_surface_flush(surface_);
  // One stride serves both images, so their rows must be laid out alike.
  const int stride = cairo_image_surface_get_stride(surface_);
  const unsigned char* from = cairo_image_surface_get_data(side_surface_);
  unsigned char* to = cairo_image_surface_get_data(surface_);
  for (const PSClipRect& b : side_boxes_) {
    const int x0 = static_cast<int>(b.x0), x1 = static_cast<int>(b.x1);
    const int y0 = static_cast<int>(b.y0), y1 = static_cast<int>(b.y1);
    // rectclip can produce empty boxes, and a negative width would turn into a huge byte count.
    if (x1 <= x0) continue;
    for (int y = y0; y < y1; ++y) {
      // With stride 4000, row 2 and x0 = 10, the run starts at byte 8000 + 40 = 8040.
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x0) * 4;
      std::memcpy(to + at, from + at, static_cast<size_t>(x1 - x0) * 4);
    }
    // Tells cairo that the pixels were changed behind its back, so it does not go on using older
    // data.
    cairo_surface_mark_dirty_rectangle(surface_, x0, y0, x1 - x0, y1 - y0);
  }
  side_boxes_.clear();
  cairo_reset_clip(cr_);
  // The page has gone on changing colour, matrix, pen and path on the side context; all of it is
  // carried over so that drawing continues unbroken on the frame.
  applycolour();
  copycontextstate(cr_, frame_cr_);
  cairo_destroy(cr_);
  cr_ = frame_cr_;
  frame_cr_ = nullptr;
}

// Takes device pixels, so the caller must have set the identity matrix. The former colour is set
// again afterwards, but a gradient is lost.
void PS_Cairo::clearregion(double x, double y, double width, double height) {
  const uint32_t colour = currentcolor(nullptr);
  double br, bg, bb;
  background(&br, &bg, &bb);
  setrgbcolor(br, bg, bb);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_rectangle(cr_, x, y, width, height);
  applycolour();
  cairo_fill(cr_);
  setcolor(colour);
}

void PS_Cairo::initclip() {
  // Must come before the reset: it copies the regions to the frame and makes cr_ the frame context
  // again, whose clip is then removed. Drawing made after rectclip on a side image reaches the
  // frame only through this call.
  if (frame_cr_) endsideregions();
  cairo_reset_clip(cr_);
  clip_boxes_.clear();
}

// ---- dashes ----

void PS_Cairo::setdash(const std::vector<double>& lengths, int32_t offset) {
  double dashes[kMaxDashes];
  const int count = static_cast<int>(std::min<size_t>(lengths.size(), kMaxDashes));
  std::copy(lengths.begin(), lengths.begin() + count, dashes);
  // A pattern that is refused leaves the previous one in force.
  if (!usable_dashes(dashes, count)) return;
  cairo_set_dash(cr_, dashes, count, offset);
}

int32_t PS_Cairo::currentdash(std::vector<double>& lengths) {
  double dashes[kMaxDashes];
  const int count = std::min(cairo_get_dash_count(cr_), kMaxDashes);
  double offset = 0.0;
  // cairo_get_dash writes the whole pattern without asking for the room available, so a longer one
  // goes through a vector of full size and is cut afterwards.
  if (count == cairo_get_dash_count(cr_)) {
    cairo_get_dash(cr_, dashes, &offset);
  } else {
    std::vector<double> all(static_cast<size_t>(cairo_get_dash_count(cr_)));
    cairo_get_dash(cr_, all.data(), &offset);
    std::copy(all.begin(), all.begin() + count, dashes);
  }
  // Adds to the caller's vector instead of replacing its contents.
  lengths.insert(lengths.end(), dashes, dashes + count);
  return static_cast<int32_t>(offset);
}

void PS_Cairo::setlinestyle(int32_t style) {
  if (style == 0) {
    cairo_set_dash(cr_, nullptr, 0, 0);
  } else if (style == 1) {
    const double pattern[4] = {50 * unit_, 10 * unit_, 10 * unit_, 10 * unit_};
    // The pattern repeats every 80 units, so an offset of -50 equals 30: the line opens with the
    // last 20 units of the long dash.
    cairo_set_dash(cr_, pattern, 4, -50 * unit_);
  } else {
    // Other styles are themselves a dash length in user units: 30 gives 30 drawn and 30 left out.
    // Negative styles are ignored.
    const double length = style;
    if (usable_dashes(&length, 1)) cairo_set_dash(cr_, &length, 1, 0);
  }
}

// ---- images ----

void PS_Cairo::show_image(const char* image_file) {
  if (!image_file) return;
  cairo_surface_t* image = cairo_image_surface_create_from_png(image_file);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return;
  }
  double r, g, b;
  // Read now because the image is about to replace the plain colour as cairo's source.
  currentrgbcolor(&r, &g, &b);
  cairo_translate(cr_, 0, cairo_image_surface_get_height(image) * unit_);
  cairo_scale(cr_, 1, -1);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  cairo_set_source(cr_, pattern);
  cairo_paint(cr_);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(image);
  setrgbcolor(r, g, b);
}

// Paints a window of width by height pixels whose top left corner is at (x, y) in the indexed
// source. The corner may lie outside the source; pixels without a source stay black.
errorcode_t PS_Cairo::show_bitmap(int32_t x, int32_t y, int32_t source_stride, int32_t source_height, int32_t width,
                                  int32_t height, const uint8_t* indices, const uint32_t* palette) {
  if (!palette) return kNoMemory;
  // cairo's image surfaces hold at most 32767 pixels per side; anything else it rejects.
  constexpr int32_t kMaxSide = 32767;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return PS_CAIRO_ERR_CAIRO;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  if (stride <= 0) return PS_CAIRO_ERR_CAIRO;
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  // The trailing parentheses zero the buffer, which gives the black for uncovered pixels, and
  // nothrow turns a lack of memory into an error code.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[bytes]());
  if (!buffer) return kNoMemory;

  const bool none = x + width <= 0 || y + height <= 0 || std::max(x, 0) > source_stride ||
                    std::max(y, 0) > source_height || !indices;
  if (!none) {
    for (int32_t r = 0; r < height; ++r) {
      // Added in 64 bits so that extreme offsets cannot overflow. With y = -2, rows 0 and 1 give
      // -2 and -1 and are skipped, and row 2 shows source row 0.
      const int64_t sy = static_cast<int64_t>(r) + y;
      if (sy < 0 || sy >= source_height) continue;
      uint32_t* row = reinterpret_cast<uint32_t*>(buffer.get() + static_cast<size_t>(r) * stride);
      const uint8_t* source = indices + static_cast<size_t>(sy) * static_cast<size_t>(source_stride);
      for (int32_t c = 0; c < width; ++c) {
        const int64_t sx = static_cast<int64_t>(c) + x;
        if (sx < 0 || sx >= source_stride) continue;
        row[c] = palette[source[sx]] & 0x00FFFFFF;
      }
    }
  }
  // The surface works directly on the buffer without copying it, so the buffer has to outlive the
  // painting below.
  cairo_surface_t* image =
      cairo_image_surface_create_for_data(buffer.get(), CAIRO_FORMAT_RGB24, width, height, stride);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    // Rejected before anything changed: colour and matrix stay as they were.
    cairo_surface_destroy(image);
    return PS_CAIRO_ERR_CAIRO;
  }
  double r, g, b, saved[6];
  currentrgbcolor(&r, &g, &b);
  currentmatrix(saved);
  // Image rows run downwards while user y points up. After the flip and the shift, the bottom edge
  // lies on the origin and the first row at the top.
  scale(1, -1);
  translate(0, -height);
  cairo_set_source_surface(cr_, image, 0, 0);
  cairo_paint(cr_);
  cairo_surface_destroy(image);
  setrgbcolor(r, g, b);
  setmatrix(saved);
  return 0;
}

// Unpacks an 80 by 80 one-bit picture of 800 bytes: four blocks side by side, each 20 columns wide
// and made of ten strips of 8 rows. Set bits turn white and the rest is painted black.
void PS_Cairo::show_rawimage(const PSRawImage* image) {
  if (!image) return;
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(image);
  constexpr int kSize = 80;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, kSize);
  std::vector<unsigned char> buffer(static_cast<size_t>(stride) * kSize, 0);
  for (int block = 0; block < 4; ++block) {
    for (int strip = 0; strip < 10; ++strip) {
      for (int i = 0; i < 20; ++i) {
        // Each byte is a column of eight pixels with the top bit uppermost. Block 2, strip 3 and i
        // = 5 read byte 400 + 60 + 5 = 465, which fills rows 24 to 31 of column 45.
        const uint8_t byte = bits[block * 200 + strip * 20 + i];
        for (int bit = 0; bit < 8; ++bit) {
          if (!(byte & (0x80 >> bit))) continue;
          const int row = strip * 8 + bit;
          uint32_t* pixel = reinterpret_cast<uint32_t*>(buffer.data() + static_cast<size_t>(row) * stride);
          pixel[block * 20 + i] = 0x00FFFFFF;
        }
      }
    }
  }
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(buffer.data(), CAIRO_FORMAT_RGB24, kSize, kSize, stride);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    double r, g, b;
    currentrgbcolor(&r, &g, &b);
    cairo_set_source_surface(cr_, surface, 0, 0);
    cairo_paint(cr_);
    setrgbcolor(r, g, b);
  }
  cairo_surface_destroy(surface);
}
