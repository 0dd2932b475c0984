// Paths: even-odd and nonzero fills, the inside test, stroking, edge storage limits and the
// outlines of wide segments and curves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "graphic_fixture.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

void Polygon(Graphic& g, std::initializer_list<std::pair<int, int>> pts) {
  auto it = pts.begin();
  g.pathmoveto(it->first, it->second);
  for (++it; it != pts.end(); ++it) g.pathlineto(it->first, it->second);
}

TEST(EvenOdd, TriangleCoversItsOutlineAndInterior) {
  Canvas cv(20, 20, 1);
  Graphic& g = *cv.g;
  g.setcolor(1);
  g.setrastermode(2);  // a pixel drawn twice would vanish
  g.newpath();
  Polygon(g, {{0, 0}, {10, 0}, {0, 10}});
  g.eofill();
  PixelSet expect;
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x + y <= 10; ++x) expect.insert({x, y});
  EXPECT_EQ(cv.Set(), expect);
  EXPECT_EQ(g.edgecount(), 0u);
}

struct SquaresCase {
  const char* name;
  bool even_odd;
  bool second_reversed;
  bool hole;
};

class OverlappingSquares : public ::testing::TestWithParam<SquaresCase> {};

TEST_P(OverlappingSquares, HoleOnlyWhereTheRuleMakesOne) {
  const SquaresCase& c = GetParam();
  Canvas cv(40, 40, 1);
  Graphic& g = *cv.g;
  g.setcolor(1);
  g.newpath();
  Polygon(g, {{0, 0}, {20, 0}, {20, 20}, {0, 20}});
  if (c.second_reversed) {
    Polygon(g, {{10, 10}, {10, 30}, {30, 30}, {30, 10}});
  } else {
    Polygon(g, {{10, 10}, {30, 10}, {30, 30}, {10, 30}});
  }
  if (c.even_odd) {
    g.eofill();
  } else {
    g.fill();
  }
  for (int y = 11; y <= 19; ++y)
    for (int x = 11; x <= 19; ++x) EXPECT_EQ(cv.at(x, y) == 0, c.hole) << x << "," << y;
  // Outside the overlap both squares are filled, their outlines included.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {5, 5}, {20, 5}, {25, 25}, {30, 30}, {10, 20}}) {
    EXPECT_EQ(cv.at(x, y), 1) << x << "," << y;
  }
  EXPECT_EQ(cv.at(31, 31), 0);
  EXPECT_EQ(cv.at(5, 25), 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, OverlappingSquares,
                         ::testing::Values(SquaresCase{"eofill_same_direction", true, false, true},
                                           SquaresCase{"fill_same_direction", false, false, false},
                                           SquaresCase{"eofill_opposite", true, true, true},
                                           SquaresCase{"fill_opposite", false, true, true}),
                         [](const ::testing::TestParamInfo<SquaresCase>& i) { return std::string(i.param.name); });

// The even-odd fill of a segment and its way back is exactly the two Bresenham walks' pixels
// on each row (from the point each edge was added from), joined into one run per row.

TEST(EvenOdd, EdgePixelsFollowTheWalkOfEachEdge) {
  std::mt19937 rng(777);
  std::uniform_int_distribution<int> coord(0, 59);
  for (int i = 0; i < 300; ++i) {
    const int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    Canvas cv(60, 60, 1);
    cv.g->setcolor(1);
    cv.g->newpath();
    cv.g->pathmoveto(x0, y0);
    cv.g->pathlineto(x1, y1);
    cv.g->eofill();
    std::map<int64_t, std::pair<int64_t, int64_t>> rows;
    for (const auto& walk : {Walk(x0, y0, x1, y1), Walk(x1, y1, x0, y0)}) {
      for (const auto& [x, y] : walk) {
        auto it = rows.find(y);
        if (it == rows.end()) {
          rows[y] = {x, x};
        } else {
          it->second.first = std::min(it->second.first, x);
          it->second.second = std::max(it->second.second, x);
        }
      }
    }
    PixelSet expect;
    for (const auto& [y, r] : rows)
      for (int64_t x = r.first; x <= r.second; ++x) expect.insert({static_cast<int>(x), static_cast<int>(y)});
    ASSERT_EQ(cv.Set(), expect) << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")";
  }
}

// With a wall on the far side, each inner row of the fill ends exactly at the outermost pixel
// of the edge's own walk (from the point it was added from) on that row.
TEST(EvenOdd, RowEndsAreTheEdgeWalkOnEveryRow) {
  for (int dy = 1; dy <= 13; ++dy) {
    for (int dx = -13; dx <= 13; ++dx) {
      for (bool upward : {false, true}) {
        for (int wall : {2, 77}) {
          const std::pair<int, int> a{30, 5}, b{30 + dx, 5 + dy};
          const auto p = upward ? b : a, q = upward ? a : b;
          Canvas cv(80, 30, 1);
          cv.g->setcolor(1);
          cv.g->newpath();
          cv.g->pathmoveto(p.first, p.second);
          cv.g->pathlineto(q.first, q.second);
          cv.g->pathlineto(wall, q.second);
          cv.g->pathlineto(wall, p.second);
          cv.g->eofill();
          const auto walk = Walk(p.first, p.second, q.first, q.second);
          for (int y = 6; y < 5 + dy; ++y) {
            int64_t expect = wall == 77 ? 1000 : -1000;
            for (const auto& [x, wy] : walk) {
              if (wy == y) expect = wall == 77 ? std::min(expect, x) : std::max(expect, x);
            }
            int64_t got = -1;
            if (wall == 77) {
              for (int x = 79; x >= 0; --x) {
                if (cv.at(x, y)) got = x;
              }
            } else {
              for (int x = 0; x < 80; ++x) {
                if (cv.at(x, y)) got = x;
              }
            }
            ASSERT_EQ(got, expect) << "dx " << dx << " dy " << dy << " upward " << upward << " wall " << wall
                                   << " row " << y;
          }
        }
      }
    }
  }
}

TEST(EvenOdd, PathAboveThePageIsLeftUnfilled) {
  Canvas cv(20, 20, 1);
  Graphic& g = *cv.g;
  g.setcolor(1);
  g.newpath();
  Polygon(g, {{2, -3}, {12, 2}, {2, 12}});
  g.eofill();
  EXPECT_EQ(cv.Count(), 0u);
  EXPECT_EQ(g.edgecount(), 3u);  // kept for the caller
  g.fill();                      // the nonzero fill draws what lies on the page
  EXPECT_GT(cv.Count(), 40u);
  EXPECT_EQ(g.edgecount(), 0u);
}

TEST(EvenOdd, OddCrossingRowsDrawNoPairs) {
  // A lone horizontal edge: finished on its own row, no crossing pairs.
  Canvas cv(20, 5, 1);
  cv.g->setcolor(1);
  cv.g->newpath();
  cv.g->pathmoveto(3, 2);
  cv.g->pathlineto(9, 2);
  cv.g->eofill();
  PixelSet expect;
  for (int x = 3; x <= 9; ++x) expect.insert({x, 2});
  EXPECT_EQ(cv.Set(), expect);
}

TEST(Fill, NonzeroFillsAndDrawsTheOutlineWithTheLineStyle) {
  Canvas cv(30, 30, 1);
  Graphic& g = *cv.g;
  g.setcolor(1);
  g.setlinewidth(3);
  g.newpath();
  Polygon(g, {{10, 10}, {20, 10}, {20, 20}, {10, 20}});
  g.fill();
  // The wide outline reaches one pixel outside the square.
  EXPECT_EQ(cv.at(9, 15), 1);
  EXPECT_EQ(cv.at(21, 15), 1);
  EXPECT_EQ(cv.at(15, 15), 1);
  EXPECT_EQ(cv.at(7, 15), 0);
  EXPECT_EQ(g.currentx(), 10);
  EXPECT_EQ(g.currenty(), 20);
}

TEST(Fill, HugeCoordinatesFillThePageAtOnce) {
  Canvas cv(64, 48, 1);
  Graphic& g = *cv.g;
  g.setcolor(4);
  const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  g.newpath();
  Polygon(g, {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}});
  g.fill();
  EXPECT_EQ(cv.Count(), 64u * 48u);
  g.newpath();
  Polygon(g, {{lo, 0}, {hi, 10}, {0, hi}});
  g.fill();
  g.newpath();
  Polygon(g, {{0, 0}, {hi, 10}, {5, hi}});
  g.eofill();
  EXPECT_TRUE(cv.GuardsIntact());
}

TEST(Paths, EdgeStorageIsBounded) {
  Canvas cv(50, 50, 1);
  Graphic& g = *cv.g;
  g.newpath();
  g.pathmoveto(0, 0);
  for (int i = 0; i < 2500; ++i) g.pathlineto(i % 50, (i * 7) % 50);
  EXPECT_EQ(g.edgecount(), Graphic::kMaxEdges);
  g.setcolor(1);
  g.eofill();
  g.newpath();
  g.clearsavedpoints();
  LegacyPen pen{30000, 30000, 0};
  for (int i = 0; i < 1200; ++i) g.pathcap(i, 0, i + 1, 0, pen, 1);
  EXPECT_EQ(g.savedcount(), Graphic::kMaxSavedPoints);
  EXPECT_TRUE(cv.GuardsIntact());
}

TEST(Paths, MovetoClosesTheOpenSubpathAndClosepathKeepsThePoint) {
  Canvas cv(50, 50, 1);
  Graphic& g = *cv.g;
  g.newpath();
  Polygon(g, {{0, 0}, {10, 0}, {10, 10}});
  g.pathmoveto(20, 20);  // closes (10,10) -> (0,0)
  EXPECT_EQ(g.edgecount(), 3u);
  g.pathlineto(30, 20);
  g.closepath();
  EXPECT_EQ(g.edgecount(), 5u);
  EXPECT_EQ(g.currentx(), 30);
  g.closepath();  // start is now the current point: nothing added
  EXPECT_EQ(g.edgecount(), 5u);
}

TEST(Paths, InsideTest) {
  struct Case {
    int x, y, expected;
  };
  for (const Case& c : {Case{5, 5, 1}, Case{15, 15, 0}, Case{25, 25, 1}, Case{35, 35, 0}, Case{-1, 5, 0}}) {
    Canvas cv(40, 40, 1);
    Graphic& g = *cv.g;
    g.newpath();
    Polygon(g, {{0, 0}, {20, 0}, {20, 20}, {0, 20}});
    Polygon(g, {{10, 10}, {30, 10}, {30, 30}, {10, 30}});
    EXPECT_EQ(g.ineofill(c.x, c.y), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(g.edgecount(), 0u);
    EXPECT_EQ(cv.Count(), 0u);
  }
  // An odd number of crossings on the row answers outside.
  Canvas cv(40, 40, 1);
  cv.g->newpath();
  cv.g->pathmoveto(5, 0);
  cv.g->pathlineto(5, 20);
  cv.g->pathlineto(5, 20);
  EXPECT_EQ(cv.g->ineofill(6, 3), 0);
}

TEST(Paths, StrokeDrawsEveryEdgeInItsDirection) {
  Canvas cv(30, 30, 1);
  Graphic& g = *cv.g;
  g.setcolor(1);
  g.setlinestyle(1);  // 0x3333: each edge starts its pattern at the point it was added from
  g.moveto(3, 3);
  g.newpath();
  g.pathlineto(20, 3);
  g.pathlineto(20, 20);
  g.stroke();
  EXPECT_EQ(cv.at(3, 3), 1);
  EXPECT_EQ(cv.at(5, 3), 0);
  EXPECT_EQ(cv.at(20, 3), 1);   // start of the second edge
  EXPECT_EQ(cv.at(20, 5), 0);
  EXPECT_EQ(g.currentx(), 20);
  EXPECT_EQ(g.currenty(), 20);
  EXPECT_EQ(g.edgecount(), 0u);
}

struct CapCase {
  int32_t cap;
  int first_x, last_x;
  bool corner;  // the corner pixel beyond the end is filled
};

class WideSegment : public ::testing::TestWithParam<CapCase> {};

TEST_P(WideSegment, OutlineWithCap) {
  const CapCase& c = GetParam();
  Canvas cv(80, 50, 1);
  Graphic& g = *cv.g;
  g.setcolor(1);
  const LegacyPen pen{100000, 100000, c.cap};  // 10 pixels wide
  g.newpath();
  g.pathcap(20, 20, 40, 20, pen, 0);
  g.pathcap(20, 20, 40, 20, pen, 2);
  g.fill();
  int min_x = 1000, max_x = -1, min_y = 1000, max_y = -1;
  for (const auto& [x, y] : cv.Set()) {
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  EXPECT_EQ(min_x, c.first_x);
  EXPECT_EQ(max_x, c.last_x);
  EXPECT_EQ(min_y, 15);
  EXPECT_EQ(max_y, 25);
  for (int x = 20; x <= 40; ++x)
    for (int y = 15; y <= 25; ++y) EXPECT_EQ(cv.at(x, y), 1) << x << "," << y;
  EXPECT_EQ(cv.at(c.first_x, 15) == 1, c.corner);
  EXPECT_EQ(cv.at(c.first_x, 20), 1);
}

INSTANTIATE_TEST_SUITE_P(Caps, WideSegment,
                         ::testing::Values(CapCase{0, 20, 40, true}, CapCase{2, 15, 45, true},
                                           CapCase{1, 15, 45, false}));

TEST(WideCurves, OutlineOfACurveCoversIt) {
  Canvas cv(120, 120, 1);
  Graphic& g = *cv.g;
  g.setcolor(1);
  const LegacyPen pen{60000, 60000, 1};  // 6 pixels wide
  g.clearsavedpoints();
  g.newpath();
  g.pathcap(10, 60, 10, 10, pen, 0);
  g.thickcurveto(10, 60, 10, 10, 110, 10, 110, 60, pen);
  g.pathcap(110, 10, 110, 60, pen, 2);
  EXPECT_GT(g.savedcount(), 3u);
  g.appendsavedpoints();
  g.fill();
  // The centre line is covered; points well off it are not.
  for (int i = 0; i <= 40; ++i) {
    const double t = i / 40.0, u = 1 - t;
    const double x = u * u * u * 10 + 3 * u * u * t * 10 + 3 * u * t * t * 110 + t * t * t * 110;
    const double y = u * u * u * 60 + 3 * u * u * t * 10 + 3 * u * t * t * 10 + t * t * t * 60;
    EXPECT_EQ(cv.at(std::lround(x), std::lround(y)), 1) << x << "," << y;
  }
  EXPECT_EQ(cv.at(60, 60), 0);
  EXPECT_EQ(cv.at(60, 5), 0);
}

TEST(WideCurves, ThickArcPiecesFormARing) {
  Canvas cv(120, 120, 1);
  Graphic& g = *cv.g;
  g.setcolor(1);
  const LegacyPen pen{80000, 80000, 0};  // 8 pixels wide
  g.clearsavedpoints();
  g.moveto(100, 60);
  g.newpath();
  g.thickarc90(60, 60, 100, 60, 60, 100, 0, pen);
  g.thickarcsegment(60, 60, 60, 100, 20, 60, 2700, pen);
  g.appendsavedpoints();
  g.closepath();
  g.fill();
  // Radius 40 is covered over the half turn below the centre; the centre and the top are not.
  for (int deg = 5; deg <= 175; deg += 10) {
    const double a = deg * M_PI / 180.0;
    EXPECT_EQ(cv.at(std::lround(60 + 40 * std::cos(a)), std::lround(60 + 40 * std::sin(a))), 1) << deg;
  }
  EXPECT_EQ(cv.at(60, 60), 0);
  EXPECT_EQ(cv.at(60, 20), 0);
}

TEST(Curves, PathCurveEndsAtItsLastPoint) {
  Canvas cv(100, 100, 1);
  Graphic& g = *cv.g;
  g.moveto(10, 90);
  g.newpath();
  g.pathcurveto(10, 10, 90, 10, 90, 90);
  EXPECT_GT(g.edgecount(), 4u);
  EXPECT_EQ(g.currentx(), 90);
  EXPECT_EQ(g.currentdashphase(), 0u);
  g.setcolor(1);
  g.eofill();
  EXPECT_EQ(cv.at(50, 60), 1);
  EXPECT_EQ(cv.at(50, 5), 0);
  // A degenerate curve (all points equal) adds one edge.
  g.newpath();
  g.pathcurveto(90, 90, 90, 90, 90, 90);
  EXPECT_EQ(g.edgecount(), 1u);
}

}  // namespace
