#include "ps_recording/ps_clipping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "log_engine.h"
#include "ps_engines/ps_engine_table.h"
#include "vemtic_engine/RuntimeContainer.h"

namespace {
using PostScript::PS_Clipping;
using PostScript::RecordingState;
using T = PostScriptCallType;

// A frame buffer stand-in: logs clips and page ends and keeps its clipping flag.
class FrameEngine : public LogEngine {
 public:
  using LogEngine::LogEngine;
  uint32_t getType() override { return PS_TYPE_CAIRO_FB; }
  const char* getName() override { return "FrameEngine"; }
  errorcode_t copypage() override {
    note("copypage");
    return 0x47000077;
  }
  void rectclip(const std::vector<PSClipRect>& rects) override {
    std::string text = "rectclip";
    for (const auto& r : rects) text += " " + num(r.x0) + " " + num(r.y0) + " " + num(r.x1) + " " + num(r.y1);
    note(text);
  }
  void initclip() override { note("initclip"); }
  // A stroke fails while this is set, as a renderer out of memory would.
  void stroke() override {
    if (failStroke) throw std::runtime_error("stroke failed");
    LogEngine::stroke();
  }
  bool failStroke = false;
  bool_t isClippingSupported() override { return 1; }
  void setClippingEnabled(bool_t on) override { enabled_ = on; }
  bool_t isClippingEnabled() override { return enabled_; }

 private:
  bool_t enabled_ = 0;
};

// One element per entry: its own matrix, a colour and a stroked line at x.
void drawPage(PS& ps, const std::vector<double>& xs) {
  for (double x : xs) {
    const double m[6] = {1, 0, 0, 1, 0, 0};
    ps.setrgbcolor(1, 1, 1);
    ps.setmatrix(m);
    ps.moveto(x, 10);
    ps.lineto(x + 4, 20);
    ps.stroke();
  }
}

const std::vector<double> kScene = {0, 100, 200, 300, 400, 500, 600, 700};

class ClippingTest : public ::testing::Test {
 protected:
  ClippingTest() : container(800, 600, PostScript::RenderingEngineType::WithoutBackend, 0) {
    engine = new FrameEngine(container, &log);
    clipping = std::make_unique<PS_Clipping>(container, std::unique_ptr<PS>(engine));
  }
  size_t count(const std::string& prefix) const {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
      return line.rfind(prefix, 0) == 0;
    }));
  }
  // Draws and ends a page; answers the log lines of that page end.
  std::vector<std::string> page(const std::vector<double>& xs, errorcode_t* result = nullptr) {
    drawPage(*clipping, xs);
    log.clear();
    const errorcode_t rc = clipping->copypage();
    if (result) *result = rc;
    return log;
  }
  bool presented(const std::vector<std::string>& lines) const {
    return std::find(lines.begin(), lines.end(), "copypage") != lines.end();
  }

  std::vector<std::string> log;
  RuntimeContainer container;
  FrameEngine* engine;
  std::unique_ptr<PS_Clipping> clipping;
};

TEST_F(ClippingTest, StartsRecordingWithClippingOn) {
  EXPECT_EQ(clipping->getState(), RecordingState::RecordCalls);
  EXPECT_EQ(engine->isClippingEnabled(), 1);
  EXPECT_EQ(clipping->getType(), PS_TYPE_CAIRO_FB);
  EXPECT_STREQ(clipping->getName(), "FrameEngine");
}

TEST_F(ClippingTest, FirstPageIsDrawnWholeAndPresented) {
  errorcode_t rc = 0;
  const auto lines = page(kScene, &rc);
  EXPECT_TRUE(presented(lines));
  EXPECT_EQ(rc, 0x47000077u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "stroke"), 8);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "rectclip"), 0);
}

TEST_F(ClippingTest, UnchangedPageIsNeitherReplayedNorPresented) {
  page(kScene);
  errorcode_t rc = 1;
  const auto lines = page(kScene, &rc);
  EXPECT_EQ(rc, 0u);
  EXPECT_FALSE(presented(lines));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "stroke"), 0);
}

TEST_F(ClippingTest, OneChangedElementRedrawsInsideItsRegions) {
  page(kScene);
  std::vector<double> moved = kScene;
  moved[3] = 310;  // the element at 300 moves to 310
  const auto lines = page(moved);
  EXPECT_TRUE(presented(lines));
  // Old place (300..304) and new place (310..314) overlap once widened by 5: one region.
  ASSERT_EQ(clipping->getLastRegions().size(), 1u);
  const Box region = clipping->getLastRegions()[0];
  EXPECT_EQ(region.x0, 295);
  EXPECT_EQ(region.y0, 5);
  EXPECT_EQ(region.x1, 319);
  EXPECT_EQ(region.y1, 25);
  EXPECT_EQ(count("rectclip"), 1u);
  EXPECT_EQ(count("rectclip 295 5 319 25"), 1u);
  EXPECT_EQ(lines[lines.size() - 2], "initclip");
  EXPECT_EQ(lines.back(), "copypage");
}

// A replay that fails inside its regions ends them: the next page is drawn whole, unclipped.
TEST_F(ClippingTest, FailedRegionReplayEndsTheRegions) {
  page(kScene);
  std::vector<double> moved = kScene;
  moved[3] = 310;
  engine->failStroke = true;
  errorcode_t rc = 1;
  const auto lines = page(moved, &rc);
  engine->failStroke = false;
  EXPECT_EQ(rc, 0u);
  EXPECT_FALSE(presented(lines));
  ASSERT_EQ(count("rectclip"), 1u);
  EXPECT_EQ(count("initclip"), 1u);
  EXPECT_GT(std::find(lines.begin(), lines.end(), "initclip") - lines.begin(),
            std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("rectclip", 0) == 0; }) -
                lines.begin());
  EXPECT_EQ(clipping->getState(), RecordingState::RecordAndExecuteCalls);
  const auto next = page(moved);
  EXPECT_TRUE(presented(next));
  EXPECT_EQ(count("rectclip"), 0u);
}

TEST_F(ClippingTest, EveryTwentiethComparedPageRestartsAFullRedraw) {
  page(kScene);  // compared with the empty start and drawn whole: compared page 1
  EXPECT_EQ(clipping->getPagesSinceReset(), 1);
  std::vector<double> xs = kScene;
  for (int k = 2; k <= 20; ++k) {
    xs[2] = 200 + (k % 2);
    page(xs);
    EXPECT_EQ(clipping->getPagesSinceReset(), k);
  }
  EXPECT_EQ(clipping->getState(), RecordingState::RecordAndExecuteCalls);
  EXPECT_TRUE(clipping->getPreviousCalls().empty());
  const auto lines = page(xs);
  EXPECT_TRUE(presented(lines));
  EXPECT_EQ(clipping->getState(), RecordingState::RecordCalls);
  EXPECT_EQ(clipping->getPagesSinceReset(), 0);
}

TEST_F(ClippingTest, HonouredRedrawDropsThePageAndDrawsTheNextWhole) {
  page(kScene);
  for (int k = 0; k < 5; ++k) page(kScene);  // page ends without requests
  // A request long after the last honoured one is still honoured.
  clipping->invalidate();
  errorcode_t rc = 1;
  auto lines = page(kScene, &rc);
  EXPECT_EQ(rc, 0u);
  EXPECT_FALSE(presented(lines));
  EXPECT_EQ(lines.front(), "erasepage");
  EXPECT_EQ(clipping->getState(), RecordingState::RecordAndExecuteCalls);
  // The next page is drawn while it is recorded and presented at its end.
  drawPage(*clipping, kScene);
  EXPECT_EQ(std::count(log.begin(), log.end(), "stroke"), 8);
  log.clear();
  EXPECT_EQ(clipping->copypage(), 0x47000077u);
  EXPECT_EQ(clipping->getState(), RecordingState::RecordCalls);
}

TEST_F(ClippingTest, RedrawAllNeverLeavesOnlyDifferencesOnAClearedBuffer) {
  page(kScene);
  clipping->requestRedrawAll();
  std::vector<double> moved = kScene;
  moved[0] = 50;
  auto lines = page(moved);
  EXPECT_FALSE(presented(lines));
  // The page after the request: drawn whole, even though it equals the dropped page.
  drawPage(*clipping, moved);
  EXPECT_EQ(std::count(log.begin(), log.end(), "stroke"), 8);
  log.clear();
  EXPECT_EQ(clipping->copypage(), 0x47000077u);
  // Requests in a row are each honoured.
  clipping->requestRedrawAll();
  EXPECT_FALSE(presented(page(moved)));
  clipping->requestredraw();
  EXPECT_FALSE(presented(page(moved)));
  EXPECT_TRUE(presented(page(moved)));
}

TEST_F(ClippingTest, ChangedImageRedrawsTheWholePageWithoutPaintingEarly) {
  clipping->show_image("a.png");
  drawPage(*clipping, kScene);
  clipping->copypage();
  clipping->show_image("b.png");
  drawPage(*clipping, kScene);
  log.clear();
  clipping->copypage();
  // Painted once, by the whole-page replay, after the frame buffer was erased.
  EXPECT_EQ(count("show_image"), 1u);
  EXPECT_EQ(log.front(), "erasepage");
  EXPECT_EQ(count("rectclip"), 0u);
  EXPECT_EQ(std::count(log.begin(), log.end(), "stroke"), 8);
}

// A recorder that breaks its own string table, as a corrupted recording would.
class BrokenClipping : public PS_Clipping {
 public:
  using PS_Clipping::PS_Clipping;
  void breakStrings() { strings.clear(); }
};

TEST(ClippingFaultTest, NoExceptionLeavesThePageEnd) {
  RuntimeContainer container(100, 100, PostScript::RenderingEngineType::WithoutBackend, 0);
  std::vector<std::string> log;
  BrokenClipping clipping(container, std::make_unique<FrameEngine>(container, &log));
  clipping.selectfont("Sans", 10);
  clipping.show("a");
  clipping.copypage();
  clipping.selectfont("Sans", 10);
  clipping.show("b");
  clipping.breakStrings();
  EXPECT_NO_THROW(clipping.copypage());
  // The next page starts over and is drawn whole.
  EXPECT_EQ(clipping.getState(), RecordingState::RecordAndExecuteCalls);
}

TEST_F(ClippingTest, PartSelectionReplaysTheChangedPart) {
  clipping->setClippingEnabled(0);
  EXPECT_EQ(engine->isClippingEnabled(), 0);
  auto draw = [&](double x) {
    clipping->beginpart();
    for (double at : {0.0, 400.0}) {
      clipping->moveto(at, 0);
      clipping->beginpart();
      drawPage(*clipping, {at == 0.0 ? x : at});
      clipping->endpart();
    }
    clipping->moveto(0, 0);
    drawPage(*clipping, {700});
    clipping->endpart();
  };
  draw(0);
  clipping->copypage();
  draw(3);
  log.clear();
  clipping->copypage();
  // The change widens into the second part's first calls, so both parts (calls 1 to 11) are
  // replayed inside the clip; the element outside the parts is not.
  EXPECT_EQ(std::count(log.begin(), log.end(), "stroke"), 2);
  EXPECT_EQ(count("moveto 700"), 0u);
  EXPECT_EQ(count("moveto 3 10"), 1u);
  EXPECT_EQ(count("rectclip"), 1u);
}

TEST(ClippingRegionTest, GeometryOfSingleCalls) {
  RuntimeContainer container(100, 100, PostScript::RenderingEngineType::WithoutBackend, 0);
  std::vector<std::string> log;
  LogEngine target(container, &log);
  struct Case {
    PostScriptCall call;
    Box expected;
  };
  const Case cases[] = {
      {PostScriptCall(T::RECTFILL, 10, 20, 30, 40), {5, 15, 45, 65}},
      {PostScriptCall(T::ARC, 100, 100, 2, 0, 90), {55, 55, 145, 145}},
      {PostScriptCall(T::ARCN, 100, 100, 2, 0, 90), {93, 93, 107, 107}},
      {PostScriptCall(T::SHOW_START, 0, 1, 40, 10), {-5, -5, 45, 20}},  // empty text: no allowance
  };
  const std::vector<std::string> strings = {""};
  for (const auto& c : cases) {
    std::vector<PostScriptCall> calls = {c.call};
    std::vector<Box> regions;
    ClippingRegionGenerator generator;
    ASSERT_TRUE(generator.generateRegions(&target, {{0, 1}}, calls, strings, regions));
    ASSERT_EQ(regions.size(), 1u) << c.call.toString();
    EXPECT_DOUBLE_EQ(regions[0].x0, c.expected.x0) << c.call.toString();
    EXPECT_DOUBLE_EQ(regions[0].y0, c.expected.y0) << c.call.toString();
    EXPECT_DOUBLE_EQ(regions[0].x1, c.expected.x1) << c.call.toString();
    EXPECT_DOUBLE_EQ(regions[0].y1, c.expected.y1) << c.call.toString();
  }
  // An index beyond the page or a text index beyond its table asks for a full redraw.
  std::vector<Box> regions;
  ClippingRegionGenerator generator;
  const std::vector<PostScriptCall> one = {PostScriptCall(T::SHOW, 4)};
  EXPECT_FALSE(generator.generateRegions(&target, {{1, 1}}, one, strings, regions));
  EXPECT_FALSE(generator.generateRegions(&target, {{0, 1}}, one, strings, regions));
  EXPECT_TRUE(regions.empty());
}

// A stroke whose ink reaches farther than the margin widens its region by that reach and one
// pixel more; the line state is followed from the start of the page, also through calls that
// did not change.
TEST(ClippingRegionTest, StrokesWidenTheirRegionByTheirReach) {
  RuntimeContainer container(100, 100, PostScript::RenderingEngineType::WithoutBackend, 0);
  std::vector<std::string> log;
  LogEngine target(container, &log);
  const PostScriptCall line[] = {PostScriptCall(T::MOVETO, 10, 10), PostScriptCall(T::LINETO, 50, 10),
                                 PostScriptCall(T::STROKE)};
  struct Case {
    const char* name;
    std::vector<PostScriptCall> before;  // unchanged calls ahead of the changed line
    double margin;
  };
  const Case cases[] = {
      {"thin line: the margin", {PostScriptCall(T::SETLINEJOIN, 1)}, 5},
      {"line within the margin", {PostScriptCall(T::SETLINEJOIN, 1), PostScriptCall(T::SETLINEWIDTH, 8)}, 5},
      {"wide line", {PostScriptCall(T::SETLINEJOIN, 1), PostScriptCall(T::SETLINEWIDTH, 20)}, 11},
      {"wide line, square caps",
       {PostScriptCall(T::SETLINEJOIN, 1), PostScriptCall(T::SETLINECAP, 2), PostScriptCall(T::SETLINEWIDTH, 20)},
       10 * std::sqrt(2.0) + 1},
      {"miter joins", {PostScriptCall(T::SETLINEJOIN, 0), PostScriptCall(T::SETLINEWIDTH, 4)}, 21},
      {"initgraphics: round joins, thin line", {PostScriptCall(T::SETLINEWIDTH, 20), PostScriptCall(T::INITGRAPHICS)}, 5},
      {"initmatrix: thin line",
       {PostScriptCall(T::SETLINEJOIN, 1), PostScriptCall(T::SETLINEWIDTH, 20), PostScriptCall(T::INITMATRIX, 0)},
       5},
  };
  const std::vector<std::string> strings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PostScriptCall> calls = c.before;
    std::map<int32_t, int> changed;
    for (const PostScriptCall& call : line) {
      changed[static_cast<int32_t>(calls.size())] = 1;
      calls.push_back(call);
    }
    std::vector<Box> regions;
    ClippingRegionGenerator generator;
    ASSERT_TRUE(generator.generateRegions(&target, changed, calls, strings, regions));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_DOUBLE_EQ(regions[0].x0, 10 - c.margin);
    EXPECT_DOUBLE_EQ(regions[0].y0, 10 - c.margin);
    EXPECT_DOUBLE_EQ(regions[0].x1, 50 + c.margin);
    EXPECT_DOUBLE_EQ(regions[0].y1, 10 + c.margin);
  }
}

TEST(ClippingRegionTest, TouchingRegionsMergeAndGrowToTextBoxes) {
  std::vector<Box> regions = {{0, 0, 10, 10}, {10, 0, 20, 10}, {50, 50, 60, 60}, {18, 5, 52, 52}};
  ClippingRegionGenerator::mergeRegions(regions);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].x1, 60);
  std::vector<Box> two = {{0, 0, 10, 10}, {100, 0, 110, 10}};
  ClippingRegionGenerator::mergeTextBoxes(two, {{5, 12, 40, 2}, {200, 0, 210, 10}});
  EXPECT_EQ(two[0].x1, 40);
  EXPECT_EQ(two[0].y1, 12);
  EXPECT_EQ(two[1].x1, 110);
}

TEST(ClippingFlashTest, SpansTakeTheBackgroundColour) {
  std::vector<PostScriptCall> calls = {
      PostScriptCall(T::SET_FLASHING, 1), PostScriptCall(T::SETCOLOR, 1, 0, 0), PostScriptCall(T::FILL),
      PostScriptCall(T::SET_FLASHING, 0), PostScriptCall(T::FILL),
      PostScriptCall(T::SET_FLASHING, 1), PostScriptCall(T::SETCOLOR, 0, 1, 0), PostScriptCall(T::FILL),
      PostScriptCall(T::MOVETO, 1, 1)};
  std::vector<PostScriptCall> unchanged = calls;
  PS_Clipping::applyFlashPhase(unchanged, false, false);
  EXPECT_EQ(unchanged.size(), calls.size());
  PS_Clipping::applyFlashPhase(calls, true, false);
  auto colour = [&](size_t k) { return std::vector<double>{calls[k].paramA, calls[k].paramB, calls[k].paramC}; };
  EXPECT_EQ(calls[0].type, T::SETCOLOR);
  EXPECT_EQ(colour(1), std::vector<double>({0, 0, 0}));
  EXPECT_EQ(calls[3].type, T::SETCOLOR);
  EXPECT_EQ(colour(3), std::vector<double>({1, 1, 1}));  // the closing call restores the foreground
  EXPECT_EQ(colour(6), std::vector<double>({0, 0, 0}));
  // The open span ends after its last paint call with an inserted foreground colour.
  ASSERT_EQ(calls.size(), 10u);
  EXPECT_EQ(calls[8].type, T::SETCOLOR);
  EXPECT_EQ(colour(8), std::vector<double>({1, 1, 1}));
  EXPECT_EQ(calls[9].type, T::MOVETO);
  // Inverse display swaps the colours.
  std::vector<PostScriptCall> inverse = {PostScriptCall(T::SET_FLASHING, 1), PostScriptCall(T::SETCOLOR, 1, 0, 0),
                                         PostScriptCall(T::FILL)};
  PS_Clipping::applyFlashPhase(inverse, true, true);
  EXPECT_EQ(inverse[1].paramA, 1);
  EXPECT_EQ(inverse.back().type, T::SETCOLOR);
  EXPECT_EQ(inverse.back().paramA, 0);
}

PS* MakeFrame(PsBackendHost& c, uint32_t, int32_t, bool_t, double, double) {
  static std::vector<std::string> log;
  return new FrameEngine(c, &log);
}

TEST(ClippingFactoryTest, EngineCode102WrapsTheFrameBuffer) {
  RuntimeContainer container(100, 100, PostScript::RenderingEngineType::WithoutBackend, 0);
  ASSERT_NE(ps_engine_table().clipping, nullptr);  // named in the factory's table
  PSEngineMakers makers = ps_engine_table();
  makers.cairo_fb = MakeFrame;
  std::unique_ptr<PS> engine(PS::Create(makers, container, 102, 1, nullptr, 100, 100));
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(dynamic_cast<PS_Clipping*>(engine.get()), nullptr);
  EXPECT_EQ(engine->isClippingEnabled(), 1);
}

}  // namespace
