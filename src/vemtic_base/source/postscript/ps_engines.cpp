/*
 * Supplies two engines that need no drawing surface and the factory that picks an engine by its
 * code. The engine without back-end tracks colour, matrix and current point itself and asks its
 * host for the sizes, so a program can still query them. PS::Create calls the caller's maker for
 * the wanted back-end and gives null when the maker is absent or the code is unknown.
 */
#include "vemtic_engine/ps_engines.h"

#include <cmath>

#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_numeric.h"

namespace {
constexpr double kDegreesToRadians = 0.0174532925;  // as the legacy engines compute it
}  // namespace

const char* PostScript::RenderingEngineType::Name(uint32_t code) {
  static const char* const names[] = {"KorvaldeFb",     "CairoFb",  "CairoPng",      "CairoSvg",
                                      "KorvaldeCanvas", "CairoRecording", "CairoPdf"};
  // Codes start at 1, so code 3 reads names[2], "CairoPng"; 0 and codes above 7 give null.
  return code >= 1 && code <= 7 ? names[code - 1] : nullptr;
}


// ---- the engine without back-end ----

PS_Without_Backend::PS_Without_Backend(PsBackendHost& container) : PS(container) {}

void PS_Without_Backend::currentpagesize(double* width, double* height) {
  *width = host_.GetPageWidth();
  *height = host_.GetPageHeight();
}

void PS_Without_Backend::setrgbcolor(double red, double green, double blue) {
  red_ = red;
  green_ = green;
  blue_ = blue;
}

void PS_Without_Backend::currentrgbcolor(double* red, double* green, double* blue) {
  *red = red_;
  *green = green_;
  *blue = blue_;
}

double PS_Without_Backend::getwidth() { return host_.GetWidth(); }
double PS_Without_Backend::getheight() { return host_.GetHeight(); }

void PS_Without_Backend::defaultmatrix(double m[6]) {
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) m[i] = identity[i];
}

void PS_Without_Backend::currentmatrix(double m[6]) {
  for (int i = 0; i < 6; ++i) m[i] = matrix_[i];
}

void PS_Without_Backend::setmatrix(const double m[6]) {
  for (int i = 0; i < 6; ++i) matrix_[i] = m[i];
  x_ = y_ = 0.0;
}

void PS_Without_Backend::translate(double tx, double ty) {
  matrix_[4] += tx;
  matrix_[5] += ty;
  // The point moves against the origin so that it names the same place as before: x = 10 becomes 7
  // after tx = 3.
  x_ -= tx;
  y_ -= ty;
}

void PS_Without_Backend::scale(double sx, double sy) {
  // Coordinates shrink as the units grow: x = 10 becomes 5 under sx = 2. A zero factor gives 0
  // instead of a division by zero.
  x_ = double_is_zero(sx) ? 0.0 : x_ / sx;
  y_ = double_is_zero(sy) ? 0.0 : y_ / sy;
}

void PS_Without_Backend::currentpoint(double* x, double* y) {
  *x = point_valid_ ? x_ : 0.0;
  *y = point_valid_ ? y_ : 0.0;
}

void PS_Without_Backend::arc(double x, double y, double radius, double, double angle2) {
  // Without drawing, an arc matters just for where it ends: radius 10 about the origin up to 90
  // degrees leaves the point near (0, 10).
  setPoint(x + radius * std::cos(angle2 * kDegreesToRadians), y + radius * std::sin(angle2 * kDegreesToRadians));
}

void PS_Without_Backend::arcn(double x, double y, double radius, double angle1, double angle2) {
  // The direction of travel does not change the end point.
  arc(x, y, radius, angle1, angle2);
}

errorcode_t PS_Without_Backend::copypage() {
  x_ = y_ = 0.0;
  return 0;
}

bool_t PS_Without_Backend::ineofill(double, double) {
  // Filling uses up the path, so currentpoint answers (0, 0) while the flag stays 0.
  point_valid_ = 0;
  return 0;
}

void PS_Without_Backend::stringwidth(const char*, double* width, double* height) {
  if (width) *width = 0.0;
  if (height) *height = 0.0;
}

// ---- the dummy engine ----

void PS_Dummy::stringwidth(const char*, double* width, double* height) {
  if (width) *width = 20.0;
  if (height) *height = 10.0;
}

bool_t PS_Dummy::isLegacyGraphic() {
  using E = PostScript::RenderingEngineType;
  switch (engine_) {
    case E::CairoFb:
    case E::CairoPng:
    case E::CairoSvg:
    case E::CairoRecording:
    case E::CairoFbClipped:
    case E::CairoFbSecondary:
    case E::CairoPdfSecondary:
      return 0;
    default:
      // Codes not listed above, unknown ones included, count as legacy.
      return 1;
  }
}

// ---- the factory ----

std::unique_ptr<PS> PS::Create(const PSEngineMakers& makers, PsBackendHost& container, uint32_t engine,
                               int32_t option, PS_Legacy* legacy, double width, double height) {
  // Each maker hands over a new engine; it is owned from here on.
  auto own = [](PS* made) { return std::unique_ptr<PS>(made); };
  using E = PostScript::RenderingEngineType;
  switch (engine) {
    case E::CairoRecording:
      return makers.cairo_recording ? own(makers.cairo_recording(container, width, height, option)) : nullptr;
    case E::CairoFb:
    case E::CairoFbClipped:
    case E::CairoFbSecondary: {
      if (!makers.cairo_fb) return nullptr;
      std::unique_ptr<PS> fb = own(makers.cairo_fb(container, engine, option, legacy != nullptr, width, height));
      // Just the clipped code goes on to the wrapper; the other two are finished here.
      if (!fb || engine != E::CairoFbClipped) return fb;
      // On this way out the frame buffer is still owned by fb and is freed with it.
      if (!fb->isClippingSupported() || !makers.clipping) return nullptr;
      fb->setClippingEnabled(0);
      // The clipping wrapper takes the frame buffer over.
      return own(makers.clipping(container, fb.release()));
    }
    case E::KorvaldeCanvas:
      return makers.canvas ? own(makers.canvas(container, width, height, option)) : nullptr;
    case E::KorvaldeFb:
    case E::KorvaldeFbCopy:
      // A fresh legacy page needs KorvaldeFb, option 1 and no legacy engine; otherwise these two
      // codes can only copy the engine given in legacy.
      if (engine == E::KorvaldeFb && option == 1 && !legacy) {
        return makers.legacy_page ? own(makers.legacy_page(container, width, height)) : nullptr;
      }
      if (legacy) return makers.legacy_copy ? own(makers.legacy_copy(*legacy)) : nullptr;
      return nullptr;
    case E::WithoutBackend:
      // Needs no maker, so it works even with an empty set of makers.
      return std::make_unique<PS_Without_Backend>(container);
    default:
      return nullptr;
  }
}
