// The WNX terminal: two text rows, the keypad on page 1 and its touch map, and the full
// grid for the next terminal after leave.
#include <gtest/gtest.h>

#include <string>

#include "graphic/lcd.h"
#include "terminal_fixture.h"

namespace terminal_test {
namespace {

const std::string ESC = "\x1b";

TEST(Wnx, TwoRowsKeypadAndLeave) {
  Screen s(800, 480);
  graph_set_palette256(0);  // the 16 legacy colours: frame 1 and fill 7 stay apart
  TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, s.container.get());
  ASSERT_EQ(ctrl.select_terminal(12), 0);
  EXPECT_EQ(ctrl.grid().rows, 2);
  EXPECT_EQ(ctrl.geometry().column, 1);
  EXPECT_EQ(ctrl.geometry().row, 1);
  // A line feed on the second row scrolls within the two rows.
  for (char b : std::string("a\n\n\n")) ctrl.put_char(static_cast<uint8_t>(b));
  EXPECT_EQ(ctrl.geometry().row, 2);
  const WnxKeypad k = wnx_term::keypad();
  EXPECT_EQ(k.w, 130u);
  EXPECT_EQ(k.h, 90u);
  EXPECT_EQ(k.x0, (800u - 5 * 130 - 4 * 20) / 2);
  EXPECT_EQ(k.y0, (480u - 40 - 3 * 90 - 2 * 20) / 2);
  // The keypad is on page 1 (rows counted from the top here): each button is a fill inside a
  // frame four pixels wide, the gaps keep the background. Bottom-left button "." first.
  const uint32_t left = k.x0, top = 479 - (k.y0 + k.h);
  const uint8_t background = s.pixel(1, k.x0 + k.w + k.gx / 2, top + k.h / 2);
  const uint8_t frame = s.pixel(1, left + 1, top + k.h / 2);
  const uint8_t fill = s.pixel(1, left + 10, top + 10);
  EXPECT_NE(frame, fill);
  EXPECT_NE(fill, background);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(s.pixel(1, left + i, top + k.h / 2), frame) << i;
  EXPECT_EQ(s.pixel(1, left + 4, top + k.h / 2), fill);
  // Every one of the 14 buttons shows the fill at its centre (the enter key spans two rows).
  for (uint32_t row = 0; row < 3; ++row) {
    for (uint32_t col = 0; col < 5; ++col) {
      const uint32_t x = k.x0 + col * (k.w + k.gx) + 8, y = 479 - (k.y0 + row * (k.h + k.gy) + 8);
      EXPECT_EQ(s.pixel(1, x, y), fill) << col << "," << row;
    }
  }
  EXPECT_EQ(s.pixel(1, k.x0 + 4 * (k.w + k.gx) + 8, 479 - (k.y0 + k.h + k.gy / 2)), fill);  // enter over the gap
  EXPECT_EQ(s.pixel(1, k.x0 + 3 * (k.w + k.gx) + 8, 479 - (k.y0 + k.h + k.gy / 2)), background);
  // The text page 0 is what is shown.
  ctrl.select_terminal(1);
  EXPECT_EQ(ctrl.grid().rows, 24);
  graph_set_palette256(1);
}

TEST(Wnx, NarrowPageStartsTheKeypadAtTheEdge) {
  // 640 pixels are narrower than the keypad: it starts at x 0 instead of a wrapped offset.
  Screen s;
  TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, s.container.get());
  ASSERT_EQ(ctrl.select_terminal(12), 0);
  EXPECT_EQ(wnx_term::keypad().x0, 0u);
}

TEST(Wnx, TouchMap) {
  Screen s(800, 480);
  TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, s.container.get());
  ASSERT_EQ(ctrl.select_terminal(12), 0);
  const WnxKeypad k = wnx_term::keypad();
  auto col = [&](uint32_t j) { return k.x0 + j * (k.w + k.gx) + k.w / 2; };
  auto row = [&](uint32_t r) { return k.y0 + r * (k.h + k.gy) + k.h / 2; };
  struct Case {
    uint32_t x, y;
    uint8_t key;
  } const cases[] = {
      {col(0), row(2), 0x55}, {col(1), row(2), 0x24}, {col(4), row(2), 0x27}, {col(0), row(1), 0x2A},
      {col(2), row(1), 0x22}, {col(0), row(0), 0x37}, {col(3), row(0), 0x20}, {col(4), row(0), 0x28},
      {col(4), row(1), 0x28},
      // Enter spans the gap between bottom and middle rows.
      {col(4), k.y0 + k.h + k.gy / 2, 0x28},
      // Edges and gaps are no key.
      {k.x0, row(0), 0xFE},  {k.x0 + k.w, row(0), 0xFE}, {col(1), k.y0, 0xFE},
      {col(1), k.y0 + k.h + k.gy / 2, 0xFE}, {k.x0 + k.w + k.gx / 2, row(0), 0xFE}, {0, 0, 0xFE},
      {col(4), k.y0 + 2 * k.h + k.gy, 0xFE},
  };
  for (const auto& c : cases) EXPECT_EQ(wnx_term::touch_key(c.x, c.y), c.key) << c.x << "," << c.y;
}

}  // namespace
}  // namespace terminal_test
