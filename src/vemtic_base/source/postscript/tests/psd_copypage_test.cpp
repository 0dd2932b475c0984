// COPYPAGE: frame pacing against the deferred rendering time-out, wake-ups, the drain of queued
// host operations, line-width reset and the back-end switch between frames.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "bytecode_asm.h"
#include "display_std_lib/clock.h"
#include "vemtic_test/stepping_clock.h"

using namespace PsOpcode;

namespace {

// An engine whose frames take the given time on the program's clock and that records what it
// was asked to do.
class FrameProbe : public PS_Without_Backend {
 public:
  FrameProbe(RuntimeContainer& container, vemtic::ManualClock* clock, int frame_ms, bool* destroyed = nullptr)
      : PS_Without_Backend(container), clock_(clock), frame_ms_(frame_ms), destroyed_(destroyed) {}
  ~FrameProbe() override {
    if (destroyed_) *destroyed_ = true;
  }
  errorcode_t copypage() override {
    ++frames;
    if (clock_) clock_->AdvanceMs(frame_ms_);
    return fail;
  }
  void setlinewidth(double width) override { line_width = width; }
  void initpage(double w, double h) override {
    page_w = w;
    page_h = h;
  }
  int frames = 0;
  errorcode_t fail = 0;
  double line_width = -1.0;
  double page_w = 0.0, page_h = 0.0;

 private:
  vemtic::ManualClock* clock_;
  int frame_ms_;
  bool* destroyed_;
};

// The program's clock moves only with the frames' drawing time and the waits COPYPAGE makes,
// which take no real time: the tests assert the waits.
struct PacedFixture : RunFixture {
  explicit PacedFixture(int frame_ms, int32_t timeout_ms) : probe(container, &clock, frame_ms) {
    container.SetActiveBackend(&probe);
    container.SetDeferredRenderingTimeout(timeout_ms);
  }
  ~PacedFixture() { container.SetActiveBackend(nullptr); }
  vemtic::test::SteppingClock clock;
  vemtic::ScopedClock scoped{clock};
  FrameProbe probe;
};

using Wait = vemtic::test::SteppingClock::Wait;
using Waits = std::vector<Wait>;

TEST(CopyPage, WaitsOutTheRestOfTheFrameTime) {
  // A frame of 10 ms against 50 ms: the wait is the remaining 40 ms.
  PacedFixture f(10, 50);
  const int64_t start_ns = f.clock.MonotonicNs();
  ByteCode b;
  b.Op(COPYPAGE);
  EXPECT_EQ(f.Run(b), 0u);
  EXPECT_EQ(f.clock.Waits(), (Waits{{40, false}}));
  EXPECT_EQ(f.clock.MonotonicNs() - start_ns, 50'000'000);
  EXPECT_EQ(f.probe.frames, 1);
}

TEST(CopyPage, FramesKeepTheirTimetable) {
  // Frames of 150 ms against 200 ms, each wait ending 30 ms late. The first frame is due at
  // 200 and waits 50 ms, to 230; the second, at 380, is due at 400 and waits 20 ms. Counting
  // from the end of each wait instead would give 50 ms again.
  PacedFixture f(150, 200);
  f.clock.SetWakeUpLateMs(30);
  ByteCode b;
  b.Op(COPYPAGE).Op(COPYPAGE);
  EXPECT_EQ(f.Run(b), 0u);
  EXPECT_EQ(f.clock.Waits(), (Waits{{50, false}, {20, false}}));
  EXPECT_EQ(f.probe.frames, 2);
}

TEST(CopyPage, NoWaitWhenTheFrameTookLongerOrPacingIsOff) {
  {
    PacedFixture f(60, 50);
    ByteCode b;
    for (int k = 0; k < 20; ++k) b.Op(COPYPAGE);
    EXPECT_EQ(f.Run(b), 0u);
    EXPECT_EQ(f.clock.Waits(), Waits{});
    EXPECT_EQ(f.probe.frames, 20);
  }
  {
    PacedFixture f(0, 0);
    ByteCode b;
    for (int k = 0; k < 20; ++k) b.Op(COPYPAGE);
    EXPECT_EQ(f.Run(b), 0u);
    EXPECT_EQ(f.clock.Waits(), Waits{});
  }
}

TEST(CopyPage, WakeupEndsTheWaitAtOnce) {
  // A frame time of 30 s, of which the wake-up leaves the clock standing.
  PacedFixture f(0, 30000);
  f.clock.AwaitEvents(true);
  const int64_t start_ns = f.clock.MonotonicNs();
  ByteCode b;
  b.Op(COPYPAGE);
  std::thread input([&] {
    while (f.clock.WaitsBegun() == 0) std::this_thread::yield();
    f.psd().Wakeup();
  });
  EXPECT_EQ(f.Run(b), 0u);
  input.join();
  EXPECT_EQ(f.clock.Waits(), (Waits{{30000, true}}));
  EXPECT_EQ(f.clock.MonotonicNs(), start_ns);
}

TEST(CopyPage, BurstOfWakeupsCountsAsOne) {
  PacedFixture f(0, 60);
  ByteCode b;
  b.Op(COPYPAGE).Op(COPYPAGE);
  for (int k = 0; k < 5; ++k) f.psd().Wakeup();
  // The first frame returns at once, the second waits its full time.
  EXPECT_EQ(f.Run(b), 0u);
  EXPECT_EQ(f.clock.Waits(), (Waits{{60, true}, {60, false}}));
  EXPECT_EQ(f.probe.frames, 2);
}

struct Marker : SafeExecuter {
  uint32_t execute() override {
    ++runs;
    return 0;
  }
  int runs = 0;
};

TEST(CopyPage, DrainsQueuedOperationsAndResetsTheLineWidth) {
  PacedFixture f(0, 0);
  ByteCode b;
  b.Op(COPYPAGE);
  Marker m;
  f.psd().GetExecuterQueue().Add(&m);
  EXPECT_EQ(f.Run(b), 0u);
  EXPECT_EQ(m.runs, 1);
  EXPECT_EQ(f.psd().GetExecuterQueue().Count(), 0u);
  EXPECT_EQ(f.probe.line_width, 0.0);
  EXPECT_EQ(f.psd().GetLineWidth(), 0.0);
  EXPECT_EQ(f.psd().GetNonScaling(), 0u);
}

TEST(CopyPage, FailingFrameReturnsWithoutWaitingOrDraining) {
  PacedFixture f(0, 30000);
  f.probe.fail = 0x47000010;
  ByteCode b;
  b.Op(COPYPAGE);
  Marker m;
  f.psd().GetExecuterQueue().Add(&m);
  EXPECT_EQ(f.Run(b), 0x47000010u);
  EXPECT_EQ(f.clock.Waits(), Waits{});
  EXPECT_EQ(m.runs, 0);
  f.psd().GetExecuterQueue().Remove(&m);
}

TEST(CopyPage, EngineSwitchTakesEffectAfterTheFrameWasShown) {
  RunFixture f;
  bool destroyed = false;
  f.container.ReplaceActiveBackend(std::make_unique<FrameProbe>(f.container, nullptr, 0, &destroyed));
  f.container.SetPageSize(320, 240);
  f.psd().SwitchGraphicEngine(PostScript::RenderingEngineType::WithoutBackend);
  ByteCode b;
  b.Op(COPYPAGE);
  EXPECT_EQ(f.Run(b), 0u);
  EXPECT_TRUE(destroyed);  // shown first, then replaced
  PS* fresh = f.container.GetActiveBackend();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->getType(), static_cast<uint32_t>(PS_TYPE_WITHOUT_BACKEND));
  EXPECT_EQ(f.psd().GetPageWidth(), 320);
  f.container.ReplaceActiveBackend(nullptr);
}

}  // namespace
