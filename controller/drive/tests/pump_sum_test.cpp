// Pump factor summation, ramp designation and the force-back ramp on scripted signals.
#include <gtest/gtest.h>

#include "ctl/parameters.h"
#include "drive/pump_sum.h"
#include "hydro_roots.h"

namespace drive_test {
namespace {

// Runs the summation, designation and two-phase ramp operators on scripted inputs, one root struct
// per operator, and checks their outputs row by row. Factors are per mille, so 1000 leaves a
// product unchanged. The roots keep the operator state between cycles, and the player reads
// inputs, runs one cycle and records the results. Table-driven tests build a new player and root
// for each case so that no ramp or latch carries over from the one before.
struct SumRoot {
  outC_opPumpSumFac_privDrive_pkPump op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opPumpSumFac_init_privDrive_pkPump, opPumpSumFac_reset_privDrive_pkPump); },
            [this](RootPlayer& p) {
              opPumpSumFac_privDrive_pkPump(p.InInt("bloc"), p.InInt("inch"), p.InInt("alt"), p.InInt("ra"),
                                            p.InInt("upper"), p.InInt("c"), 300, 200, p.InInt("rb"),
                                            p.InBool("force"), kcg_false, kcg_false, p.InBool("d2"), p.InBool("d3"),
                                            p.InBool("d1"), &op);
              p.Record("factor", op.factor);
              p.Record("transit", op.transit != 0);
              p.Record("limited", op.limited_product);
              p.Record("reduced", op.reduced_product);
            }};
  }
};

// Zero ramp times and a step of 1000 let the factor follow at once in normal operation, so a
// gradual change seen in these tests comes from the transit ramp.
void SumParameters(RootPlayer& p) {
  p.SetParameter("CDPumpNormalRmpTUp", 0);
  p.SetParameter("CDPumpNormalRmpTDown", 0);
  p.SetParameter("CRPumpNormalRampStep", 1000);
  p.SetParameter("CDPumpTransitRmpTup", 1500);  // 10 per cycle
  p.SetParameter("CDPumpTransitRmpTdwn", 1500);
}

// Sets the factors to 1000, so their product is 1000, and the alternative value to 500. A
// designation change then shows as a move between these two numbers.
void Neutral(RootPlayer& p) {
  p.script().Set("bloc", 0, 1000).Set("inch", 0, 1000).Set("c", 0, 1000).Set("upper", 0, 1000)
      .Set("ra", 0, 1000).Set("rb", 0, 1000).Set("alt", 0, 500);
}

// The order matters in the first case: 900 is cut to 700 and then halved to 350, whereas reducing
// first would give 450. In the second, 600 * 500 / 1000 = 300 stays under the limit and 800 per
// mille of it is 240. Very large factors saturate at the 32-bit maximum instead of wrapping, and a
// negative product is not raised to 0.
TEST(PumpSum, TheLimitCutsTheProductBeforeTheReductions) {
  const struct {
    int bloc, inch, c, upper, ra, rb;
    const char *limited, *reduced;
  } cases[] = {{900, 1000, 1000, 700, 500, 1000, "700", "350"},
               {600, 500, 1000, 700, 1000, 800, "300", "240"},
               {2000, 2000, 2000, 5000, 1000, 1000, "5000", "5000"},          // blocking above 1000 kept
               {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 1000, 1000, "2147483647", "2147483647"},
               {-1000, 1000, 1000, 700, 1000, 1000, "-1000", "-1000"}};
  for (const auto& c : cases) {
    RootPlayer p;
    SumParameters(p);
    SumRoot root;
    p.SetRoot(root.Make());
    p.script().Set("bloc", 0, c.bloc).Set("inch", 0, c.inch).Set("c", 0, c.c).Set("upper", 0, c.upper)
        .Set("ra", 0, c.ra).Set("rb", 0, c.rb);
    p.Run(1);
    EXPECT_EQ(p.table().Value("limited", 0), c.limited) << c.bloc;
    EXPECT_EQ(p.table().Value("reduced", 0), c.reduced) << c.bloc;
  }
}

// Entering designation 1 starts a transit, and so does leaving 1 or 3 for none. Going straight
// from 1 to 2 does not, nor does entering 2 or 3 or leaving 2.
TEST(PumpSum, WhichDesignationChangesStartATransit) {
  const struct {
    const char* from;
    const char* to;
    bool transit;
  } cases[] = {{"", "d1", true}, {"d1", "", true}, {"d3", "", true}, {"d2", "", false},
               {"", "d2", false}, {"", "d3", false}, {"d1", "d2", false}};
  for (const auto& c : cases) {
    RootPlayer p;
    SumParameters(p);
    SumRoot root;
    p.SetRoot(root.Make());
    Neutral(p);
    // The old designation ends in the same row in which the new one begins, so the operator sees a
    // direct change with no cycle between them.
    if (*c.from) p.script().Set(c.from, 0, 1).Set(c.from, 10, 0);
    if (*c.to) p.script().Set(c.to, 10, 1);
    p.Run(12);
    EXPECT_EQ(p.table().Value("transit", 10), c.transit ? "1" : "0") << c.from << "->" << c.to;
  }
}

TEST(PumpSum, TransitRampsFromThePreviousValueAndForcingGivesThousand) {
  RootPlayer p;
  SumParameters(p);
  SumRoot root;
  p.SetRoot(root.Make());
  Neutral(p);
  // Designation 1: 500 * 1000 / 1000, reached from the previous 1000 by 10 per cycle; forced to
  // 1000 meanwhile.
  p.script().Set("d1", 5, 1).Set("force", 8, 1).Set("force", 9, 0);
  // The 500 to cover takes 50 cycles at 10 each, starting in row 5, so 70 cycles include the end
  // of the transit.
  p.Run(70);
  const auto& t = p.table();
  // Forcing overrides the output only. The ramp runs on underneath, at 970 in row 8, and so shows
  // 960 in row 9 instead of restarting from 1000.
  EXPECT_EQ(t.Column("factor", 4, 6), "1000 1000 990 980 1000 960");
  // Within 5 of the designated value the transit ends.
  const auto transit = t.RowsWhere("transit", "1");
  // Stops here if no transit was recorded, since back() on an empty vector is undefined.
  ASSERT_FALSE(transit.empty());
  EXPECT_EQ(t.Value("factor", transit.back() + 1), "500");
  EXPECT_EQ(t.Value("factor", transit.back()), "500");
}

struct DesigRoot {
  outC_opDesigRamp_privDrive_pkPump op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opDesigRamp_init_privDrive_pkPump, opDesigRamp_reset_privDrive_pkPump); },
            [this](RootPlayer& p) {
              opDesigRamp_privDrive_pkPump(p.InBool("en"), p.InBool("cancel"), p.InBool("start"), p.InBool("c2"),
                                           p.InBool("sa"), kcg_false, p.InBool("c3"), p.InInt("a"), p.InInt("b"),
                                           kcg_false, &op);
              // Joins the five flags into one word per row, d0 first, so a row also shows when two
              // are set together, as in 01001.
              p.Record("D", std::to_string(op.d0) + std::to_string(op.d1) + std::to_string(op.d2) +
                                std::to_string(op.d3) + std::to_string(op.d4));
            }};
  }
};

// The D4 walk starts in row 8 with a difference of 100 and also sets d1. In row 10 the difference
// is 100 - 95 = 5, which is no longer more than 5, so both drop although the start input is still
// set.
TEST(PumpSum, DesignationWalk) {
  RootPlayer p;
  DesigRoot root;
  p.SetRoot(root.Make());
  // In a situation: D0; the D2 condition gives D2, its end D3 until cancelled; D4 on a start while
  // the two values differ by more than 5, ended once they meet.
  p.script().Set("en", 0, 1).Set("sa", 0, 1).Set("a", 0, 100).Set("b", 0, 0)
      .Set("c2", 2, 1).Set("c2", 4, 0).Set("c3", 6, 1).Set("c3", 7, 0)
      .Set("start", 8, 1).Set("b", 10, 95);
  p.Run(11);
  EXPECT_EQ(p.table().Column("D"), "10000 10000 00100 00100 00010 00010 10000 10000 01001 01001 10000");
}

struct CfRoot {
  outC_opDRampCF op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opDRampCF_init, opDRampCF_reset); },
            [this](RootPlayer& p) {
              // The fixed values are start value 2 (300), the targets 600 and 200 and the resting
              // value 1000. Each 150 ms time covers 1000 in 10 cycles, hence steps of 100.
              opDRampCF(p.InBool("en"), p.InReal("s1"), 300, 600, 200, 1000, 150, 150, 150, 150, &op);
              p.Record("f", op.factor);
            }};
  }
};

TEST(PumpSum, TwoPhaseRampJumpsRampsAndRests) {
  const struct {
    float start;
    const char* walk;
  } cases[] = {
      // Rest, jump to 400, ramp to 600 by 100 per cycle; on the fall ramp to 200, then rest.
      {400, "1000 1000 400 500 600 600 600 500 400 300 200 1000 1000"},
      // A negative start: from the current value (the rest) down to the target; the fall comes as
      // phase 1 ends, so phase 2 starts with start value 2 (300) before its target 200.
      {-1, "1000 1000 1000 900 800 700 600 600 500 400 300 200 1000"},
  };
  for (const auto& c : cases) {
    RootPlayer p;
    CfRoot root;
    p.SetRoot(root.Make());
    // Enabled for rows 2 to 6. From 400 the target of 600 is reached in row 4 and held, while from
    // 1000 it takes until row 6, the last enabled row.
    p.script().Set("s1", 0, c.start).Set("en", 2, 1).Set("en", 7, 0);
    p.Run(13);
    EXPECT_EQ(p.table().Column("f"), c.walk) << c.start;
  }
}

}  // namespace
}  // namespace drive_test
