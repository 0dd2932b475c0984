// The legacy screen: pages, showing a page with and without overlay, colour maps, colour sets
// and flash timing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display_std_lib/clock.h"
#include "graph_host_fixture.h"
#include "graphic/graph_screen.h"
#include "graphic/lcd.h"

namespace {

// Lets a unique_ptr own a screen. The free function wants the address of the pointer so that it
// can clear it; here that is the deleter's own copy. A null screen never reaches the deleter.
struct ScreenDeleter {
  void operator()(graph_screen_t* s) const { graph_screen_free(&s); }
};
using ScreenPtr = std::unique_ptr<graph_screen_t, ScreenDeleter>;

// Creating a screen switches the graph side to 256 colours, so the wanted mode is set afterwards.
// The checks are EXPECT because ASSERT returns without a value and cannot be used in a function
// that returns one; a failed create therefore yields an empty pointer.
ScreenPtr MakeScreen(uint32_t w, uint32_t h, LegacyScreenHost* host, uint32_t palette256 = 1) {
  lcd_init();
  graph_screen_t* s = nullptr;
  EXPECT_EQ(graph_screen_create(w, h, &s, host), 0u);
  if (s != nullptr) {
    EXPECT_EQ(graph_set_palette_mode(s, palette256), 0u);
  }
  return ScreenPtr(s);
}

// Points into the driver's live table, not at a copy. Tests fetch it once after MakeScreen and
// then watch the entries change as colour sets are loaded.
const uint32_t* Colours() { return lcd_color_table_entries(lcd_get_color_table()); }

TEST(Screen, CreateMakesFiveBlackPages) {
  RecordingHost host;
  lcd_init();
  // Starts from 0 so that the 1 read after the create call can only come from it, while the
  // driver's own flag is seen to stay 0.
  graph_set_palette256(0);
  graph_screen_t* s = nullptr;
  ASSERT_EQ(graph_screen_create(8, 4, &s, &host), 0u);
  ScreenPtr owner(s);
  EXPECT_EQ(graph_uses_palette256(), 1u);  // the graph copy only
  EXPECT_EQ(lcd_uses_palette256(), 0u);
  EXPECT_EQ(s->page_count, 5);
  EXPECT_EQ(graph_get_draw_page(s), 0u);
  EXPECT_EQ(s->draw_buffer, s->page[0]);
  EXPECT_EQ(graph_get_width(s), 8u);
  EXPECT_EQ(graph_get_height(s), 4u);
  for (uint32_t p = 0; p < 5; ++p) {
    ASSERT_NE(graph_get_page_buffer(p, s), nullptr);
    ASSERT_NE(graph_get_shadow_buffer(p, s), nullptr);
    for (int i = 0; i < 32; ++i) {
      // A pixel is one byte and 216 is the black background index in 256-colour mode, so a new
      // page is filled with 216 and not with zeros.
      EXPECT_EQ(graph_get_page_buffer(p, s)[i], 216);
      EXPECT_EQ(graph_get_shadow_buffer(p, s)[i], 216);
    }
  }
  EXPECT_EQ(graph_get_page_buffer(5, s), nullptr);
  EXPECT_EQ(graph_get_page_buffer(0, nullptr), nullptr);
  EXPECT_EQ(graph_get_width(nullptr), 0u);
}

TEST(Screen, CreateRefusesEmptyAndOversizedScreens) {
  graph_screen_t* s = nullptr;
  // Two empty dimensions and an oversized screen have separate codes, and in both cases the
  // caller's pointer stays null.
  EXPECT_EQ(graph_screen_create(0, 0, &s, nullptr), 0x47000004u);
  EXPECT_EQ(s, nullptr);
  // A size from a broken configuration must not allocate gigabytes.
  EXPECT_EQ(graph_screen_create(100000, 100000, &s, nullptr), 0x47000002u);
  EXPECT_EQ(s, nullptr);
  // In 32 bits this product wraps to 1 and would pass for a tiny screen, so the limit has to be
  // checked on a wider product. The size above wraps as well, to 1410065408.
  EXPECT_EQ(graph_screen_create(0xFFFFFFFF, 0xFFFFFFFF, &s, nullptr), 0x47000002u);
  // One empty dimension gives empty pages that can still be shown.
  ASSERT_EQ(graph_screen_create(16, 0, &s, nullptr), 0u);
  EXPECT_EQ(graph_show_page(0, s, 0), 0u);
  EXPECT_EQ(graph_screen_free(&s), 0u);
  EXPECT_EQ(s, nullptr);
  // The first free cleared the pointer, so freeing again is reported as an error and does not
  // release the pages twice.
  EXPECT_EQ(graph_screen_free(&s), 0x4700000Fu);
  EXPECT_EQ(graph_screen_free(nullptr), 0x4700000Fu);
}

TEST(Screen, SelectDrawPage) {
  auto s = MakeScreen(4, 2, nullptr);
  EXPECT_EQ(graph_select_draw_page(3, s.get()), 0u);
  EXPECT_EQ(graph_get_draw_page(s.get()), 3u);
  EXPECT_EQ(s->draw_buffer, s->page[3]);
  // A refused selection must leave the old page in force, as the last check shows with page 3.
  EXPECT_EQ(graph_select_draw_page(5, s.get()), 0x4700000Bu);
  EXPECT_EQ(graph_select_draw_page(0, nullptr), 0x4700000Bu);
  EXPECT_EQ(graph_get_draw_page(s.get()), 3u);
}

TEST(Screen, SelectingTheNextMissingPageMakesIt) {
  for (uint32_t p256 : {1u, 0u}) {
    auto s = MakeScreen(4, 2, nullptr, p256);
    // Creation makes all five pages, so the last one is taken away by hand, with its shadow and
    // the count, to reach the code that adds a page on selection. Index 4 then equals page_count,
    // the next page to be made.
    delete[] s->page[4];
    delete[] s->shadow[4];
    s->page[4] = s->shadow[4] = nullptr;
    s->page_count = 4;
    EXPECT_EQ(graph_get_page_buffer(4, s.get()), nullptr);
    ASSERT_EQ(graph_select_draw_page(4, s.get()), 0u);
    EXPECT_EQ(s->page_count, 5);
    ASSERT_NE(s->draw_buffer, nullptr);
    for (int i = 0; i < 8; ++i) {
      // The new page is filled with the background of the mode in force: 216 with 256 colours, 0
      // with 16.
      EXPECT_EQ(s->page[4][i], p256 ? 216 : 0);
      EXPECT_EQ(s->shadow[4][i], p256 ? 216 : 0);
    }
  }
}

TEST(Screen, ShowPageHandsTheFrameToTheHost) {
  RecordingHost host;
  auto s = MakeScreen(3, 2, &host);
  s->page[2][4] = 77;
  EXPECT_EQ(graph_show_page(2, s.get(), 0), 0u);
  ASSERT_EQ(host.frames.size(), 1u);
  // The host receives the page buffer itself. RecordingHost also copies the pixels, so later
  // checks do not depend on the page staying unchanged. Pixel 4 is column 1 of row 1 on this
  // 3-wide page.
  EXPECT_EQ(host.frames[0].pointer, s->page[2]);
  EXPECT_EQ(host.frames[0].width, 3u);
  EXPECT_EQ(host.frames[0].height, 2u);
  EXPECT_EQ(host.frames[0].pixels[4], 77);
  EXPECT_EQ(host.flash_updates, 1);
  uint8_t* shown = nullptr;
  EXPECT_EQ(graph_get_show_page(&shown, s.get()), 2u);
  EXPECT_EQ(shown, s->page[2]);
  // A refused show must not reach the host, so the frame count below is still 1.
  EXPECT_EQ(graph_show_page(5, s.get(), 0), 0x47000003u);
  EXPECT_EQ(graph_show_page(0, nullptr, 0), 0x47000003u);
  EXPECT_EQ(host.frames.size(), 1u);
}

// The pixel is an overlay colour with red, green and blue in the low 24 bits; expected is the
// palette index it must become on the page.
struct OverlayCase {
  const char* name;
  uint32_t palette256;
  bool inverse;
  uint32_t pixel;
  uint8_t expected;
};

class OverlayMerge : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayMerge, PixelBecomesIndex) {
  const OverlayCase& c = GetParam();
  RecordingHost host;
  host.SetInverse(c.inverse);
  auto s = MakeScreen(4, 1, &host, c.palette256);
  // The case's pixel next to a transparent one and in a pair of its own.
  const uint32_t transparent = c.inverse ? 0x00FFFFFF : 0;
  // The first two pixels differ and the last two are equal, so the colour is tried beside another
  // value and beside itself.
  std::vector<uint32_t> overlay = {c.pixel, transparent, c.pixel, c.pixel};
  graph_set_overlay(s.get(), overlay.data(), 1, 0);
  // 99 is none of the expected results, so a pixel that the merge skipped would show. Transparent
  // pixels are written too: they become the background index.
  std::fill(s->page[1], s->page[1] + 4, 99);
  ASSERT_EQ(graph_show_page(1, s.get(), 0), 0u);
  const uint8_t bg = c.inverse ? (c.palette256 ? 223 : 15) : (c.palette256 ? 216 : 0);
  EXPECT_EQ(s->page[1][0], c.expected);
  EXPECT_EQ(s->page[1][1], bg);
  EXPECT_EQ(s->page[1][2], c.expected);
  EXPECT_EQ(s->page[1][3], c.expected);
  ASSERT_EQ(host.frames.size(), 1u);
  EXPECT_EQ(host.frames[0].pixels[0], c.expected);
}

// In 256-colour mode a colour inside the 6 x 6 x 6 cube is red * 36 + green * 6 + blue: 0x80FF00
// has levels 3, 5 and 0 and gives 138. Greys step by 43, so 0x808080 at level 3 gives 129. The
// ends leave the cube: near black becomes 216 and near white 223. Pure red gives 220, not the
// cube's 180. The pairs with and without 0xFF on top show that the high byte does not matter.
INSTANTIATE_TEST_SUITE_P(
    Table, OverlayMerge,
    ::testing::Values(OverlayCase{"transparent", 1, false, 0x000000, 216},
                      OverlayCase{"opaque_black", 1, false, 0xFF000000, 216},
                      OverlayCase{"ink", 1, false, 0xFFFFFF, 223}, OverlayCase{"opaque_ink", 1, false, 0xFFFFFFFF, 223},
                      OverlayCase{"grey10", 1, false, 0x0A0A0A, 216}, OverlayCase{"grey32", 1, false, 0x202020, 0},
                      OverlayCase{"grey80", 1, false, 0x505050, 43}, OverlayCase{"grey112", 1, false, 0x707070, 86},
                      OverlayCase{"grey128", 1, false, 0x808080, 129}, OverlayCase{"grey192", 1, false, 0xC0C0C0, 172},
                      OverlayCase{"grey224", 1, false, 0xE0E0E0, 215}, OverlayCase{"grey245", 1, false, 0xF5F5F5, 223},
                      OverlayCase{"red", 1, false, 0xFF0000, 220}, OverlayCase{"cube", 1, false, 0x80FF00, 3 * 36 + 30},
                      OverlayCase{"inverse_transparent", 1, true, 0xFFFFFF, 223},
                      OverlayCase{"inverse_ink", 1, true, 0x000000, 216},
                      OverlayCase{"inverse_grey", 1, true, 0x808080, 129},
                      OverlayCase{"grey16_ink", 0, false, 0xFFFFFF, 15}, OverlayCase{"grey16_bg", 0, false, 0x050505, 0},
                      OverlayCase{"grey16_red", 0, false, 0xFF0000, 12}),
    [](const ::testing::TestParamInfo<OverlayCase>& info) { return std::string(info.param.name); });

TEST(Screen, OddSizedOverlayMergesItsLastPixel) {
  RecordingHost host;
  auto s = MakeScreen(3, 3, &host);
  // Exactly nine pixels on the heap: ASan reports any read past the last one.
  auto overlay = std::make_unique<uint32_t[]>(9);
  for (int i = 0; i < 9; ++i) overlay[i] = 0;
  overlay[8] = 0xFFFFFF;
  graph_set_overlay(s.get(), overlay.get(), 1, 0);
  ASSERT_EQ(graph_show_page(0, s.get(), 0), 0u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s->page[0][i], 216) << i;
  EXPECT_EQ(s->page[0][8], 223);
  // The second round moves the colour to pixel 7. The last pixel must go back to 216, which shows
  // that each merge rewrites the whole page and keeps nothing from the one before.
  overlay[8] = 0;
  overlay[7] = 0xFF0000;
  ASSERT_EQ(graph_show_page(0, s.get(), 0), 0u);
  EXPECT_EQ(s->page[0][7], 220);
  EXPECT_EQ(s->page[0][8], 216);
}

TEST(Screen, ForcedShowIgnoresTheOverlay) {
  RecordingHost host;
  auto s = MakeScreen(2, 1, &host);
  std::vector<uint32_t> overlay = {0xFFFFFF, 0xFFFFFF};
  graph_set_overlay(s.get(), overlay.data(), 0, 0);
  s->page[0][0] = 5;
  s->page[0][1] = 6;
  // With the last argument at 1 the page goes out as drawn, even though a primary overlay is set.
  ASSERT_EQ(graph_show_page(0, s.get(), 1), 0u);
  EXPECT_EQ(host.frames.at(0).pixels, (std::vector<uint8_t>{5, 6}));
  // A secondary overlay is only stored.
  graph_set_overlay(s.get(), nullptr, 0, 0);
  graph_set_overlay(s.get(), overlay.data(), 3, 1);
  EXPECT_EQ(s->overlay2, overlay.data());
  EXPECT_EQ(s->overlay2_flag, 3u);
  ASSERT_EQ(graph_show_page(0, s.get(), 0), 0u);
  EXPECT_EQ(host.frames.at(1).pixels, (std::vector<uint8_t>{5, 6}));
}

TEST(Screen, ComposeOverlayIntoCallerBuffer) {
  RecordingHost host;
  auto s = MakeScreen(2, 1, &host);
  std::vector<uint32_t> overlay = {0xFFFFFF, 0x000000};
  graph_set_overlay(s.get(), overlay.data(), 1, 0);
  // The start value is neither result, so both writes are visible. The composed picture goes only
  // to this buffer, and the host gets no frame.
  uint8_t out[2] = {1, 1};
  graph_compose_overlay(s.get(), out);
  EXPECT_EQ(out[0], 223);
  EXPECT_EQ(out[1], 216);
  EXPECT_TRUE(host.frames.empty());
}

TEST(Screen, BackgroundColourFollowsModeAndInverse) {
  RecordingHost host;
  auto s = MakeScreen(2, 1, &host, 1);
  EXPECT_EQ(graph_get_background_color(s.get()), 216u);
  host.SetInverse(true);
  EXPECT_EQ(graph_get_background_color(s.get()), 223u);
  graph_set_palette_mode(s.get(), 0);
  EXPECT_EQ(graph_get_background_color(s.get()), 15u);
  host.SetInverse(false);
  EXPECT_EQ(graph_get_background_color(s.get()), 0u);
  // Base colours 16 and 17 are translated to the white and black index of the mode. Another value
  // is passed on by its low byte, so 0x1234 becomes 0x34.
  host.background = 0x1234;
  EXPECT_EQ(graph_get_background_color(s.get()), 0x34u);
}

TEST(Screen, CopyPageRowsStaysInsideThePages) {
  auto s = MakeScreen(4, 3, nullptr);
  for (int i = 0; i < 12; ++i) s->page[1][i] = static_cast<uint8_t>(i);
  // Source row 0 lands in row 1 and source row 1 in row 2, so byte 4 of page 1 arrives at byte 8
  // of page 2. Three of the four bytes in a row are copied, which leaves byte 7 at the fill value.
  graph_copy_page_rows(2, 1, 1, 0, 2, 3, s.get());
  EXPECT_EQ(s->page[2][4], 0);
  EXPECT_EQ(s->page[2][6], 2);
  EXPECT_EQ(s->page[2][7], 216);  // beyond the byte count
  EXPECT_EQ(s->page[2][8], 4);
  // Rows, destinations and byte counts beyond the page are cut.
  graph_copy_page_rows(2, 1, 2, 0, 1000, 1000, s.get());
  EXPECT_EQ(s->page[2][8], 0);
  EXPECT_EQ(s->page[2][11], 3);
  // These calls have no checks of their own: they pass if a far destination row, a page that does
  // not exist and a null screen are survived without touching foreign memory.
  graph_copy_page_rows(2, 1, 0xFFFFFFFF, 0, 3, 4, s.get());
  graph_copy_page_rows(7, 1, 0, 0, 3, 4, s.get());
  graph_copy_page_rows(2, 1, 0, 2, 1, 4, s.get());
  graph_copy_page_rows(2, 1, 0, 0, 3, 4, nullptr);
}

TEST(ColorSets, SixteenColourMapsAndFlashingAttribute) {
  // The maps are indexed by colour set, then attribute. In the driver's table each attribute takes
  // 32 entries, 16 for its own map and 16 for the complement, so attribute 4 starts at 128 and
  // attribute 3 at 96.
  auto s = MakeScreen(2, 1, nullptr, 0);
  EXPECT_EQ(s->maps[0][0], all_black);
  EXPECT_EQ(s->maps[1][4], all_black);
  EXPECT_EQ(s->maps[0][4], grey_ascending);
  EXPECT_EQ(s->maps[2][7], grey_ascending);
  const uint32_t* c = Colours();
  // Set 0: attribute 4 shows its grey levels, its complementary map the reverse.
  EXPECT_EQ(c[128 + 15], 0xFFFFFFu);
  EXPECT_EQ(c[128 + 16 + 15], 0u);
  EXPECT_EQ(c[0 + 15], 0u);        // attribute 0 is black
  EXPECT_EQ(c[16 + 15], 0xFFFFFFu);  // ... and its complement white
  // Only sets 0 and 1 are given time, so stepping goes from 0 to 1 and straight back to 0.
  graph_set_flash_timing(5, 5, 0, 0, s.get());
  graph_next_color_set(s.get());
  EXPECT_EQ(s->current_set, 1u);
  EXPECT_EQ(c[128 + 15], 0u);  // the flashing attribute disappears
  EXPECT_EQ(c[128 + 16 + 15], 0xFFFFFFu);
  EXPECT_EQ(c[96 + 15], 0xFFFFFFu);  // attribute 3 stays
  graph_next_color_set(s.get());
  EXPECT_EQ(s->current_set, 0u);
  EXPECT_EQ(c[128 + 15], 0xFFFFFFu);
}

TEST(ColorSets, TwoFiftySixColourFlashHidesTheStandardColours) {
  RecordingHost host;
  auto s = MakeScreen(2, 1, &host, 1);
  const uint32_t* c = Colours();
  for (int i = 0; i < 256; ++i) ASSERT_EQ(c[i], palette_normal[i]) << i;
  graph_set_flash_timing(5, 5, 0, 0, s.get());
  graph_next_color_set(s.get());
  // Only the 16 entries from 224 go black in the second set. Entry 223, the white used for ink,
  // has to stay, or steady text would flash too.
  for (int i = 224; i < 240; ++i) EXPECT_EQ(c[i], 0u) << i;
  EXPECT_EQ(c[223], 0xFFFFFFu);
  graph_reset_color_set(s.get());
  EXPECT_EQ(s->current_set, 0u);
  for (int i = 224; i < 240; ++i) EXPECT_EQ(c[i], palette_normal[i]) << i;
}

TEST(ColorSets, InverseDisplaySwapsMaps) {
  RecordingHost host;
  auto s = MakeScreen(2, 1, &host, 1);
  host.SetInverse(true);
  // This rebuilds the maps only. The hiding set 1 turns all white, because hidden colours have to
  // match the inverse background.
  ASSERT_EQ(graph_apply_color_map(1, s.get()), 0u);
  EXPECT_EQ(s->maps[0][0], palette_inverted);
  EXPECT_EQ(s->maps[1][0], all_white);
  EXPECT_EQ(s->maps[3][0], palette_inverted);
  // The driver follows at the next load.
  EXPECT_EQ(Colours()[239], 0xFFFFFFu);
  graph_load_color_set(0, s.get());
  EXPECT_EQ(Colours()[224], 0xFFFFFFu);
  EXPECT_EQ(Colours()[239], 0u);
  ASSERT_EQ(graph_apply_color_map(0, s.get()), 0u);
  EXPECT_EQ(s->maps[0][0], palette_normal);
  EXPECT_EQ(s->maps[1][0], all_black);
  EXPECT_EQ(graph_apply_color_map(0, nullptr), 0x4700000Fu);
  EXPECT_EQ(graph_init_color_maps(nullptr), 0x4700000Fu);
  // Palette mode switched in inverse display: maps built inverted.
  graph_set_palette_mode(s.get(), 0);
  EXPECT_EQ(s->maps[0][1], grey_descending);
  EXPECT_EQ(s->maps[0][0], all_white);
}

TEST(ColorSets, AttributeColourTable) {
  struct Case {
    uint32_t mode, attribute, visible;
    bool inverse;
    const uint32_t* expected;
  };
  // In mode 1 the attribute shows its grey ramp when visible and the plain background when not,
  // and inverse display flips both. Mode 0 agrees in normal display but swaps the two in inverse:
  // visible gives all white and hidden gives the ramp.
  const Case cases[] = {
      {1, 3, 1, false, grey_ascending}, {1, 3, 1, true, grey_descending}, {1, 3, 0, false, all_black},
      {1, 3, 0, true, all_white},       {0, 3, 1, false, grey_ascending}, {0, 3, 1, true, all_white},
      {0, 3, 0, false, all_black},      {0, 3, 0, true, grey_descending}, {0, 0, 1, false, grey_ascending},
      {0, 0, 1, true, all_white},       {0, 0, 0, false, all_black},      {0, 0, 0, true, grey_descending},
  };
  for (const Case& c : cases) {
    // Host and screen are new for each row, so a map set by one case cannot satisfy the next.
    RecordingHost host;
    host.SetInverse(c.inverse);
    auto s = MakeScreen(2, 1, &host, 0);
    s->attribute_mode = c.mode;
    graph_set_attribute_color(2, c.attribute, c.visible, s.get());
    EXPECT_EQ(s->maps[2][c.attribute], c.expected)
        << "mode " << c.mode << " attribute " << c.attribute << " visible " << c.visible << " inv " << c.inverse;
  }
  // Out of range or in 256-colour mode: nothing changes.
  auto s = MakeScreen(2, 1, nullptr, 0);
  // Sets run from 0 to 3 and attributes from 0 to 7, so 4 and 8 are the first values past the end.
  graph_set_attribute_color(4, 0, 1, s.get());
  graph_set_attribute_color(0, 8, 1, s.get());
  graph_set_attribute_color(0, 0, 1, nullptr);
  graph_set_palette_mode(s.get(), 1);
  const uint32_t* before = s->maps[3][5];
  graph_set_attribute_color(3, 5, 0, s.get());
  EXPECT_EQ(s->maps[3][5], before);
}

TEST(ColorSets, CyclingSkipsSetsWithoutTime) {
  auto s = MakeScreen(2, 1, nullptr, 0);
  graph_set_flash_timing(0, 0, 0, 0, s.get());
  // With no time for any set there would be nothing to show, so set 0 falls back to 500 and
  // stepping stays on it. graph_get_color_set returns this duration, not the number of the set.
  EXPECT_EQ(s->set_time[0], 500u);
  EXPECT_EQ(graph_get_color_set(s.get()), 500u);
  graph_next_color_set(s.get());
  EXPECT_EQ(s->current_set, 0u);
  graph_set_flash_timing(500, 0, 300, 0, s.get());
  std::vector<uint32_t> seen;
  for (int i = 0; i < 4; ++i) {
    graph_next_color_set(s.get());
    seen.push_back(s->current_set);
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 0, 2, 0}));
  EXPECT_EQ(graph_get_color_set(nullptr), 0u);
}

TEST(ColorSets, FlashTimingUnderTheClock) {
  vemtic::ManualClock clock(1'000'000'000);
  vemtic::ScopedClock scoped(clock);
  auto s = MakeScreen(2, 1, nullptr, 0);
  graph_set_flash_timing(500, 0, 300, 0, s.get());
  ColorSetCycler cycler;
  // The first poll starts the schedule. The result is the time left until the next change, so a
  // caller can wait that long before polling again.
  EXPECT_EQ(cycler.Poll(s.get()), 500u);
  clock.AdvanceMs(499);
  EXPECT_EQ(cycler.Poll(s.get()), 1u);
  EXPECT_EQ(s->current_set, 0u);
  clock.AdvanceMs(1);
  EXPECT_EQ(cycler.Poll(s.get()), 300u);
  EXPECT_EQ(s->current_set, 2u);
  clock.AdvanceMs(350);
  // Set 2 ran from 500 to 800 and the clock is at 850. Set 0 is counted from 800, not from the
  // late poll, so it ends at 1300 and has 450 left.
  EXPECT_EQ(cycler.Poll(s.get()), 450u);  // late by 50 ms: set 0 keeps its schedule
  EXPECT_EQ(s->current_set, 0u);

  // Flashing attribute 4: gone for 100 ms out of every 300.
  graph_set_flash_timing(200, 100, 0, 0, s.get());
  graph_reset_color_set(s.get());
  // Restart goes with the reset: the cycler must drop the old schedule so that the next poll
  // counts set 0 from the present time.
  cycler.Restart();
  const uint32_t* c = Colours();
  std::vector<bool> visible;
  // Polls fall every 50 ms. Those at 0 to 150 see the attribute, those at 200 and 250 do not, and
  // the pattern repeats after six steps.
  for (int step = 0; step < 12; ++step) {
    cycler.Poll(s.get());
    visible.push_back(c[128 + 15] != 0);
    clock.AdvanceMs(50);
  }
  EXPECT_EQ(visible, (std::vector<bool>{true, true, true, true, false, false, true, true, true, true, false, false}));
}

TEST(ColorSets, StalledCyclerDoesNotReplayEveryStep) {
  vemtic::ManualClock clock(0);
  vemtic::ScopedClock scoped(clock);
  auto s = MakeScreen(2, 1, nullptr, 0);
  graph_set_flash_timing(1, 1, 1, 1, s.get());
  ColorSetCycler cycler;
  cycler.Poll(s.get());
  // With sets of 1 ms this gap spans 2 to the power of 40 changes, about 1.1 million million.
  // Stepping through them one by one would never finish in a test run.
  clock.AdvanceMs(int64_t{1} << 40);
  // The cycler has to catch up at once, and the wait it returns cannot exceed the 1 ms that any
  // set lasts.
  EXPECT_LE(cycler.Poll(s.get()), 1u);
  EXPECT_EQ(cycler.Poll(nullptr), 0u);
}

}  // namespace
