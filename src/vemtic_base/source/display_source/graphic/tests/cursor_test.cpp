// The terminal cursor: mapping to the 768-row screen, drawing and erasing bit 0x10 at the
// screen edges, shapes, hide and show, and the line drawn for back-ends of other kinds.
#include <gtest/gtest.h>

#include <vector>

#include "graphic/graph_font.h"
#include "graphic_fixture.h"

namespace {

struct Target {
  Canvas* canvas = nullptr;
  uint32_t width = 0, height = 0;
  int32_t zoom = 100;
  bool legacy = true;
  std::vector<std::vector<int32_t>> strokes;
};

bool Provide(void* context, CursorTarget* out) {
  auto* target = static_cast<Target*>(context);
  out->page = target->canvas->page();
  out->width = target->width;
  out->height = target->height;
  out->zoom = target->zoom;
  out->legacy = target->legacy;
  out->context = target;
  out->stroke = [](void* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w) {
    static_cast<Target*>(ctx)->strokes.push_back({x0, y0, x1, y1, w});
  };
  return true;
}

class CursorTest : public ::testing::Test {
 protected:
  // A 100 x 768 page: the 480-row legacy area sits at rows 144..623 at zoom 100.
  CursorTest() : canvas(100, 768, 0), cursor(Provide, &target) {
    target.canvas = &canvas;
    target.width = 100;
    target.height = 768;
  }
  // Rows holding bit 0x10 in column x.
  std::vector<int> MarkedRows(int x) {
    std::vector<int> rows;
    for (int y = 0; y < 768; ++y) {
      if (canvas.at(x, y) & 0x10) rows.push_back(y);
    }
    return rows;
  }
  Canvas canvas;
  Target target;
  Cursor cursor;
};

TEST_F(CursorTest, BlockIsMappedIntoTheLegacyArea) {
  Cursor& c = cursor;
  c.Show();
  c.Draw(10, 100);
  EXPECT_EQ(c.x(), 10);
  EXPECT_EQ(c.y(), 244);
  const std::vector<int> rows = MarkedRows(10);
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows.front(), 225);
  EXPECT_EQ(rows.back(), 244);
  EXPECT_EQ(MarkedRows(17).size(), 20u);
  EXPECT_TRUE(MarkedRows(18).empty());
  c.Erase();
  EXPECT_EQ(canvas.Count(), 0u);
}

TEST_F(CursorTest, KeepsTheOtherPixelBits) {
  canvas.Fill(0x2F);
  Cursor& c = cursor;
  c.Show();
  c.Draw(0, 0);
  EXPECT_EQ(canvas.at(0, 144), 0x3F);
  c.Erase();
  EXPECT_EQ(canvas.Count(0x2F), 0u);
}

TEST_F(CursorTest, SkipsRowsAndColumnsOutsideTheScreen) {
  target.zoom = 200;  // y' = 2y + (768 - 960) / 2 = 2y - 96
  Cursor& c = cursor;
  c.Show();
  c.Draw(48, 50);  // x' = 96: four columns on the page, rows -15..4 of which 0..4 exist
  EXPECT_EQ(MarkedRows(99), (std::vector<int>{0, 1, 2, 3, 4}));
  c.Erase();
  EXPECT_EQ(canvas.Count(), 0u);
  c.Draw(-1000000, -1000000);
  c.Draw(2000000000, 2000000000);
  c.Erase();
  EXPECT_EQ(canvas.Count(), 0u);
  EXPECT_TRUE(canvas.GuardsIntact());
}

TEST_F(CursorTest, ShapeChangeWhileShownLeavesOnlyTheNewShape) {
  Cursor& c = cursor;
  c.Show();
  c.Draw(20, 100);
  c.SetShape(2);
  EXPECT_EQ(c.shape(), 2u);
  EXPECT_EQ(MarkedRows(20), std::vector<int>{225 + 18});
  EXPECT_EQ(canvas.Count(), 8u);
}

TEST_F(CursorTest, HideOnAHiddenCursorChangesNothing) {
  canvas.Fill(0x10);
  Cursor& c = cursor;
  EXPECT_EQ(c.Hide(), 0);
  EXPECT_EQ(canvas.Count(0x10), 0u);
  c.Show();
  c.Draw(0, 10);
  EXPECT_EQ(c.Hide(), 1);
  EXPECT_EQ(c.shape(), 0u);
  EXPECT_EQ(MarkedRows(0).size(), 768u - 20u);  // the cell lost its bit
}

TEST_F(CursorTest, RestartBlinkErasesAndResetsThePhase) {
  Cursor& c = cursor;
  c.Show();
  c.Draw(5, 5);
  c.SetBlink(1);
  EXPECT_EQ(c.BlinkPeriod(), 500u);
  c.BlinkElapsed(120);
  c.ToggleBlinkPhase();
  c.RestartBlink();
  EXPECT_EQ(canvas.Count(), 0u);
  EXPECT_EQ(c.BlinkPhase(), 1u);
  EXPECT_EQ(c.BlinkElapsed(0), 0u);
}

TEST_F(CursorTest, OtherBackEndsGetASquareCappedLine) {
  target.legacy = false;
  Cursor& c = cursor;
  c.Show();
  c.Draw(30, 40);
  ASSERT_EQ(target.strokes.size(), 1u);
  EXPECT_EQ(target.strokes[0], (std::vector<int32_t>{30, 184, 30, 204, 8}));
  EXPECT_EQ(canvas.Count(), 0u);
}

TEST_F(CursorTest, WithoutContainerOnlyTheFlagChanges) {
  Cursor c;  // no provider: nothing to draw on
  c.Draw(1, 1);
  EXPECT_EQ(c.drawn(), 1);
  EXPECT_EQ(canvas.Count(), 0u);
}

}  // namespace
