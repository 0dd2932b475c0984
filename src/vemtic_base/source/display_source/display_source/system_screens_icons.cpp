// The icons of the screens and the status column of the connection steps.
#include <cmath>

#include "system_screens_paint.h"
#include "vemtic_engine/PS.h"

namespace vemtic::display::screens {

namespace {
// The dotted line between the cable ends of the connection icon.
constexpr double kConnectionDots[4][2] = {{56, 50}, {59, 44}, {61, 37}, {63, 30}};
// The small keys of the keypad icon.
constexpr double kKeypadKeys[7][2] = {{12, 48}, {20, 8}, {28, 8}, {36, 8}, {20, 24}, {28, 24}, {36, 24}};
}  // namespace

// Maps a state to the column's top icon and to the lit one. An active value of 1 means the top
// slot whatever first_kind says: SYSSTATE_CONNECTING_IP2 gives {3, 1}, so the top icon is lit and
// carries the label "2". States not listed give {1, 0}, which lights nothing.
ConnectionStep ConnectionStepOf(sysstate_t state) {
  switch (state) {
    case SYSSTATE_CONNECTING:
    case SYSSTATE_CONNECTING_USER:
      return {1, 1};
    case SYSSTATE_CONNECTING_IP1:
      return {2, 1};
    case SYSSTATE_CONNECTING_IP2:
      return {3, 1};
    case SYSSTATE_CONNECTING_IP3:
      return {4, 1};
    case SYSSTATE_CONNECTED:
    case SYSSTATE_DATA_RECEIVED:
      return {1, kStatusData};
    case SYSSTATE_DATA_DOWNLOAD:
      return {1, kStatusDownload};
    case SYSSTATE_DATA_WAITING:
      return {1, kStatusWaiting};
    default:
      return {1, 0};
  }
}

// The entries of y follow the top-to-bottom order of the calls below, not the kind numbers:
// download, kind 8, takes y[3], while waiting, kind 7, takes y[4].
void Painter::StatusColumn(double x, const double y[5]) {
  const ConnectionStep step = ConnectionStepOf(pass_.state);
  StatusIcon(step.first_kind, x, y[0], step.active == 1);
  // The login step has no state of its own: its icon is never lit.
  StatusIcon(kStatusLogin, x, y[1], step.active == kStatusLogin);
  StatusIcon(kStatusData, x, y[2], step.active == kStatusData);
  StatusIcon(kStatusDownload, x, y[3], step.active == kStatusDownload);
  StatusIcon(kStatusWaiting, x, y[4], step.active == kStatusWaiting);
}

void Painter::StatusIcon(int kind, double x, double y, bool active) {
  // Kinds 1 to 4 are the connection icon with its label; 5 to 8 have icons of their own.
  static const char* const kConnectionLabels[] = {"", "1", "2", "3"};
  // Indexed by kind minus kStatusLogin, so the order must match the numeric kinds: kind 7 gives
  // index 2, the waiting icon.
  static constexpr Icon kIcons[] = {Icon::kLogin, Icon::kData, Icon::kWaiting, Icon::kDownload};
  // This check keeps both table lookups below in range; an unknown kind draws nothing.
  if (kind < 1 || kind > kStatusDownload) return;
  StateGuard keep(ps_);
  ps_.setcolorindex(active ? 10 : 7);
  // Kind 1 picks the empty label, which DrawIcon skips, and kind 3 picks "2".
  if (kind <= 4) DrawIcon(Icon::kConnection, x, y, 2.0, kConnectionLabels[kind - 1]);
  else DrawIcon(kIcons[kind - kStatusLogin], x, y);
}

// Replaces the current path with one through the points, read as x, y pairs, and leaves stroking
// or filling to the caller. A last value without a partner is ignored.
void Painter::PathThrough(std::initializer_list<double> points, bool closed) {
  ps_.newpath();
  bool first = true;
  for (auto p = points.begin(); p != points.end() && p + 1 != points.end(); p += 2) {
    if (first) ps_.moveto(p[0], p[1]);
    else ps_.lineto(p[0], p[1]);
    first = false;
  }
  if (closed) ps_.closepath();
}

void Painter::Polyline(std::initializer_list<double> points, bool closed) {
  PathThrough(points, closed);
  ps_.stroke();
}

// The cable of the status icons; the icon of each kind fills the gap in its middle.
void Painter::Cable() {
  // The width stays at 3 on return, so what DrawIcon strokes after this call is equally thick
  // unless it sets its own width; DrawIcon's guard restores the caller's value.
  ps_.setlinewidth(3);
  auto circle = [&](double cx, double cy) {
    // Without a fresh path the arc would be joined by a line to the point where the last drawing
    // ended.
    ps_.newpath();
    ps_.arc(cx, cy, 5, 0, 360);
    ps_.stroke();
  };
  auto curve = [&](double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
    ps_.newpath();
    ps_.moveto(x0, y0);
    ps_.curveto(x1, y1, x2, y2, x3, y3);
    ps_.stroke();
  };
  circle(10, 45);
  circle(101, 31);
  curve(15, 45, 30, 45, 32, 60, 40, 60);
  // The left part of the cable ends here at (53, 55), and the next curve ends at (66, 24); the
  // space between these two points is the gap.
  curve(40, 60, 46, 60, 50, 60, 53, 55);
  curve(96, 26, 85, 10, 72, 12, 66, 24);
  // From here on the lines outline a box around x 104 to 146 and y 28 to 57, inside which the
  // icons place their own symbol.
  Polyline({104, 40, 104, 55}, false);
  curve(104, 55, 120, 57, 126, 57, 146, 55);
  Polyline({146, 55, 146, 30}, false);
  curve(110, 29, 120, 28, 126, 28, 146, 30);
}

// Moves the origin to (x, y), so the coordinates below are local to the icon. The guard undoes
// matrix, colour and line width, but a path the caller had begun is lost. The gear and the enter
// arrow set their own colour and ignore the caller's.
void Painter::DrawIcon(Icon icon, double x, double y, double line_width, const char* label) {
  StateGuard keep(ps_);
  ps_.translate(x, y);
  ps_.setlinewidth(1);
  ps_.newpath();
  auto circle = [&](double cx, double cy, double r) {
    ps_.newpath();
    ps_.arc(cx, cy, r, 0, 360);
    ps_.stroke();
  };
  auto disc = [&](double cx, double cy, double r) {
    ps_.newpath();
    ps_.arc(cx, cy, r, 0, 360);
    ps_.fill();
  };
  auto filled = [&](std::initializer_list<double> points) {
    PathThrough(points, true);
    ps_.fill();
  };
  auto rectfill = [&](double rx, double ry, double rw, double rh) {
    ps_.newpath();
    ps_.rectfill(rx, ry, rw, rh);
  };
  auto rectstroke = [&](double rx, double ry, double rw, double rh) {
    ps_.newpath();
    ps_.rectstroke(rx, ry, rw, rh);
  };

  switch (icon) {
    case Icon::kConnection:
      Cable();
      rectstroke(109, 35, 32, 15);
      // Each dot is a line one unit long, visible as a dot through the width of 3 left by Cable.
      for (const auto& dot : kConnectionDots) Polyline({dot[0], dot[1], dot[0] + 1, dot[1]}, false);
      if (label && *label) Text("kvfar020", 15, 74, 34, label);
      break;
    case Icon::kLogin:
      Cable();
      rectstroke(109, 35, 32, 15);
      Polyline({48, 43, 54, 34, 75, 55}, false);
      break;
    case Icon::kData:
      Cable();
      Polyline({45, 43, 75, 43, 75, 50, 90, 40, 75, 30, 75, 37, 35, 37}, false);
      for (double line_y : {35.0, 42.0, 49.0}) Polyline({110, line_y, 140, line_y}, false);
      break;
    case Icon::kDownload: {
      Cable();
      // The block behind the arrow is cleared in the background colour first.
      double r = 0, g = 0, b = 0;
      // The caller's colour differs between lit and unlit icons, so it is read back here and set
      // again after the clearing.
      ps_.currentrgbcolor(&r, &g, &b);
      ps_.setcolorindex(19);
      // The negative height extends downwards, from y 71 to 53. This opens the top edge of the
      // box, so it has to follow Cable and precede the arrow, whose shaft passes through the
      // opening.
      rectfill(118, 71, 14, -18);
      ps_.setrgbcolor(r, g, b);
      ps_.newpath();
      ps_.moveto(53, 55);
      // Joins the two cable ends at (53, 55) and (66, 24), closing the gap.
      ps_.curveto(61, 43, 59, 35, 66, 24);
      ps_.stroke();
      Polyline({112, 36, 140, 36}, false);
      Polyline({122, 68, 122, 48, 114, 48, 125, 38, 136, 48, 128, 48, 128, 68}, false);
      break;
    }
    case Icon::kWaiting: {
      Cable();
      {
        // The inner guard ends the shift and the rotation with this block; the face below is
        // placed in the icon's own coordinates again.
        StateGuard glass(ps_);
        ps_.translate(45, 30);
        ps_.rotate(-30);
        ps_.setlinewidth(1);
        Polyline({0, 30, 18, 30}, false);
        Polyline({0, 0, 18, 0}, false);
        auto side = [&](double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
          ps_.newpath();
          ps_.moveto(x0, y0);
          ps_.curveto(x1, y1, x2, y2, x3, y3);
          ps_.stroke();
        };
        // The right-hand curves mirror the left-hand ones at x = 9, as x becomes 18 - x, leaving a
        // neck from x 8 to 10.
        side(0, 30, 0, 22, 8, 19, 8, 16);
        side(18, 30, 18, 22, 10, 19, 10, 16);
        side(8, 14, 8, 11, 0, 8, 0, 0);
        side(10, 14, 10, 11, 18, 8, 18, 0);
        ps_.setlinewidth(2);
        Polyline({8, 15, 10, 15}, false);
        filled({0, 0, 1, 4, 9, 10, 17, 4, 18, 0});
      }
      ps_.setlinewidth(2);
      ps_.newpath();
      ps_.moveto(115, 40);
      ps_.curveto(119, 31, 132, 31, 136, 40);
      ps_.stroke();
      disc(122, 48, 2);
      disc(129, 48, 2);
      break;
    }
    case Icon::kBrightness: {
      ps_.setlinewidth(2);
      circle(30, 30, 12);
      ps_.setlinewidth(1);
      for (int ray = 0; ray < 12; ++ray) {
        // Rays stand 30 degrees apart and run from radius 16 to 23, clear of the circle of radius
        // 12. Ray 3 points straight up, from (30, 46) to (30, 53).
        const double angle = ray * 30.0 * M_PI / 180.0;
        const double c = std::cos(angle), s = std::sin(angle);
        Polyline({30 + 16 * c, 30 + 16 * s, 30 + 23 * c, 30 + 23 * s}, false);
      }
      break;
    }
    case Icon::kKeypad:
      for (const auto& at : kKeypadKeys) rectfill(at[0], at[1], 5, 5);
      rectfill(20, 16, 21, 5);
      break;
    case Icon::kNext:
      ps_.setlinewidth(2);
      Polyline({18, 18, 18, 42, 32, 30}, true);
      Polyline({28, 42, 41, 30, 28, 18}, false);
      break;
    case Icon::kVolume:
      rectstroke(12, 25, 5, 14);
      Polyline({17, 39, 22, 43, 22, 21, 17, 25}, true);
      filled({15, 10, 45, 19, 45, 10, 15, 10});
      break;
    case Icon::kInstrument:
      ps_.setlinewidth(2);
      rectstroke(13, 5, 35, 51);
      rectstroke(18, 34, 25, 16);
      circle(30, 20, 8);
      ps_.setlinewidth(1);
      Polyline({30, 20, 35, 25}, false);
      Polyline({30, 20, 25, 23}, false);
      rectfill(16, 9, 2, 2);
      rectfill(43, 9, 2, 2);
      Polyline({22, 36, 22, 40}, false);
      Polyline({39, 36, 39, 40}, false);
      break;
    case Icon::kGear: {
      ps_.setrgbcolor(1, 1, 1);
      ps_.setlinewidth(line_width);
      // Eight teeth of four corners each, between radius 18 and 24 around the centre.
      ps_.newpath();
      for (int corner = 0; corner < 32; ++corner) {
        // The corners are 360 / 32 = 11.25 degrees apart, and the offset centres the first tooth
        // on angle 0: corners 0 to 3 lie at -16.875, -5.625, 5.625 and 16.875 degrees with radii
        // 18, 24, 24 and 18.
        const double angle = (corner * 11.25 - 16.875) * M_PI / 180.0;
        const double radius = (corner % 4 == 1 || corner % 4 == 2) ? 24.0 : 18.0;
        const double px = 40 + radius * std::cos(angle), py = 40 + radius * std::sin(angle);
        if (corner == 0) ps_.moveto(px, py);
        else ps_.lineto(px, py);
      }
      // Draws the last edge, from corner 31 back to corner 0.
      ps_.closepath();
      ps_.stroke();
      circle(40, 40, 10);
      break;
    }
    case Icon::kTool:
      Polyline({54, 47, 37, 30, 31, 26, 26, 18, 22, 10, 16, 5, 16, 13, 13, 16, 6, 16, 6, 20, 12, 26, 20, 30, 27, 33,
                47, 53},
               true);
      Polyline({26, 28, 29, 25}, false);
      Polyline({30, 32, 33, 29}, false);
      Polyline({33, 34, 48, 49}, false);
      Polyline({36, 32, 51, 47}, false);
      break;
    case Icon::kMachine:
      Polyline({5, 18, 29, 18, 29, 8, 43, 8, 43, 18, 55, 18}, false);
      // Negative heights measure down from the given y, so this frame spans y 44 to 52.
      rectstroke(5, 52, 49, -8);
      rectstroke(17, 50, 34, -4);
      rectfill(17, 50, 20, -4);
      rectfill(7, 50, 3, -4);
      rectfill(12, 50, 3, -4);
      for (double foot : {6.0, 18.0, 46.0}) rectfill(foot, 15, 9, -8);
      for (double mark : {17.0, 15.0, 12.0}) Polyline({31, mark, 41, mark}, false);
      break;
    case Icon::kEnter:
      ps_.setcolorindex(15);
      ps_.setlinewidth(3);
      Polyline({40, 60, 40, 30, 25, 30}, false);
      Polyline({30, 40, 20, 30, 30, 20}, false);
      break;
  }
}

}  // namespace vemtic::display::screens
