// The terminal base: DLE unescaping, the shared input timer, the settings defaults, the cell
// measurement and the colour selector from the brightness tuple.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display_std_lib/clock.h"
#include "terminal_fixture.h"

namespace terminal_test {
namespace {

TEST(UnescapeDle, Cases) {
  struct Case {
    std::string in, out;
    int32_t result;
  } const cases[] = {
      {"A\x10" "B", std::string("A\x02"), 1},
      {"", "", 0},
      {"plain", "plain", 0},
      {"\x10\x10", "\x10", 1},  // DLE DLE yields one DLE (bit 6 is already clear)
      {"\x10\x50x\x10\x5b", "\x10x\x1b", 2},
      // A trailing DLE stays in the text and the text is reported broken.
      {"AB\x10", "AB\x10", -1},
      {"\x10\x41\x10", "\x01\x10", -1},
  };
  for (const Case& c : cases) {
    char text[32] = {};
    std::memcpy(text, c.in.data(), c.in.size());
    EXPECT_EQ(base_terminal::unescape_dle(text), c.result) << c.in;
    EXPECT_EQ(std::string(text), c.out) << c.in;
  }
}

TEST(InputTimer, StoppedRunningExpired) {
  vemtic::ManualClock clock(int64_t{5000} * 1000000);
  vemtic::ScopedClock use(clock);
  Screen s;
  TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, s.container.get());
  base_terminal::set_input_timer(0);
  EXPECT_EQ(ctrl.check_timer(0), 2);
  EXPECT_EQ(ctrl.check_timer(1000000), 2);
  base_terminal::start_input_timer();
  EXPECT_EQ(ctrl.check_timer(0), 1);
  clock.AdvanceMs(1);
  EXPECT_EQ(ctrl.check_timer(0), 0);
  EXPECT_EQ(ctrl.check_timer(1), 1);
  // The full 64-bit values are compared: a timer far in the future is not wrapped away.
  base_terminal::set_input_timer(0x100000000ull + 5);
  EXPECT_EQ(ctrl.check_timer(0), 1);
  base_terminal::set_input_timer(0);
}

TEST(BaseTerminal, DefaultsAndCell) {
  Screen s;
  TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, s.container.get());
  const int32_t expected[13] = {1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 400, 0};
  for (int k = 0; k < 13; ++k) EXPECT_EQ(ctrl.settings().word[k], expected[k]) << "word " << k;
  EXPECT_EQ(ctrl.attributes().g0, 'B');
  EXPECT_EQ(ctrl.attributes().g1, 'K');
  EXPECT_EQ(ctrl.attributes().line_divisor, 1);
  EXPECT_EQ(ctrl.attributes().text_colour, 7);
  EXPECT_EQ(ctrl.raster_mode(), 1);
  EXPECT_STREQ(ctrl.name(), "Standard Terminal");
  // The legacy engine's built-in font: 8 x 20 cells, an 80 x 24 grid.
  EXPECT_EQ(ctrl.geometry().cell_width, 8);
  EXPECT_EQ(ctrl.geometry().cell_height, 20);
  EXPECT_EQ(ctrl.colours().foreground, 7);
  EXPECT_EQ(ctrl.colours().background, 7);
  EXPECT_EQ(ctrl.grid().columns, 80);
  EXPECT_EQ(ctrl.grid().rows, 24);
  ASSERT_NE(ctrl.current(), nullptr);
  EXPECT_TRUE(ctrl.current()->shared());
  EXPECT_STREQ(ctrl.current()->name(), "Korvalde ANSI Terminal");
}

TEST(BaseTerminal, PixelConversion) {
  EXPECT_EQ(term_pixel(7.5), 8);
  EXPECT_EQ(term_pixel(7.49), 7);
  EXPECT_EQ(term_pixel(-7.5), -8);
  EXPECT_EQ(term_pixel(0), 0);
}

TEST(BaseTerminal, ColourSelectorFromBrightnessTuple) {
  // Without a configuration handler the tuple carries byte 2 = 0: the selector becomes 1.
  Screen s;
  TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, s.container.get());
  EXPECT_EQ(ctrl.colours().selector, 1);
}

TEST(BaseTerminal, WithoutRuntimeOnlyTheSelector) {
  TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(ctrl.colours().selector, 1);
  EXPECT_EQ(ctrl.colours().foreground, 0);
  EXPECT_EQ(ctrl.geometry().cell_width, 0);
  EXPECT_EQ(ctrl.grid().columns, 0);
  // Bytes still go through without a grid to draw on.
  for (int b = 0; b < 256; ++b) ctrl.put_char(static_cast<uint8_t>(b));
}

}  // namespace
}  // namespace terminal_test
