// COPYPAGE: frame pacing against the deferred rendering time-out, wake-ups, the drain of queued
// host operations, line-width reset and the back-end switch between frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "bytecode_asm.h"
#include "display_std_lib/clock.h"

using namespace PsOpcode;
using Clock = std::chrono::steady_clock;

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

struct PacedFixture : RunFixture {
  explicit PacedFixture(int frame_ms, int32_t timeout_ms) : probe(container, &clock, frame_ms) {
    container.SetActiveBackend(&probe);
    container.SetDeferredRenderingTimeout(timeout_ms);
  }
  ~PacedFixture() { container.SetActiveBackend(nullptr); }
  vemtic::ManualClock clock{1000000000};
  vemtic::ScopedClock scoped{clock};
  FrameProbe probe;
};

int64_t RunMs(RunFixture& f, ByteCode& b, errorcode_t* rc = nullptr) {
  const auto t0 = Clock::now();
  const errorcode_t r = f.Run(b);
  if (rc) *rc = r;
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

TEST(CopyPage, WaitsOutTheRestOfTheFrameTime) {
  // A frame of 10 ms against 50 ms: the wait is the remaining 40 ms.
  PacedFixture f(10, 50);
  ByteCode b;
  b.Op(COPYPAGE);
  const int64_t ms = RunMs(f, b);
  EXPECT_GE(ms, 38);
  EXPECT_LT(ms, 2000);
  EXPECT_EQ(f.probe.frames, 1);
}

TEST(CopyPage, FramesKeepTheirTimetable) {
  // Frames of 150 ms against 200 ms on the program's clock, which stands still while COPYPAGE
  // waits. The first frame is due at 200 and waits 50 ms; the second, at 300 on the clock, is
  // due at 400 and waits 100 ms. Counting from the end of each wait instead would give 50 ms.
  PacedFixture f(150, 200);
  ByteCode b;
  b.Op(COPYPAGE).Op(COPYPAGE);
  const int64_t ms = RunMs(f, b);
  EXPECT_GE(ms, 145);
  EXPECT_LT(ms, 5000);
  EXPECT_EQ(f.probe.frames, 2);
}

TEST(CopyPage, NoWaitWhenTheFrameTookLongerOrPacingIsOff) {
  {
    PacedFixture f(60, 50);
    ByteCode b;
    for (int k = 0; k < 20; ++k) b.Op(COPYPAGE);
    EXPECT_LT(RunMs(f, b), 500);  // 20 paced frames would take a second
    EXPECT_EQ(f.probe.frames, 20);
  }
  {
    PacedFixture f(0, 0);
    ByteCode b;
    for (int k = 0; k < 20; ++k) b.Op(COPYPAGE);
    EXPECT_LT(RunMs(f, b), 500);
  }
}

TEST(CopyPage, WakeupEndsTheWaitAtOnce) {
  PacedFixture f(0, 30000);
  ByteCode b;
  b.Op(COPYPAGE);
  std::thread input([&] {
    while (!f.psd().IsRunning()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.psd().Wakeup();
  });
  const int64_t ms = RunMs(f, b);
  input.join();
  EXPECT_LT(ms, 5000);
}

TEST(CopyPage, BurstOfWakeupsCountsAsOne) {
  PacedFixture f(0, 60);
  ByteCode b;
  b.Op(COPYPAGE).Op(COPYPAGE);
  for (int k = 0; k < 5; ++k) f.psd().Wakeup();
  // The first frame returns at once, the second waits its full time.
  const int64_t ms = RunMs(f, b);
  EXPECT_GE(ms, 55);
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
  errorcode_t rc = 1;
  RunMs(f, b, &rc);
  EXPECT_EQ(rc, 0u);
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
  errorcode_t rc = 0;
  EXPECT_LT(RunMs(f, b, &rc), 5000);
  EXPECT_EQ(rc, 0x47000010u);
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
