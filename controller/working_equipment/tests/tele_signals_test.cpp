// Load-moment filter, telescope length estimate and the operator's deactivation of the
// load-moment control with its blocking outputs and message.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tele_roots.h"
#include "working_equipment/pkSIWEFunctionsTele.h"

namespace we_test {
namespace {

// Both functions made by Make capture this, so the struct must stay in place, neither moved nor
// destroyed, until the player has finished running.
struct FilterRoot {
  outC_TeleLMFilt_pkSIWEFunctions op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, TeleLMFilt_init_pkSIWEFunctions, TeleLMFilt_reset_pkSIWEFunctions); },
            [this](RootPlayer& p) {
              TeleLMFilt_pkSIWEFunctions(p.InReal("lm"), p.InReal("v"), &op);
              p.Record("out", op.out);
            }};
  }
};

// Runs a step of the load moment from 0 to 100 in cycle 1 at constant speed and returns the
// outputs as one text. The three settings are overridden after TeleParameters, which would
// otherwise replace them.
std::string FilterRun(int size, double alpha_min, double alpha_max, float speed, int cycles = 4) {
  RootPlayer p;
  TeleParameters(p);
  p.SetParameter("DDWETele_LMFiltSize", size);
  p.SetParameter("DRWETele_LMFiltAlphaMin", alpha_min);
  p.SetParameter("DRWETele_LMFiltAlphaMax", alpha_max);
  FilterRoot root;
  p.SetRoot(root.Make());
  p.script().Set("lm", 0, 0).Set("lm", 1, 100).Set("v", 0, speed);
  p.Run(cycles);
  return p.table().Column("out");
}

// Each stage gives a x old + (1 - a) x input, and the next stage takes that result in the same
// cycle. At order 2 and a = 0.5 the first stage runs 50, 75, 87.5 and the second 25, 50, 68.75.
// The coefficient a grows linearly with speed between 2 and 20, so 11 gives 0.5 + 0.5 x 0.4 = 0.7.
TEST(TeleLoadMomentFilter, OrdersOneToSixSmoothAnyOtherSizePasses) {
  struct Case {
    int size;
    double alpha_min, alpha_max;
    float speed;
    const char* out;
  } cases[] = {
      {0, 0.5, 0.9, 0, "0 100 100 100"},
      {7, 0.5, 0.9, 0, "0 100 100 100"},
      {-1, 0.5, 0.9, 0, "0 100 100 100"},
      {1, 0.5, 0.9, 0, "0 50 75 87.5"},
      {2, 0.5, 0.9, 0, "0 25 50 68.75"},
      {1, 0.5, 0.9, 20, "0 10 19 27.1"},   // travel speed at the maximum: 0.9
      {1, 0.5, 0.9, 11, "0 30 51 65.7"},   // half way: 0.7
      {3, 1.5, 1.5, 0, "0 0 0 0"},         // coefficient 1 after clamping: the value holds
  };
  for (const Case& c : cases) EXPECT_EQ(FilterRun(c.size, c.alpha_min, c.alpha_max, c.speed), c.out) << c.size;
  // Six stages halve the step in its first cycle: 100 / 64 = 1.5625.
  EXPECT_EQ(FilterRun(6, 0.5, 0.5, 0, 2), "0 1.5625");
}

// The first output is already 40, so the stage starts from its input and not from 0. It keeps 40
// through the two cycles without a number; then 60 gives (40 + 60) / 2 = 50, and next 55.
TEST(TeleLoadMomentFilter, ANonFiniteLoadMomentPassesWithoutSpoilingTheStages) {
  RootPlayer p;
  TeleParameters(p);
  p.SetParameter("DDWETele_LMFiltSize", 1);
  FilterRoot root;
  p.SetRoot(root.Make());
  p.script().Set("lm", 0, 40).Set("lm", 3, std::numeric_limits<float>::quiet_NaN()).Set("lm", 5, 60);
  p.Run(7);
  EXPECT_EQ(p.table().Column("out"), "40 40 40 nan nan 50 55");
}

// The estimate has no measured length to go by: it moves only with the switch input ti, the
// request t and the blocking flag.
struct LengthRoot {
  outC_TeleLength_pkSIWEFunctions op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, TeleLength_init_pkSIWEFunctions, TeleLength_reset_pkSIWEFunctions); },
            [this](RootPlayer& p) {
              TeleLength_pkSIWEFunctions(p.InBool("ti"), p.InReal("t"), p.InBool("blocked"), &op);
              p.Record("len", op.length);
              p.Record("ext", op.extension);
            }};
  }
};

TEST(TeleLength, FullyExtendedAtStartRetractedOverTwoSecondsExtendedOverTwoPointSeven) {
  RootPlayer p;
  TeleParameters(p);
  LengthRoot root;
  p.SetRoot(root.Make());
  // 3000 over 2000 ms: 22.5 per cycle down; over 2700 ms: 16.67 per cycle up.
  p.script().Set("ti", 5, 1).Set("ti", 200, 0).Set("t", 210, 50).Set("blocked", 210, 1).Set("blocked", 230, 0)
      .Set("t", 300, 0).Set("t", 320, 50).Set("t", 480, 0);
  p.Run(600);
  EXPECT_EQ(p.table().Value("len", 0), "7000");
  EXPECT_EQ(p.table().Value("ext", 0), "3000");
  // The first step falls in the very cycle in which the switch closes.
  EXPECT_NEAR(Num(p, "len", 5), 7000 - 22.5, 1e-2);
  // Row 137 holds the 133rd step: 7000 - 133 x 22.5 = 4007.5. One more step would pass 4000, so
  // the estimate is stopped there.
  EXPECT_GT(Num(p, "len", 5 + 132), 4000);
  EXPECT_EQ(p.table().Value("len", 5 + 134), "4000");
  // Switch open: the estimate holds; a blocked extension holds it too.
  EXPECT_EQ(p.table().Value("len", 229), "4000");
  EXPECT_NEAR(Num(p, "len", 230), 4000 + 3000.0 * 15 / 2700, 1e-2);
  // Extending stops where the operator stops (the estimate holds), then goes on.
  EXPECT_EQ(p.table().Value("len", 319), p.table().Value("len", 299));
  // Rows 230 to 299 are 70 extending cycles, which bring the length to about 5166.7.
  EXPECT_NEAR(Num(p, "len", 299), 4000 + 70 * 3000.0 * 15 / 2700, 0.1);
  // The whole way up takes 180 steps, and the pause from row 300 to 319 shifts the end by 20 rows.
  // Row 428 is the 179th step, at about 6983.3.
  EXPECT_LT(Num(p, "len", 230 + 178 + 20), 7000);
  EXPECT_EQ(p.table().Value("len", 230 + 180 + 20), "7000");
  EXPECT_EQ(p.table().Value("ext", 599), "3000");
}

struct DeactivationRoot {
  outC_TeleLLMCDeactivated_pkSIWEFunctions op;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&op, TeleLLMCDeactivated_init_pkSIWEFunctions, TeleLLMCDeactivated_reset_pkSIWEFunctions);
            },
            [this](RootPlayer& p) {
              // The argument before the operator stays 0 in all tests here.
              TeleLLMCDeactivated_pkSIWEFunctions(p.InReal("lm"), p.InBool("key"), p.InBool("ti"), p.InReal("g"),
                                                  p.InInt("e"), p.InReal("lift"), p.InReal("t"), 0, &op);
              p.Record("off", op.deactivated);
              p.Record("low", op.lift_block_low);
              p.Record("high", op.lift_block_high);
              p.Record("block", op.overload_block);
              p.Record("reached", op.limit_reached);
              p.Record("state", op.state);
            }};
  }
};

// The angle of 30 is only a default: a test sets its own for cycle 0 afterwards, and that later
// entry has to win.
void Start(RootPlayer& p, DeactivationRoot& root) {
  TeleParameters(p);
  p.script().Set("g", 0, 30);
  p.SetRoot(root.Make());
}

// Each attempt uses a new key press, since the key is released in between. Once deactivated,
// deflecting the telescope lever in row 17 does not end it; only the load moment of 49 in row 18
// does, although the key is still held.
TEST(TeleDeactivation, OnlyAtRestAboveNinetyFivePercentHeldByTheKeyUntilBelowFifty) {
  RootPlayer p;
  DeactivationRoot root;
  Start(p, root);
  p.script()
      .Set("lm", 0, 96).Set("lift", 0, 20).Set("key", 2, 1).Set("key", 4, 0)  // deflected: no
      .Set("lift", 6, 0).Set("lm", 6, 94).Set("key", 8, 1).Set("key", 10, 0)  // 94 %: no
      .Set("lm", 12, 96).Set("key", 14, 1)                                     // yes
      .Set("lm", 16, 60).Set("t", 17, 50).Set("lm", 18, 49)                    // ends below 50
      .Set("lm", 20, 97).Set("key", 20, 0).Set("key", 22, 1).Set("t", 22, 0)   // again
      .Set("key", 24, 0);                                                      // ends on release
  p.Run(26);
  EXPECT_EQ(p.table().Column("off"), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 1 1 1 0 0 0 0 1 1 0 0");
  // The root does not record this column, it comes from the player. The message shows with a plus
  // in the cycle of deactivation and with a minus in the cycle it ends.
  EXPECT_EQ(p.table().Value("puts", 14), "8500A3FD+");
  EXPECT_EQ(p.table().Value("puts", 18), "8500A3FD-");
  // While deactivated the limit counts as reached and nothing blocks.
  EXPECT_EQ(p.table().Value("reached", 14), "1");
  EXPECT_EQ(p.table().Value("block", 23), "0");
}

// The overload block depends on the load moment alone, from 100 on. The limit counts as reached
// from 105, but at 30 degrees not while the switch is made. With the switch open an overload also
// sets one side block: low at 30 degrees, high at 40.
TEST(TeleDeactivation, LimitReachedAndOverloadBlocksByAngleAndSwitch) {
  struct Case {
    float lm, g;
    bool ti;
    const char *reached, *block, *low, *high;
  } cases[] = {
      {104, 30, true, "0", "1", "0", "0"}, {105, 30, false, "1", "1", "1", "0"}, {105, 30, true, "0", "1", "0", "0"},
      {105, 40, true, "1", "1", "0", "0"}, {100, 40, false, "0", "1", "0", "1"}, {99.9f, 40, false, "0", "0", "0", "0"},
  };
  for (const Case& c : cases) {
    RootPlayer p;
    DeactivationRoot root;
    Start(p, root);
    p.script().Set("lm", 0, c.lm).Set("g", 0, c.g).Set("ti", 0, c.ti);
    p.Run(1);
    EXPECT_EQ(p.table().Value("reached", 0), c.reached) << c.lm << " " << c.g << " " << c.ti;
    EXPECT_EQ(p.table().Value("block", 0), c.block) << c.lm << " " << c.g << " " << c.ti;
    EXPECT_EQ(p.table().Value("low", 0), c.low) << c.lm << " " << c.g << " " << c.ti;
    EXPECT_EQ(p.table().Value("high", 0), c.high) << c.lm << " " << c.g << " " << c.ti;
    // Without a fault the state tells only the switch position.
    EXPECT_EQ(p.table().Value("state", 0), c.ti ? "-1" : "0");
  }
}

// Both kinds of fault must give the same rows. The block appears one cycle after the fault, and
// once released it stays off during a deflection as long as the switch is made (row 8). Opening
// the switch in row 9 brings it back.
TEST(TeleDeactivation, ASensingFaultBlocksUntilRestWithTheSwitchOrTheKey) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (bool by_value : {false, true}) {
    RootPlayer p;
    DeactivationRoot root;
    Start(p, root);
    // The fault as error state 101, or as a load moment that is not a number.
    if (by_value) {
      p.script().Set("lm", 0, nan);
    } else {
      p.script().Set("e", 0, 101).Set("lm", 0, 20);
    }
    p.script()
        .Set("lift", 3, 50).Set("ti", 4, 1)    // switch made, lever deflected: still blocked
        .Set("lift", 6, 0)                     // at rest with the switch: released
        .Set("lift", 8, -50).Set("ti", 9, 0)   // switch open, no key: blocked again
        .Set("key", 11, 1).Set("lift", 12, 0)  // at rest with the key: released, key deactivates
        .Set("key", 14, 0);
    p.Run(16);
    EXPECT_EQ(p.table().Column("block"), "0 1 1 1 1 1 0 0 0 1 1 1 0 0 1 1") << by_value;
    // Unlike an overload, a fault sets both side blocks whatever the angle.
    EXPECT_EQ(p.table().Column("low"), p.table().Column("block"));
    EXPECT_EQ(p.table().Column("high"), p.table().Column("block"));
    // The columns cover rows 10 to 14. Under a fault the key deactivates from row 11, while the
    // lift lever is still deflected; the block waits for the lever to reach rest in row 12.
    // Releasing the key in row 14 ends the deactivation and blocks again.
    EXPECT_EQ(p.table().Column("off", 10, 5), "0 1 1 1 0");
    EXPECT_EQ(p.table().Column("reached", 10, 5), "0 1 1 1 0");
    // The state is 101 already in the first cycle, and a load moment that is not a number is
    // reported with the same code.
    EXPECT_EQ(p.table().Value("state", 0), "101");
  }
}

}  // namespace
}  // namespace we_test
