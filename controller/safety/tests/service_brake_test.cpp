// Service brake valves: enable hysteresis, pressure curve, valve characteristics, failed requests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "safety/pkSBrkVlv.h"
#include "safety_roots.h"

namespace safety_test {
namespace {

// Drives the service brake valve operator with percent requests and checks its enable flag,
// pressure request and two valve currents against a known curve. BrakeRoot keeps the operator's
// record and gives the player a start and a cycle function, so the hysteresis state lasts through
// a scripted run. The failed-request and flag tests load a record themselves and call the operator
// directly. Expected values rest on the parameters from Curve, which each test sets before running
// the player.
struct BrakeRoot {
  outC_opSBrkVlv_pkSBrkVlv op;
  RootPlayer::Root Make() {
    // Both lambdas capture this, so the BrakeRoot must stay alive and in place until the run is
    // over.
    return {[this] { Load(&op, opSBrkVlv_init_pkSBrkVlv, opSBrkVlv_reset_pkSBrkVlv); },
            [this](RootPlayer& p) {
              opSBrkVlv_pkSBrkVlv(kcg_false, p.InReal("req"), 0.0f, 0, p.InReal("req2"), &op);
              p.Record("en", static_cast<bool>(op.BrakeVlvEnable));
              p.Record("p", op.BrakePressReq);
              p.Record("i1", op.BrakeVlv1Curr);
              p.Record("i2", op.BrakeVlv2Curr);
            }};
  }
};

void Curve(RootPlayer& p) {
  p.SetParameter("CRBBWCrvX3", 55);
  p.SetParameter("CRBBWCrvY3", 10);
  p.SetParameter("CRBBWCrvY4", 20);
  p.SetParameter("CRBBWCrvY5", 30);
  p.SetParameter("CRBBWCrvY6", 40);
  p.SetParameter("CRBBWCrvY7", 80);
  p.SetParameter("CRBBWBrakeVlvPmax", 80);
  p.SetParameter("CRBBWBrakeVlv1Imin", 200);
  p.SetParameter("CRBBWBrakeVlv1ImoveBeg", 400);
  p.SetParameter("CRBBWBrakeVlv1Imax", 1100);
  // Each valve 2 current lies 50 above its valve 1 counterpart, so swapped outputs would show.
  p.SetParameter("CRBBWBrakeVlv2Imin", 250);
  p.SetParameter("CRBBWBrakeVlv2ImoveBeg", 450);
  p.SetParameter("CRBBWBrakeVlv2Imax", 1150);
}

TEST(ServiceBrakeValves, HysteresisCurveAndCharacteristics) {
  RootPlayer p;
  Curve(p);
  BrakeRoot root;
  p.SetRoot(root.Make());
  // The larger of the two requests counts; 25 -> 15 stays enabled, below 10 it goes off.
  p.script().Set("req", 0, 0).Set("req2", 0, 25).Set("req2", 1, 15).Set("req2", 2, 9).Set("req", 3, 50)
      .Set("req", 4, 55).Set("req", 5, 100).Set("req", 6, 140).Set("req", 7, -20);
  p.Run(8);
  // Cycle 7 gives 0 because req2 still holds 9 from cycle 2: it is the larger request, yet below
  // 10.
  EXPECT_EQ(p.table().Column("en"), "1 1 0 1 1 1 1 0");
  // Up to 50 % the pressure request is 0 and the valves carry their minimum current; X3 is the
  // move-begin point; 100 % and above give Y7 and the maximum.
  EXPECT_EQ(p.table().Column("p", 3), "0 10 80 80 0");
  EXPECT_EQ(p.table().Column("i1", 3), "200 400 1100 1100 200");
  EXPECT_EQ(p.table().Column("i2", 3), "250 450 1150 1150 250");
}

TEST(ServiceBrakeValves, AFailedRequestGivesWayToTheOtherAndNoCurrentIsNaN) {
  RootPlayer p;
  Curve(p);
  p.Run(1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // In {inf, 30} the infinity is dropped and 30 counts: enabled, but with pressure 0 as it is
  // below 50. Treating infinity as a full request would give 80.
  struct Case {
    float a, b, pressure;
    bool enabled;
  } cases[] = {{nan, 100, 80, true}, {100, nan, 80, true}, {nan, nan, 0, false}, {inf, 30, 0, true},
               {-inf, 55, 10, true}, {nan, inf, 0, false}};
  for (const Case& c : cases) {
    // A fresh record per case stops an earlier case's enable from surviving through the
    // hysteresis.
    outC_opSBrkVlv_pkSBrkVlv op;
    Load(&op, opSBrkVlv_init_pkSBrkVlv, opSBrkVlv_reset_pkSBrkVlv);
    opSBrkVlv_pkSBrkVlv(kcg_false, c.a, 0.0f, 0, c.b, &op);
    EXPECT_FLOAT_EQ(op.BrakePressReq, c.pressure) << c.a << " " << c.b;
    EXPECT_EQ(static_cast<bool>(op.BrakeVlvEnable), c.enabled) << c.a << " " << c.b;
    EXPECT_TRUE(std::isfinite(op.BrakeVlv1Curr) && std::isfinite(op.BrakeVlv2Curr));
  }
}

TEST(ServiceBrakeValves, ForceAndEnableFlagsAreCopied) {
  RootPlayer p;
  Curve(p);
  p.SetParameter("CXBBWEnableValves", 1);
  p.SetParameter("CXBBWForceBrakeVlv", 1);
  p.Run(1);
  outC_opSBrkVlv_pkSBrkVlv op;
  Load(&op, opSBrkVlv_init_pkSBrkVlv, opSBrkVlv_reset_pkSBrkVlv);
  // Both requests are 0, so the enable has to come from the parameters and not from the
  // hysteresis.
  opSBrkVlv_pkSBrkVlv(kcg_false, 0, 0.0f, 0, 0, &op);
  EXPECT_TRUE(op.BrakeVlvEnable && op.BrakeVlvEnable2 && op.BrakeVlvForce);
}

}  // namespace
}  // namespace safety_test
