// LCD driver table, driver colour table, built-in palettes and RGB/index conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "graphic/lcd.h"

namespace {

// Packs red into bits 16-23, green into 8-15 and blue into 0-7, so Rgb(36, 36, 72) is 0x242448.
// The arguments are not masked and have to lie within 0-255, or they spill into the neighbouring
// byte.
uint32_t Rgb(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }

TEST(LcdDriver, TableHasNineEntriesWithBuiltInBehaviour) {
  lcd_driver_t* d = lcd_init();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(lcd_is_initialized(), 1u);
  EXPECT_EQ(d->unused, nullptr);
  // Width sits in the low half and height in the high half of one 32-bit value, which the mask and
  // the shift below take apart again.
  EXPECT_EQ(d->resolution(), 640u | (480u << 16));
  EXPECT_EQ(lcd_get_resolution() & 0xFFFF, 640u);
  EXPECT_EQ(lcd_get_resolution() >> 16, 480u);
  // Start values outside 0 to 1, so an output left unwritten fails the comparison.
  float r = -1, g = -1, b = -1;
  EXPECT_EQ(d->split_color(0x00FF8000, &r, &g, &b), 0);
  EXPECT_FLOAT_EQ(r, 1.0f);
  EXPECT_FLOAT_EQ(g, static_cast<float>(128 / 255.0));
  EXPECT_FLOAT_EQ(b, 0.0f);
  ASSERT_NE(lcd_get_color_table(), nullptr);
  EXPECT_EQ(lcd_get_color_table()->valid, 1u);
  EXPECT_EQ(lcd_set_mode(7, 1, 2), 0u);
  EXPECT_EQ(lcd_get_color_table()->mode, 7u);
  lcd_enable();
  EXPECT_EQ(lcd_is_enabled(), 1u);
  lcd_disable();
  EXPECT_EQ(lcd_is_enabled(), 0u);
}

// The limits are 5 and 100. The negative cases also catch narrowing before clamping: -7 cut to a
// byte first would be 249 and end as 100 instead of 5.
TEST(LcdDriver, BrightnessIsClampedNotRefused) {
  struct Case {
    int in;
    uint8_t stored;
  };
  for (const Case& c : {Case{3, 5}, Case{250, 100}, Case{5, 5}, Case{100, 100}, Case{42, 42}, Case{-7, 5},
                        Case{std::numeric_limits<int>::min(), 5}, Case{std::numeric_limits<int>::max(), 100}}) {
    lcd_set_brightness(c.in);
    EXPECT_EQ(lcd_get_brightness(), c.stored) << c.in;
  }
}

TEST(LcdDriver, LoadColorsCopiesValuesAndStaysInsideTheTable) {
  lcd_init();
  const std::vector<uint32_t> src = {0x12345678, 0x00ABCDEF, 0xFF000001};
  lcd_load_colors(10, 3, src.data());
  // A pointer into the live table: the later loads are read back through it without fetching it
  // again.
  uint32_t* c = lcd_color_table_entries(lcd_get_color_table());
  EXPECT_EQ(c[10], 0x00345678u);  // the fourth byte is written as 0
  EXPECT_EQ(c[11], 0x00ABCDEFu);
  EXPECT_EQ(c[12], 0x00000001u);
  uint8_t r, g, b;
  lcd_get_color_rgb(11, &r, &g, &b);
  EXPECT_EQ(r, 0xAB);
  EXPECT_EQ(g, 0xCD);
  EXPECT_EQ(b, 0xEF);
  // A range running past entry 255 is cut at the end of the table (ASan checks the source).
  std::vector<uint32_t> many(40, 0x00010203);
  // Only entries 250-255 can take a value, so six of the 40 source values are used.
  lcd_load_colors(250, 40, many.data());
  EXPECT_EQ(c[255], 0x00010203u);
  // A start beyond the table and a null source have no expectation of their own; the calls just
  // have to return without a fault.
  lcd_load_colors(300, 4, many.data());
  lcd_load_colors(0, 4, nullptr);
}

// An entry index is block * 16 + level. Palette 0 starts with a black and a white block, then
// ascending and descending ramps take turns; palette 1 swaps each checked pair. Level 1 is
// compared because 0x1F1F1F and 0xEFEFEF tell the two ramps from each other and from the flat
// blocks.
TEST(LcdDriver, GreyPalettesFillSixteenBlocks) {
  lcd_init();
  uint32_t* c = lcd_color_table_entries(lcd_get_color_table());
  lcd_load_palette(0);
  EXPECT_EQ(c[0], 0u);
  EXPECT_EQ(c[15], 0u);
  EXPECT_EQ(c[16], 0xFFFFFFu);
  EXPECT_EQ(c[32 + 1], grey_ascending[1]);
  EXPECT_EQ(c[48 + 1], grey_descending[1]);
  EXPECT_EQ(c[240 + 15], grey_descending[15]);
  lcd_load_palette(1);
  EXPECT_EQ(c[0], 0xFFFFFFu);
  EXPECT_EQ(c[16], 0u);
  EXPECT_EQ(c[32 + 1], grey_descending[1]);
  EXPECT_EQ(c[48 + 1], grey_ascending[1]);
}

TEST(LcdDriver, DarkColoursSumToAtMost380) {
  lcd_init();
  // The sums are 380 and 381, one on each side of the limit.
  const uint32_t dark[2] = {Rgb(127, 127, 126), Rgb(127, 127, 127)};
  lcd_load_colors(100, 2, dark);
  EXPECT_EQ(lcd_color_is_dark(100), 1u);
  EXPECT_EQ(lcd_color_is_dark(101), 0u);
}

TEST(LcdDriver, FrameConversionGoesThroughTheColourTable) {
  lcd_init();
  lcd_load_colors(0, 256, palette_normal);
  const std::vector<uint8_t> page = {216, 223, 220, 0, 255};
  // The filler value makes a pixel that the conversion skips visible in the comparison.
  std::vector<uint32_t> out(page.size(), 0xDEADBEEF);
  lcd_convert_frame(page.data(), out.data(), page.size());
  EXPECT_EQ(out, (std::vector<uint32_t>{0x000000, 0xFFFFFF, 0xFF0000, 0x242424, 0x000000}));
}

TEST(Palette, BuiltInTables) {
  // The four checked entries fit a colour cube with index r * 36 + g * 6 + b and levels 36, 72 and
  // so on up to 216: one step of blue moves the index by 1, one step of red by 36.
  EXPECT_EQ(palette_normal[0], Rgb(36, 36, 36));
  EXPECT_EQ(palette_normal[215], Rgb(216, 216, 216));
  EXPECT_EQ(palette_normal[1], Rgb(36, 36, 72));
  EXPECT_EQ(palette_normal[36], Rgb(72, 36, 36));
  const uint32_t basic[8] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  // The bits of i choose the channels: 4 is red, 2 green, 1 blue, so i = 5 gives 0xFF00FF.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(palette_normal[216 + i], basic[i]) << i;
  EXPECT_EQ(palette_normal[225], 0x242490u);
  EXPECT_EQ(palette_normal[231], 0xB4B4B4u);
  EXPECT_EQ(palette_normal[239], 0xFFFFFFu);
  for (int i = 240; i < 256; ++i) EXPECT_EQ(palette_normal[i], 0u) << i;
  // Entries that trade places in the inverted palette. The first three pairs are cube greys,
  // multiples of 43 that add up to 215; the others are mirrored inside 216-223 and 224-239.
  const int pairs[6][2] = {{0, 215}, {43, 172}, {86, 129}, {216, 223}, {224, 239}, {231, 232}};
  std::vector<bool> swapped(256, false);
  for (const auto& p : pairs) {
    EXPECT_EQ(palette_inverted[p[0]], palette_normal[p[1]]);
    EXPECT_EQ(palette_inverted[p[1]], palette_normal[p[0]]);
    swapped[p[0]] = swapped[p[1]] = true;
  }
  // Whatever is not in a pair has to be equal in both palettes, so an extra swap fails here.
  for (int i = 0; i < 256; ++i) {
    if (!swapped[i]) {
      EXPECT_EQ(palette_inverted[i], palette_normal[i]) << i;
    }
  }
  EXPECT_EQ(grey_ascending[0], 0u);
  EXPECT_EQ(grey_ascending[1], 0x1F1F1Fu);
  EXPECT_EQ(grey_ascending[14], 0xEFEFEFu);
  EXPECT_EQ(grey_ascending[15], 0xFFFFFFu);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(grey_descending[k], grey_ascending[15 - k]);
  EXPECT_EQ(graph_table_size(palette_inverted), 256u);
  EXPECT_EQ(graph_table_size(all_white), 16u);
  EXPECT_EQ(graph_table_size(nullptr), 0u);
}

// The channels are plain ints so that cases can leave 0-255; index is the expected palette entry.
struct Rgb8Case {
  uint32_t palette256;
  int r, g, b;
  uint8_t index;
};

class Rgb8ToColor : public ::testing::TestWithParam<Rgb8Case> {};

TEST_P(Rgb8ToColor, Maps) {
  const Rgb8Case& c = GetParam();
  // The mode is kept between calls and the conversion does not take it as an argument, so each
  // case sets it first.
  graph_set_palette256(c.palette256);
  EXPECT_EQ(graph_rgb8_to_color(c.r, c.g, c.b), c.index);
}

// In mode 1 near-pure colours go to 216-223 and the rest to the cube. 210, 169, 125 gives levels
// 5, 4, 3, while one less in each channel gives 4, 3, 2. Out-of-range input acts like the nearest
// limit: 300, -5, 255 lands on 221 like 255, 0, 255. Mode 0 yields indices 0-15.
INSTANTIATE_TEST_SUITE_P(
    Table, Rgb8ToColor,
    ::testing::Values(Rgb8Case{1, 0, 255, 255, 219}, Rgb8Case{1, 0, 255, 100, 32}, Rgb8Case{1, 255, 255, 255, 223},
                      Rgb8Case{1, 20, 20, 20, 216}, Rgb8Case{1, 21, 20, 20, 0}, Rgb8Case{1, 41, 0, 0, 36},
                      Rgb8Case{1, 0, 0, 255, 217}, Rgb8Case{1, 255, 0, 0, 220}, Rgb8Case{1, 255, 255, 0, 222},
                      Rgb8Case{1, 255, 0, 255, 221}, Rgb8Case{1, 0, 255, 0, 218}, Rgb8Case{1, 128, 128, 128, 129},
                      Rgb8Case{1, 210, 169, 125, 5 * 36 + 4 * 6 + 3}, Rgb8Case{1, 209, 168, 124, 4 * 36 + 3 * 6 + 2},
                      Rgb8Case{1, 300, -5, 255, 221}, Rgb8Case{0, 255, 255, 255, 15}, Rgb8Case{0, 0, 0, 255, 9},
                      Rgb8Case{0, 0, 0, 0, 0}, Rgb8Case{0, 255, 0, 0, 12}, Rgb8Case{0, 128, 128, 128, 7},
                      Rgb8Case{0, 1000, 1000, -1000, 14}));

struct UnitCase {
  uint32_t palette256;
  float r, g, b;
  uint8_t index;
};

class RgbToColor : public ::testing::TestWithParam<UnitCase> {};

TEST_P(RgbToColor, Maps) {
  const UnitCase& c = GetParam();
  graph_set_palette256(c.palette256);
  EXPECT_EQ(graph_rgb_to_color(c.r, c.g, c.b), c.index);
}

// The same mapping from 0 to 1 floats: 0.5 in each channel is level 3, 3 * 43 = 129. NAN counts as
// 0, so 2.0, -1.0, NAN gives 12, the index of pure red.
INSTANTIATE_TEST_SUITE_P(
    Table, RgbToColor,
    ::testing::Values(UnitCase{0, 1, 1, 1, 15}, UnitCase{0, 0, 0, 1, 9}, UnitCase{0, 0.5f, 0.5f, 0.5f, 7},
                      UnitCase{0, 2.0f, -1.0f, NAN, 12}, UnitCase{1, 1, 1, 1, 223}, UnitCase{1, 0.07f, 0.07f, 0.07f, 216},
                      UnitCase{1, 0.995f, 0.005f, 0.0f, 220}, UnitCase{1, 0.0f, 0.0f, 1.0f, 217},
                      UnitCase{1, 0.995f, 0.995f, 0.005f, 222}, UnitCase{1, 0.5f, 0.5f, 0.5f, 129},
                      UnitCase{1, 0.995f, 0.005f, 0.5f, 183}, UnitCase{1, 0.83f, 0.67f, 0.17f, 5 * 36 + 4 * 6 + 1}));

TEST(Palette, Color16To256FollowsTheDriverMode) {
  graph_set_palette256(1);
  // Colours 9-15 map to 217-223. Colours 1-6 use cube level 3 in their channels, for example 6 is
  // 3 * 36 + 3 * 6 = 126; 7 and 8 are the cube greys 172 and 86.
  const uint32_t expect[16] = {216, 3, 18, 21, 108, 111, 126, 172, 86, 217, 218, 219, 220, 221, 222, 223};
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(graph_color16_to_256(i), expect[i]) << i;
  EXPECT_EQ(graph_color16_to_256(16), 16u);
  EXPECT_EQ(graph_color16_to_256(200), 200u);
  graph_set_palette256(0);
  EXPECT_EQ(graph_color16_to_256(8), 8u);
}

TEST(Palette, ColorToRgb) {
  struct Case {
    uint32_t color, flag16, flag17;
    double r, g, b;
  };
  // Colours 16 and 17 depend on their flags: 16 is white with flag16 at 15 and black with 0, 17 is
  // black with flag17 at 0 and white with 1. Colour 99 comes out white.
  for (const Case& c : {Case{0, 15, 0, 0, 0, 0}, Case{1, 15, 0, 0, 0, 0.75}, Case{6, 15, 0, 0.7, 0.7, 0},
                        Case{8, 15, 0, 0.5, 0.5, 0.5}, Case{12, 15, 0, 1, 0, 0}, Case{15, 15, 0, 1, 1, 1},
                        Case{16, 15, 0, 1, 1, 1}, Case{16, 0, 0, 0, 0, 0}, Case{17, 15, 0, 0, 0, 0},
                        Case{17, 15, 1, 1, 1, 1}, Case{99, 0, 0, 1, 1, 1}}) {
    double r = -1, g = -1, b = -1;
    graph_color_to_rgb(c.color, &r, &g, &b, c.flag16, c.flag17);
    EXPECT_DOUBLE_EQ(r, c.r) << c.color;
    EXPECT_DOUBLE_EQ(g, c.g) << c.color;
    EXPECT_DOUBLE_EQ(b, c.b) << c.color;
  }
}

TEST(Palette, IndexToRgbfByMode) {
  lcd_init();
  float r, g, b;
  lcd_set_palette256(1);
  lcd_color_to_rgbf(220, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 1.0f);
  EXPECT_FLOAT_EQ(g, 0.0f);
  lcd_set_palette256(0);
  lcd_color_to_rgbf(0x2F, &r, &g, &b);  // grey level 15 whatever the layer bits
  EXPECT_FLOAT_EQ(r, 1.0f);
  EXPECT_FLOAT_EQ(b, 1.0f);
}

}  // namespace
