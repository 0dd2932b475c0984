// Backward-travel lock of the person detection and the backing light.
#include <gtest/gtest.h>

#include <limits>

#include "safety/FNRFunctions.h"
#include "safety_roots.h"

namespace safety_test {
namespace {

// Both lambdas capture this, so the root must outlive every run of the player; op carries the
// delay's state from one cycle to the next.
struct TarvoRoot {
  outC_opDetSysTarvo_FNRFunctions op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opDetSysTarvo_init_FNRFunctions, opDetSysTarvo_reset_FNRFunctions); },
            [this](RootPlayer& p) {
              opDetSysTarvo_FNRFunctions(p.InBool("person"), &op);
              p.Record("lock", static_cast<bool>(op.LockBackward));
            }};
  }
};

TEST(DetSysTarvo, AShortDetectionNeverLocksALongOneLocksWithItsMessage) {
  RootPlayer p;
  p.SetParameter("CXOpLockDirBackw", 1);
  p.SetParameter("CXOpLockDirBackwSendSC", 1);
  p.SetParameter("CDOpLockDirBackwDelay", 60);  // 4 cycles
  TarvoRoot root;
  p.SetRoot(root.Make());
  // 3 cycles of detection (45 ms) never lock; then 7 cycles lock from the delay on.
  p.script().Set("person", 1, 1).Set("person", 4, 0).Set("person", 6, 1).Set("person", 13, 0);
  p.Run(15);
  // The second detection starts at cycle 6 and locks at 6 + 4 = 10. Had the first three cycles
  // still counted, the lock would come earlier. It drops at 13, in the same cycle as the
  // detection.
  EXPECT_EQ(p.table().Column("lock"), "0 0 0 0 0 0 0 0 0 0 1 1 1 0 0");
  EXPECT_EQ(p.table().Value("puts", 10), "00002057+");
  EXPECT_EQ(p.table().Value("puts", 13), "00002057-");
}

TEST(DetSysTarvo, OffWithoutTheLockOrWithTheOtherDetectionSystem) {
  struct Case {
    int fitted, other;
  } cases[] = {{0, 0}, {1, 1}, {0, 1}};
  for (const Case& c : cases) {
    RootPlayer p;
    p.SetParameter("CXOpLockDirBackw", c.fitted);
    p.SetParameter("CXPODetSysBlaxtairEna", c.other);
    // One 15 ms cycle, so five cycles of detection outlast the delay and a column of zeros must
    // come from the two parameters.
    p.SetParameter("CDOpLockDirBackwDelay", 15);
    TarvoRoot root;
    p.SetRoot(root.Make());
    p.script().Set("person", 0, 1);
    p.Run(5);
    EXPECT_EQ(p.table().Column("lock"), Repeat("0", 5)) << c.fitted << c.other;
  }
}

// Direction -1 lights it up to and including 0.8, and off at 0.81; otherwise it takes -0.8 or
// faster backward. Ordered comparisons with NaN are false, so the last two cases make sure that a
// failed speed still gives light.
TEST(BackLight, EdgesAtPlusMinusPointEightAndNoSpeed) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float speed;
    int direction;
    bool on;
  } cases[] = {{-0.8f, 0, true},  {-0.79f, 0, false}, {-0.8f, 1, true},   {0.8f, -1, true},
               {0.81f, -1, false}, {0.0f, -1, true},   {0.0f, 0, false},   {-5.0f, 1, true},
               {nan, 0, true},     {nan, 1, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<bool>(opBackLight_FNRFunctions(c.speed, c.direction)), c.on)
        << c.speed << " " << c.direction;
  }
}

}  // namespace
}  // namespace safety_test
