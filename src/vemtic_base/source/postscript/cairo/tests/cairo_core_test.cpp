// The cairo engine's graphics state, page set-up, matrices, snapping, painting, clipping,
// dashes, gradients and images, drawn into a real cairo image surface.
#include <gtest/gtest.h>

#include <cmath>

#include "cairo_fixture.h"
#include "ps_engines/ps_engine_table.h"

namespace {

// The offsets are distances from the surface's lower left corner, in pixels. The test turns
// offset_y into the matrix's downward y, so a case can be written without thinking about the flip.
struct PageCase {
  const char* name;
  double surface_w, surface_h, page_w, page_h;
  uint32_t position, mode;
  double scale, offset_x, offset_y;
};

class PageSetup : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageSetup, PlacesThePageOnTheSurface) {
  const PageCase& c = GetParam();
  CairoFbFixture f(c.surface_w, c.surface_h);
  f.fb->setupscreen(c.position, c.mode, 0, c.page_w, c.page_h);
  double m[6];
  f.fb->currentmatrix(m);
  EXPECT_DOUBLE_EQ(m[0], c.scale);
  EXPECT_DOUBLE_EQ(m[3], -c.scale);
  EXPECT_DOUBLE_EQ(m[4], c.offset_x);
  // Device rows count down from the top and the last one is height - 1. For the centred 320 by 240
  // page that is 480 - 1 - 119.5 = 359.5.
  EXPECT_DOUBLE_EQ(m[5], c.surface_h - 1.0 - c.offset_y);
}

// Centring takes half of what is left of size - 1: (640 - 1 - 320) * 0.5 = 159.5. A page that
// fills the surface would get -0.5 by this formula, but 0 is expected. In the last case 640 / 480
// = 1.333 is cut to 1.33, which leaves margins of 0.3 and 0.1.
INSTANTIATE_TEST_SUITE_P(
    Cairo, PageSetup,
    ::testing::Values(PageCase{"SameSize", 640, 480, 640, 480, 1, 2, 1.0, 0, 0},
                      PageCase{"ProportionalFit", 640, 480, 320, 240, 1, 2, 2.0, 0, 0},
                      PageCase{"UnscaledCentred", 640, 480, 320, 240, 1, 4, 1.0, 159.5, 119.5},
                      PageCase{"UnscaledLeftBottom", 640, 480, 320, 240, 2, 4, 1.0, 0, 0},
                      PageCase{"FitTruncated", 640, 480, 480, 360, 1, 2, 1.33, (640 - 1 - 480 * 1.33) * 0.5,
                               (480 - 1 - 360 * 1.33) * 0.5}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(CairoPage, FitScaleTruncatesToHundredths) {
  struct {
    double sw, sh, pw, ph, fit;
  } cases[] = {{1024, 768, 640, 480, 1.6}, {800, 600, 640, 480, 1.25}, {640, 480, 480, 360, 1.33}};
  for (const auto& c : cases) {
    CairoFbFixture f(c.sw, c.sh);
    // Mode 4 draws the page unscaled, yet the fit scale is still worked out and can be asked for.
    // It is cut, not rounded, to two decimals: 640 / 480 = 1.333 gives 1.33, while 1.6 and 1.25
    // come out whole.
    f.fb->setupscreen(1, 4, 0, c.pw, c.ph);
    EXPECT_DOUBLE_EQ(f.fb->currentfitscale(), c.fit) << c.sw << "x" << c.sh;
  }
}

TEST(CairoPage, InvalidOrUnchangedPageSizeDoesNothing) {
  CairoFbFixture f;
  f.fb->setupscreen(1, 4, 0, 320, 240);
  f.fb->translate(7, 7);
  f.fb->setupscreen(1, 4, 0, 320, 240);  // same size: the translation stays
  f.fb->setupscreen(1, 4, 0, 0, 240);    // no size
  double m[6], w, h;
  f.fb->currentmatrix(m);
  // A set-up that ran again would start from a fresh matrix and lose the 7. The call with width 0
  // is dropped before it can overwrite the stored 320 by 240.
  EXPECT_DOUBLE_EQ(m[4], 159.5 + 7);
  f.fb->currentpagesize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

TEST(CairoPage, OrientationTurnsThePageAndSwapsItsSize) {
  CairoFbFixture f;
  // The orientation has to be set before the page, because setupscreen reads it to swap the two
  // sizes.
  f.fb->setorientation(1);
  EXPECT_EQ(f.fb->currentorientation(), 1);
  f.fb->setupscreen(1, 4, 0, 480, 640);
  double w, h, dx, dy;
  f.fb->currentpagesize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // On the turned page x and y change places and the usual flip is gone: 10, 20 lands on 20, 10,
  // where an upright page of this size would give row 479 - 20 = 459.
  f.fb->transform(10, 20, &dx, &dy);
  EXPECT_DOUBLE_EQ(dx, 20);
  EXPECT_DOUBLE_EQ(dy, 10);
  // The same arguments differ from the stored (swapped) size: the matrix is set up again.
  f.fb->translate(5, 5);
  f.fb->setupscreen(1, 4, 0, 480, 640);
  f.fb->transform(10, 20, &dx, &dy);
  EXPECT_DOUBLE_EQ(dx, 20);
  EXPECT_DOUBLE_EQ(dy, 10);
}

TEST(CairoPage, StoredPlacementIsReusedOutsideTheHomeProject) {
  CairoFbFixture f;
  f.fb->setupscreen(1, 2, 1, 320, 240);  // home: fitted by 2
  f.fb->setscalingmode(2);
  // Scale 2 and y offset 480 - 1 - 0 = 479 can only come from the home page set up before, as this
  // call is given no page size of its own.
  f.fb->initmatrix(1, 1, 0);  // parent mode outside home: the stored placement
  double m[6];
  f.fb->currentmatrix(m);
  EXPECT_DOUBLE_EQ(m[0], 2.0);
  EXPECT_DOUBLE_EQ(m[5], 479.0);
}

TEST(CairoMatrix, ScaleZeroUsesTheAppliedPageScale) {
  CairoFbFixture f;
  f.fb->setupscreen(1, 2, 0, 320, 240);
  // A factor of 0 stands for the scale the page was fitted with. The page is fitted by 2 already,
  // so applying it once more gives 2 * 2 = 4.
  f.fb->scale(0, 0);
  double m[6];
  f.fb->currentmatrix(m);
  EXPECT_DOUBLE_EQ(m[0], 4.0);
  EXPECT_DOUBLE_EQ(m[3], -4.0);
}

// Cairo answers a matrix it can't invert with an error that stays with the context, after which
// nothing is drawn any more. The engine has to drop such matrices before cairo sees them.
TEST(CairoMatrix, SingularMatrixLeavesTheContextUsable) {
  CairoFbFixture f;
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  f.fb->setmatrix(zero);
  f.fb->scale(1e-9, 1e-9);
  EXPECT_EQ(cairo_status(f.fb->context()), CAIRO_STATUS_SUCCESS);
  f.fb->rectfill(0, 0, 10, 10);
  // The rectangle appears at full size, so neither the zero matrix nor the tiny scale took effect:
  // row 475 is user y 4, inside the 10 by 10 square.
  EXPECT_EQ(f.Pixel(5, 475), 0xFFFFFFFFu);
}

TEST(CairoMatrix, SetMatrixAndDefaultMatrix) {
  CairoFbFixture f;
  const double m[6] = {2, 0, 0, -2, 10, 400};
  f.fb->setmatrix(m);
  double back[6], def[6];
  f.fb->currentmatrix(back);
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(back[i], m[i]);
  f.fb->defaultmatrix(def);
  EXPECT_EQ(def[0], 1);
  EXPECT_EQ(def[3], 1);
  double x, y;
  // The inverse of the matrix set above: (30 - 10) / 2 = 10 and (380 - 400) / -2 = 10.
  f.fb->itransform(30, 380, &x, &y);
  EXPECT_DOUBLE_EQ(x, 10);
  EXPECT_DOUBLE_EQ(y, 10);
  EXPECT_DOUBLE_EQ(f.fb->devicedistancex(3, 0, 0.5), 3.0);
}

// The width is reported as it was asked for, 0, while the stroke still covers one row. User y 100
// is device y 379, the border between two rows; the line is moved to the middle of row 379 so that
// it doesn't half cover both.
TEST(CairoLines, ZeroWidthIsOneDevicePixel) {
  CairoFbFixture f;
  f.fb->setlinewidth(0);
  double w = -1;
  f.fb->currentlinewidth(&w);
  EXPECT_EQ(w, 0);
  f.fb->moveto(10, 100);
  f.fb->lineto(100, 100);
  f.fb->stroke();
  EXPECT_EQ(f.Pixel(50, 379), 0xFFFFFFFFu);
  EXPECT_EQ(f.Pixel(50, 378), 0u);
  EXPECT_EQ(f.Pixel(50, 380), 0u);
}

TEST(CairoLines, ThinStrokesLieOnPixelCentres) {
  struct {
    double width;
    bool full_row;
  } cases[] = {{1.0, true}, {1.5, true}, {1.6, false}};
  for (const auto& c : cases) {
    CairoFbFixture f;
    f.fb->setlinewidth(c.width);
    f.fb->moveto(10, 100.2);
    f.fb->lineto(100, 100.2);
    f.fb->stroke();
    EXPECT_EQ(CairoFbFixture::Alpha(f.Pixel(50, 379)) == 0xFF, c.full_row) << c.width;
  }
}

// The requested width and the one given to cairo are kept apart. At scale 0.5 a width of 0.2 would
// be 0.1 pixel, so cairo gets 1 / 0.5 = 2 units, but the caller still reads back 0.2 and a later
// scale can start from it.
TEST(CairoLines, ScalingUpKeepsTheRequestedWidth) {
  CairoFbFixture f;
  f.fb->setlinewidth(0.2);
  f.fb->scale(0.5, 0.5);
  double w;
  f.fb->currentlinewidth(&w);
  EXPECT_DOUBLE_EQ(w, 0.2);
  EXPECT_DOUBLE_EQ(cairo_get_line_width(f.fb->context()), 2.0);  // one device pixel in user units
}

// Cairo treats a relative step without a current point as an error that disables the context. The
// engine starts from the origin instead: rlineto(7, 8) ends at 7, 8, and the next step of 1, 1 is
// relative again and ends at x 8.
TEST(CairoPaths, RelativeOperationsWithoutCurrentPointAreAbsolute) {
  CairoFbFixture f;
  f.fb->newpath();
  f.fb->rmoveto(5, 5);
  double x, y;
  f.fb->currentpoint(&x, &y);
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 5);
  f.fb->newpath();
  f.fb->rlineto(7, 8);
  f.fb->currentpoint(&x, &y);
  EXPECT_DOUBLE_EQ(x, 7);
  EXPECT_DOUBLE_EQ(y, 8);
  f.fb->rlineto(1, 1);
  f.fb->currentpoint(&x, &y);
  EXPECT_DOUBLE_EQ(x, 8);
}

TEST(CairoPaths, InEofillTestsAndClearsThePath) {
  CairoFbFixture f;
  f.fb->moveto(0, 0);
  f.fb->lineto(100, 0);
  f.fb->lineto(100, 100);
  f.fb->lineto(0, 100);
  f.fb->closepath();
  // The test uses up the path just as a fill would, so the circle below starts a new one. If the
  // square were still there, 90, 90 would count as inside.
  EXPECT_EQ(f.fb->ineofill(50, 50), 1u);
  EXPECT_FALSE(cairo_has_current_point(f.fb->context()));
  f.fb->arc(50, 50, 10, 0, 360);
  EXPECT_EQ(f.fb->ineofill(90, 90), 0u);
}

TEST(CairoDashes, LineStylesAndDashLimits) {
  CairoFbFixture f;
  std::vector<double> dashes;
  f.fb->setlinestyle(1);
  // cairo keeps the offset modulo the pattern length (80): -50 is answered as 30.
  EXPECT_EQ((f.fb->currentdash(dashes) + 50) % 80, 0);
  EXPECT_EQ(dashes, (std::vector<double>{50, 10, 10, 10}));
  dashes.clear();
  // Style 7 has no pattern of its own here: the number itself becomes a single dash length. Style
  // 0 removes the dashes, which makes the line solid.
  f.fb->setlinestyle(7);
  EXPECT_EQ(f.fb->currentdash(dashes), 0);
  EXPECT_EQ(dashes, (std::vector<double>{7}));
  dashes.clear();
  f.fb->setlinestyle(0);
  f.fb->currentdash(dashes);
  EXPECT_TRUE(dashes.empty());
  std::vector<double> many(150, 3.0);
  f.fb->setdash(many, 2);
  // Longer patterns are cut to the first 100 entries rather than refused, and the offset is kept.
  EXPECT_EQ(cairo_get_dash_count(f.fb->context()), 100);
  EXPECT_EQ(f.fb->currentdash(dashes), 2);
  EXPECT_EQ(dashes.size(), 100u);
}

// A negative length or a pattern of zeros would put the cairo context in error, so the engine
// filters them out first. The last usable pattern, 4 and 2, stays in force through all three bad
// calls.
TEST(CairoDashes, UnusableDashPatternsAreIgnored) {
  CairoFbFixture f;
  f.fb->setdash({4, 2}, 0);
  f.fb->setdash({-1, 2}, 0);
  f.fb->setdash({0, 0}, 0);
  f.fb->setlinestyle(-3);
  EXPECT_EQ(cairo_status(f.fb->context()), CAIRO_STATUS_SUCCESS);
  std::vector<double> dashes;
  f.fb->currentdash(dashes);
  EXPECT_EQ(dashes, (std::vector<double>{4, 2}));
}

TEST(CairoClip, RectanglesAreNormalisedToPixels) {
  CairoFbFixture f;
  f.fb->rectfill(0, 0, 640, 480);
  // The four values are left, top, right and bottom in device pixels, with rows counted from the
  // top. Edges move outwards, 10.2 to 10 and 20.5 to 21, so that no pixel is half clipped, and -5
  // and 700 are cut to the surface.
  f.fb->rectclip({PSClipRect{-5, 10.2, 20.5, 700}});
  // The clipped rectangle, grown to whole pixels (0 10 21 480), holds what a cleared page
  // holds; outside stays.
  EXPECT_EQ(f.Pixel(5, 20), 0u);
  EXPECT_EQ(f.Pixel(0, 10), 0u);
  EXPECT_EQ(f.Pixel(20, 479), 0u);
  EXPECT_EQ(f.Pixel(21, 20), 0xFFFFFFFFu);
  EXPECT_EQ(f.Pixel(5, 9), 0xFFFFFFFFu);
  EXPECT_EQ(f.Pixel(30, 20), 0xFFFFFFFFu);
  // What is drawn now reaches the frame inside the rectangle only.
  f.fb->setrgbcolor(1, 0, 0);
  f.fb->rectfill(0, 0, 640, 480);
  f.fb->initclip();
  EXPECT_EQ(f.Pixel(0, 10), 0xFFFF0000u);
  EXPECT_EQ(f.Pixel(20, 470), 0xFFFF0000u);
  EXPECT_EQ(f.Pixel(21, 20), 0xFFFFFFFFu);
  EXPECT_EQ(f.Pixel(5, 9), 0xFFFFFFFFu);
  double x0, y0, x1, y1;
  cairo_clip_extents(f.fb->context(), &x0, &y0, &x1, &y1);
  EXPECT_EQ(x1 - x0, 640);
}

// A region redraw must leave the same background as a page drawn whole, also in its alpha:
// the frame is an overlay, where transparent and opaque black differ.
TEST(CairoClip, RegionsAreClearedLikeTheWholePage) {
  for (uint32_t inverse : {0u, 1u}) {
    SCOPED_TRACE(inverse);
    CairoFbFixture f(64, 48);
    f.container.SetInverseMode(inverse);
    f.fb->setClippingEnabled(1);
    f.fb->setrgbcolor(0.2, 0.4, 0.6);
    f.fb->rectfill(0, 0, 64, 48);
    f.fb->erasepage();
    // The reference comes from a real erase, so the region is compared with it in all 32 bits,
    // alpha included.
    const uint32_t cleared = f.Pixel(10, 10);
    EXPECT_EQ(cleared, inverse ? 0xFFFFFFFFu : 0u);
    f.fb->rectfill(0, 0, 64, 48);
    f.fb->rectclip({PSClipRect{4, 4, 20, 20}});
    EXPECT_EQ(f.Pixel(10, 10), cleared);
    // This pixel lies outside the region and must keep the page's colour: 0.2, 0.4 and 0.6 times
    // 255 are 0x33, 0x66 and 0x99.
    EXPECT_EQ(f.Pixel(30, 30), 0xFF336699u);
    f.fb->initclip();
    // The colour in force is kept.
    f.fb->rectfill(0, 0, 64, 48);
    EXPECT_EQ(f.Pixel(10, 10), 0xFF336699u);
  }
}

// rectclip paints the background of its regions, in device pixels and in a colour of its own. Both
// have to be put back before it returns, or the next drawing would be misplaced or black.
TEST(CairoClip, RectclipRestoresMatrixAndColour) {
  CairoFbFixture f;
  f.fb->setrgbcolor(1, 0, 0);
  double before[6], after[6], r, g, b;
  f.fb->currentmatrix(before);
  f.fb->rectclip({PSClipRect{0, 0, 10, 10}, PSClipRect{20, 20, 30, 30}});
  f.fb->currentmatrix(after);
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(after[i], before[i]);
  f.fb->currentrgbcolor(&r, &g, &b);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 0);
}

// What a region redraw leaves set stays set after it, as after a page drawn whole.
TEST(CairoClip, StateSetInsideRegionsStaysAfterThem) {
  CairoFbFixture f;
  f.fb->rectclip({PSClipRect{0, 0, 10, 10}});
  const double m[6] = {2, 0, 0, -2, 5, 470};
  f.fb->setmatrix(m);
  f.fb->setrgbcolor(0, 1, 0);
  f.fb->setlinewidth(3);
  f.fb->setdash({4, 2}, 0);
  f.fb->moveto(7, 8);
  f.fb->initclip();
  double after[6], r, g, b, x, y;
  f.fb->currentmatrix(after);
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(after[i], m[i]);
  f.fb->currentrgbcolor(&r, &g, &b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(cairo_get_line_width(f.fb->context()), 3);
  std::vector<double> dashes;
  f.fb->currentdash(dashes);
  EXPECT_EQ(dashes, (std::vector<double>{4, 2}));
  // The point is asked for under the matrix it was set with, so it reads 7, 8 again: the open path
  // has outlived the clip too.
  f.fb->currentpoint(&x, &y);
  EXPECT_DOUBLE_EQ(x, 7);
  EXPECT_DOUBLE_EQ(y, 8);
}

TEST(CairoClear, ErasepageAndClearrectUseTheBackground) {
  CairoFbFixture f;
  f.fb->setrgbcolor(0, 1, 0);
  f.container.SetInverseMode(1);
  // The qualified call reaches the base class, whose erase paints through cairo. The frame
  // buffer's own version would do nothing here, as clipping is off.
  f.fb->PS_Cairo::erasepage();  // white in inverse display
  EXPECT_EQ(f.Pixel(320, 240), 0xFFFFFFFFu);
  f.container.SetInverseMode(0);
  f.fb->PS_Cairo::clearrect(0, 0, 10, 10);
  // The base version takes user coordinates, so the square at the origin is at the bottom of the
  // surface, and its background is opaque black. The frame buffer's clearrect writes transparent 0
  // and counts from the top.
  EXPECT_EQ(f.Pixel(5, 475), 0xFF000000u);
  double r, g, b;
  f.fb->currentrgbcolor(&r, &g, &b);
  EXPECT_EQ(g, 1);
}

// A page sets a colour for every element; the colour reaches cairo only when something is
// painted, yet every operation paints and answers with the last colour set.
TEST(CairoColour, TheLastColourSetPaintsAndIsAnswered) {
  // Each case paints in its own way and names one pixel to look at. Device rows are 479 - y, so
  // the square from 100 to 150 covers about rows 329 to 379, and row 350 is well inside it.
  struct Case {
    const char* name;
    void (*paint)(PS_Cairo_Fb&);
    int x, y;  // a device pixel inside what is painted
  };
  const Case cases[] = {
      {"rectfill", [](PS_Cairo_Fb& fb) { fb.rectfill(100, 100, 50, 50); }, 120, 350},
      {"fill",
       [](PS_Cairo_Fb& fb) {
         fb.moveto(100, 100);
         fb.rlineto(50, 0);
         fb.rlineto(0, 50);
         fb.rlineto(-50, 0);
         fb.fill();
       },
       120, 350},
      {"eofill",
       [](PS_Cairo_Fb& fb) {
         // Two sides make a triangle that the fill closes. The pixel 120, 350 of the other cases
         // is user y 129, above the slanted side; 140, 370 is user y 109 and inside.
         fb.moveto(100, 100);
         fb.rlineto(50, 0);
         fb.rlineto(0, 50);
         fb.eofill();
       },
       140, 370},
      {"stroke",
       [](PS_Cairo_Fb& fb) {
         fb.setlinewidth(6);
         fb.moveto(100, 200);
         fb.lineto(300, 200);
         fb.stroke();
       },
       200, 279},
      {"rectstroke",
       [](PS_Cairo_Fb& fb) {
         fb.setlinewidth(6);
         // Only the outline is painted, so the pixel is taken from the lower edge, y 100 or row
         // 379, and not from the middle.
         fb.rectstroke(100, 100, 50, 50);
       },
       125, 379},
      {"after a gradient fill",
       [](PS_Cairo_Fb& fb) {
         fb.setrgbcolor(0, 1, 0);  // what the case sets is overridden below
         fb.gradient_linear(0, 0, 1, 0);
         fb.gradient_color_stop_rgb(0, 1, 0, 0);
         fb.gradient_color_stop_rgb(1, 0, 0, 1);
         fb.gradient_finish();
         // This fill uses the gradient as cairo's source. The colour set next must replace it,
         // even though the engine puts off handing colours to cairo.
         fb.rectfill(300, 300, 40, 40);
         fb.setrgbcolor(0.2, 0.4, 0.6);
         fb.rectfill(100, 100, 50, 50);
       },
       120, 350},
      {"after an image and an erased page",
       [](PS_Cairo_Fb& fb) {
         // A picture that can't be loaded and an erase in the background colour both come between
         // setting the colour and using it. The fill after them must still find the colour in
         // force.
         fb.show_image("/nonexistent/picture.png");
         fb.PS_Cairo::erasepage();
         fb.rectfill(100, 100, 50, 50);
       },
       120, 350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CairoFbFixture f;
    // Three colours with no painting between them: the first two must leave no trace in the
    // answers or in the pixels.
    f.fb->setrgbcolor(1, 0, 0);
    f.fb->setrgbcolor(0, 0, 1);
    f.fb->setrgbcolor(0.2, 0.4, 0.6);
    double r, g, b;
    f.fb->currentrgbcolor(&r, &g, &b);
    EXPECT_EQ(r, 0.2);
    EXPECT_EQ(g, 0.4);
    EXPECT_EQ(b, 0.6);
    // The packed form is 0xRRGGBB without alpha, and the pointer argument may be null.
    EXPECT_EQ(f.fb->currentcolor(nullptr), 0x336699u);
    c.paint(*f.fb);
    EXPECT_EQ(f.Pixel(c.x, c.y), 0xFF336699u);
    f.fb->currentrgbcolor(&r, &g, &b);
    EXPECT_EQ(g, 0.4);
  }
}

TEST(CairoColour, AlphaAndTheContextSource) {
  CairoFbFixture f;
  f.fb->setrgbacolor(1, 1, 1, 0.5);
  f.fb->rectfill(100, 100, 50, 50);
  EXPECT_EQ(f.Pixel(120, 350), 0x80808080u);  // premultiplied: half of white over nothing
  // Whoever draws on the context directly finds the colour in force as its source.
  f.fb->setrgbcolor(0, 1, 0);
  double r, g, b, a;
  // Reading the components succeeds only for a solid source. Nothing has been painted since the
  // colour was set, so context() itself has to hand the waiting colour to cairo before it returns.
  ASSERT_EQ(cairo_pattern_get_rgba(cairo_get_source(f.fb->context()), &r, &g, &b, &a), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(a, 1);
}

// Colour stops alone don't change the source. Until gradient_finish is called, a fill uses the
// solid colour, here red.
TEST(CairoGradient, UnfinishedGradientFillsWithTheSolidColour) {
  CairoFbFixture f;
  f.fb->setrgbcolor(1, 0, 0);
  f.fb->gradient_linear(0, 0, 1, 0);
  f.fb->gradient_color_stop_rgb(0, 0, 0, 1);
  f.fb->gradient_color_stop_rgb(1, 0, 1, 0);
  f.fb->rectfill(0, 0, 100, 100);
  EXPECT_EQ(f.Pixel(50, 430), 0xFFFF0000u);
}

TEST(CairoGradient, FinishedGradientSpansTheFilledArea) {
  CairoFbFixture f;
  double r, g, b;
  f.fb->setrgbcolor(1, 0, 0);
  // The end points are fractions of the filled area, not page coordinates: 0 to 1 is stretched
  // over x 100 to 300. Pixel 298 is thus at (298 - 100) / 200 = 0.99, nearly pure green, and 101
  // is nearly pure blue.
  f.fb->gradient_linear(0, 0, 1, 0);
  f.fb->gradient_color_stop_rgb(0, 0, 0, 1);
  f.fb->gradient_color_stop_rgb(1, 0, 1, 0);
  f.fb->gradient_finish();
  f.fb->rectfill(100, 100, 200, 50);
  const uint32_t left = f.Pixel(101, 360), right = f.Pixel(298, 360);
  EXPECT_GT(left & 0xFF, 0xF0u);             // blue at the left edge
  EXPECT_GT((right >> 8) & 0xFF, 0xF0u);     // green at the right edge
  f.fb->currentrgbcolor(&r, &g, &b);         // the colour before the gradient fill
  EXPECT_EQ(r, 1);
  EXPECT_EQ(b, 0);
  f.fb->setrgbcolor(0, 0, 0);
  f.fb->rectfill(0, 0, 10, 10);
  EXPECT_EQ(f.Pixel(5, 475), 0xFF000000u);
}

// A gradient is stretched to its area through a matrix, and an area without width or height makes
// that matrix singular. Cairo would then report an error, so the engine must cope with a zero size
// however it is given.
TEST(CairoGradient, FlatAreaKeepsTheContextUsable) {
  CairoFbFixture f;
  f.fb->gradient_radial(0, 0, 1);
  f.fb->gradient_color_stop_rgba(0, 1, 1, 1, 1);
  f.fb->gradient_size(0, 0);
  f.fb->gradient_finish();
  f.fb->rectfill(10, 10, 0.5, 0.5);
  f.fb->gradient_boundingbox(0, 0, 0, 10);
  f.fb->fill();
  EXPECT_EQ(cairo_status(f.fb->context()), CAIRO_STATUS_SUCCESS);
}

TEST(CairoImages, BitmapWindowAndPalette) {
  CairoFbFixture f;
  std::vector<uint8_t> source(20 * 4, 1);
  const uint32_t palette[2] = {0x000000, 0xFF0000};
  EXPECT_EQ(f.fb->show_bitmap(0, 0, 20, 4, 20, 4, source.data(), nullptr), 0x47000002u);
  EXPECT_EQ(f.Pixel(5, 477), 0u);
  double before[6], after[6];
  f.fb->currentmatrix(before);
  // The window starts 10 columns left of the source. Device column 5 is source column -5 and turns
  // black, while column 15 is source column 5 and shows palette entry 1, red.
  EXPECT_EQ(f.fb->show_bitmap(-10, 0, 20, 4, 20, 4, source.data(), palette), 0u);
  f.fb->currentmatrix(after);
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(after[i], before[i]);
  EXPECT_EQ(f.Pixel(5, 477), 0xFF000000u);   // left of the source: black
  EXPECT_EQ(f.Pixel(15, 477), 0xFFFF0000u);  // source pixels
  // The four rows stand on device row 478 and reach up to 475, so row 474 is the first one above
  // them.
  EXPECT_EQ(f.Pixel(15, 474), 0u);           // above the bitmap: untouched
}

TEST(CairoImages, BitmapRowsStandUpright) {
  CairoFbFixture f;
  // Row 0 red (top), row 1 green (bottom); user y 0 is the lower edge of device row 478.
  const uint8_t source[4] = {1, 1, 2, 2};
  const uint32_t palette[3] = {0, 0xFF0000, 0x00FF00};
  f.fb->moveto(0, 0);
  ASSERT_EQ(f.fb->show_bitmap(0, 0, 2, 2, 2, 2, source, palette), 0u);
  EXPECT_EQ(f.Pixel(0, 477), 0xFFFF0000u);
  EXPECT_EQ(f.Pixel(0, 478), 0xFF00FF00u);
  EXPECT_EQ(f.Pixel(0, 479), 0u);
}

TEST(CairoImages, RejectedBitmapChangesNothing) {
  CairoFbFixture f;
  const uint8_t source[1] = {0};
  const uint32_t palette[1] = {0};
  double before[6], after[6];
  f.fb->currentmatrix(before);
  // The last two numbers are the size of the window to draw, and 40000 is more than cairo's 32767
  // pixels a side. Sizes are checked before the matrix is touched, so a refusal has nothing to
  // undo.
  EXPECT_EQ(f.fb->show_bitmap(0, 0, 1, 1, 40000, 2, source, palette), 0x47000010u);
  EXPECT_EQ(f.fb->show_bitmap(0, 0, 1, 1, 0, 2, source, palette), 0x47000010u);
  f.fb->currentmatrix(after);
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(after[i], before[i]);
  EXPECT_EQ(cairo_status(f.fb->context()), CAIRO_STATUS_SUCCESS);
}

TEST(CairoImages, RawImageBitsAreColumnsOfStrips) {
  CairoFbFixture f;
  uint8_t bits[800] = {};
  bits[0] = 0x80;              // block 0, strip 0, column 0: row 0
  // A block takes 200 bytes and a strip 20, one byte for each column, so this is column 20 + 3 =
  // 23. A strip is 8 rows high with the highest bit first, which makes the lowest bit of strip 1
  // row 8 + 7 = 15.
  bits[200 + 20 + 3] = 0x01;   // block 1, strip 1, column 23: row 15
  f.fb->show_rawimage(reinterpret_cast<const PSRawImage*>(bits));
  EXPECT_EQ(f.Pixel(0, 478), 0xFFFFFFFFu);
  EXPECT_EQ(f.Pixel(0, 477), 0xFF000000u);
  // Rows count upwards from the lower edge: row 0 is device row 478 and row 15 is 463. A bitmap
  // from show_bitmap has its first row at the top instead.
  EXPECT_EQ(f.Pixel(23, 478 - 15), 0xFFFFFFFFu);
  EXPECT_EQ(f.Pixel(23, 478 - 14), 0xFF000000u);
  double r, g, b;
  f.fb->currentrgbcolor(&r, &g, &b);
  EXPECT_EQ(r, 1);
}

TEST(CairoImages, PngFileStandsUprightAtTheOrigin) {
  CairoFbFixture f;
  const std::string path = f.root.path() + "/pic.png";
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 2);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 4, 1);  // top row red
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, 0, 1, 4, 1);  // bottom row blue
  cairo_fill(cr);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(image, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(image);

  // The image lands with its bottom row on user y 0..1 (device row 479 minus the half pixel
  // the page offset leaves).
  f.fb->translate(0, -1);
  // The translation moves the origin to device y 480, so the two image rows fill device rows 478
  // and 479 exactly and no colour is blended.
  f.fb->show_image(path.c_str());
  EXPECT_EQ(f.Pixel(1, 479), 0xFF0000FFu);
  EXPECT_EQ(f.Pixel(1, 478), 0xFFFF0000u);
  // A missing file is skipped. Cairo would report it through an image surface in error, and
  // painting with that would spoil the context.
  f.fb->show_image((f.root.path() + "/missing.png").c_str());
  EXPECT_EQ(cairo_status(f.fb->context()), CAIRO_STATUS_SUCCESS);
}

TEST(CairoState, CapsJoinsAntialiasTolerance) {
  CairoFbFixture f;
  EXPECT_EQ(f.fb->currentlinecap(), 1);
  EXPECT_EQ(f.fb->currentlinejoin(), 1);
  EXPECT_EQ(f.fb->currentantialias(), CAIRO_ANTIALIAS_GOOD);
  f.fb->setlinecap(2);
  f.fb->setlinejoin(0);
  f.fb->setantialias(CAIRO_ANTIALIAS_NONE);
  f.fb->settolerance(0.1);
  // initgraphics brings the cap back from 2 to the default 1, but antialiasing and tolerance are
  // settings of the engine and survive the reset.
  f.fb->initgraphics();
  EXPECT_EQ(f.fb->currentlinecap(), 1);
  EXPECT_EQ(f.fb->currentantialias(), CAIRO_ANTIALIAS_NONE);  // the stored mode is set again
  EXPECT_DOUBLE_EQ(cairo_get_tolerance(f.fb->context()), 0.1);
  EXPECT_EQ(f.fb->currentzoomx(), 100);
}

}  // namespace

namespace {

// Codes 2 and 202 both lead to the frame buffer. Codes 3, 4 and 7 give a null pointer rather than
// some default engine, so a caller has to check the result before using it.
TEST(CairoFactory, BuildsTheCairoEnginesForTheirCodes) {
  CairoFbFixture f;
  struct {
    uint32_t code;
    uint32_t type;  // 0: no engine
  } cases[] = {{2, PS_TYPE_CAIRO_FB}, {202, PS_TYPE_CAIRO_FB}, {6, PS_TYPE_CAIRO_RECORDING},
               {3, 0},                {4, 0},                   {7, 0}};
  for (const auto& c : cases) {
    std::unique_ptr<PS> engine(ps_create_engine(f.container, c.code, 1, nullptr, 320, 240));
    if (!c.type) {
      EXPECT_EQ(engine, nullptr) << c.code;
      continue;
    }
    ASSERT_NE(engine, nullptr) << c.code;
    EXPECT_EQ(engine->getType(), c.type);
    EXPECT_EQ(engine->getwidth(), 320);
  }
}

}  // namespace
