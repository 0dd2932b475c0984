// The legacy back-ends as engines: factory codes, copies sharing the Graphic, page set-up and
// fit scaling, colours, text, images, page hand-over and PPM dumps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "graphic/graph_font.h"
#include "legacy_fixture.h"
#include "ps_engines/ps_engine_table.h"
#include "vemtic_engine/ps_legacy_services.h"
#include "vemtic_test/temp_root.h"

namespace {

// Code 1 without a source makes the container's own back-end, which reports type 11; with a
// source, as in Vos(), it makes the copy of type 1. Code 211 stands for a copy only, so without a
// source there is no engine.
TEST(LegacyFactory, CodesOneAndTwoHundredEleven) {
  LegacyFixture f;
  EXPECT_EQ(f.legacy->getType(), 11u);
  EXPECT_STREQ(f.legacy->getName(), "PS_Legacy");
  EXPECT_EQ(f.legacy->graphic()->buffer(), graph_get_page_buffer(graph_get_draw_page(f.screen), f.screen));
  std::unique_ptr<PS> copy(ps_create_engine(f.container, 211, 1, f.legacy.get(), 0, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getType(), 1u);
  EXPECT_STREQ(copy->getName(), "PS_VOS_Legacy");
  EXPECT_EQ(static_cast<PS_Legacy*>(copy.get())->graphic(), f.legacy->graphic());
  EXPECT_EQ(ps_create_engine(f.container, 211, 1, nullptr, 0, 0), nullptr);
  EXPECT_EQ(ps_create_engine(f.container, 1, 0, nullptr, 0, 0), nullptr);
  EXPECT_TRUE(f.legacy->isLegacyGraphic());
  EXPECT_FALSE(f.legacy->isClippingSupported());
}

TEST(LegacyFactory, CopyKeepsItsOwnMatrixAndLineWidth) {
  LegacyFixture f;
  PS_VOS_Legacy& vos = f.Vos();
  static_cast<PS&>(vos).setlinecap(1);
  static_cast<PS&>(vos).scale(2, 2);
  static_cast<PS&>(vos).setlinewidth(3);
  double m[6];
  f.legacy->currentmatrix(m);
  EXPECT_EQ(m[0], 1.0);
  double w = 0;
  f.legacy->currentlinewidth(&w);
  EXPECT_EQ(w, 1.0);
  EXPECT_EQ(f.legacy->currentlinecap(), 0);
  // The current point lives in the shared Graphic.
  static_cast<PS&>(vos).moveto(5, 5);
  // The copy's scale of 2 turns 5 into pixel 10, and the original sees that pixel although its own
  // matrix is unscaled.
  EXPECT_EQ(f.legacy->currentdevicex(), 10.0);
}

// The same call means different things: PS_Legacy reads 2 as 2 percent and gets a = 2, while the
// copy reads it as a factor and gets a = 200. Code that draws through the PS interface has to know
// which one it holds.
TEST(LegacyPage, ScaleIsPercentOnLegacyAndAFactorOnTheCopy) {
  LegacyFixture f;
  PS& legacy = *f.legacy;
  PS& vos = f.Vos();
  legacy.scale(2, 2);
  vos.scale(2, 2);
  EXPECT_EQ(f.legacy->fixedmatrix().a, 2);
  EXPECT_EQ(f.legacy->fixedmatrix().d, -2);
  EXPECT_EQ(f.vos->fixedmatrix().a, 200);
  EXPECT_EQ(f.vos->fixedmatrix().d, -200);
}

// The translation is rounded in hundredths with ps_legacy_round: 0.004 is 0.4 and becomes 0, while
// 0.005 is 0.5 and becomes 1, read back as 0.01. defaultmatrix does not return the matrix just
// set.
TEST(LegacyPage, SetmatrixRoundsTheTranslationToHundredths) {
  LegacyFixture f;
  const double m1[6] = {1, 0, 0, 1, 0.004, 0.005};
  f.legacy->setmatrix(m1);
  EXPECT_EQ(f.legacy->fixedmatrix().tx, 0);
  EXPECT_EQ(f.legacy->fixedmatrix().ty, 1);
  double back[6];
  f.legacy->currentmatrix(back);
  EXPECT_DOUBLE_EQ(back[5], 0.01);
  f.legacy->defaultmatrix(back);
  EXPECT_EQ(back[0], 1.0);
  EXPECT_EQ(back[5], 0.0);
}

// Half a pixel is added and the result rounded down to a whole pixel: 149 + 50 = 199 gives 100,
// 150 + 50 gives 200, and -150 + 50 gives -100.
TEST(LegacyPage, TranslateFitToRaster) {
  LegacyFixture f;
  for (const auto& c : {std::pair<double, int32_t>{1.49, 100}, {1.50, 200}, {-1.50, -100}}) {
    const double m[6] = {1, 0, 0, 1, c.first, 0};
    f.legacy->setmatrix(m);
    f.legacy->translate_fit_to_raster();
    EXPECT_EQ(f.legacy->fixedmatrix().tx, c.second) << c.first;
  }
}

// The page size is in user units and the expected matrix in the fixed-point form. The name becomes
// part of the test's name, so it must be unique and consist of letters and digits.
struct PageCase {
  const char* name;
  uint32_t position, scaling;
  double pw, ph;
  FixedMatrix expect;
};

class PageSetup : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageSetup, MatrixAfterSetupscreen) {
  LegacyFixture f;
  const PageCase& c = GetParam();
  f.legacy->setupscreen(c.position, c.scaling, 1, c.pw, c.ph);
  const FixedMatrix& m = f.legacy->fixedmatrix();
  EXPECT_EQ(m.a, c.expect.a);
  EXPECT_EQ(m.b, c.expect.b);
  EXPECT_EQ(m.c, c.expect.c);
  EXPECT_EQ(m.d, c.expect.d);
  EXPECT_EQ(m.tx, c.expect.tx);
  EXPECT_EQ(m.ty, c.expect.ty);
  // The page size is kept even where the position mode leaves it out of the matrix.
  double w = 0, h = 0;
  f.legacy->currentpagesize(&w, &h);
  EXPECT_EQ(w, c.pw);
  EXPECT_EQ(h, c.ph);
}

// A 320 x 120 page on 640 x 480 could grow by 2 in x and 4 in y. Proportional scaling takes the
// smaller factor, 2, which leaves 240 rows spare; centring moves the origin up by half of them,
// 479 - 120 = 359, hence 35900. Best fit takes both factors. Unscaled and centred, tx is (640 -
// 320) / 2 = 160 and ty is 479 - 180 = 299.
INSTANTIATE_TEST_SUITE_P(
    Legacy, PageSetup,
    ::testing::Values(
        PageCase{"PositionZeroIsTheDeviceMatrix", 0, 2, 320, 120, {100, 0, 0, -100, 0, 47900}},
        PageCase{"PageLikeScreenProportional", 1, 2, 640, 480, {100, 0, 0, -100, 0, 47900}},
        PageCase{"PageLikeScreenBestFit", 1, 3, 640, 480, {100, 0, 0, -100, 0, 47900}},
        PageCase{"ProportionalCentred", 1, 2, 320, 120, {200, 0, 0, -200, 0, 35900}},
        PageCase{"ProportionalLeftBottom", 2, 2, 320, 120, {200, 0, 0, -200, 0, 47900}},
        PageCase{"BestFitStretches", 1, 3, 320, 120, {200, 0, 0, -400, 0, 47900}},
        PageCase{"ParentOnHomeKeepsScale", 1, 1, 320, 120, {100, 0, 0, -100, 16000, 29900}},
        PageCase{"UnknownModeCentresUnscaled", 1, 7, 320, 120, {100, 0, 0, -100, 16000, 29900}}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// Outside the home project, scaling mode 1 takes over the fit that setscalingmode stored, here 640
// / 320 = 2. A page as large as the screen must set the stored fit back to 1, or the old factor
// would carry over.
TEST(LegacyPage, ParentScalingOutsideHomeUsesTheStoredFit) {
  LegacyFixture f;
  f.legacy->setupscreen(0, 0, 0, 320, 240);
  f.legacy->setscalingmode(2);  // fit 2.0, offset (640 - 1 - 640) / 2 -> 0
  f.legacy->setupscreen(1, 1, 0, 320, 240);
  EXPECT_EQ(f.legacy->fixedmatrix().a, 200);
  EXPECT_EQ(f.legacy->fixedmatrix().d, -200);
  f.legacy->setupscreen(0, 0, 0, 640, 480);
  f.legacy->setscalingmode(2);  // page equals the screen: fit 1.0 again
  f.legacy->setupscreen(1, 1, 0, 640, 480);
  EXPECT_EQ(f.legacy->fixedmatrix().a, 100);
}

TEST(LegacyPage, InitgraphicsCentresAndResetsColourAndPoint) {
  LegacyFixture f;
  f.legacy->moveto(10, 10);
  f.legacy->setlinewidth(5);
  f.legacy->initgraphics();
  // The outputs start at -1 so that a call that wrote nothing would fail the test.
  double x = -1, y = -1, w = 0;
  f.legacy->currentpoint(&x, &y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  f.legacy->currentlinewidth(&w);
  EXPECT_EQ(w, 1.0);
  double r, g, b;
  f.legacy->currentrgbcolor(&r, &g, &b);
  EXPECT_NEAR(r + g + b, 3.0, 0.05);  // foreground base colour: white
}

// Only the palette index is stored. Reading the colour back gives the palette's entry, which need
// not equal the requested colour, hence the tolerances.
TEST(LegacyColour, RgbGoesThroughThePalette) {
  LegacyFixture f;
  f.legacy->setrgbcolor(1, 0, 0);
  const uint8_t index = f.legacy->graphic()->currentcolor();
  EXPECT_EQ(index, graph_rgb_to_color(1, 0, 0));
  double r, g, b;
  f.legacy->currentrgbcolor(&r, &g, &b);
  EXPECT_GT(r, 0.9);
  EXPECT_LT(g + b, 0.1);
  // In 16-colour mode an index goes to the Graphic as it is; 16 and 17 become white and black.
  graph_set_palette256(0);
  f.legacy->setcolorindex(5);
  EXPECT_EQ(f.legacy->graphic()->currentcolor(), 5);
  f.legacy->setcolorindex(16);
  EXPECT_EQ(f.legacy->graphic()->currentcolor(), 15);
  // The 256-colour mode is put back because the switch is not tied to this fixture.
  graph_set_palette256(1);
}

// Each character is 8 pixels wide in this font: "abc" measures 24, and "ab" moves the point from
// 10 to 26. An empty string has no width but still the font's height. movetodevice draws elsewhere
// and must leave the current point alone.
TEST(LegacyText, ShowAdvancesAndStringwidthUsesTheFont) {
  graph_fonts_reset();
  LegacyFixture f;
  ASSERT_EQ(f.legacy->selectfont("default8859-1", 1.2), 0);
  double w = -1, h = -1;
  f.legacy->stringwidth("", &w, &h);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(h, 20.0);
  f.legacy->stringwidth("abc", &w, &h);
  EXPECT_EQ(w, 24.0);
  f.legacy->moveto(10, 100);
  f.legacy->show("ab");
  EXPECT_EQ(f.legacy->currentdevicex(), 26.0);
  EXPECT_EQ(f.legacy->currentdevicey(), 379.0);
  f.legacy->movetodevice("x", 300, 300);
  EXPECT_EQ(f.legacy->currentdevicex(), 26.0);
  EXPECT_NE(f.legacy->selectfont("../../etc/passwd", 1), 0);
  graph_fonts_reset();
}

TEST(LegacyImage, ShowBitmapAtTheCurrentPoint) {
  LegacyFixture f;
  f.legacy->graphic()->erasepage(0);
  // Copy mode writes the indices unchanged, so they can be compared directly.
  f.legacy->setrastermode(kRasterCopy);
  f.legacy->moveto(2, 479);  // device (2, 0)
  const uint8_t px[6] = {1, 2, 3, 4, 5, 6};
  // The position arguments (99, 99) have no effect: the upper left pixel goes to the current
  // point, which puts the last one, column 2 of row 1, at (4, 1).
  EXPECT_EQ(f.legacy->show_bitmap(99, 99, 3, 2, 0, 0, px, nullptr), 0u);
  EXPECT_EQ(f.at(2, 0), 1);
  EXPECT_EQ(f.at(4, 1), 6);
}

TEST(LegacyPages, CopypageShowsTheDrawPageAndAlternates) {
  LegacyFixture f;
  graph_select_draw_page(1, f.screen);
  // Choosing the draw page does not redirect the back-end, so its buffer has to be set to match;
  // copypage then keeps the two in step.
  f.legacy->setbuffer(graph_get_page_buffer(1, f.screen));
  uint8_t* first = f.legacy->graphic()->buffer();
  EXPECT_EQ(f.legacy->copypage(), 0u);
  ASSERT_EQ(f.host.frames.size(), 1u);
  EXPECT_EQ(f.host.frames[0], first);
  EXPECT_EQ(graph_get_draw_page(f.screen), 2u);
  EXPECT_EQ(f.legacy->graphic()->buffer(), graph_get_page_buffer(2, f.screen));
  f.legacy->copypage();
  EXPECT_EQ(graph_get_draw_page(f.screen), 1u);
  EXPECT_EQ(f.host.frames.back(), graph_get_page_buffer(2, f.screen));
}

// The callback captures nothing, so its arguments are collected here. The list outlives a test and
// has to be cleared first.
std::vector<uint32_t>& Flips() {
  static std::vector<uint32_t> arguments;
  return arguments;
}

// Two containers exist at once, and only the first has a flip. Its result must come back from
// copypage unchanged, and the second container's copypage must not add a call.
TEST(LegacyPages, CopypageHandsThePageToTheFlipOfItsOwnContainer) {
  Flips().clear();
  RuntimeContainerServices services;
  services.page_flip = [](PsBackendHost&, uint32_t argument) -> uint32_t {
    Flips().push_back(argument);
    return 0x55u;
  };
  LegacyFixture flipping(640, 480, services);
  LegacyFixture own;
  graph_select_draw_page(1, own.screen);
  EXPECT_EQ(flipping.legacy->copypage(), 0x55u);
  EXPECT_EQ(Flips(), std::vector<uint32_t>{1});
  EXPECT_TRUE(flipping.host.frames.empty());  // the flip shows the page, not the back-end
  // The container without a flip shows its own draw page and alternates.
  EXPECT_EQ(own.legacy->copypage(), 0u);
  EXPECT_EQ(own.host.frames.size(), 1u);
  EXPECT_EQ(graph_get_draw_page(own.screen), 2u);
  EXPECT_EQ(Flips().size(), 1u);
}

TEST(LegacyPages, ErasepageUsesTheBackground) {
  LegacyFixture f;
  // Filling with another index first shows that erasepage really writes, as long as the background
  // is not 7 itself.
  f.legacy->graphic()->erasepage(7);
  f.legacy->erasepage();
  EXPECT_EQ(f.at(0, 0), graph_get_background_color(f.screen));
}

// A dump without a name goes to the system's temporary folder under the settings' root.
TEST(LegacyPages, GeneratedDumpNamesCycleThroughTwentyInTheTemporaryFolder) {
  vemtic::test::TempRoot root;
  root.Prepare("/tmp/Legacy_0.ppm");  // makes the folder
  const std::string folder = root.path() + "/tmp";
  LegacyFixture f(4, 2);
  // Twenty-one dumps use every number from 0 to 19, wherever the counter starts, and one name is
  // written twice.
  for (int i = 0; i < 21; ++i) f.legacy->dumpppm("");
  std::ifstream first(folder + "/Legacy_0.ppm", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.substr(0, 11), "P6\n4 2\n255\n");
  // The header takes 11 bytes, followed by 3 bytes for each of the 4 * 2 pixels.
  EXPECT_EQ(text.size(), 11u + 4 * 2 * 3);
  std::ifstream last(folder + "/Legacy_19.ppm");
  EXPECT_TRUE(last.good());
  std::ifstream none(folder + "/Legacy_20.ppm");
  EXPECT_FALSE(none.good());
  f.legacy->dumpppm((root.path() + "/missing/dir/x.ppm").c_str());  // silently skipped
}

TEST(LegacyCursor, DrawsOnTheContainersLegacyScreen) {
  // The cursor maps into a 768-row screen: a 640 x 768 legacy screen here.
  LegacyFixture f(640, 768);
  f.legacy->graphic()->erasepage(0);
  Cursor c(ps_cursor_target_of_container, &f.container);
  c.Show();
  c.Draw(0, 100);
  // The page was erased to 0, so this bit can only come from the cursor, and Hide must take it off
  // again.
  EXPECT_EQ(f.at(0, 244) & 0x10, 0x10);
  c.Hide();
  EXPECT_EQ(f.at(0, 244) & 0x10, 0);
}

}  // namespace
