/*
 * Turns PostScript-style drawing calls into the text of an HTML5 canvas script, one script per
 * page. Drawing operations are appended to calls_, with their texts in strings_, while matrix,
 * font and line width changes also go at once to a cairo recording engine, so that its answers on
 * geometry and text widths match the drawing so far. The current point and colour are tracked here
 * instead. copypage replays the calls into script_, wraps the result and hands it to the output
 * callback. Clip statements bypass the list and go straight into script_, which puts them ahead of
 * the replayed drawing.
 */
#include "ps_canvas/ps_canvas.h"

#include <cmath>
#include <cstdio>
#include <locale>

#include "ps_cairo/PS_Cairo_Backends.h"
#include "ps_recording/ps_recording.h"
#include "vemtic_engine/ps_engines.h"

namespace PostScript {
namespace {
using T = PostScriptCallType;

// Angles arrive in degrees and canvas takes radians: 90 becomes 90 * 3.14159265359 / 180, written
// as 1.5708.
constexpr double kPi = 3.14159265359;  // the script's degrees-to-radians factor

// One colour component as the script writes it: 255 * c truncated, lower-case hex, at least
// two digits; a negative value in its 32-bit two's complement form.
std::string hex_component(double c) {
  // Truncation, not rounding: 0.5 gives 127.5, then 127, then "7f"; 1.0 gives "ff".
  const double v = c * 255.0;
  // A value an int cannot hold (or NaN) would make the truncation undefined: write 00.
  const int n = (v > -2147483648.0 && v < 2147483648.0) ? static_cast<int>(v) : 0;
  char text[16];
  // The cast to unsigned is what yields the two's complement form: -0.01 gives -2.55, then -2,
  // then "fffffffe". Eight digits and the terminator fit easily into the buffer.
  std::snprintf(text, sizeof(text), "%02x", static_cast<unsigned>(n));
  return text;
}

}  // namespace

PS* make_canvas(PsBackendHost& container, double width, double height, int32_t option) {
  // The caller receives a plain owning pointer and has to delete the engine. The option is passed
  // on as the unit of the geometry engine.
  return new PS_Canvas(container, width, height, option);
}

std::string canvas_js_string(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (size_t k = 0; k < text.size(); ++k) {
    // Taken as unsigned because plain char may be signed; the bytes of UTF-8 letters would then be
    // negative and pass the test for control characters below.
    const unsigned char c = static_cast<unsigned char>(text[k]);
    // Each handled case uses continue to go on with the next character of the loop, so the plain
    // append at the bottom is reached only by characters that need no escape.
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\'': out += "\\'"; continue;
      case '"': out += "\\\""; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '<':
        // "</script>" must not close the script element the page may be embedded in.
        out += (k + 1 < text.size() && text[k + 1] == '/') ? "\\x3c" : "<";
        continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      // Two hex digits always follow the x, as a JavaScript \x escape demands: a tab becomes \x09.
      // A zero byte inside the string is written as \x00 and does not end the text.
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
      out += escaped;
      continue;
    }
    // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line in older script engines.
    if (c == 0xE2 && k + 2 < text.size() && static_cast<unsigned char>(text[k + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[k + 2]) == 0xA8 || static_cast<unsigned char>(text[k + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[k + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the other two bytes of the three-byte sequence; they would otherwise be appended
      // after the escape as broken UTF-8.
      k += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  out += '\'';
  return out;
}

std::string canvas_number(double value) {
  // NaN and infinities are handled before the stream, which would print them as nan and inf, names
  // that mean nothing in JavaScript.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  std::ostringstream text;
  // A global locale with a decimal comma would turn 0.5 into 0,5, which the script would read as
  // two arguments.
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

PS_Canvas::PS_Canvas(PsBackendHost& container, real64_t width, real64_t height, int unit)
    : PS(container), renderer_(new PS_Cairo_Recording(container, width, height, unit)) {
  // The locale belongs to the stream and survives the emptying in copypage, so setting it once is
  // enough.
  script_.imbue(std::locale::classic());
}

// Defined here, where PS_Cairo_Recording is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
PS_Canvas::~PS_Canvas() = default;

// Returns the index that a recorded call carries in place of the text. The copy makes the call
// independent of the caller's buffer, and the index holds until copypage empties strings_.
uint32_t PS_Canvas::addString(const char* text) {
  strings_.emplace_back(text);  // a null text throws, as constructing a string from null does
  return static_cast<uint32_t>(strings_.size() - 1);
}

// ---- recorded operations ----

void PS_Canvas::initgraphics() {
  record(PostScriptCall(T::INITGRAPHICS));
  renderer_->initgraphics();
}

void PS_Canvas::setantialias(int32_t mode) {
  record(PostScriptCall(T::SETANTIALIAS, mode));
  antialias_ = static_cast<uint32_t>(mode);
}

void PS_Canvas::setlinecap(int32_t cap) {
  record(PostScriptCall(T::SETLINECAP, cap));
  linecap_ = static_cast<uint32_t>(cap);
}

void PS_Canvas::setlinejoin(int32_t join) {
  record(PostScriptCall(T::SETLINEJOIN, join));
  linejoin_ = static_cast<uint32_t>(join);
}

// Colour is not passed to the geometry engine, so the values are kept here for currentrgbcolor to
// return.
void PS_Canvas::setrgbcolor(double red, double green, double blue) {
  record(PostScriptCall(T::SETCOLOR, red, green, blue));
  red_ = red;
  green_ = green;
  blue_ = blue;
}

void PS_Canvas::currentrgbcolor(double* red, double* green, double* blue) {
  *red = red_;
  *green = green_;
  *blue = blue_;
}

void PS_Canvas::initmatrix(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project) {
  record(PostScriptCall(T::INITMATRIX));
  renderer_->initmatrix(position_mode, scaling_mode, home_project);
}

void PS_Canvas::setmatrix(const double m[6]) {
  record(PostScriptCall(T::SETMATRIX, m[0], m[1], m[2], m[3], m[4], m[5]));
  renderer_->setmatrix(m);
}

// Like the other matrix operations, this is both recorded for the script and applied to the
// geometry engine. Dropping the second half would make transform, currentmatrix and the hit test
// answer for an outdated matrix.
void PS_Canvas::translate(double tx, double ty) {
  record(PostScriptCall(T::TRANSLATE, tx, ty));
  renderer_->translate(tx, ty);
}

void PS_Canvas::translate_fit_to_raster() {
  record(PostScriptCall(T::TRANSLATE_FIT_TO_RASTER));
  renderer_->translate_fit_to_raster();
}

void PS_Canvas::scale(double sx, double sy) {
  record(PostScriptCall(T::SCALE, sx, sy));
  renderer_->scale(sx, sy);
}

void PS_Canvas::rotate(double angle) {
  record(PostScriptCall(T::ROTATE, angle));
  renderer_->rotate(angle);
}

void PS_Canvas::setlinewidth(double width) {
  record(PostScriptCall(T::SETLINEWIDTH, width));
  renderer_->setlinewidth(width);
}

void PS_Canvas::currentpoint(double* x, double* y) {
  record(PostScriptCall(T::CURRENTPOINT, x_, y_));
  *x = x_;
  *y = y_;
}

// The call keeps its arguments as given, while x_ and y_ are always absolute. After moveto(10,
// 20), rlineto(5, -3) records 5, -3 and tracks the point (15, 17).
void PS_Canvas::pathPoint(uint32_t type, double x, double y, bool relative) {
  record(PostScriptCall(type, x, y));
  x_ = relative ? x_ + x : x;
  y_ = relative ? y_ + y : y;
}

void PS_Canvas::moveto(double x, double y) { pathPoint(T::MOVETO, x, y, false); }
void PS_Canvas::rmoveto(double dx, double dy) { pathPoint(T::RMOVETO, dx, dy, true); }
void PS_Canvas::lineto(double x, double y) { pathPoint(T::LINETO, x, y, false); }
void PS_Canvas::rlineto(double dx, double dy) { pathPoint(T::RLINETO, dx, dy, true); }

void PS_Canvas::arc(double x, double y, double radius, double angle1, double angle2) {
  record(PostScriptCall(T::ARC, x, y, radius, angle1, angle2));
}

void PS_Canvas::arcn(double x, double y, double radius, double angle1, double angle2) {
  record(PostScriptCall(T::ARCN, x, y, radius, angle1, angle2));
}

void PS_Canvas::curveto(double x1, double y1, double x2, double y2, double x3, double y3) {
  record(PostScriptCall(T::CURVETO, x1, y1, x2, y2, x3, y3));
  // Only the end point matters for the current point; the two control points do not move it.
  x_ = x3;
  y_ = y3;
}

void PS_Canvas::stroke() {
  record(PostScriptCall(T::STROKE));
  // Stroking uses up the path, so a show without a new moveto starts at (0, 0).
  x_ = y_ = 0.0;
}

void PS_Canvas::rectstroke(double x, double y, double width, double height) {
  record(PostScriptCall(T::RECTSTROKE, x, y, width, height));
}

void PS_Canvas::rectfill(double x, double y, double width, double height) {
  record(PostScriptCall(T::RECTFILL, x, y, width, height));
}

// The font must reach the geometry engine before any stringwidth or show that depends on it, since
// the width by which show advances is measured there.
int32_t PS_Canvas::selectfont(const char* name, double size) {
  record(PostScriptCall(T::SELECTFONT, addString(name), size));
  renderer_->selectfont(name, size);
  return 0;
}

void PS_Canvas::show(const char* text) {
  // The text is drawn where the current point stands when it is shown.
  record(PostScriptCall(T::SHOW, addString(text), x_, y_));
  // The current point moves on by the measured width, so consecutive calls line up: a text 30 wide
  // shown at x = 10 leaves the next one at x = 40. The height is not wanted, hence the null
  // pointer.
  double width = 0.0;
  stringwidth(text, &width, nullptr);
  x_ += width;
}

void PS_Canvas::movetodevice(const char* text, double x, double y) {
  // The move has to come first, because show records the position from x_ and y_.
  moveto(x, y);
  show(text);
}

// ---- answered by the geometry engine ----

void PS_Canvas::initpage(double width, double height) { renderer_->initpage(width, height); }
double PS_Canvas::currentfitscale() { return renderer_->currentfitscale(); }
double PS_Canvas::getwidth() { return renderer_->getwidth(); }
double PS_Canvas::getheight() { return renderer_->getheight(); }
double PS_Canvas::currentdevicex() { return renderer_->currentdevicex(); }
double PS_Canvas::currentdevicey() { return renderer_->currentdevicey(); }
void PS_Canvas::setscalingmode(uint32_t scaling_mode) { renderer_->setscalingmode(scaling_mode); }
void PS_Canvas::defaultmatrix(double m[6]) { renderer_->defaultmatrix(m); }
void PS_Canvas::currentmatrix(double m[6]) { renderer_->currentmatrix(m); }
void PS_Canvas::transform(double x, double y, double* dx, double* dy) { renderer_->transform(x, y, dx, dy); }
void PS_Canvas::dtransform(double dx, double dy, double* ddx, double* ddy) {
  renderer_->dtransform(dx, dy, ddx, ddy);
}
void PS_Canvas::itransform(double dx, double dy, double* x, double* y) { renderer_->itransform(dx, dy, x, y); }
double PS_Canvas::devicedistancex(double dx, double dy, double factor) {
  return renderer_->devicedistancex(dx, dy, factor);
}
double PS_Canvas::devicedistancey(double dx, double dy, double factor) {
  return renderer_->devicedistancey(dx, dy, factor);
}
void PS_Canvas::currentlinewidth(double* width) { renderer_->currentlinewidth(width); }
void PS_Canvas::stringwidth(const char* text, double* width, double* height) {
  renderer_->stringwidth(text, width, height);
}

// Resets the geometry engine and the current point but leaves calls_ and script_ alone, so drawing
// already recorded for the page stays.
void PS_Canvas::invalidate() {
  renderer_->erasepage();
  renderer_->initgraphics();
  x_ = y_ = 0.0;
}

// ---- clip, hit test and page end ----

void PS_Canvas::rectclip(const std::vector<PSClipRect>& rects) {
  // The clip is taken back by the restore at the page end; without a saved state to return
  // to, it would stay on the context and cut every later page.
  if (!rects.empty() && clipped_ == 0) script_ << "ctx.save();\n";
  for (const PSClipRect& box : rects) {
    // Boxes hold two corners while ctx.rect wants a width and height: x0 = 10 and x1 = 50 give a
    // width of 40.
    script_ << "ctx.rect(" << canvas_number(box.x0) << "," << canvas_number(box.y0) << ","
            << canvas_number(box.x1 - box.x0) << "," << canvas_number(box.y1 - box.y0) << ");\n";
    // Tells copypage to write the matching restore, and keeps a second rectclip on the same page
    // from writing another save, so the pair stays balanced.
    clipped_ = 1;
  }
  script_ << "ctx.clip();\n";
}

bool_t PS_Canvas::ineofill(double x, double y) {
  if (calls_.empty()) return 0;
  size_t start = 0;
  // Searches backwards for the latest call that begins or ends a path. The decrement inside the
  // test lets the unsigned index reach 0 without wrapping; if nothing is found, start stays 0 and
  // the whole list is examined.
  for (size_t k = calls_.size(); k-- > 0;) {
    const uint32_t type = calls_[k].type;
    if (type == T::NEWPATH || type == T::ERASEPAGE || type == T::STROKE || type == T::FILL ||
        type == T::RECTSTROKE || type == T::RECTFILL || type == T::SHOW) {
      start = k;
      break;
    }
  }
  double px = 0.0, py = 0.0;
  // Starts inside out so that the first point sets all four sides. Without any point it stays that
  // way, which the test x0 <= x1 below detects.
  Box box{1e8, 1e8, -1e8, -1e8};
  for (size_t k = start; k < calls_.size(); ++k) {
    const PostScriptCall& c = calls_[k];
    switch (c.type) {
      case T::MOVETO: case T::LINETO: px = c.paramA; py = c.paramB; break;
      // Relative calls add to the running point: a move to (10, 10) and a relative line by (5, 0)
      // extend the box to x = 15.
      case T::RMOVETO: case T::RLINETO: px += c.paramA; py += c.paramB; break;
      default: continue;
    }
    box.x0 = std::min(box.x0, px);
    box.y0 = std::min(box.y0, py);
    box.x1 = std::max(box.x1, px);
    box.y1 = std::max(box.y1, py);
  }
  // strings_ is left as it is, so the indices held by the remaining SHOW calls stay valid.
  calls_.erase(calls_.begin() + static_cast<long>(start), calls_.end());
  Box device{0, 0, 0, 0};
  if (box.x0 <= box.x1) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    transform(box.x0, box.y0, &ax, &ay);
    transform(box.x1, box.y1, &bx, &by);
    // The matrix may flip an axis, which swaps the order of the corners; sorting them again keeps
    // x0 <= x1 and y0 <= y1.
    device = Box{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  }
  double tx = 0, ty = 0;
  transform(x, y, &tx, &ty);
  // The tested point is widened to a box of one device unit, so that it can be compared with the
  // path's box.
  return boxesOverlap(device, Box{tx, ty, tx + 1, ty + 1}) ? 1 : 0;
}

void PS_Canvas::writeColour(double red, double green, double blue) {
  // PostScript has one current colour where canvas has two styles, so both get the same code: (1,
  // 0.5, 0) becomes #ff7f00.
  const std::string code = hex_component(red) + hex_component(green) + hex_component(blue);
  script_ << "ctx.fillStyle='#" << code << "';\nctx.strokeStyle='#" << code << "';\n";
}

void PS_Canvas::executeOneCall(const PostScriptCall& c) {
  auto n = [](double v) { return canvas_number(v); };
  auto angle = [](double degrees) { return canvas_number(degrees * kPi / 180); };
  std::ostringstream& s = script_;
  switch (c.type) {
    case T::INITGRAPHICS: case T::ERASEPAGE: case T::SETFONT: case T::SELECTFONT: break;
    case T::SETANTIALIAS:
      s << "ctx.imageSmoothingEnabled=" << (static_cast<int64_t>(c.paramA) == 1 ? "false;" : "true;") << '\n';
      break;
    case T::SETLINECAP: {
      const int64_t cap = static_cast<int64_t>(c.paramA);
      // Any value other than 0 and 1 is written as square.
      s << "ctx.lineCap=" << (cap == 0 ? "'butt';" : cap == 1 ? "'round';" : "'square';") << '\n';
      break;
    }
    case T::SETLINEJOIN: {
      // No line end: the next statement continues the line.
      const int64_t join = static_cast<int64_t>(c.paramA);
      s << "ctx.lineJoin=" << (join == 2 ? "'bevel';" : join == 1 ? "'round';" : "'miter';");
      break;
    }
    case T::SETCOLOR: writeColour(c.paramA, c.paramB, c.paramC); break;
    case T::INITMATRIX: s << "ctx.setTransform(1,0,0,1,0,0);\n"; break;
    case T::SETMATRIX:
      s << "ctx.setTransform(" << n(c.paramA) << "," << n(c.paramB) << "," << n(c.paramC) << "," << n(c.paramD)
        << "," << n(c.paramE) << "," << n(c.paramF) << ");\n";
      break;
    case T::TRANSLATE: s << "ctx.translate(" << n(c.paramA) << "," << n(c.paramB) << ");\n"; break;
    case T::TRANSLATE_FIT_TO_RASTER:
      s << "//svgmatrix=new SVGMatrix();//matrix=ctx.getTransform();//svgmatrix.e=matrix.e;//svgmatrix.f=matrix.f;\n";
      break;
    case T::SCALE: s << "ctx.scale(" << n(c.paramA) << "," << n(c.paramB) << ");\n"; break;
    case T::ROTATE: s << "ctx.rotate(" << angle(c.paramA) << ");\n"; break;
    case T::NEWPATH: s << "ctx.beginPath();\n"; break;
    case T::MOVETO: s << "ctx.moveTo(" << n(c.paramA) << "," << n(c.paramB) << ");\n"; break;
    case T::LINETO: s << "ctx.lineTo(" << n(c.paramA) << "," << n(c.paramB) << ");\n"; break;
    case T::RMOVETO: case T::RLINETO:
      s << "ctx.translate(" << n(c.paramA) << "," << n(c.paramB) << ");\n"
        << (c.type == T::RMOVETO ? "ctx.moveTo(" : "ctx.lineTo(") << n(c.paramA) << "," << n(c.paramB) << ");\n"
        << "ctx.translate(" << n(-c.paramA) << "," << n(-c.paramB) << ");\n";
      break;
    case T::ARC: case T::ARCN:
      // The final argument true makes canvas run the arc counterclockwise; it is left out for ARC,
      // where the default is clockwise.
      s << "ctx.arc(" << n(c.paramA) << "," << n(c.paramB) << "," << n(c.paramC) << "," << angle(c.paramD) << ","
        << angle(c.paramE) << (c.type == T::ARCN ? ",true);\n" : ");\n");
      break;
    case T::CURVETO:
      s << "ctx.bezierCurveTo(" << n(c.paramA) << "," << n(c.paramB) << "," << n(c.paramC) << "," << n(c.paramD)
        << "," << n(c.paramE) << "," << n(c.paramF) << ");\n";
      break;
    case T::CLOSEPATH: s << "ctx.closePath();\n"; break;
    case T::STROKE: s << "ctx.stroke();\n"; break;
    case T::FILL: s << "ctx.fill();\n"; break;
    case T::EOFILL: s << "ctx.fill('evenodd');\n"; break;
    case T::RECTSTROKE:
      s << "ctx.strokeRect(" << n(c.paramA) << "," << n(c.paramB) << "," << n(c.paramC) << "," << n(c.paramD)
        << ");\n";
      break;
    case T::RECTFILL:
      s << "ctx.fillRect(" << n(c.paramA) << "," << n(c.paramB) << "," << n(c.paramC) << "," << n(c.paramD)
        << ");\n";
      break;
    case T::SETLINEWIDTH: s << "ctx.lineWidth=" << n(c.paramA) << ";\n"; break;
    // paramA is the index from addString, paramB and paramC the point where the text was shown.
    // The call must be replayed before strings_ is emptied; at() throws for an index outside it.
    case T::SHOW:
      // Project and master texts reach the script only as escaped string literals.
      s << "ctx.fillText(" << canvas_js_string(strings_.at(static_cast<size_t>(c.paramA))) << "," << n(c.paramB)
        << "," << n(c.paramC) << ");\n";
      break;
    case T::CURRENTPOINT: s << "cx=" << n(c.paramA) << ";\ncy=" << n(c.paramB) << ";\n"; break;
    // Reached by a call type that has no script form here; a newly recorded type needs its own
    // case above.
    default: ps_check_failed("false", __func__, __FILE__);
  }
}

errorcode_t PS_Canvas::copypage() {
  if (calls_.empty()) invalidate();
  // script_ may already hold the page's clip statements, so the replayed drawing lands behind
  // them.
  for (const PostScriptCall& call : calls_) executeOneCall(call);
  // The black background comes before the save and clip in script_, so this page's clip does not
  // cut it.
  std::string page = "ctx.fillStyle = '#000';\nctx.fillRect(0,0, 1024, 768);\n";
  page += script_.str();
  if (clipped_) page += "ctx.restore();\n";
  page += "END_CANVAS";
  // Calls and strings are emptied together, because SHOW and SELECTFONT calls refer to strings by
  // index. Colour, cap, join and antialias values are kept for the next page's queries.
  calls_.clear();
  strings_.clear();
  script_.str(std::string());
  script_.clear();
  invalidate();
  clipped_ = 0;
  // Called last, when the engine is already set up for the next page. The text lives in a local
  // string, so the receiver must copy whatever it needs after returning.
  if (output_) output_(output_context_, page.data(), static_cast<uint32_t>(page.size()));
  return 0;
}

}  // namespace PostScript
