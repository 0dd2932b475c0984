// Raster modes: the byte each mode's pixel, background and span operation leaves, mode
// selection, rotation, zoom, hit testing, colours and clipping of every mode.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "graphic_fixture.h"

namespace {

// One row of the table. target fills the page before drawing, color and layer are set on the
// Graphic, and the after_ values are the bytes expected where the pixel, the background pixel and
// the span went. An operation that leaves the page alone in some mode is written as an after_
// value equal to target, as in mode 5.
struct RasterCase {
  uint16_t mode;
  uint32_t palette256;
  uint8_t target, color, layer;
  uint8_t after_pixel, after_background, after_span;
};

// Builds the test name from every input of the row, because gtest wants unique names and a mode
// can occur more than once with another target. Only letters, digits and underscores are used: the
// first row becomes mode0_p16_t7A_c03_l20.
std::string Name(const ::testing::TestParamInfo<RasterCase>& info) {
  const RasterCase& c = info.param;
  char buf[64];
  snprintf(buf, sizeof buf, "mode%u_p%u_t%02X_c%02X_l%02X", c.mode, c.palette256 ? 256 : 16, c.target, c.color,
           c.layer);
  return buf;
}

class RasterTable : public ::testing::TestWithParam<RasterCase> {};

// The three operations go to places that do not overlap, so one page shows all three results: the
// pixel at (1, 0), the background at (3, 0) and the span in row 1.
TEST_P(RasterTable, ByteAfterEachOperation) {
  const RasterCase& c = GetParam();
  Canvas cv(8, 2, c.palette256, c.target);
  Graphic& g = *cv.g;
  ASSERT_EQ(g.setcolor(c.color), 0u);
  // In 256-colour mode the layer stays 0 whatever is set here, so the rows with layer 0xE0 still
  // expect 0x04 without layer bits.
  g.setlayer(c.layer);
  ASSERT_EQ(g.setrastermode(c.mode), c.mode);
  g.drawpixel(1, 0);
  g.drawbackground(3, 0);
  g.drawspan(2, 5, 1);
  EXPECT_EQ(cv.at(1, 0), c.after_pixel);
  EXPECT_EQ(cv.at(3, 0), c.after_background);
  // Both ends of a span belong to it: 2 to 5 are four pixels.
  for (int x = 2; x <= 5; ++x) EXPECT_EQ(cv.at(x, 1), c.after_span) << x;
  // Nothing else moved.
  for (int x : {0, 2, 4, 5, 6, 7}) EXPECT_EQ(cv.at(x, 0), c.target) << x;
  for (int x : {0, 1, 6, 7}) EXPECT_EQ(cv.at(x, 1), c.target) << x;
}

// 16-colour mode, colour 3 on layer 0x20: pixel 0x23, copy keeps 0xD0, layer_clear 0xDF.
//   copy/colour 0x7A -> 0x73, toggle -> 0x53, erase -> 0x5A, set-layer 0x9A -> 0xBA, store -> 0x23.
// 256-colour mode, colour 0x04 (blue, index 1 of the 16 colours) on 0xAC (index 7): a pixel byte
//   is one palette index, so copy, colour, set-layer and store put 0x04 whole, the erasing
//   operations the erase colour (black 0xD8 unless set), toggle -> 0xA4.
INSTANTIATE_TEST_SUITE_P(
    Modes, RasterTable,
    ::testing::Values(
        RasterCase{0, 0, 0x7A, 3, 0x20, 0x73, 0x7A, 0x73}, RasterCase{1, 0, 0x7A, 3, 0x20, 0x73, 0x5A, 0x73},
        RasterCase{2, 0, 0x7A, 3, 0x20, 0x53, 0x7A, 0x53}, RasterCase{2, 0, 0x9A, 3, 0x20, 0xB3, 0x9A, 0xB3},
        RasterCase{3, 0, 0x7A, 3, 0x20, 0x5A, 0x7A, 0x5A}, RasterCase{4, 0, 0x7A, 3, 0x20, 0x23, 0x7A, 0x23},
        RasterCase{5, 0, 0x7A, 3, 0x20, 0x7A, 0x7A, 0x7A}, RasterCase{6, 0, 0x7A, 3, 0x20, 0x23, 0x7A, 0x23},
        RasterCase{33, 0, 0x9A, 3, 0x20, 0xBA, 0x9A, 0xBA}, RasterCase{33, 0, 0x7A, 3, 0x20, 0x7A, 0x5A, 0x7A},
        RasterCase{128, 0, 0x7A, 3, 0x20, 0x7A, 0x73, 0x7A}, RasterCase{129, 0, 0x7A, 3, 0x20, 0x5A, 0x73, 0x5A},
        RasterCase{130, 0, 0x7A, 3, 0x20, 0x7A, 0x53, 0x7A}, RasterCase{131, 0, 0x7A, 3, 0x20, 0x7A, 0x5A, 0x7A},
        RasterCase{240, 0, 0x7A, 3, 0x20, 0x7A, 0x7A, 0x7A}, RasterCase{1, 0, 0x05, 0x0F, 0xE0, 0xEF, 0x05, 0xEF},
        RasterCase{0, 0, 0x15, 0x09, 0x00, 0x19, 0x15, 0x19}, RasterCase{2, 0, 0xF5, 0x09, 0x60, 0x99, 0xF5, 0x99},
        RasterCase{0, 1, 0xAC, 0x04, 0x00, 0x04, 0xAC, 0x04}, RasterCase{1, 1, 0xAC, 0x04, 0x00, 0x04, 0xD8, 0x04},
        RasterCase{2, 1, 0xAC, 0x04, 0x00, 0xA4, 0xAC, 0xA4}, RasterCase{3, 1, 0xAC, 0x04, 0x00, 0xD8, 0xAC, 0xD8},
        RasterCase{6, 1, 0xAC, 0x04, 0x00, 0x04, 0xAC, 0x04}, RasterCase{33, 1, 0xAC, 0x04, 0xE0, 0x04, 0xD8, 0x04},
        RasterCase{128, 1, 0xAC, 0x04, 0x00, 0xAC, 0x04, 0xAC}, RasterCase{129, 1, 0xAC, 0x04, 0xE0, 0xD8, 0x04, 0xD8},
        RasterCase{131, 1, 0xAC, 0x04, 0x00, 0xAC, 0xD8, 0xAC}),
    Name);

// A Graphic with a page starts in mode 6. setrastermode returns the mode in force after the call,
// so a refused number is recognised by getting the earlier mode back: 7 and 16 return 6, and 200
// returns the 2 set just before.
TEST(RasterMode, UnknownModeKeepsTheModeInForce) {
  Canvas cv(4, 4, 1);
  EXPECT_EQ(cv.g->currentrastermode(), 6);
  EXPECT_EQ(cv.g->setrastermode(7), 6);
  EXPECT_EQ(cv.g->setrastermode(16), 6);
  EXPECT_EQ(cv.g->setrastermode(2), 2);
  EXPECT_EQ(cv.g->setrastermode(200), 2);
}

// Without a page the mode is pinned to 240, and even numbers that are otherwise valid are answered
// with 240. Taking the page away with setbuffer(nullptr) leads to the same state.
TEST(RasterMode, NoBufferTurnsDrawingOff) {
  graph_set_palette256(1);
  Graphic g(4, 4, nullptr);
  for (uint16_t m : {0, 1, 4, 6, 33, 129, 7}) EXPECT_EQ(g.setrastermode(m), 240) << m;
  // There is no page to inspect here, so these calls pass by not touching the null pointer.
  g.drawpixel(1, 1);
  g.drawspan(0, 3, 1);
  g.rectfill(0, 0, 3, 3);
  g.floodfill(1, 1);
  g.erasepage(3);
  EXPECT_EQ(g.clear(), 0);

  Canvas cv(4, 4, 1);
  cv.g->setbuffer(nullptr);
  EXPECT_EQ(cv.g->currentrastermode(), 240);
  cv.g->drawpixel(1, 1);
  // The Canvas still owns the detached page, which shows that drawpixel no longer reaches it.
  EXPECT_EQ(cv.Count(), 0u);
}

TEST(RasterMode, EachGraphicKeepsItsOwnOperations) {
  Canvas cv(4, 4, 1);
  Graphic off(4, 4, nullptr);  // drawing off here must not silence the other one
  // Without a page this leaves off in mode 240, while cv.g must stay in its starting mode 6 and
  // store 200 whole.
  off.setrastermode(1);
  cv.g->setcolor(200);
  cv.g->drawpixel(2, 2);
  EXPECT_EQ(cv.at(2, 2), 200);
}

// A refused colour returns 0x4700000C and leaves the current colour at 9. The largest accepted
// value, 255, is kept whole in 256-colour mode and becomes 15 in 16-colour mode.
TEST(Colors, ValuesAbove255AreRefused) {
  for (uint32_t p256 : {1u, 0u}) {
    Canvas cv(4, 4, p256);
    Graphic& g = *cv.g;
    ASSERT_EQ(g.setcolor(9), 0u);
    EXPECT_EQ(g.setcolor(300), 0x4700000Cu);
    EXPECT_EQ(g.setcolor(256), 0x4700000Cu);
    // Read as a signed number this is -1, which would slip through a check against the upper limit
    // alone.
    EXPECT_EQ(g.setcolor(0xFFFFFFFF), 0x4700000Cu);
    EXPECT_EQ(g.currentcolor(), 9);
    EXPECT_EQ(g.setcolor(255), 0u);
    EXPECT_EQ(g.currentcolor(), p256 ? 255 : 15);
  }
}

// In 16-colour mode a pixel byte is layer plus colour, so the defaults 0x20 and 15 give 0x2F. Low
// bits passed to setlayer are dropped (0x47 becomes 0x40) and cannot disturb the colour. In
// 256-colour mode the layer remains 0.
TEST(Colors, InitialColourAndLayer) {
  Canvas c16(4, 4, 0);
  EXPECT_EQ(c16.g->currentcolor(), 15);
  EXPECT_EQ(c16.g->currentlayer(), 0x20);
  c16.g->drawpixel(0, 0);
  EXPECT_EQ(c16.at(0, 0), 0x2F);
  c16.g->setlayer(0x47);
  EXPECT_EQ(c16.g->currentlayer(), 0x40);
  Canvas c256(4, 4, 1);
  EXPECT_EQ(c256.g->currentlayer(), 0);
  c256.g->setlayer(0x40);
  EXPECT_EQ(c256.g->currentlayer(), 0);
}

// 256-colour mode erases to the erase colour; 16-colour mode erases layer bits whatever it is.
TEST(Colors, EraseColourOf256ColourMode) {
  // The span over 0xAC becomes the erase colour 223 (0xDF) with the 256-colour palette. With 16
  // colours only the layer bits 0xA0 are cleared, which leaves 0x0C.
  for (uint32_t p256 : {1u, 0u}) {
    Canvas cv(4, 1, p256, 0xAC);
    Graphic& g = *cv.g;
    g.seterasecolor(223);
    g.setlayer(0xA0);
    ASSERT_EQ(g.setrastermode(3), 3);
    g.drawspan(0, 3, 0);
    EXPECT_EQ(cv.at(2, 0), p256 ? 0xDF : 0x0C) << p256;
  }
}

TEST(Orientation, RotatedPageAddressing) {
  Canvas cv(6, 4, 1);
  Graphic& g = *cv.g;
  g.setcolor(7);
  g.setrastermode(4);
  g.setorientation(1);
  // The rotated address is byte 10, where unrotated addressing would give 1 * 6 + 2 = 8. The page
  // is not square, so mixing up width and height shows as well.
  g.drawpixel(2, 1);
  // Byte x * height + (height - 1 - y).
  EXPECT_EQ(cv.page()[2 * 4 + (4 - 1 - 1)], 7);
  EXPECT_EQ(cv.Count(), 1u);
  // Mode 6 ignores the orientation.
  g.setrastermode(6);
  g.setcolor(8);
  g.drawpixel(2, 1);
  EXPECT_EQ(cv.at(2, 1), 8);
}

// With a shadow buffer set, mode 0 writes the plain byte to the source page and renders it scaled
// into the target page, so both pages are checked.
TEST(Zoom, PixelIsRenderedAntiAliasedIntoTheTarget) {
  graph_set_palette256(0);
  std::vector<uint8_t> target(1024 * 768, 0), source(1024 * 768, 0);
  Graphic g(1024, 768, target.data(), nullptr);
  g.setshadowbuffer(source.data());
  g.setcolor(3);
  g.setlayer(0x20);
  g.setrastermode(0);
  EXPECT_EQ(g.setzoom(160, 1), 0);
  EXPECT_EQ(g.currentzoom(), 160);
  EXPECT_EQ(g.currentzoom2(), 160);
  // At 160 percent the source pixel covers 16.0 to 17.6 in both directions. It therefore touches
  // target columns and rows 16 and 17 and no others, which is why exactly four bytes change.
  g.drawpixel(10, 10);
  EXPECT_EQ(source[10 + 1024 * 10], 0x23);
  // Source (10, 10) lands on target (16, 16); coverage 100, 60, 60 and 36 hundredths.
  EXPECT_EQ(target[16 * 1024 + 16], 0x2F);
  EXPECT_EQ(target[16 * 1024 + 17], 0x2A);
  EXPECT_EQ(target[17 * 1024 + 16], 0x2A);
  EXPECT_EQ(target[17 * 1024 + 17], 0x26);
  size_t changed = 0;
  for (uint8_t v : target) changed += v != 0;
  EXPECT_EQ(changed, 4u);
  // The vertical offset centres 480 rows in 768 for 120 percent.
  g.setzoom(120, 0);
  EXPECT_EQ(g.currentzoom2(), 160);
  g.drawpixel(0, 0);
  EXPECT_NE(target[96 * 1024 + 0], 0);
  // Mode 4 ignores the zoom.
  g.setrastermode(4);
  // Target row 5 lies above the 96-row offset, so nothing drawn before can have set this byte.
  g.drawpixel(5, 5);
  EXPECT_EQ(target[5 * 1024 + 5], 0x23);
}

TEST(Zoom, RefreshRendersTheWholeSourcePage) {
  graph_set_palette256(0);
  std::vector<uint8_t> target(1024 * 768, 0), source(1024 * 768, 0);
  Graphic g(1024, 768, target.data(), nullptr);
  g.setshadowbuffer(source.data());
  g.setzoom(160, 0);
  // 640 x 480 source pixels at 160 percent fill the 1024 x 768 target. Source row 479 spans target
  // rows 766.4 to 768, so row 767 is fully covered (15) and row 766 to 60 percent (10).
  for (int x = 0; x < 640; ++x) source[479 * 1024 + x] = 0x1F;
  g.zoomrefresh();
  EXPECT_EQ(target[767 * 1024 + 100] & 0x0F, 15);  // fully covered by source columns 62 and 63
  EXPECT_EQ(target[766 * 1024 + 100] & 0x0F, 10);
  EXPECT_EQ(target[10 * 1024 + 100], 0);
  // Re-rendering at any zoom stays inside the page (the vectors are exactly one page: ASan).
  for (uint16_t z : {0, 50, 100, 65535}) {
    g.setzoom(z, 0);
    g.zoompixel(100, 479);
    g.zoompixel(639, 0);
    g.zoompixel(639, 479);
  }
}

// Mode 5 only probes. A radius of -1 selects the rectangle, which reaches from the position to
// position plus size with both ends included: x = 15 hits, x = 16 does not. A hit stays set until
// resethit, hence the reset before the next miss is checked.
TEST(Probe, RectangleProbeSetsHitWithoutDrawing) {
  Canvas cv(40, 40, 1, 0);
  Graphic& g = *cv.g;
  g.setrastermode(5);
  g.setprobe(10, 10, -1, 5, 5);
  g.drawline(0, 0, 5, 5);
  EXPECT_EQ(g.hit(), 0u);
  g.drawline(0, 12, 39, 12);
  EXPECT_EQ(g.hit(), 1u);
  EXPECT_EQ(cv.Count(), 0u);
  g.resethit();
  g.drawline(16, 0, 16, 39);
  EXPECT_EQ(g.hit(), 0u);
  g.drawline(15, 0, 15, 39);
  EXPECT_EQ(g.hit(), 1u);
}

TEST(Probe, DiscProbeAndCallbackOnBackground) {
  // The callback captures nothing, so the list has to be static. It is cleared because it outlives
  // the test when gtest repeats it in one process.
  static std::vector<std::pair<int, int>> calls;
  calls.clear();
  Canvas cv(40, 40, 1, 0);
  Graphic& g = *cv.g;
  g.setrastermode(5);
  g.setprobe(20, 20, 3, 0, 0);
  g.sethitcallback([](int32_t x, int32_t y, int32_t flag) {
    EXPECT_EQ(flag, 1);
    calls.push_back({x, y});
  });
  g.drawpixel(23, 20);
  EXPECT_EQ(g.hit(), 1u);
  EXPECT_TRUE(calls.empty());  // the pixel operation only sets the flag
  g.resethit();
  g.drawpixel(23, 21);  // 9 + 1 > 9
  EXPECT_EQ(g.hit(), 0u);
  const uint8_t mask[3] = {0, 1, 0};
  // The mask covers x = 21 to 23. Its zero entries run the background operation, which calls the
  // callback at 21 and 23; the entry 1 at x = 22 runs the pixel operation and is not reported.
  g.drawmask(3, 1, mask, 21, 20);
  EXPECT_EQ(g.hit(), 1u);
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{21, 20}, {23, 20}}));
  // Probes outside the target are ignored, far-away probes do not overflow.
  g.resethit();
  // The vertical distance from row 39 to this centre is 2^31 + 39 and the squared radius is 2^60,
  // so neither fits in 32 bits.
  g.setprobe(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 1 << 30, 0, 0);
  g.drawspan(0, 39, 39);
  g.drawpixel(-1, 0);
  EXPECT_EQ(g.hit(), 0u);
  EXPECT_EQ(cv.Count(), 0u);
}

// Every mode, orientation and zoom clips to the page, whatever the coordinates.
TEST(Clipping, NoModeWritesOutsideThePage) {
  // Held in 64 bits, so that -kFar - 1 below is the smallest 32-bit value and x + 50 does not
  // overflow in the test itself.
  const int64_t kFar = std::numeric_limits<int32_t>::max();
  for (uint32_t p256 : {0u, 1u}) {
    for (uint16_t mode : {0, 1, 2, 3, 4, 5, 6, 33, 128, 129, 130, 131}) {
      for (uint32_t orientation : {0u, 1u}) {
        for (uint16_t zoom : {100, 160}) {
          Canvas cv(37, 23, p256, 0x11);
          Graphic& g = *cv.g;
          // Exactly as large as the page, so a write past its end is visible to the sanitizer; the
          // guard bytes surround the target page only.
          std::vector<uint8_t> source(37 * 23, 0x11);
          g.setshadowbuffer(source.data());
          g.setrastermode(mode);
          g.setorientation(orientation);
          g.setzoom(zoom, 1);
          g.setcolor(9);
          // The list steps over the right edge (36 is the last column, 37 the first outside) and
          // goes to both ends of the 32-bit range. It serves for y too, where 36 is already
          // outside.
          const int64_t xs[] = {-kFar - 1, -1000, -1, 0, 36, 37, 40, 1000, kFar};
          for (int64_t x : xs) {
            for (int64_t y : xs) {
              g.drawpixel(x, y);
              g.drawbackground(x, y);
              g.drawspan(x, x + 50, y);
              g.drawspan(-kFar, kFar, y);
            }
          }
          g.rectfill(std::numeric_limits<int32_t>::min(), -5, std::numeric_limits<int32_t>::max(), 100);
          g.drawline(-1000, -1000, 1000, 1000);
          g.drawline(std::numeric_limits<int32_t>::min(), 3, std::numeric_limits<int32_t>::max(), 9);
          g.circle(18, 11, 30);
          const uint8_t mask[4] = {1, 0, 1, 0};
          // Unrotated, only one of the four mask pixels falls on the page, here and in the next
          // call at the opposite corner.
          g.drawmask(2, 2, mask, 36, 22);
          g.drawmask(2, 2, mask, -1, -1);
          g.drawmaskscaled(8, 8, mask, 33, 19, 4);
          g.moveto(30, 15);
          std::vector<uint8_t> icon(800, 0x5A);
          g.drawicon(icon.data());
          std::vector<uint8_t> px(100, 3);
          g.putpixels(10, 10, px.data());
          g.putimage(10, 10, px.data(), 2);
          // Each combination has a Canvas of its own, so damaged guards belong to the combination
          // printed here.
          ASSERT_TRUE(cv.GuardsIntact()) << "mode " << mode << " orientation " << orientation << " zoom " << zoom
                                         << " palette " << p256;
        }
      }
    }
  }
}

}  // namespace
