// Touch zones, buttons and the pictures of the legacy terminal page.
#include "display_source/monitor_services.h"
#include "graphic/graph_screen.h"
#include "system_screens_paint.h"
#include "vemtic_engine/PS.h"

namespace vemtic::display::screens {

StateGuard::StateGuard(PS& ps) : ps_(ps) {
  ps_.currentmatrix(matrix_);
  ps_.currentrgbcolor(&red_, &green_, &blue_);
  ps_.currentlinewidth(&line_width_);
}

StateGuard::~StateGuard() {
  ps_.setmatrix(matrix_);
  ps_.setrgbcolor(red_, green_, blue_);
  ps_.setlinewidth(line_width_);
}

bool Painter::TouchTest(double x, double y, double width, double height) {
  if (!pass_.touch_valid) return false;
  StateGuard keep(ps_);
  ps_.translate(x, y);
  double ux = 0.0, uy = 0.0;
  ps_.itransform(pass_.touch_x, pass_.touch_y, &ux, &uy);
  // A path left over by the caller would widen the zone.
  ps_.newpath();
  ps_.moveto(0, 0);
  ps_.rlineto(0, height - 1);
  ps_.rlineto(width - 1, 0);
  ps_.rlineto(0, 1 - height);
  return ps_.ineofill(ux, uy) != 0;
}

bool Painter::Button(double x, double y, double width, double height) {
  return ButtonWithFrame(x, y, width, height, false);
}

bool Painter::FramedButton(double x, double y, double width, double height) {
  return ButtonWithFrame(x, y, width, height, true);
}

bool Painter::ButtonWithFrame(double x, double y, double w, double h, bool framed) {
  StateGuard keep(ps_);
  ps_.translate(x, y);
  // The rounded outline of the shadow; the face is the same outline 3 units right and down.
  auto outline = [&](double dx, double dy) {
    ps_.newpath();
    ps_.moveto(6 + dx, 4 + dy);
    ps_.arc(w - 10 + dx, 9 + dy, 5, 270, 360);
    ps_.arc(w - 10 + dx, h - 7 + dy, 5, 0, 90);
    ps_.arc(6 + dx, h - 7 + dy, 5, 90, 180);
    ps_.arc(6 + dx, 9 + dy, 5, 180, 270);
  };
  ps_.setrgbcolor(0.5, 0.5, 0.5);
  outline(0, 0);
  ps_.eofill();
  if (framed) {
    ps_.setrgbcolor(0, 0, 0.8);
    ps_.setlinewidth(2);
    outline(0, 0);
    ps_.stroke();
  }
  // Already under the button's own origin.
  if (TouchTest(0, 0, w, h)) return true;  // a pressed button shows only its shadow
  ps_.setrgbcolor(0.4, 0.4, 0.4);
  outline(3, -3);
  ps_.eofill();
  return false;
}

namespace {

// Paints a window of the legacy screen's page 0 with its lower left corner at the user origin.
void PaintLegacyWindow(ScreenPass& pass, int32_t top_row, int32_t width, int32_t height) {
  graph_screen_t* screen = pass.legacy;
  if (!screen) return;
  const uint8_t* page = graph_get_page_buffer(0, screen);
  if (!page) return;
  pass.ps->show_bitmap(0, top_row, static_cast<int32_t>(graph_get_width(screen)),
                       static_cast<int32_t>(graph_get_height(screen)), width, height, page, pass.color_table);
}

constexpr int32_t kPictureWidth = 640;
constexpr int32_t kPictureHeight = 480;
constexpr double kCell = 80.0;

// Keyboard usage codes of the function keys F1 .. F24 by rows of eight.
constexpr uint8_t kFunctionKeys[3][8] = {
    {58, 59, 60, 61, 62, 63, 64, 65},          // F1 .. F8
    {66, 67, 68, 69, 104, 105, 106, 107},      // F9 .. F16
    {108, 109, 110, 111, 112, 113, 114, 115},  // F17 .. F24
};

}  // namespace

void Painter::TerminalPicture(bool offset) {
  StateGuard keep(ps_);
  if (offset) ps_.translate(2, 2);
  const int32_t below = static_cast<int32_t>(ps_.getheight()) - kPictureHeight;
  PaintLegacyWindow(pass_, below > 0 ? below : 0, kPictureWidth, kPictureHeight);
}

char Painter::TerminalPictureWithKeys(bool offset) {
  char key = 0;
  for (int row = 0; row < 6; ++row) {
    for (int column = 0; column < 8; ++column) {
      if (!TouchTest(kCell * column, kCell * row, kCell, kCell)) continue;
      const uint8_t modifier = row >= 3 ? 4 : 0;
      key = static_cast<char>(charset_translate_char(kFunctionKeys[row % 3][column], modifier));
    }
  }
  TerminalPicture(offset);
  return key;
}

void Painter::TerminalStrip() {
  StateGuard keep(ps_);
  ps_.setlinewidth(1);
  ps_.newpath();
  ps_.setcolorindex(8);
  ps_.rectfill(26, 1, 746, 88);
  ps_.setcolorindex(18);
  ps_.moveto(25, 3);
  ps_.rlineto(0, 87);
  ps_.rlineto(746, 0);
  ps_.stroke();
  ps_.setcolorindex(1);
  ps_.rectfill(28, 2, 743, 85);
  ps_.setcolorindex(19);
  ps_.rectfill(28, 4, 741, 83);
  ps_.translate(80, 4);
  PaintLegacyWindow(pass_, 0, kPictureWidth, 80);
}

void Painter::Text(const char* font, double size, double x, double y, const char* text) {
  ps_.selectfontfile(font, size);
  ps_.moveto(x, y);
  ps_.show(text);
}

uint32_t Painter::TextWidth(const std::string& text, const char* font, double size) {
  ps_.selectfontfile(font, size);
  double width = 0.0, height = 0.0;
  ps_.stringwidth(text.c_str(), &width, &height);
  // A text the back-end refuses to measure keeps width 0.
  if (!(width > 0.0)) return 0;
  return width < 4294967295.0 ? static_cast<uint32_t>(width) : 0xFFFFFFFFu;
}

}  // namespace vemtic::display::screens
