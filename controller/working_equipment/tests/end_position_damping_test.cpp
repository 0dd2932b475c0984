// End-position damping of the bucket: the parabolas, the table form with its linearisation, and
// the Newton inversion of the bucket speed table.
#include <gtest/gtest.h>

#include <cmath>

#include "ctl_host/machine_data.h"
#include "we_roots.h"
#include "working_equipment/EHFunctions.h"

namespace we_test {
namespace {

// Enables, the angle's and the cylinder's down and up sets: offset, zone, end value, midpoint.
void Poly2(outC_EPDPoly2_EHFunctions* op, float request, float angle, float cyl, int up, int down, float zone,
           float end, float mid) {
  EPDPoly2_EHFunctions(request, angle, cyl, up, down, 0, zone, end, mid, 0, zone, end, mid, 0, zone, end, mid, 0, zone,
                       end, mid, op);
}

TEST(EPDPoly2, ParabolaEndsZoneAndTheStricterSignal) {
  RootPlayer p;  // the blend factors are 0: fixed limits
  p.Run(1);
  outC_EPDPoly2_EHFunctions op;
  Load(&op, EPDPoly2_init_EHFunctions, EPDPoly2_reset_EHFunctions);
  Poly2(&op, 50, 50, 50, 0, 0, 16, 10, 60);
  EXPECT_FLOAT_EQ(op.upper, 100);
  EXPECT_FLOAT_EQ(op.lower, -100);
  struct Case {
    float angle, cyl, upper, lower;
  } cases[] = {{100, 50, 10, -100},   // angle at its upper end: the end value
               {84, 90, 100, -100},   // angle 16 from the end (the zone), cylinder 10: the stricter
               {0, 50, 100, -10},     // at the lower end
               {4, 99, 40.75f, -66}}; // angle 4 from the lower end: the root's midpoint (10 + 100) / 100 x 60;
                                      // cylinder 1 from the upper end: 10 + 33.5 x 1 - 2.75 x 1
  cases[1].upper = -1;  // computed below
  for (const Case& c : cases) {
    Poly2(&op, 0, c.angle, c.cyl, 1, 1, 16, 10, 60);
    if (c.upper >= 0) {
      EXPECT_NEAR(op.upper, c.upper, 1e-3) << c.angle;
    }
    EXPECT_NEAR(op.lower, c.lower, 1e-3) << c.angle;
    EXPECT_FLOAT_EQ(op.upper_copy, op.upper);
  }
  // Cylinder 10 from its end in a zone of 16: the quadratic through (0, 10), (2, 66), (4, 100) at sqrt 10.
  Poly2(&op, 0, 84, 90, 1, 1, 16, 10, 60);
  const double x = std::sqrt(10.0), a = (100 - 2 * 66 + 10) / 8.0, b = (66 - 10) / 2.0 - 2 * a;
  EXPECT_NEAR(op.upper, 10 + b * x + a * x * x, 2e-3);
  // Zone 0: equal abscissae, the interpolation fails and gives 0.
  Poly2(&op, 0, 50, 50, 1, 1, 0, 10, 60);
  EXPECT_FLOAT_EQ(op.upper, 0);
  EXPECT_FLOAT_EQ(op.lower, 0);
}

TEST(EPDPoly2, ReductionFactorsBlendTheLimitWithTheRequest) {
  RootPlayer p;
  p.SetParameter("CREHEPDBuckUpJoyRedFact", 1);
  p.SetParameter("CREHEPDBuckDnJoyRedFact", 0.5);
  p.Run(1);
  outC_EPDPoly2_EHFunctions op;
  Load(&op, EPDPoly2_init_EHFunctions, EPDPoly2_reset_EHFunctions);
  Poly2(&op, 40, 84, 84, 1, 0, 16, 10, 60);  // up limit 100, down -100
  EXPECT_FLOAT_EQ(op.upper, 40);             // proportional to the request
  EXPECT_FLOAT_EQ(op.lower, -50);            // request up: half the fixed limit, nothing of the request
  Poly2(&op, -60, 84, 84, 1, 0, 16, 10, 60);
  EXPECT_FLOAT_EQ(op.upper, 0);
  EXPECT_FLOAT_EQ(op.lower, -50 + 0.5f * (-100 + 40));
}

TEST(CompNonLinSpdBucket, Breakpoints) {
  EXPECT_NEAR(CompNonLinSpdBucket_EHFunctions(50), 44.44 + (50 - 22.49) / (52.09 - 22.49) * 27.78, 1e-4);
  EXPECT_NEAR(CompNonLinSpdBucket_EHFunctions(50), 70.26, 0.01);
  EXPECT_FLOAT_EQ(CompNonLinSpdBucket_EHFunctions(0), 0);
  EXPECT_FLOAT_EQ(CompNonLinSpdBucket_EHFunctions(-150), -100);
  EXPECT_FLOAT_EQ(CompNonLinSpdBucket_EHFunctions(-10), -22.22f);
  EXPECT_FLOAT_EQ(CompNonLinSpdBucket_EHFunctions(130), 100);
}

// Bucket speed table 4600 over (operating point 1, operating point 2, signal).
void SpeedTable(RootPlayer& p, const char* values) {
  ctl_host::MachineData data;
  data.Parse(std::string("table 4600\naxis 0 100\naxis 0 100\naxis -100 100\nvalues ") + values + "\n");
  data.Install(p.rt());
  p.SetParameter("CDPaExBuckSpdTableID", 4600);
  p.Run(1);
}

TEST(BuckSignalNewton, ALinearTableIsInvertedInOneStepAndWarmStartsTheNextCycle) {
  RootPlayer p;
  // Speed = signal / 2 at every operating point.
  SpeedTable(p, "-50 50 -50 50 -50 50 -50 50");
  outC_PaExCalcBuckSiglReq_Itera_EHFunctions_3 op;
  Load(&op, PaExCalcBuckSiglReq_Itera_init_EHFunctions_3, PaExCalcBuckSiglReq_Itera_reset_EHFunctions_3);
  PaExCalcBuckSiglReq_Itera_EHFunctions_3(30, 60, -20, &op);
  EXPECT_NEAR(op.signal, -40, 1e-4);
  EXPECT_NEAR(op.state, -40, 1e-4);
  PaExCalcBuckSiglReq_Itera_EHFunctions_3(30, 60, 30, &op);
  EXPECT_NEAR(op.signal, 60, 1e-4);
  // Beyond the signal range: each step is limited to 95, the output only below.
  PaExCalcBuckSiglReq_Itera_EHFunctions_3(30, 60, 49, &op);
  EXPECT_NEAR(op.signal, 98, 1e-4);
  EXPECT_FLOAT_EQ(op.state, 95);
  PaExCalcBuckSiglReq_Itera_EHFunctions_3(30, 60, -80, &op);
  EXPECT_FLOAT_EQ(op.signal, -100);
}

TEST(BuckSignalNewton, AFlatTableStepsToTheLimits) {
  RootPlayer p;
  SpeedTable(p, "7 7 7 7 7 7 7 7");
  outC_PAExCalcBuckSigReq_Iteration_EHFunctions step;
  Load(&step, PAExCalcBuckSigReq_Iteration_init_EHFunctions, PAExCalcBuckSigReq_Iteration_reset_EHFunctions);
  PAExCalcBuckSigReq_Iteration_EHFunctions(50, 10, 10, 20, &step);  // below the target: up
  EXPECT_FLOAT_EQ(step.signal, 95);
  EXPECT_GT(step.signal_unclipped, 1e9f);
  PAExCalcBuckSigReq_Iteration_EHFunctions(50, 10, 10, -20, &step);
  EXPECT_FLOAT_EQ(step.signal, -100);
  EXPECT_FLOAT_EQ(step.signal_unclipped, -100);
}

struct ContAccRoot {
  outC_EPDContAcc_EHFunctions op;
  float table_zone = 20;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, EPDContAcc_init_EHFunctions, EPDContAcc_reset_EHFunctions); },
            [this](RootPlayer& p) {
              // Ends 0 and 100; final zones 5, table zones as set; limits at the end 20 / 30; divisor 0.5.
              EPDContAcc_EHFunctions(p.InReal("r"), p.InReal("pos"), 7, 0, 100, 5, table_zone, 20, 5, table_zone, 30,
                                     0.5f, 30, 60, p.InInt("up"), p.InInt("dn"), 1, &op);
              p.Record("upper", op.upper);
              p.Record("lower", op.lower);
              p.Record("deact", op.boost_deactivate != 0);
              p.Record("signal", op.signal);
            }};
  }
};

void ContAccData(RootPlayer& p) {
  ctl_host::MachineData data;
  // Damping table over the scaled distance: 0 % at the final zone's edge, 100 % at 20.
  data.Parse(
      "table 4500\naxis 0 20\nvalues 0 100\n"
      "table 4600\naxis 0 100\naxis 0 100\naxis -100 100\nvalues -50 50 -50 50 -50 50 -50 50\n");
  data.Install(p.rt());
  p.SetParameter("CDEHEPDBucketTableID", 4500);
  p.SetParameter("CDPaExBuckSpdTableID", 4600);
  p.SetParameter("DXEHEPDBoostStBuckDeact", 1);
}

TEST(EPDContAcc, TableZoneFinalZoneAndDisabledSides) {
  struct Case {
    double pos;
    int up, dn;
    const char *upper, *lower;
  } cases[] = {{50, 1, 1, "100", "-100"},       // both table values beyond 100 %: no reduction
               {15, 1, 1, "100", "-60"},        // 10 from the lower end: table 50 %, 20 + 0.5 x 80
               {3, 1, 1, "100", "-20"},         // in the final zone: towards the end limit 20 ... 20
               {90, 1, 1, "47.5", "-100"},      // 10 from the upper end: table 25 %, 30 + 0.25 x 70
               {90, 0, 0, "100", "-100"}};      // disabled: no limit
  for (const Case& c : cases) {
    RootPlayer p;
    ContAccData(p);
    ContAccRoot root;
    p.SetRoot(root.Make());
    p.script().Set("pos", 0, c.pos).Set("up", 0, c.up).Set("dn", 0, c.dn);
    p.Run(1);
    EXPECT_EQ(p.table().Value("upper", 0), c.upper) << c.pos;
    EXPECT_EQ(p.table().Value("lower", 0), c.lower) << c.pos;
  }
}

TEST(EPDContAcc, SpeedTargetSignalAndBoostDeactivation) {
  RootPlayer p;
  ContAccData(p);
  ContAccRoot root;
  p.SetRoot(root.Make());
  // 15 from the end: target (5 - 15) / 0.5 = -20, signal -40 on the table speed = signal / 2.
  p.script().Set("pos", 0, 15).Set("dn", 0, 1).Set("pos", 1, 2);
  p.Run(2);
  EXPECT_EQ(p.table().Value("signal", 0), "-40");
  EXPECT_EQ(p.table().Column("deact"), "0 0");
}

TEST(EPDContAcc, ALowEndLimitSwitchesTheBoostOffNearTheEnd) {
  RootPlayer q;
  ContAccData(q);
  ContAccRoot low;
  q.SetRoot({[&low] { Load(&low.op, EPDContAcc_init_EHFunctions, EPDContAcc_reset_EHFunctions); },
             [&low](RootPlayer& r) {
               EPDContAcc_EHFunctions(0, r.InReal("pos"), 0, 0, 100, 5, 20, 5, 5, 20, 30, 0.5f, 30, 60, 1, 1, 1,
                                      &low.op);
               r.Record("deact", low.op.boost_deactivate != 0);
             }});
  q.script().Set("pos", 0, 0.5);
  q.Run(1);
  EXPECT_EQ(q.table().Column("deact"), "1");
}

TEST(EPDContAcc, ZeroZonesAndDivisorDivideSafely) {
  RootPlayer p;
  ContAccData(p);
  ContAccRoot root;
  root.table_zone = 0;
  p.SetRoot(root.Make());
  p.script().Set("pos", 0, 15).Set("up", 0, 1).Set("dn", 0, 1);
  p.Run(1);
  for (const char* column : {"upper", "lower", "signal"}) {
    const double v = std::stod(p.table().Value(column, 0));
    EXPECT_TRUE(std::isfinite(v)) << column;
  }
}

}  // namespace
}  // namespace we_test
