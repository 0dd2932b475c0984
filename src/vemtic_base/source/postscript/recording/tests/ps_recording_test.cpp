/*
 * Checks a recorder that stands in front of a renderer and, depending on its state, stores
 * PostScript calls, passes them on, or does both. The fixture pairs it with a renderer that writes
 * what it receives as text lines, so a test drives the recorder and compares that log (what was
 * drawn) with the call list (what was kept). Replay tests send the stored calls to a second
 * logging target and compare the two outputs. The closing tests cover ownership of the renderer
 * and misuse that ends the process.
 */
#include "ps_recording/ps_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "log_engine.h"
#include "ps_recording/ps_selection.h"
#include "vemtic_engine/RuntimeContainer.h"

namespace {
using PostScript::PS_Recording;
using PostScript::RecordingState;
using T = PostScriptCallType;

// Takes ownership of the raw renderer pointer, so callers must not delete it. Page ends do nothing
// here, which leaves the recorded calls in place for a test to inspect.
class Recorder : public PS_Recording {
 public:
  Recorder(RuntimeContainer& c, PS* r) : PS_Recording(c, std::unique_ptr<PS>(r)) {}
  errorcode_t copypage() override { return 0; }
  // Empties the part list without closing open parts, so a later endpart meets a state that normal
  // calls do not produce.
  void dropParts() { perfParts.clear(); }
};

class RecordingTest : public ::testing::Test {
 protected:
  // No state is set here, so tests begin with the recorder's initial one, in which calls are both
  // recorded and drawn.
  RecordingTest() : container(100, 100, PostScript::RenderingEngineType::WithoutBackend, 0) {
    recorder = std::make_unique<Recorder>(container, new LogEngine(container, &log));
  }
  bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  std::vector<uint32_t> types() const {
    std::vector<uint32_t> out;
    for (const auto& call : recorder->getCalls()) out.push_back(call.type);
    return out;
  }

  // Must stay declared before the recorder: members are destroyed in reverse order, and the
  // renderer still writes "destroyed" into this log when the recorder goes.
  std::vector<std::string> log;
  RuntimeContainer container;
  std::unique_ptr<Recorder> recorder;
};

TEST_F(RecordingTest, RecordOnlyKeepsThePathButPassesTheMatrixOn) {
  recorder->setState(RecordingState::RecordCalls);
  recorder->moveto(10, 20);
  double x, y;
  recorder->currentpoint(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_FALSE(logged("moveto 10 20"));
  // The point is kept in user coordinates, so moving the origin by (5, 5) turns (10, 20) into (5,
  // 15).
  recorder->translate(5, 5);
  recorder->currentpoint(&x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 15);
  EXPECT_TRUE(logged("translate 5 5"));
  EXPECT_EQ(types(), std::vector<uint32_t>({T::MOVETO, T::TRANSLATE}));
}

// The stored point stays at (1, 2) because a moveto that is only executed does not update it.
// Erasepage is the reverse case: it is recorded but not passed on.
TEST_F(RecordingTest, ExecuteOnlyDrawsAndRecordsNothingButErasepage) {
  recorder->moveto(1, 2);
  recorder->setState(RecordingState::ExecuteCalls);
  recorder->moveto(10, 20);
  recorder->setfont(nullptr);
  recorder->setflash(1);
  recorder->erasepage();
  EXPECT_TRUE(logged("moveto 10 20"));
  double x, y;
  recorder->currentpoint(&x, &y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_FALSE(logged("setfont"));
  EXPECT_FALSE(logged("setflash 1"));
  EXPECT_FALSE(logged("erasepage"));
  EXPECT_EQ(recorder->IsFlashing(), 1u);
  EXPECT_EQ(types(), std::vector<uint32_t>({T::MOVETO, T::ERASEPAGE}));
}

TEST_F(RecordingTest, RecordAndExecuteTracksLineSettings) {
  recorder->setlinecap(2);
  EXPECT_TRUE(logged("setlinecap 2"));
  EXPECT_EQ(recorder->currentlinecap(), 2);
  EXPECT_EQ(types(), std::vector<uint32_t>({T::SETLINECAP}));
}

TEST_F(RecordingTest, CurrentPointUnderMatrixOperations) {
  recorder->moveto(4, 6);
  // A zero factor gives 0 for that axis instead of a division by zero, while y becomes 6 / 2 = 3.
  recorder->scale(0, 2);
  double x, y;
  recorder->currentpoint(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 3);
  // setmatrix clears the point in every state; stroke only when it is recorded.
  recorder->setState(RecordingState::ExecuteCalls);
  const double m[6] = {1, 0, 0, 1, 0, 0};
  recorder->moveto(9, 9);
  recorder->setState(RecordingState::RecordCalls);
  recorder->moveto(3, 3);
  recorder->setState(RecordingState::ExecuteCalls);
  // This stroke is executed but not recorded, so the point from the recorded moveto, (3, 3),
  // survives it.
  recorder->stroke();
  recorder->currentpoint(&x, &y);
  EXPECT_EQ(x, 3);
  recorder->setmatrix(m);
  recorder->currentpoint(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

// The end point is centre plus radius along the final angle: 90 degrees gives (100, 50 + 10), and
// the clockwise arc ending at 0 degrees gives (0 + 10, 0).
TEST_F(RecordingTest, CurrentPointAfterArcIsItsEndPoint) {
  recorder->arc(100, 50, 10, 0, 90);
  double x, y;
  recorder->currentpoint(&x, &y);
  EXPECT_NEAR(x, 100, 1e-9);
  EXPECT_NEAR(y, 60, 1e-9);
  recorder->arcn(0, 0, 10, 90, 0);
  recorder->currentpoint(&x, &y);
  EXPECT_NEAR(x, 10, 1e-9);
  EXPECT_NEAR(y, 0, 1e-9);
}

TEST_F(RecordingTest, NestedPartsRecordTheSecondLevel) {
  recorder->moveto(1, 1);
  recorder->beginpart();
  recorder->beginpart();
  recorder->moveto(10, 20);
  recorder->lineto(11, 21);
  recorder->stroke();
  recorder->endpart();
  recorder->endpart();
  ASSERT_EQ(recorder->getParts().size(), 1u);
  const PerfPart& part = recorder->getParts()[0];
  // The moveto ahead of the parts is call 0, so the three calls inside are 1 to 3 and endCall, one
  // past the last, is 4. The box starts at x 1, the point set before the parts opened, not at the
  // 10 drawn inside.
  EXPECT_EQ(part.firstCall, 1u);
  EXPECT_EQ(part.endCall, 4u);
  EXPECT_EQ(part.box.x0, 1);
  EXPECT_EQ(part.box.x1, 81);
  EXPECT_EQ(recorder->getPartDepth(), 0);
  // A single level opens nothing.
  recorder->clearRecording();
  recorder->beginpart();
  recorder->endpart();
  EXPECT_TRUE(recorder->getParts().empty());
}

TEST_F(RecordingTest, ReplayRanges) {
  for (int k = 0; k < 10; ++k) recorder->moveto(k, 0);
  recorder->setState(RecordingState::RecordCalls);
  std::vector<std::string> target_log;
  LogEngine target(container, &target_log);
  // A range covering the whole recording from call 0 draws nothing here; executeAllCalls is the
  // way to replay everything. In the next range the end is exclusive, so 2 to 5 draws calls 2, 3
  // and 4.
  recorder->executeCalls(&target, 0, 10);
  EXPECT_TRUE(target_log.empty());
  recorder->executeCalls(&target, 2, 5);
  EXPECT_EQ(target_log, std::vector<std::string>({"moveto 2 0", "moveto 3 0", "moveto 4 0"}));
  target_log.clear();
  recorder->executeAllCalls(&target);
  EXPECT_EQ(target_log.size(), 10u);
  const size_t before = recorder->getCalls().size();
  recorder->removeLastCalls(0);
  EXPECT_EQ(recorder->getCalls().size(), before);
  recorder->removeLastCalls(3);
  EXPECT_EQ(recorder->getCalls().size(), before - 3);
}

TEST_F(RecordingTest, ReplayOfAllCallsDrawsTheSameAsTheRenderer) {
  recorder->setlinewidth(2);
  recorder->selectfont("Sans", 14);
  recorder->setrgbcolor(1, 0, 0);
  recorder->moveto(10, 50);
  recorder->show("abc");
  recorder->show_start("block", 1, 40.7, 12.2);
  recorder->show_end();
  recorder->show_image("a.png");
  recorder->setdash({1, 2, 3}, 1);
  recorder->newpath();
  recorder->moveto(1, 1);
  recorder->lineto(5, 5);
  recorder->closepath();
  recorder->fill();
  const std::vector<std::string> drawn = log;
  std::vector<std::string> replayed;
  {
    LogEngine target(container, &replayed);
    // Replay asserts that the recorder is not in the record-and-execute state, so the state has to
    // change first.
    recorder->setState(RecordingState::RecordCalls);
    recorder->executeAllCalls(&target);
  }
  replayed.pop_back();  // "destroyed"
  // Text blocks are replayed with whole-number sizes.
  std::vector<std::string> expected = drawn;
  std::replace(expected.begin(), expected.end(), std::string("show_start block 1 40.7 12.2"),
               std::string("show_start block 1 40 12"));
  EXPECT_EQ(replayed, expected);
}

TEST_F(RecordingTest, TextBoxesAndFontSelection) {
  recorder->selectfont("Sans", 12);
  recorder->moveto(10, 50);
  recorder->show("abc");  // 30 wide, 12 high
  // Selecting a font also adds a box, with all corners zero, so the text's own box comes second.
  ASSERT_EQ(recorder->getTextBoxes().size(), 2u);
  const Box font = recorder->getTextBoxes()[0];
  EXPECT_EQ(font.x0 + font.y0 + font.x1 + font.y1, 0);
  const Box text = recorder->getTextBoxes()[1];
  EXPECT_EQ(text.x0, 10);
  // y0 holds the upper edge, 50 + 12 = 62, and y1 the baseline, so y0 is larger than y1 in a text
  // box. The point then moves right by the text width, 10 + 30 = 40.
  EXPECT_EQ(text.y0, 62);
  EXPECT_EQ(text.x1, 40);
  EXPECT_EQ(text.y1, 50);
  double x, y;
  recorder->currentpoint(&x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(recorder->selectfont("Sans", 9), 0);  // whatever the renderer answers
  // The latest box is now the zero one from the second selectfont, which is why the origin counts
  // as a hit.
  EXPECT_TRUE(recorder->hitLastTextBox(0, 0));
}

TEST_F(RecordingTest, InsideTestAfterAFillAsksWithAnEmptyPath) {
  recorder->setState(RecordingState::RecordCalls);
  recorder->moveto(1, 1);
  recorder->fill();
  log.clear();
  EXPECT_EQ(recorder->ineofill(3, 4), 1);
  // The fill has already used up the path, so no moveto is replayed. The newpath on either side
  // keeps the query from mixing with the renderer's own path.
  EXPECT_EQ(log, std::vector<std::string>({"newpath", "ineofill 3 4", "newpath"}));
  EXPECT_EQ(recorder->getCalls().size(), 2u);
}

TEST_F(RecordingTest, InsideTestReplaysTheOpenPathAndDropsIt) {
  recorder->setState(RecordingState::RecordCalls);
  recorder->newpath();
  recorder->moveto(0, 0);
  recorder->lineto(10, 0);
  recorder->lineto(10, 10);
  recorder->closepath();
  log.clear();
  EXPECT_EQ(recorder->ineofill(3, 4), 1);
  EXPECT_EQ(log, std::vector<std::string>({"newpath", "moveto 0 0", "lineto 10 0", "lineto 10 10", "closepath",
                                           "ineofill 3 4", "newpath"}));
  // The query removes the open path's calls from the recording, leaving just the newpath that
  // began it.
  EXPECT_EQ(types(), std::vector<uint32_t>({T::NEWPATH}));
  Recorder empty(container, new LogEngine(container, &log));
  EXPECT_EQ(empty.ineofill(1, 1), 0);
}

TEST_F(RecordingTest, ReplayOfABadIndexThrowsAndDrawsNothing) {
  std::vector<std::string> target_log;
  LogEngine target(container, &target_log);
  // The number is an index into a table of the recording, and these tables are still empty. The
  // lookup has to fail before the target is called, or a partial call would be drawn.
  EXPECT_THROW(recorder->executeOneCall(&target, PostScriptCall(T::SHOW, 3)), std::out_of_range);
  EXPECT_THROW(recorder->executeOneCall(&target, PostScriptCall(T::SETDASH, 0)), std::out_of_range);
  EXPECT_THROW(recorder->executeOneCall(&target, PostScriptCall(T::SELECTFONT, -1)), std::out_of_range);
  EXPECT_TRUE(target_log.empty());
}

TEST_F(RecordingTest, ClearingKeepsTrackedColourAndFontSize) {
  recorder->setrgbcolor(0.5, 0.25, 0);
  recorder->selectfont("Sans", 11);
  recorder->moveto(3, 3);
  recorder->clearRecording();
  EXPECT_TRUE(recorder->getCalls().empty());
  EXPECT_TRUE(recorder->getStrings().empty());
  EXPECT_TRUE(recorder->getTextBoxes().empty());
  double r, g, b, x, y;
  recorder->currentrgbcolor(&r, &g, &b);
  EXPECT_EQ(g, 0.25);
  EXPECT_EQ(recorder->getFontSize(), 11);
  recorder->currentpoint(&x, &y);
  // Unlike colour and font size, the current point does go back to zero.
  EXPECT_EQ(x, 0);
}

TEST_F(RecordingTest, ResetRendererPreparesAFreshPage) {
  recorder->resetRenderer();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "erasepage");
  EXPECT_EQ(log[1], "newpath");
  // Just the call name is compared, leaving the matrix values open.
  EXPECT_EQ(log[2].rfind("initmatrix ", 0), 0u);
  EXPECT_EQ(log.back(), "moveto 0 0");
  EXPECT_TRUE(recorder->getCalls().empty());
}

TEST_F(RecordingTest, StateCalls) {
  for (uint32_t type = 0; type <= 42; ++type) {
    // The first comparison relies on the numeric order of the call types, so a type inserted
    // before ROTATE would be expected to be a state call.
    const bool expected = type <= T::ROTATE || type == T::SETLINEWIDTH || type == T::SETFONT || type == T::SELECTFONT;
    EXPECT_EQ(recorder->isStateCall(PostScriptCall(type)), expected) << type;
  }
}

TEST_F(RecordingTest, DestroyingTheRecorderDestroysTheRenderer) {
  recorder.reset();
  EXPECT_EQ(log.back(), "destroyed");
}

using RecordingDeathTest = RecordingTest;

// Each statement runs in a child process, so parts opened there do not reach the fixture's
// recorder. The patterns are assertion conditions, so assertions must be compiled in.
TEST_F(RecordingDeathTest, ProgrammingErrorsStopTheProgram) {
  EXPECT_DEATH(Recorder(container, nullptr), "renderer != NULL");
  EXPECT_DEATH(recorder->setState(static_cast<RecordingState::Enum>(5)), "false");
  EXPECT_DEATH(recorder->executeAllCalls(recorder->getRenderer()), "!stateRecordAndExecuteCalls");
  EXPECT_DEATH(
      {
        recorder->beginpart();
        recorder->beginpart();
        recorder->dropParts();
        recorder->endpart();
      },
      "!perfParts.empty");
  EXPECT_DEATH(recorder->executeOneCall(recorder->getRenderer(), PostScriptCall(T::CURRENTPOINT)), "false");
}

class Selection : public PostScript::PS_Selection {
 public:
  Selection(RuntimeContainer& c, PS* r) : PS_Selection(c, std::unique_ptr<PS>(r)) {}
};

TEST_F(RecordingDeathTest, SelectionIsAPlaceholder) {
  EXPECT_DEATH(
      {
        Selection selection(container, new LogEngine(container, &log));
        std::fprintf(stderr, "%u %s\n", selection.getType(), selection.getName());
        selection.clearscreen();
      },
      "200 PS_Selection.*ps_selection\\.cpp: clearscreen: Assertion `0' failed");
}

}  // namespace
