// Joystick request filter with look-ahead.
#include <gtest/gtest.h>

#include "we_roots.h"
#include "working_equipment/EHFunctions.h"

namespace we_test {
namespace {

struct FilterRoot {
  outC_JoyReqFilt_LookF_EHFunctions op;
  float look_ahead = 0.1f, alpha = 0.5f;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, JoyReqFilt_LookF_init_EHFunctions, JoyReqFilt_LookF_reset_EHFunctions); },
            [this](RootPlayer& p) {
              JoyReqFilt_LookF_EHFunctions(p.InReal("x"), look_ahead, alpha, p.InInt("order"), p.InBool("bypass"), &op);
              p.Record("out", op.out);
            }};
  }
};

TEST(JoyReqFilt, LookAheadIsLimitedToTheRequestsDirectionAndToFullScale) {
  struct Case {
    double from, to;
    const char* out;
  } cases[] = {{20, 40, "20 100 40"},      // 40 + 0.1 x 20 / 0.015 = 173: limited to 100
               {40, 20, "40 0 20"},        // 20 - 133: limited to 0, never the other direction
               {-20, -40, "-20 -100 -40"},
               {0, 0.05, "0 0.383333 0"},  // the rate lifts 0.05 over the dead zone once; 0.05 alone is 0
               {10, 10.3, "10 12.3 10.3"}};
  for (const Case& c : cases) {
    RootPlayer p;
    FilterRoot root;
    p.SetRoot(root.Make());
    p.script().Set("order", 0, 0).Set("x", 0, c.from).Set("x", 1, c.to);
    p.Run(3);
    EXPECT_EQ(p.table().Column("out"), c.out) << c.from << " -> " << c.to;
  }
}

TEST(JoyReqFilt, ChainsSmoothThePredictionAndBypassPassesTheRequest) {
  RootPlayer p;
  FilterRoot root;
  p.SetRoot(root.Make());
  // Order 2 from 20: the prediction 100 goes through two stages of 0.5; bypass from cycle 3.
  p.script().Set("order", 0, 2).Set("x", 0, 20).Set("x", 1, 40).Set("bypass", 3, 1).Set("x", 4, 0.08);
  p.Run(5);
  // Stage 1: 60, 50; stage 2: 40, 45; bypass: no smoothing, and 0.08 is inside the dead zone.
  EXPECT_EQ(p.table().Column("out"), "20 40 45 40 0");
  // Order 2 kept its states: back without bypass the chain resumes from them.
  EXPECT_EQ(root.op.chain_init[1], kcg_false);
}

TEST(JoyReqFilt, AUsedChainKeepsItsStatesWhenTheOrderChangesAwayAndBack) {
  RootPlayer p;
  FilterRoot root;
  root.look_ahead = 0;
  p.SetRoot(root.Make());
  p.script().Set("order", 0, 1).Set("x", 0, 80).Set("order", 1, 3).Set("x", 1, 40).Set("order", 2, 1);
  p.Run(3);
  // Order 3 starts from its input 40; order 1 resumes from 80: 40 x 0.5 + 0.5 x 80.
  EXPECT_EQ(p.table().Column("out"), "80 40 60");
}

}  // namespace
}  // namespace we_test
