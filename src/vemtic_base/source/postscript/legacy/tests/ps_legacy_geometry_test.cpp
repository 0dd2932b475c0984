// The fixed-point geometry of the legacy back-ends: rounding, point and inverse transforms,
// rotation tables, line widths, rectangles, arcs (equal angles, full circles, wide rings and
// open wide arcs), the inside test, a singular matrix and coordinates far beyond the page.
#include <gtest/gtest.h>

#include <cmath>

#include "legacy_fixture.h"

namespace {

// The rounding threshold is .499 instead of .5, mirrored for negative values. Values beyond 32
// bits clamp to the limits and NaN becomes 0, since converting either directly to an integer is
// undefined in C++.
TEST(LegacyRound, AwayFromZeroFromPoint499) {
  const std::pair<double, int32_t> cases[] = {{0, 0},       {2.5, 3},      {-2.5, -3},  {0.498, 0},
                                              {0.499, 1},   {-0.499, -1},  {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(ps_legacy_round(c.first), c.second) << c.first;
  EXPECT_EQ(ps_legacy_round(std::nan("")), 0);
}

// With 480 rows the device y is 479 - y, so user y 10 lands on row 469. dtransform leaves the
// translation out and only flips the sign of y.
TEST(LegacyTransform, DeviceMatrixPutsTheOriginBottomLeft) {
  LegacyFixture f;
  double x, y;
  f.legacy->transform(0, 0, &x, &y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 479.0);
  f.legacy->transform(10, 10, &x, &y);
  EXPECT_EQ(x, 10.0);
  EXPECT_EQ(y, 469.0);
  f.legacy->dtransform(10, 10, &x, &y);
  EXPECT_EQ(x, 10.0);
  EXPECT_EQ(y, -10.0);
  f.legacy->itransform(10, 469, &x, &y);
  EXPECT_EQ(x, 10.0);
  EXPECT_EQ(y, 10.0);
}

// Ties go upwards here, unlike in ps_legacy_round: 50 hundredths land on pixel 1, but -50
// hundredths on pixel 0. The copy is used because its integer layer takes hundredths, while
// PS_Legacy takes whole units and could not carry the half.
TEST(LegacyTransform, PositiveHalfRoundsUpNegativeHalfToZero) {
  LegacyFixture f;
  PS& vos = f.Vos();
  vos.moveto(0.5, 0);
  EXPECT_EQ(vos.currentdevicex(), 1.0);
  vos.moveto(-0.5, 0);
  EXPECT_EQ(vos.currentdevicex(), 0.0);
}

TEST(LegacyTransform, CopyRoundsToThePixelAndBackToWholeUnits) {
  LegacyFixture f;
  PS& vos = f.Vos();
  // currentpoint is worked out from the stored pixel, so fractions are lost. For y, 479 - 3.2 =
  // 475.8 goes to row 476, which reads back as 3.
  vos.moveto(10.75, 3.2);
  double x, y;
  vos.currentpoint(&x, &y);
  EXPECT_EQ(x, 11.0);
  EXPECT_EQ(y, 3.0);
}

TEST(LegacyTransform, RotateUsesTheTables) {
  LegacyFixture f;
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  f.legacy->setmatrix(identity);
  f.legacy->rotate(90);
  const FixedMatrix r = f.legacy->fixedmatrix();
  EXPECT_EQ(r.a, 0);
  EXPECT_EQ(r.b, 100);
  EXPECT_EQ(r.c, -100);
  EXPECT_EQ(r.d, 0);
  // rotate adds to the current matrix, so each case starts again from the identity; -90 and 270
  // must then give the same elements.
  f.legacy->setmatrix(identity);
  f.legacy->rotate(-90);
  const FixedMatrix minus = f.legacy->fixedmatrix();
  f.legacy->setmatrix(identity);
  f.legacy->rotate(270);
  const FixedMatrix plus = f.legacy->fixedmatrix();
  EXPECT_EQ(minus.a, plus.a);
  EXPECT_EQ(minus.b, plus.b);
  EXPECT_EQ(minus.c, plus.c);
  EXPECT_EQ(minus.d, plus.d);
  EXPECT_EQ(minus.b, -100);
}

TEST(LegacyTransform, LineWidthAndPenFollowTheMatrix) {
  LegacyFixture f;
  f.legacy->setlinewidth(3);
  EXPECT_EQ(f.legacy->devicelinewidth(), 300);
  EXPECT_EQ(f.legacy->pen().x_extent, 300 * 100);
  // PS_Legacy takes percent, so this doubles x only. The pen's extents are the width in hundredths
  // times the matrix scale of each axis, while the user width stays 3.
  f.legacy->scale(200, 100);
  EXPECT_EQ(f.legacy->devicelinewidth(), 600);
  EXPECT_EQ(f.legacy->pen().x_extent, 300 * 200);
  EXPECT_EQ(f.legacy->pen().y_extent, 300 * 100);
  double w;
  f.legacy->currentlinewidth(&w);
  EXPECT_EQ(w, 3.0);
  EXPECT_EQ(f.legacy->devicedistancex(10, 0, 1), 5.0);  // 100 f ((a x - c y) / n) / n, n = 200
  // Halving x brings a back to 100, so the distance is 10 again.
  f.legacy->scale(50, 100);
  EXPECT_EQ(f.legacy->devicedistancex(10, 0, 1), 10.0);
  EXPECT_EQ(f.legacy->devicedistancey(0, 10, 1), 10.0);
}

// With a, b, c and d all 0 there is no inverse, so the inverse transform, the current point and
// the device distances must answer 0.
TEST(LegacyTransform, SingularMatrixNeverDivides) {
  LegacyFixture f;
  f.legacy->scale(0, 0);
  double x = -1, y = -1;
  f.legacy->itransform(100, 100, &x, &y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  f.legacy->currentpoint(&x, &y);
  EXPECT_EQ(x, 0.0);
  f.legacy->moveto(5, 5);
  f.legacy->lineto(1e9, -1e9);
  EXPECT_EQ(f.legacy->devicedistancex(1, 1, 1), 0.0);
}

// 3e7 units are 3e9 hundredths, above the 32-bit limit of 2147483647, so a wrapped value would
// change its sign.
TEST(LegacyTransform, FarCoordinatesSaturateInsteadOfWrapping) {
  LegacyFixture f;
  PS& vos = f.Vos();
  // 3e7 units: a . X overflows 32 bits; the point lands far right, not wrapped to the left.
  vos.moveto(3e7, 0);
  EXPECT_GT(vos.currentdevicex(), 1e6);
  vos.moveto(-3e7, 0);
  EXPECT_LT(vos.currentdevicex(), -1e6);
  f.legacy->graphic()->erasepage(0);
  f.legacy->moveto(0, 10);
  f.legacy->lineto(2e9, 10);  // a long line clipped at the page edge
  EXPECT_NE(f.at(639, 469), 0);
  EXPECT_NE(f.at(0, 469), 0);
  // Scaled by 100, these elements no longer fit 32 bits either. The two drawing calls have no
  // expectation; they only have to return.
  const double big[6] = {1e8, 0, 0, 1e8, 1e8, 1e8};
  f.legacy->setmatrix(big);
  f.legacy->rectfill(0, 0, 10, 10);
  f.legacy->arc(0, 0, 5, 0, 360);
}

// Both edges belong to a filled rectangle, so width 4 and height 2 cover 5 columns and 3 rows. A
// wide frame must leave the caller's line cap as it was.
TEST(LegacyRect, FillIsInclusiveAndStrokeRestoresTheCap) {
  LegacyFixture f;
  f.legacy->graphic()->erasepage(0);
  f.legacy->rectfill(10, 10, 4, 2);  // device x 10..14, y 467..469
  EXPECT_EQ(f.Set().size(), 5u * 3u);
  EXPECT_NE(f.at(14, 467), 0);
  f.legacy->setlinecap(1);
  f.legacy->setlinewidth(4);
  f.legacy->rectstroke(100, 100, 50, 50);
  EXPECT_EQ(f.legacy->currentlinecap(), 1);
  EXPECT_NE(f.at(100, 379), 0);  // a corner of the wide frame
  EXPECT_EQ(f.at(125, 354), 0);  // the inside stays empty
}

TEST(LegacyRect, ThinStrokeDrawsFourEdges) {
  LegacyFixture f;
  f.legacy->graphic()->erasepage(0);
  f.legacy->rectstroke(0, 0, 10, 5);
  // The frame spans 11 by 6 pixels: two rows of 11 and two columns of the 4 rows between them. A
  // set holds each corner once.
  EXPECT_EQ(f.Set().size(), 2u * 11u + 2u * 4u);
}

// Equal angles mean no sweep, not a full circle. The line from the current point to the arc's
// start remains, and columns 100 to 150 inclusive make 51 pixels.
TEST(LegacyArc, EqualAnglesDrawOnlyTheLineToTheStart) {
  LegacyFixture f;
  f.legacy->graphic()->erasepage(0);
  f.legacy->moveto(100, 100);
  f.legacy->arc(100, 100, 50, 0, 0);
  // Only the horizontal line from (100, 379) to (150, 379).
  for (const auto& p : f.Set()) EXPECT_EQ(p.second, 379) << p.first;
  EXPECT_EQ(f.Set().size(), 51u);
}

int DistanceFromCentre(std::pair<int, int> p, int cx, int cy) {
  return static_cast<int>(std::lround(std::hypot(p.first - cx, p.second - cy)));
}

TEST(LegacyArc, FullCircleTouchesEveryQuadrantAtItsRadius) {
  LegacyFixture f;
  f.legacy->graphic()->erasepage(0);
  f.legacy->moveto(100, 150);            // the start point: no line before the arc
  f.legacy->arc(100, 100, 50, 90, 450);  // starts on a multiple of 90: four quarter arcs
  int quadrants[4] = {0, 0, 0, 0};
  for (const auto& p : f.Set()) {
    const int d = DistanceFromCentre(p, 100, 379);
    EXPECT_NEAR(d, 50, 1) << p.first << "," << p.second;
    // Right of the centre counts 0 and left 1, with 2 added above the centre: pixel (130, 340)
    // falls into quadrant 2.
    quadrants[(p.first >= 100 ? 0 : 1) + (p.second >= 379 ? 0 : 2)]++;
  }
  for (int q : quadrants) EXPECT_GT(q, 20);
  double x, y;
  // The arc leaves the current point at its end, and 450 degrees is 90 again: the top of the
  // circle.
  f.legacy->currentpoint(&x, &y);
  EXPECT_EQ(x, 100.0);
  EXPECT_EQ(y, 150.0);
  EXPECT_EQ(f.Set().size() > 200u, true);
}

// Swept the wrong way, 90 to 0 would cover 270 degrees and pass through the other three quadrants.
TEST(LegacyArc, ClockwiseQuarterStaysInItsQuadrant) {
  LegacyFixture f;
  f.legacy->graphic()->erasepage(0);
  f.legacy->moveto(100, 150);
  f.legacy->arcn(100, 100, 50, 90, 0);  // top to right, clockwise: the upper right quadrant
  for (const auto& p : f.Set()) {
    EXPECT_GE(p.first, 100);
    EXPECT_LE(p.second, 379);
  }
  EXPECT_GT(f.Set().size(), 40u);
}

TEST(LegacyArc, WideEllipseRingKeepsItsHole) {
  LegacyFixture f;
  f.legacy->graphic()->erasepage(0);
  // The translation comes before the scaling; after it, the 300 would be doubled as well and the
  // centre would move to 600.
  f.legacy->translate(300, 200);
  f.legacy->scale(200, 100);  // 2 : 1, so the arc is drawn as an ellipse of chords
  f.legacy->setlinewidth(10);
  f.legacy->moveto(60, 0);
  f.legacy->arc(0, 0, 60, 0, 360);
  const int cx = 300, cy = 479 - 200;
  EXPECT_EQ(f.at(cx, cy), 0);              // the hole
  EXPECT_NE(f.at(cx + 120, cy), 0);        // on the ring, right
  EXPECT_NE(f.at(cx, cy - 60), 0);         // on the ring, top
  EXPECT_EQ(f.at(cx + 120 + 20, cy), 0);   // outside
}

// The pen is stretched with the matrix: half of width 20 is 20 pixels in x and 10 in y. So 10
// pixels past the end and 5 below the start are inside the caps, while 50 pixels past the end is
// outside.
TEST(LegacyArc, WideOpenEllipseArcHasRoundEnds) {
  LegacyFixture f;
  f.legacy->graphic()->erasepage(0);
  f.legacy->translate(300, 200);
  f.legacy->scale(200, 100);
  f.legacy->setlinewidth(20);
  f.legacy->moveto(60, 0);
  f.legacy->arc(0, 0, 60, 0, 90);
  const int cx = 300, cy = 479 - 200;
  // The end at 90 degrees is (cx, cy - 60); its round cap reaches past it towards -x.
  EXPECT_NE(f.at(cx - 10, cy - 60), 0);
  EXPECT_EQ(f.at(cx - 50, cy - 60), 0);
  EXPECT_NE(f.at(cx + 120, cy + 5), 0);  // the start's cap below the start point
  EXPECT_EQ(f.at(cx - 120, cy), 0);      // the far side of the ellipse stays empty
}

TEST(LegacyArc, WideCircleIsFilledAsAnOutline) {
  LegacyFixture f;
  f.legacy->graphic()->erasepage(0);
  // Width 8 around radius 50 gives a ring from 46 to 54, so x = 53, at distance 47 on the left, is
  // still painted.
  f.legacy->setlinewidth(8);
  f.legacy->moveto(150, 100);
  f.legacy->arc(100, 100, 50, 0, 360);
  EXPECT_EQ(f.at(100, 379), 0);
  EXPECT_NE(f.at(150, 379), 0);
  EXPECT_NE(f.at(100, 329), 0);
  EXPECT_NE(f.at(53, 379), 0);
}

// 2e7 degrees are 2e9 hundredths, which still fit 32 bits, but the sweep of 4e9 does not. The work
// must also not grow with the number of turns. The scaling in between makes the later calls take
// the ellipse way.
TEST(LegacyArc, HugeSweepsStayBounded) {
  LegacyFixture f;
  f.legacy->moveto(0, 0);
  f.legacy->arc(100, 100, 50, -2e7, 2e7);
  f.legacy->scale(200, 100);
  f.legacy->arcn(10, 10, 5, 2e7, -2e7);
  f.legacy->arc(10, 10, 5, -2e7, 2e7);
}

TEST(LegacyPath, IneofillNeedsAPendingPath) {
  LegacyFixture f;
  f.legacy->moveto(7, 7);
  // No newpath came first, so no path is pending: the answer is 0 and the current point stays
  // where it was.
  EXPECT_FALSE(f.legacy->ineofill(10, 10));
  EXPECT_EQ(f.legacy->currentdevicex(), 7.0);
  f.legacy->newpath();
  f.legacy->moveto(0, 0);
  f.legacy->lineto(20, 0);
  f.legacy->lineto(20, 20);
  f.legacy->lineto(0, 20);
  f.legacy->closepath();
  EXPECT_TRUE(f.legacy->ineofill(10, 10));
  EXPECT_FALSE(f.legacy->pathpending());
  f.legacy->newpath();
  f.legacy->moveto(0, 0);
  f.legacy->lineto(20, 0);
  f.legacy->lineto(20, 20);
  f.legacy->closepath();
  // The triangle lies below the diagonal from (0, 0) to (20, 20), and (2, 15) is above it.
  EXPECT_FALSE(f.legacy->ineofill(2, 15));
}

TEST(LegacyPath, PendingPathIsFilledAndCleared) {
  LegacyFixture f;
  f.legacy->graphic()->erasepage(0);
  f.legacy->newpath();
  f.legacy->moveto(10, 10);
  f.legacy->lineto(30, 10);
  // The curve bulges furthest at its middle, (30 + 3 * 40 + 3 * 40 + 30) / 8 = 37.5 at y 25, so x
  // = 45 in that row stays empty.
  f.legacy->curveto(40, 20, 40, 30, 30, 40);
  f.legacy->lineto(10, 40);
  f.legacy->closepath();
  f.legacy->fill();
  EXPECT_FALSE(f.legacy->pathpending());
  EXPECT_NE(f.at(20, 479 - 25), 0);
  EXPECT_EQ(f.at(45, 479 - 25), 0);
}

TEST(LegacyLine, WideLineIsAFilledOutline) {
  LegacyFixture f;
  f.legacy->graphic()->erasepage(0);
  f.legacy->setlinewidth(6);
  f.legacy->moveto(10, 10);
  f.legacy->lineto(100, 10);
  // Width 6 reaches about 3 rows to each side; only the inner 2 are checked, as the edge row
  // depends on rounding.
  for (int dy = -2; dy <= 2; ++dy) EXPECT_NE(f.at(50, 469 + dy), 0) << dy;
  EXPECT_EQ(f.at(50, 469 + 6), 0);
  // Though a filled outline is drawn, the current point must end on the centre line, or the next
  // relative line would start in the wrong place.
  EXPECT_EQ(f.legacy->currentdevicex(), 100.0);
  f.legacy->rlineto(0, 10);
  EXPECT_EQ(f.legacy->currentdevicey(), 459.0);
}

}  // namespace
