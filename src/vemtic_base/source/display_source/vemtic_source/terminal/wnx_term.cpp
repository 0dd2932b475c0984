// The WNX terminal: the SCO ANSI terminal on two text rows at the top of the page, with a
// keypad (START, STOP, digits, point, enter) below them whose touches become key codes.
#include <algorithm>
#include <mutex>

#include "display_source/GraphicController.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/terminals.h"

namespace {
// Written when the keypad is drawn on the terminal thread, read by the touch mapping on the
// touch route's thread.
std::mutex g_keypad_lock;
WnxKeypad g_keypad;

WnxKeypad current_keypad() {
  std::lock_guard<std::mutex> hold(g_keypad_lock);
  return g_keypad;
}


unsigned char touch_mask(uint32_t x, uint32_t y) { return wnx_term::touch_key(x, y); }
}  // namespace

wnx_term::wnx_term(std::istream* input, std::ostream* output, const MonitorImageRecord* image, TermCtrl* controller,
                   RuntimeContainer* surface)
    : real_ansiterm(input, output, image, controller, surface) {
  set_name("WNX Terminal");
  runtime_ = container();
}

WnxKeypad wnx_term::keypad() { return current_keypad(); }

uint8_t wnx_term::touch_key(uint32_t x, uint32_t y) {
  const WnxKeypad k = current_keypad();
  if (k.w == 0 || k.h == 0) return 0xFE;
  static const uint8_t kKeys[3][5] = {{0x37, 0x1E, 0x1F, 0x20, 0x28},
                                      {0x2A, 0x21, 0x22, 0x23, 0x28},
                                      {0x55, 0x24, 0x25, 0x26, 0x27}};
  const uint64_t px = x, py = y;
  int column = -1;
  for (int j = 0; j < 5; ++j) {
    const uint64_t left = k.x0 + uint64_t{static_cast<uint32_t>(j)} * (k.w + k.gx);
    if (left < px && px < left + k.w) column = j;
  }
  if (column < 0) return 0xFE;
  // The enter key spans the bottom and middle rows with the gap between them.
  if (column == 4 && k.y0 < py && py < uint64_t{k.y0} + 2 * k.h + k.gy) return 0x28;
  for (int row = 0; row < 3; ++row) {
    const uint64_t bottom = k.y0 + uint64_t{static_cast<uint32_t>(row)} * (k.h + k.gy);
    if (bottom < py && py < bottom + k.h) return kKeys[row][column];
  }
  return 0xFE;
}

void wnx_term::draw_keypad(uint32_t w, uint32_t h, uint32_t gx, uint32_t gy) {
  PS* ps = backend();
  if (!ps) return;
  const double W = ps->getwidth(), H = ps->getheight(), c = cell_height_;
  // A page narrower than the keypad starts it at the edge (a negative offset has no unsigned value).
  const uint32_t x0 = static_cast<uint32_t>(std::max(0.0, W - 5.0 * w - 4.0 * gx)) / 2;
  const uint32_t y0 = static_cast<uint32_t>(std::max(0.0, H - 2 * c - 3.0 * h - 2.0 * gy)) / 2;
  auto button = [&](double x, double y, double bw, double bh) {
    ps->setcolorindex(7);
    ps->rectfill(x, y, bw, bh);
    ps->setcolorindex(1);
    for (int i = 0; i < 4; ++i) ps->rectstroke(x + i, y + i, bw - 2 * i, bh - 2 * i);
  };
  for (uint32_t k = 0; k < 3; ++k) {
    for (uint32_t j = 0; j < 4; ++j) button(x0 + j * (w + gx), y0 + k * (h + gy), w, h);
  }
  button(x0 + 4 * (w + gx), y0 + 2 * (h + gy), w, h);
  button(x0 + 4 * (w + gx), y0, w, 2 * h + gy);
  ps->setcolorindex(0);
  if (legacy()) set_raster(0);

  const double xc = x0 + 4.0 * (w + gx) + w / 2 - 10;
  const double yb = y0 + h / 2, yt = yb + h + gy;
  const double lines[8][4] = {{xc + 20, yt + 10, xc + 20, yb - 10}, {xc + 19, yt + 10, xc + 19, yb - 10},
                              {xc + 20, yb - 10, xc - 10, yb - 10}, {xc + 20, yb - 9, xc - 10, yb - 9},
                              {xc - 10, yb - 10, xc, yb},           {xc - 11, yb - 10, xc - 1, yb},
                              {xc - 10, yb - 9, xc, yb - 19},       {xc - 11, yb - 9, xc - 1, yb - 19}};
  for (const auto& l : lines) {
    ps->moveto(l[0], l[1]);
    ps->lineto(l[2], l[3]);
  }

  const double xm = x0 + w / 2, xl = xm - 10, step = w + gx;
  const uint32_t ci = static_cast<uint32_t>(c);
  const double ya = y0 + h / 2 + 2.0 * ci, yb2 = ya + h + gy + 20, yc = yb2 + h + gy;
  ps->movetodevice("START", xm - 50, ya + 22);
  ps->movetodevice("7", xl + step, ya + 24);
  ps->movetodevice("8", xl + 2 * step, ya + 26);
  ps->movetodevice("9", xl + 3 * step, ya + 28);
  ps->movetodevice("0", xl + 4 * step, ya + 30);
  ps->movetodevice("STOP", xm - 40, yb2);
  ps->movetodevice(".", xl, yc);
  static const char* const kMiddle[] = {"4", "5", "6"};
  static const char* const kBottom[] = {"1", "2", "3"};
  for (int j = 1; j <= 3; ++j) {
    ps->movetodevice(kMiddle[j - 1], xl + j * step, yb2);
    ps->movetodevice(kBottom[j - 1], xl + j * step, yc);
  }
  std::lock_guard<std::mutex> hold(g_keypad_lock);
  g_keypad = WnxKeypad{w, h, gx, gy, x0, y0};
}

errorcode_t wnx_term::enter() {
  escape_state_ = 0;
  cell_height_ = 0;
  runtime_ = container();
  PS* ps = backend();
  auto* gc = graphics();
  // A change the state table refuses keeps the state; the page is erased here anyway.
  (void)sysstate_set(SYSSTATE_CLEAR_SCREEN);
  if (ps) ps->erasepage();
  if (gc) gc->SelectPage(0);
  apply_font(*attributes_, 2);
  init_grid();
  init_geometry();
  grid_->rows = std::min<int16_t>(grid_->rows, 2);
  if (ps) {
    double w = 0, h = 0;
    ps->stringwidth("F", &w, &h);
    cell_height_ = h;
    if (gc) gc->SelectPage(1);
    ps->erasepage();
    ps->setcolorindex(7);
    const double y = page_height_ - 2 * cell_height_ - 1;
    ps->moveto(0, y);
    ps->lineto(page_width_, y);
    draw_keypad(130, 90, 20, 20);
    touch_register_mask(&touch_mask);
    if (gc) gc->SelectPage(0);
    apply_font(*attributes_, 2);
    ps->setcolorindex(15);
    if (legacy()) {
      set_raster(1);
      set_layer(7);
    }
  }
  erase_display(2);
  return 0;
}

void wnx_term::leave() {
  if (auto* gc = graphics()) gc->ShowPage(0);
  init_grid();
}

void wnx_term::erase_display(int32_t mode) {
  // The rectangles count the cells of the whole page, not of the two text rows.
  if (PS* ps = backend()) {
    double fw = 0, fh = 0;
    ps->stringwidth("F", &fw, &fh);
    const int32_t w = term_pixel(fw), h = term_pixel(fh);
    if (w > 0 && h > 0) fill_erase(mode, term_pixel(ps->getwidth()) / w, term_pixel(ps->getheight()) / h, true);
  }
  cursor_goto(1, 1);
}
