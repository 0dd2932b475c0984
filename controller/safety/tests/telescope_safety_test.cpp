// Telescope safety functions and output checks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "safety/pkSafety_WE_EH.h"
#include "safety_roots.h"

namespace safety_test {
namespace {

// Checks when the telescope functions open the bypass valve, limit currents and report output
// faults. The bypass valve depends on time, so BypassRoot keeps its record and the player runs it
// on scripted signals, recording one column per cycle. The other operators are called directly:
// the bucket limit and the output checks on single values, the lift limit in a loop on one record
// so that its delay can build up.
struct BypassRoot {
  outC_opTele_PBPValve_pkSafety_WE_EH op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opTele_PBPValve_init_pkSafety_WE_EH, opTele_PBPValve_reset_pkSafety_WE_EH); },
            [this](RootPlayer& p) {
              opTele_PBPValve_pkSafety_WE_EH(p.InBool("def"), p.InReal("lift"), p.InInt("status"), p.InBool("block"),
                                             kcg_false, p.InBool("r1"), kcg_false, kcg_false, kcg_false, &op);
              p.Record("on", static_cast<bool>(op.valve_on));
            }};
  }
};

TEST(TeleBypassValve, OnAtMinusPointOneHeld1000msABlockEndsItAndCancelsTheHold) {
  RootPlayer p;
  p.SetParameter("CXTeleEnable", 1);
  p.SetParameter("CXWEBPValveLiftDnEna", 1);
  BypassRoot root;
  p.SetRoot(root.Make());
  p.script().Set("lift", 2, -0.1).Set("lift", 5, 0).Set("r1", 100, 1).Set("r1", 103, 0).Set("block", 110, 1)
      .Set("block", 111, 0).Set("status", 150, 3).Set("r1", 150, 1);
  p.Run(160);
  const auto& t = p.table();
  EXPECT_EQ(t.Column("on", 0, 3), "0 0 1");
  // 1000 ms after the request ends (cycles 5 ... 70), then off.
  EXPECT_EQ(t.Column("on", 2, 69), Repeat("1", 69));
  EXPECT_EQ(t.Value("on", 72), "0");
  // A block ends it at once; with the hold cancelled by the falling edge it stays off.
  EXPECT_EQ(t.Column("on", 100, 10), Repeat("1", 10));
  // r1 fell in cycle 103, so its hold would have lasted to about cycle 168. Zeros after the block
  // has gone in cycle 111 show that the hold was cancelled, not just masked.
  EXPECT_EQ(t.Column("on", 110, 10), Repeat("0", 10));
  // r1 is set again in this cycle, so the 0 shows that the status overrides a live request.
  EXPECT_EQ(t.Value("on", 150), "0");  // status fault
}

TEST(TeleBypassValve, WithoutTheTelescopeTheDefaultPasses) {
  RootPlayer p;
  p.SetParameter("CXTeleEnable", 1);
  BypassRoot root;
  p.SetRoot(root.Make());
  // CXWEBPValveLiftDnEna is not set here, so the lift request of -50 has no effect and the output
  // follows def.
  p.script().Set("def", 0, 1).Set("def", 2, 0).Set("lift", 0, -50);
  p.Run(4);
  EXPECT_EQ(p.table().Column("on"), "1 1 0 0");
}

TEST(TeleBuckUpLimit, AtExactlyParallelPlus65DegreesAndWithoutAnAngle) {
  RootPlayer p;
  p.SetParameter("CXSWEEHCheckEnable", 1);
  p.SetParameter("CRWEGeo_SW_Buck_parallel", 0.5);
  p.Run(1);
  // The parameter is in radians: 0.5 is about 28.65 degrees, which puts the edge near 93.65. The
  // limit includes the edge itself, and the next smaller float already passes 900.
  const float edge = static_cast<float>(0.5 * 180.0 / M_PI) + 65.0f;
  EXPECT_FLOAT_EQ(opTeleBuckUpLimit_pkSafety_WE_EH(edge, 900), 300);
  EXPECT_FLOAT_EQ(opTeleBuckUpLimit_pkSafety_WE_EH(std::nextafter(edge, 0.0f), 900), 900);
  // Above the edge the result is also kept from going negative, so -4 becomes 0.
  EXPECT_FLOAT_EQ(opTeleBuckUpLimit_pkSafety_WE_EH(edge + 10, -4), 0);
  EXPECT_FLOAT_EQ(opTeleBuckUpLimit_pkSafety_WE_EH(std::numeric_limits<float>::quiet_NaN(), 900), 300);
  p.SetParameter("CXSWEEHCheckEnable", 0);
  p.Run(1);
  EXPECT_FLOAT_EQ(opTeleBuckUpLimit_pkSafety_WE_EH(edge + 10, 900), 900);
}

TEST(TeleLLMCLift, LimitAfter200ms) {
  RootPlayer p;
  p.SetParameter("CXSWEEHCheckEnable", 1);
  p.Run(1);
  outC_opTeleLLMC_Lift_pkSafety_WE_EH op;
  Load(&op, opTeleLLMC_Lift_init_pkSafety_WE_EH, opTeleLLMC_Lift_reset_pkSafety_WE_EH);
  std::string c1, c2;
  for (int i = 0; i < 16; ++i) {
    opTeleLLMC_Lift_pkSafety_WE_EH(800, 700, kcg_true, i >= 2, &op);
    c1 += (i ? " " : "") + G(op.current_1);
    c2 += (i ? " " : "") + G(op.current_2);
  }
  // The flag rises in call 2; current_1 drops to 300 in call 13 and current_2 two calls later.
  EXPECT_EQ(c1, Repeat("800", 13) + " 300 300 300");
  EXPECT_EQ(c2, Repeat("700", 15) + " 300");
}

TEST(OutputStates, ZeroAnd103GoodMinusOneBadStatesFiveAndSixIgnored) {
  struct Case {
    int state;
    bool fault;
  } cases[] = {{0, false}, {103, false}, {-1, true}, {101, true}, {1, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<bool>(opEqOKorBlw_pkSafety_WE_AddEq(c.state)), c.fault) << c.state;
    // The other states are 0 or 103, both good, so the fourth argument alone decides the result.
    EXPECT_EQ(static_cast<bool>(opSafety_WE_EH_OutputError_pkSafety_WE_EH(0, 103, 0, c.state, 0, 0)), c.fault);
  }
  // -1 counts as a fault in the cases above, but not in the fifth place.
  EXPECT_FALSE(opSafety_WE_EH_OutputError_pkSafety_WE_EH(0, 0, 0, 0, -1, 7));
  kcg_bool o[7];
  opSafety_WE_AH_main_pkSafety_WE_AH(1, 0, 1, 1, 0, 1, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6]);
  std::string out;
  // Joining the seven outputs, o[0] first, lets one failed comparison show them all.
  for (kcg_bool b : o) out += b ? '1' : '0';
  EXPECT_EQ(out, "1001101");
}

}  // namespace
}  // namespace safety_test
