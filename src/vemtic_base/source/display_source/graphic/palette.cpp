// Built-in colour tables and the conversions between RGB values and legacy colour indices.
#include <array>
#include <cmath>

#include "graphic/lcd.h"

namespace {

// Builds the fixed colour tables at compile time and maps RGB values onto their indices. The
// 256-entry palette starts with a 6x6x6 colour cube, followed by eight basic and sixteen standard
// colours; the RGB conversions rely on exactly this layout when they compute an index. Which mode
// they answer for is read from the driver's flag, not from the graph copy kept here, so the mode
// has to be set before converting.
constexpr std::array<uint32_t, 256> MakeNormalPalette() {
  std::array<uint32_t, 256> p{};
  for (uint32_t i = 0; i < 216; ++i) {
    // Index 36 x red + 6 x green + blue, with levels 0..5 shown as 36..216. The cube thus holds
    // neither true black nor full 255, which the basic colours supply.
    uint32_t r = 36 * (i / 36 + 1), g = 36 * ((i / 6) % 6 + 1), b = 36 * (i % 6 + 1);
    p[i] = (r << 16) | (g << 8) | b;
  }
  constexpr uint32_t basic[8] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  for (uint32_t i = 0; i < 8; ++i) p[216 + i] = basic[i];
  constexpr uint32_t standard[16] = {0x000000, 0x242490, 0x249024, 0x249090, 0x902424, 0x902490,
                                     0x909024, 0xB4B4B4, 0x6C6C6C, 0x0000FF, 0x00FF00, 0x00FFFF,
                                     0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  for (uint32_t i = 0; i < 16; ++i) p[224 + i] = standard[i];
  return p;  // 240..255 stay black
}

constexpr std::array<uint32_t, 256> MakeInvertedPalette() {
  std::array<uint32_t, 256> p = MakeNormalPalette();
  // Swaps only neutral entries, dark against light: 43 (72,72,72) trades with 172 (180,180,180).
  // Coloured entries look the same in both palettes.
  constexpr uint32_t pairs[6][2] = {{0, 215}, {43, 172}, {86, 129}, {216, 223}, {224, 239}, {231, 232}};
  for (const auto& pr : pairs) {
    uint32_t t = p[pr[0]];
    p[pr[0]] = p[pr[1]];
    p[pr[1]] = t;
  }
  return p;
}

constexpr std::array<uint32_t, 16> MakeGrey(bool ascending) {
  std::array<uint32_t, 16> p{};
  for (uint32_t k = 0; k < 16; ++k) {
    // Entry 0 is forced to 0 because the formula would give 15; the last one reaches 255.
    uint32_t v = k == 0 ? 0 : 16 * k + 15;
    p[ascending ? k : 15 - k] = (v << 16) | (v << 8) | v;
  }
  return p;
}

constexpr std::array<uint32_t, 256> kNormal = MakeNormalPalette();
constexpr std::array<uint32_t, 256> kInverted = MakeInvertedPalette();
constexpr std::array<uint32_t, 16> kGreyUp = MakeGrey(true);
constexpr std::array<uint32_t, 16> kGreyDown = MakeGrey(false);

// The graph copy of the colour mode (the driver keeps its own, see lcd_set_palette256).
uint32_t g_graph_palette256 = 0;

// Cube level of one component on the 0..255 scale.
int CubeLevel8(int c) {
  // Splits the input into six nearly equal bands rather than seeking the nearest cube colour: 41
  // gives level 1, shown as 72, although 36 is closer.
  if (c > 209) return 5;
  if (c > 168) return 4;
  if (c > 124) return 3;
  if (c > 81) return 2;
  if (c > 40) return 1;
  return 0;
}

int CubeLevelUnit(float c) {
  // The limits match those of CubeLevel8 for any byte divided by 255: 209 gives 0.8196 and level
  // 4, 210 gives 0.8235 and level 5.
  if (c > 0.82f) return 5;
  if (c > 0.66f) return 4;
  if (c > 0.49f) return 3;
  if (c > 0.32f) return 2;
  if (c > 0.16f) return 1;
  return 0;
}

// Basic colour index (217 blue .. 222 yellow) of a red/green/blue on-off combination.
uint8_t BasicColor(bool r, bool g, bool b) { return static_cast<uint8_t>(216 + (r ? 4 : 0) + (g ? 2 : 0) + (b ? 1 : 0)); }

}  // namespace

const uint32_t* const palette_normal = kNormal.data();
const uint32_t* const palette_inverted = kInverted.data();
const uint32_t* const grey_ascending = kGreyUp.data();
const uint32_t* const grey_descending = kGreyDown.data();
const uint32_t all_white[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
const uint32_t all_black[16] = {};

// Indexed by red, green and blue level. Levels 3 and 4 hold the same colours on each axis, so the
// byte conversion, which stops at 3, and the float one, which reaches 4, agree on full intensity.
const uint8_t rgb_to_color16_table[5][5][5] = {
    {{0, 1, 1, 9, 9}, {2, 3, 1, 9, 9}, {2, 2, 11, 11, 11}, {10, 10, 11, 11, 11}, {10, 10, 11, 11, 11}},
    {{4, 5, 1, 9, 9}, {6, 8, 8, 9, 9}, {2, 8, 11, 11, 11}, {10, 10, 11, 11, 11}, {10, 10, 11, 11, 11}},
    {{4, 4, 13, 13, 13}, {4, 8, 13, 13, 13}, {14, 14, 7, 7, 7}, {14, 14, 7, 15, 15}, {14, 14, 7, 15, 15}},
    {{12, 12, 13, 13, 13}, {12, 12, 13, 13, 13}, {14, 14, 7, 15, 15}, {14, 14, 15, 15, 15}, {14, 14, 15, 15, 15}},
    {{12, 12, 13, 13, 13}, {12, 12, 13, 13, 13}, {14, 14, 7, 15, 15}, {14, 14, 15, 15, 15}, {14, 14, 15, 15, 15}},
};

uint32_t graph_table_size(const uint32_t* table) {
  // Compares addresses, not contents, so a copy of a built-in table answers 0.
  if (table == palette_normal || table == palette_inverted) return 256;
  if (table == grey_ascending || table == grey_descending || table == all_white || table == all_black) return 16;
  return 0;
}

void graph_color_to_rgb(uint32_t color, double* r, double* g, double* b, uint32_t flag16, uint32_t flag17) {
  static constexpr double kRgb[16][3] = {
      {0, 0, 0},    {0, 0, 0.75},    {0, 0.75, 0},       {0, 0.75, 0.75}, {0.75, 0, 0}, {0.75, 0, 0.75},
      {0.7, 0.7, 0}, {0.75, 0.75, 0.75}, {0.5, 0.5, 0.5}, {0, 0, 1},       {0, 1, 0},    {0, 1, 1},
      {1, 0, 0},    {1, 0, 1},       {1, 1, 0},          {1, 1, 1}};
  // White remains the answer for any colour above 17.
  double v[3] = {1, 1, 1};
  if (color < 16) {
    v[0] = kRgb[color][0];
    v[1] = kRgb[color][1];
    v[2] = kRgb[color][2];
  } else if (color == 16) {
    v[0] = v[1] = v[2] = flag16 ? 1.0 : 0.0;
  } else if (color == 17) {
    v[0] = v[1] = v[2] = flag17 ? 1.0 : 0.0;
  }
  if (r) *r = v[0];
  if (g) *g = v[1];
  if (b) *b = v[2];
}

uint8_t graph_rgb8_to_color(int r, int g, int b) {
  r = r < 0 ? 0 : (r > 255 ? 255 : r);
  g = g < 0 ? 0 : (g > 255 ? 255 : g);
  b = b < 0 ? 0 : (b > 255 ? 255 : b);
  if (!lcd_uses_palette256()) {
    // Gives 0..3 in steps of 64: 63 becomes 24 / 25 = 0, 64 becomes 25 / 25 = 1, and 255 becomes
    // 99 / 25 = 3.
    auto q = [](int c) { return ((c * 100) >> 8) / 25; };
    return rgb_to_color16_table[q(r)][q(g)][q(b)];
  }
  if (r == 255 && g == 255 && b == 255) return 223;
  if (r <= 20 && g <= 20 && b <= 20) return 216;
  // Has to come before the cube formula: pure red would otherwise become 180, shown as
  // (216,36,36), instead of basic colour 220.
  bool pure = (r == 0 || r == 255) && (g == 0 || g == 255) && (b == 0 || b == 255);
  if (pure) return BasicColor(r == 255, g == 255, b == 255);
  return static_cast<uint8_t>(36 * CubeLevel8(r) + 6 * CubeLevel8(g) + CubeLevel8(b));
}

uint8_t graph_rgb_to_color(float r, float g, float b) {
  // NaN and values outside 0..1 count as the nearest end of the scale.
  auto clamp01 = [](float c) { return (c >= 0.0f) ? (c <= 1.0f ? c : 1.0f) : 0.0f; };
  r = clamp01(r);
  g = clamp01(g);
  b = clamp01(b);
  if (!lcd_uses_palette256()) {
    // Only exactly 1.0 reaches level 4; the clamping above keeps the index inside the five levels,
    // also for NaN.
    auto q = [](float c) { return static_cast<int>(4.0f * c); };
    return rgb_to_color16_table[q(r)][q(g)][q(b)];
  }
  // Unlike the byte version, which wants exactly 255, this accepts nearly full components: 253 /
  // 255 = 0.992 already counts as white.
  if (r >= 0.99f && g >= 0.99f && b >= 0.99f) return 223;
  if (r < 0.08f && g < 0.08f && b < 0.08f) return 216;
  auto on = [](float c) { return c >= 0.99f; };
  auto off = [](float c) { return c <= 0.01f; };
  if ((on(r) || off(r)) && (on(g) || off(g)) && (on(b) || off(b))) return BasicColor(on(r), on(g), on(b));
  return static_cast<uint8_t>(36 * CubeLevelUnit(r) + 6 * CubeLevelUnit(g) + CubeLevelUnit(b));
}

uint32_t graph_color16_to_256(uint32_t color) {
  // In the normal palette each target has the same RGB as entry 224 + color: 8 maps to 86, which
  // is 0x6C6C6C. Base colours 16 and 17 pass through unchanged.
  static constexpr uint8_t kMap[16] = {216, 3, 18, 21, 108, 111, 126, 172, 86, 217, 218, 219, 220, 221, 222, 223};
  if (lcd_uses_palette256() && color < 16) return kMap[color];
  return color;
}

uint32_t graph_uses_palette256() { return g_graph_palette256; }

void graph_set_palette256(uint32_t flag) {
  // Both copies change together, because the conversions above consult only the driver's.
  g_graph_palette256 = flag;
  lcd_set_palette256(flag);
}

// Only the screen's creation sets the graph copy alone (see graph_screen_create).
void graph_set_graph_palette256_only(uint32_t flag) { g_graph_palette256 = flag; }
