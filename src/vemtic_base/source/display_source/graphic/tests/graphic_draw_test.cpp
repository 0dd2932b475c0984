// Lines (thin, dashed, wide), circles, rectangles, masks, icons, curves, arcs and seed fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <limits>
#include <random>

#include "display_osal/display_osal.h"
#include "graphic/graph_host.h"
#include "message_component/msg_put.h"
#include "vemtic_test/temp_root.h"
#include "graphic_fixture.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;


// What a thin drawline must leave on a w x h page: the walk from the left end point, dash bit
// k (or dmaj - k when the line was given right to left) of the pattern.
PixelSet ExpectedLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint16_t pattern, int w, int h) {
  bool reversed = false;
  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    reversed = true;
  }
  const auto pts = Walk(x0, y0, x1, y1);
  const int64_t dmaj = static_cast<int64_t>(pts.size()) - 1;
  PixelSet out;
  for (int64_t k = 0; k <= dmaj; ++k) {
    const int64_t phase = (reversed ? dmaj - k : k) % 16;
    const auto& p = pts[k];
    if (((pattern >> phase) & 1) && p.first >= 0 && p.second >= 0 && p.first < w && p.second < h) {
      out.insert({static_cast<int>(p.first), static_cast<int>(p.second)});
    }
  }
  return out;
}

TEST(Lines, ThinLineIsTheBresenhamWalk) {
  Canvas cv(20, 10, 1);
  cv.g->setcolor(1);
  cv.g->line(0, 0, 5, 2);
  EXPECT_EQ(cv.Set(), (PixelSet{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
}

TEST(Lines, HorizontalThinLineIsOneSpan) {
  Canvas cv(20, 10, 0);
  cv.g->setrastermode(2);  // a toggled pixel drawn twice would vanish
  cv.g->line(10, 5, 3, 5);
  PixelSet expect;
  for (int x = 3; x <= 10; ++x) expect.insert({x, 5});
  EXPECT_EQ(cv.Set(), expect);
}

TEST(Lines, StyledLinesMatchTheWalkEverywhere) {
  // Includes far-away end points: only the visible part is walked, so the error there must
  // be exactly what a full walk would have reached.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> near(-60, 160);
  std::uniform_int_distribution<int> far(-30000, 30000);
  for (int i = 0; i < 600; ++i) {
    const bool wide = i % 3 == 0;
    const int x0 = wide ? far(rng) : near(rng), y0 = near(rng), x1 = near(rng), y1 = wide ? far(rng) : near(rng);
    const uint32_t style = static_cast<uint32_t>(i % 8);
    Canvas cv(100, 80, 1);
    cv.g->setcolor(7);
    cv.g->setlinestyle(style);
    cv.g->drawline(x0, y0, x1, y1);
    const uint16_t patterns[8] = {0xFFFF, 0x3333, 0x5F5F, 0x3F3F, 0x1FFF, 0x7575, 0xFFFF, 0x5555};
    ASSERT_EQ(cv.Set(), ExpectedLine(x0, y0, x1, y1, patterns[style], 100, 80))
        << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") style " << style;
  }
}

TEST(Lines, ExtremeCoordinatesStayBoundedAndDefined) {
  Canvas cv(64, 48, 1);
  const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  cv.g->setcolor(3);
  cv.g->drawline(lo, lo, hi, hi);
  cv.g->drawline(lo, 20, hi, 20);
  cv.g->drawline(hi, lo, 10, 10);
  cv.g->setlinewidth(9);
  cv.g->drawline(lo, 30, hi, 31);
  cv.g->drawline(5, lo, 6, hi);
  cv.g->moveto(hi, hi);
  cv.g->rlineto(hi, hi);
  EXPECT_TRUE(cv.GuardsIntact());
  for (int x = 0; x < 64; ++x) EXPECT_EQ(cv.at(x, 20), 3) << x;
}

TEST(Lines, ReversedLineStartsItsPatternAtItsStart) {
  Canvas cv(30, 10, 1);
  cv.g->setcolor(1);
  cv.g->setlinestyle(1);  // 0x3333
  cv.g->drawline(20, 5, 5, 5);
  PixelSet expect;
  for (int j : {0, 1, 4, 5, 8, 9, 12, 13}) expect.insert({20 - j, 5});
  EXPECT_EQ(cv.Set(), expect);
}

TEST(Lines, StyleEightContinuesTheDashStyleOneRestarts) {
  for (uint32_t style : {8u, 1u}) {
    Canvas cv(10, 2, 1);
    cv.g->setcolor(1);
    cv.g->setlinestyle(style);
    cv.g->moveto(0, 0);
    cv.g->lineto(2, 0);
    cv.g->lineto(6, 0);
    PixelSet expect = style == 8 ? PixelSet{{0, 0}, {1, 0}, {4, 0}, {5, 0}}
                                 : PixelSet{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {6, 0}};
    EXPECT_EQ(cv.Set(), expect) << style;
    EXPECT_EQ(cv.g->currentx(), 6);
  }
}

TEST(Lines, UserDashPattern) {
  Canvas cv(20, 2, 1);
  Graphic& g = *cv.g;
  g.setcolor(1);
  g.setlinestyle(6);
  g.setdash(0x0001);
  EXPECT_EQ(g.currentdash(), 0x0001);
  g.drawline(0, 0, 17, 0);
  EXPECT_EQ(cv.Set(), (PixelSet{{0, 0}, {16, 0}}));
  g.setlinestyle(0);
  g.setdash(0x00FF);
  EXPECT_EQ(g.currentdash(), 0xFFFF);  // only style 6 uses the user pattern
  g.setlinestyle(9);                   // no such style: unchanged
  EXPECT_EQ(g.currentlinestyle(), 0u);
}

// Each row and column of a wide line's band is one run: the parallel runs leave no holes.
TEST(Lines, WideLinesCoverABandWithoutHoles) {
  struct Case {
    int x0, y0, x1, y1, w;
  };
  for (const Case& c : {Case{10, 30, 70, 30, 3}, Case{10, 10, 10, 50, 3}, Case{10, 10, 60, 35, 5},
                        Case{10, 50, 60, 20, 4}, Case{20, 5, 35, 55, 6}, Case{60, 5, 45, 55, 7}, Case{10, 10, 50, 50, 8},
                        Case{70, 10, 15, 40, 2}, Case{5, 40, 75, 41, 11}}) {
    Canvas cv(80, 60, 1);
    cv.g->setcolor(1);
    cv.g->setlinewidth(static_cast<uint16_t>(c.w));
    cv.g->drawline(c.x0, c.y0, c.x1, c.y1);
    const PixelSet set = cv.Set();
    ASSERT_FALSE(set.empty());
    const bool steep = std::abs(c.y1 - c.y0) > std::abs(c.x1 - c.x0);
    // Across the band (perpendicular to the major axis) every line of pixels is one run.
    std::map<int, std::vector<int>> lines;
    for (const auto& p : set) lines[steep ? p.second : p.first].push_back(steep ? p.first : p.second);
    for (auto& [k, v] : lines) {
      std::sort(v.begin(), v.end());
      EXPECT_EQ(v.back() - v.front() + 1, static_cast<int>(v.size())) << "hole at " << k << " width " << c.w;
    }
    // The band is about w pixels thick across the line.
    const double len = std::hypot(c.x1 - c.x0, c.y1 - c.y0);
    const double area = static_cast<double>(set.size());
    EXPECT_NEAR(area / len, c.w, 1.5) << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1 << " w " << c.w;
  }
  // Horizontal and vertical bands of width 3 are exactly three rows or columns.
  Canvas h(40, 40, 1);
  h.g->setcolor(1);
  h.g->setlinewidth(3);
  h.g->drawline(10, 10, 20, 10);
  h.g->drawline(30, 20, 30, 30);
  PixelSet expect;
  for (int x = 10; x <= 20; ++x)
    for (int y = 9; y <= 11; ++y) expect.insert({x, y});
  for (int y = 20; y <= 30; ++y)
    for (int x = 29; x <= 31; ++x) expect.insert({x, y});
  EXPECT_EQ(h.Set(), expect);
}

TEST(Shapes, CircleRadiusZeroAndOne) {
  Canvas cv(10, 10, 1);
  cv.g->setcolor(1);
  cv.g->circle(5, 5, 0);
  cv.g->circle(5, 5, -3);
  EXPECT_EQ(cv.Count(), 0u);
  cv.g->circle(5, 5, 1);
  EXPECT_EQ(cv.Set(), (PixelSet{{5, 4}, {5, 6}, {4, 5}, {6, 5}}));
}

TEST(Shapes, CircleIsSymmetricAndOnTheRadius) {
  for (int r : {2, 5, 17, 30}) {
    Canvas cv(80, 80, 1);
    cv.g->setcolor(1);
    cv.g->setrastermode(2);
    cv.g->circle(40, 40, r);
    const PixelSet set = cv.Set();
    for (const auto& [x, y] : set) {
      const int dx = x - 40, dy = y - 40;
      EXPECT_NEAR(std::hypot(dx, dy), r, 0.75) << r;
      EXPECT_TRUE(set.count({40 - dx, 40 + dy}) && set.count({40 + dx, 40 - dy}) && set.count({40 + dy, 40 + dx}))
          << r;
    }
    // Closed: every octant angle is reached.
    EXPECT_TRUE(set.count({40 + r, 40}) && set.count({40, 40 - r}));
  }
}

TEST(Shapes, RectFillAndStroke) {
  Canvas cv(20, 20, 1);
  cv.g->setcolor(1);
  cv.g->rectfill(8, 6, 3, 2);
  PixelSet expect;
  for (int y = 2; y <= 6; ++y)
    for (int x = 3; x <= 8; ++x) expect.insert({x, y});
  EXPECT_EQ(cv.Set(), expect);
  Canvas st(20, 20, 1);
  st.g->setcolor(1);
  st.g->rectstroke(2, 2, 6, 5);
  EXPECT_EQ(st.Count(), 14u);
  EXPECT_EQ(st.at(4, 4), 0);
  // A page-sized rectangle given in extreme coordinates fills the page at once.
  Canvas big(64, 48, 1);
  big.g->setcolor(9);
  big.g->rectfill(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
                  std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(big.Count(), 64u * 48u);
  EXPECT_TRUE(big.GuardsIntact());
}

TEST(Masks, BackgroundOnlyModeDrawsTheZeroBytes) {
  Canvas cv(10, 4, 0, 0);
  cv.g->setcolor(5);
  cv.g->setrastermode(128);
  const uint8_t mask[6] = {1, 0, 1, 0, 0, 7};
  cv.g->drawmask(3, 2, mask, 2, 1);
  EXPECT_EQ(cv.Set(), (PixelSet{{3, 1}, {2, 2}, {3, 2}}));
  Canvas c6(10, 4, 0, 0);
  c6.g->setcolor(5);
  c6.g->drawmask(3, 2, mask, 2, 1);  // mode 6: transparent background
  EXPECT_EQ(c6.Set(), (PixelSet{{2, 1}, {4, 1}, {4, 2}}));
}

TEST(Masks, ScaledMaskAndIcon) {
  Canvas cv(12, 12, 1);
  cv.g->setcolor(1);
  const uint8_t mask[4] = {1, 0, 0, 1};
  cv.g->drawmaskscaled(4, 4, mask, 2, 2, 2);
  EXPECT_EQ(cv.Set(), (PixelSet{{2, 2}, {3, 2}, {2, 3}, {3, 3}, {4, 4}, {5, 4}, {4, 5}, {5, 5}}));
  cv.g->drawmaskscaled(4, 4, mask, 0, 0, 0);  // no scale: nothing
  cv.g->drawmaskscaled(4, 1, mask, 0, 0, 2);  // fewer rows than one block: nothing
  EXPECT_EQ(cv.Count(), 8u);

  Canvas icon(100, 100, 1);
  icon.g->setcolor(1);
  std::vector<uint8_t> bits(800, 0);
  bits[(1 * 10 + 2) * 20 + 3] = 0x81;  // band 1, cell 2, row 3: leftmost and rightmost pixel
  icon.g->moveto(5, 7);
  icon.g->drawicon(bits.data());
  EXPECT_EQ(icon.Set(), (PixelSet{{5 + 16, 7 + 23}, {5 + 23, 7 + 23}}));
}

TEST(Pixels, PutPixelsRestoresTheColour) {
  Canvas cv(6, 4, 1);
  cv.g->setcolor(44);
  cv.g->moveto(4, 2);
  const uint8_t values[6] = {1, 2, 3, 4, 5, 6};
  cv.g->putpixels(3, 2, values);
  EXPECT_EQ(cv.at(4, 2), 1);
  EXPECT_EQ(cv.at(5, 3), 5);
  EXPECT_EQ(cv.g->currentcolor(), 44);
  EXPECT_TRUE(cv.GuardsIntact());
}

TEST(Pixels, PutImageUsesTheLcdStride) {
  lcd_init();
  Canvas cv(640, 4, 1);
  cv.g->moveto(638, 1);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  cv.g->putimage(2, 2, bytes, 1);
  EXPECT_EQ(cv.at(638, 1), 1);
  EXPECT_EQ(cv.at(639, 2), 4);
  cv.g->moveto(639, 3);
  cv.g->putimage(2, 2, bytes, 2);  // runs past the row and the page: cut
  EXPECT_EQ(cv.at(639, 3), 1);
  EXPECT_TRUE(cv.GuardsIntact());
}

TEST(Pages, EraseAndClear) {
  Canvas c16(4, 4, 0, 9);
  std::vector<uint8_t> shadow(16, 9);
  c16.g->setshadowbuffer(shadow.data());
  c16.g->erasepage(3);
  EXPECT_EQ(c16.at(3, 3), 3);
  EXPECT_EQ(shadow[15], 3);
  EXPECT_EQ(c16.g->clear(), 0);
  EXPECT_EQ(c16.at(0, 0), 0);
  Canvas c256(4, 4, 1, 9);
  c256.g->erasepage(7);
  EXPECT_EQ(c256.g->zoomsource(), c256.page());
  c256.g->clear();
  EXPECT_EQ(c256.at(2, 2), 216);
}

// Every drawn pixel of a flattened curve lies near the true curve.
double DistanceToCubic(double px, double py, const double c[8]) {
  double best = 1e9;
  for (int i = 0; i <= 2000; ++i) {
    const double t = i / 2000.0, u = 1 - t;
    const double x = u * u * u * c[0] + 3 * u * u * t * c[2] + 3 * u * t * t * c[4] + t * t * t * c[6];
    const double y = u * u * u * c[1] + 3 * u * u * t * c[3] + 3 * u * t * t * c[5] + t * t * t * c[7];
    best = std::min(best, std::hypot(px - x, py - y));
  }
  return best;
}

TEST(Curves, DirectCurveFollowsTheBezier) {
  Canvas cv(120, 120, 1);
  cv.g->setcolor(1);
  cv.g->curveto(5, 5, 5, 110, 110, 110, 110, 5);
  const double c[8] = {5, 5, 5, 110, 110, 110, 110, 5};
  const PixelSet set = cv.Set();
  ASSERT_GT(set.size(), 150u);
  for (const auto& [x, y] : set) EXPECT_LT(DistanceToCubic(x, y, c), 1.5) << x << "," << y;
  EXPECT_TRUE(set.count({5, 5}) && set.count({110, 5}));
  EXPECT_EQ(cv.g->currentx(), 110);
  EXPECT_EQ(cv.g->currenty(), 5);
}

TEST(Curves, QuarterArcsTurnTheRequestedWay) {
  for (int ccw : {0, 1}) {
    Canvas cv(120, 120, 1);
    cv.g->setcolor(1);
    // From the right of the centre to below it (y grows downwards): the short way is ccw 0.
    if (ccw == 0) {
      cv.g->arc90(60, 60, 110, 60, 60, 110, 0);
    } else {
      cv.g->arc90(60, 60, 60, 110, 110, 60, 1);
    }
    for (const auto& [x, y] : cv.Set()) {
      EXPECT_NEAR(std::hypot(x - 60, y - 60), 50, 1.5) << x << "," << y;
      EXPECT_GE(x, 59);
      EXPECT_GE(y, 59);
    }
  }
}

TEST(Curves, ArcSegmentsAndTheirFallbacks) {
  struct Case {
    int a;  // 1/30 degree
    int x1, y1;
  };
  // 90 degrees both ways and 45 degrees, radius 40 around (60, 60), starting at (100, 60).
  const double s45 = 40 * std::sqrt(0.5);
  for (const Case& c : {Case{2700, 60, 100}, Case{-2700, 60, 20},
                        Case{1350, 60 + static_cast<int>(std::lround(s45)), 60 + static_cast<int>(std::lround(s45))}}) {
    Canvas cv(120, 120, 1);
    cv.g->setcolor(1);
    cv.g->arcsegment(60, 60, 100, 60, c.x1, c.y1, c.a);
    const PixelSet set = cv.Set();
    ASSERT_FALSE(set.empty());
    for (const auto& [x, y] : set) {
      EXPECT_NEAR(std::hypot(x - 60, y - 60), 40, 1.5) << c.a << ": " << x << "," << y;
      EXPECT_TRUE(c.a > 0 ? y >= 59 : y <= 61) << c.a;
    }
  }
  // sin(a/3) = 0 (a half turn): two straight edges in the path.
  Canvas cv(120, 120, 1);
  cv.g->moveto(100, 60);
  cv.g->newpath();
  cv.g->patharcsegment(60, 60, 100, 60, 20, 60, 5400);
  EXPECT_EQ(cv.g->edgecount(), 2u);
  cv.g->newpath();
  cv.g->patharcsegment(60, 60, 100, 60, 100, 60, 10800);  // end points coincide
  EXPECT_EQ(cv.g->edgecount(), 1u);
}

TEST(Curves, TrigonometryAndSquareRoot) {
  EXPECT_EQ(graph_sin1000(900), 1000);
  EXPECT_EQ(graph_cos1000(900), 0);
  EXPECT_EQ(graph_sin1000(-900), -1000);
  EXPECT_EQ(graph_sin1000(2700), graph_sin1000(-900));
  EXPECT_EQ(graph_sin1000(300), 500);
  EXPECT_EQ(graph_cos1000(450), 707);
  EXPECT_EQ(graph_sin1000(3600 * 5 + 300), 500);
  for (int64_t v : {0LL, 1LL, 2LL, 3LL, 4LL, 15LL, 16LL, 17LL, 99999999LL, 1LL << 62}) {
    const int64_t r = graph_isqrt(v);
    EXPECT_LE(r * r, v);
    EXPECT_GT((r + 1) * (r + 1), v);
  }
  EXPECT_EQ(graph_isqrt(-16), 4);
  EXPECT_EQ(graph_isqrt(std::numeric_limits<int64_t>::min()), 3037000499LL);
  EXPECT_EQ(graph_isqrt(std::numeric_limits<int64_t>::max()), 3037000499LL);
}

// The store's end of the message queue, in a private system root.
class MessageQueue {
 public:
  MessageQueue() {
    msg_put_close();
    store_ = msgQCreate(MSG_PUT_QUEUE, 8, MSG_RECORD_SIZE, 0);
    EXPECT_NE(store_, 0);
    msg_put_init(MSG_OWN_TYPE, MSG_OWN_ID);
  }
  ~MessageQueue() {
    msg_put_close();
    if (store_ != 0) mq_close(store_);
    msgQUnlink(MSG_PUT_QUEUE);
  }
  std::vector<msg_record_t> Records() {
    std::vector<msg_record_t> out;
    std::vector<uint8_t> bytes(MSG_RECORD_SIZE);
    for (;;) {
      int n = msgQReceive(store_, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
      if (n <= 0) break;
      msg_record_t r;
      if (msg_record_decode(bytes.data(), static_cast<uint32_t>(n), &r) == 1) out.push_back(r);
    }
    return out;
  }

 private:
  vemtic::test::TempRoot root_;
  mqd_t store_ = 0;
};

TEST(SeedFill, FillsInsideABoundaryWithinTwelveSteps) {
  MessageQueue queue;
  Canvas cv(40, 40, 0, 0);
  Graphic& g = *cv.g;
  g.setcolor(5);
  g.rectstroke(10, 10, 14, 14);  // boundary of colour 5
  g.floodfill(12, 12);
  for (int y = 10; y <= 14; ++y)
    for (int x = 10; x <= 14; ++x) EXPECT_EQ(cv.at(x, y) & 15, 5) << x << "," << y;
  EXPECT_EQ(cv.Count(), 25u);
  EXPECT_TRUE(queue.Records().empty());
}

TEST(SeedFill, DepthLimitReportsOnceAndEnds) {
  MessageQueue queue;
  // 256-colour mode with colour 200: a filled pixel never becomes boundary (its low bits are
  // 8), so only the depth limit ends the fill.
  Canvas cv(60, 60, 1, 0);
  cv.g->setcolor(200);
  cv.g->floodfill(30, 30);
  EXPECT_EQ(cv.Count(), 2u * 12u * 13u + 1u);  // the diamond of 12 steps
  EXPECT_EQ(cv.at(30, 18), 200);
  EXPECT_EQ(cv.at(30, 17), 0);
  const auto records = queue.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, 0x4700000Au);
  EXPECT_EQ(records[0].flags & 0xF000, 0xD000u);
  // Seeds on or outside the edge.
  cv.g->floodfill(-1, 5);
  cv.g->floodfill(59, 59);
  EXPECT_TRUE(cv.GuardsIntact());
}

}  // namespace
