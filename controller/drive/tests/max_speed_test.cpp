// Maximum travel speed limitation of the 2+1 drive.
#include <gtest/gtest.h>

#include <functional>

#include "drive/max_speed.h"
#include "drive_roots.h"

namespace drive_test {
namespace {

struct VmaxRoot {
  outC_opVmax_privDrive op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opVmax_init_privDrive, opVmax_reset_privDrive); },
            [this](RootPlayer& p) {
              opVmax_privDrive(p.InBool("kg"), p.InInt("mode"), p.InBool("on"), p.InReal("req"), 0, 0,
                               p.InReal("hold"), 0, p.InReal("v"), p.InReal("pedal"), &op);
              p.Record("latch", op.latch != 0);
              p.Record("limit", op.limiting != 0);
              p.Record("shift_v", op.shift_speed);
              p.Record("f1", op.first_factor);
              p.Record("f2", op.second_factor);
              p.Record("pump", op.pump_factor);
              p.Record("low", op.low_request != 0);
            }};
  }
};

void VmaxParameters(RootPlayer& p) {
  p.SetParameter("CXActDrive2p1", 1);
  p.SetParameter("CRDCMaxAllowedVelocity", 40);
  p.SetParameter("CRGSSpdSwUp", 10);
}

TEST(MaxSpeed, RequestLatchNeverForZeroOrTheMaximumAndAChangeClearsItForOneCycle) {
  struct Case {
    double request;
    const char* latch;
  } cases[] = {{0, "0 0 0 0"}, {40, "0 0 0 0"}, {20, "0 1 1 1"}, {39.9, "0 1 1 1"}};
  for (const Case& c : cases) {
    RootPlayer p;
    VmaxParameters(p);
    VmaxRoot root;
    p.SetRoot(root.Make());
    p.script().Set("on", 0, 1).Set("req", 0, c.request);
    p.Run(4);
    EXPECT_EQ(p.table().Column("latch"), c.latch) << c.request;
  }
  RootPlayer p;
  VmaxParameters(p);
  VmaxRoot root;
  p.SetRoot(root.Make());
  p.script().Set("on", 0, 1).Set("req", 0, 20).Set("req", 3, 20.5).Set("on", 6, 0);
  p.Run(8);
  EXPECT_EQ(p.table().Column("latch"), "0 1 1 0 1 1 0 0");
  // First gear held at the latch: the limitation is active while the mode is 0.
  EXPECT_EQ(p.table().Column("limit"), "0 1 1 0 1 1 0 0");
}

TEST(MaxSpeed, GearShiftSpeedIsTheCapturedRequestUpTo45) {
  struct Case {
    double request;
    const char* speed;
  } cases[] = {{50, "45"}, {30, "30"}, {12, "12"}, {11.9, "0"}};
  for (const Case& c : cases) {
    RootPlayer p;
    VmaxParameters(p);
    p.SetParameter("CRDCMaxAllowedVelocity", 60);
    VmaxRoot root;
    p.SetRoot(root.Make());
    p.script().Set("on", 0, 1).Set("req", 0, c.request).Set("mode", 0, 6);
    p.Run(4);
    EXPECT_EQ(p.table().Value("shift_v", 3), c.speed) << c.request;
    // A request too low for the shift speed marks the low-request flag instead.
    EXPECT_EQ(p.table().Value("low", 3), c.request < 12 ? "1" : "0");
  }
}

// A sub-operator run under the player (the controllers need the task's cycle time).
void RunOnce(const std::function<void(RootPlayer&)>& parameters, const std::function<void()>& body, int cycles = 1) {
  RootPlayer p;
  parameters(p);
  p.SetRoot({nullptr, [&](RootPlayer&) { body(); }});
  p.Run(cycles);
}

// The KG motor factors after `cycles` cycles at request 10 km/h, machine speed 5 km/h and pedal 0,
// with the shaft speeds at the request n1 and n2.
outC_opVmaxEPMot_KG_privDrive RunKgMotor(const std::function<void(RootPlayer&)>& parameters, kcg_real n1,
                                         kcg_real n2, int cycles) {
  outC_opVmaxEPMot_KG_privDrive kg;
  Load(&kg, opVmaxEPMot_KG_init_privDrive, opVmaxEPMot_KG_reset_privDrive);
  RunOnce(parameters, [&] { opVmaxEPMot_KG_privDrive(0, 5, 0, 10, 0, n1, n2, &kg); }, cycles);
  return kg;
}

TEST(MaxSpeed, KgFlowFactorAtShaftSpeedZeroIsFull) {
  const auto kg = RunKgMotor(
      [](RootPlayer& p) {
        p.SetParameter("CREpMotVmaxQMax", 100);
        p.SetParameter("CREpMotVgMax", 50);
      },
      0, 4, 1);
  EXPECT_EQ(kg.first_flow, 100.0f);
  EXPECT_EQ(kg.second_flow, 50.0f);  // 100 x 100 / (50 x 4)
}

// Outside their run condition (pedal below the threshold) the KG motor controllers only hold
// their integral: the proportional share of the 5 km/h error still corrects both gears.
TEST(MaxSpeed, KgMotorCorrectionOutsideItsRunConditionIsTheProportionalShare) {
  const auto kg = RunKgMotor(
      [](RootPlayer& p) {
        p.SetParameter("CRVmax_P", 0.5);
        p.SetParameter("CRVmax_I", 1);
        p.SetParameter("CRVmax_Cntrl_AccPdl", 50);
        p.SetParameter("CRVmax_Cntrl_vDiff", 10);
      },
      0, 0, 3);
  EXPECT_FLOAT_EQ(kg.first_correction, 25.0f);  // 10 x 0.5 x 5, no integral
  EXPECT_FLOAT_EQ(kg.second_correction, 25.0f);
}

TEST(MaxSpeed, PumpIsFreeUnlessTheMotorRunsAtExactlyFullFlow) {
  for (float flow : {99.9f, 100.0f}) {
    outC_opVmaxPump_KG_privDrive pump;
    Load(&pump, opVmaxPump_KG_init_privDrive, opVmaxPump_KG_reset_privDrive);
    RunOnce([](RootPlayer& p) {
              p.SetParameter("CRVmax_Cntrl_vDiff", 4);
              p.SetParameter("CREpMotVgMax", 100);
              p.SetParameter("CRPumpVgMax", 100);
              p.SetParameter("CRVmax_Pump_Fact", 1);
              p.SetParameter("CDVmax_Pump_Rmp", 0);
            },
            // At the request: the displacement share of a 1,245 rpm shaft, 500 per mille.
            [&] { opVmaxPump_KG_privDrive(3, 20, 100, 20, 1245, 1245, 1, flow, flow, &pump); }, 3);
    EXPECT_FLOAT_EQ(pump.second_factor, flow == 100.0f ? 500.0f : 1000.0f) << flow;
  }
}

TEST(MaxSpeed, ControllersIntegrateOnlyWhileTheyRun) {
  outC_opVmaxEPMot_MG_privDrive mg;
  Load(&mg, opVmaxEPMot_MG_init_privDrive, opVmaxEPMot_MG_reset_privDrive);
  bool enable = false;
  std::vector<float> corrections;
  RootPlayer p;
  p.SetParameter("CRVmax_I", 1);
  p.SetRoot({nullptr, [&](RootPlayer&) {
               opVmaxEPMot_MG_privDrive(100, 12, 10, enable, &mg);
               corrections.push_back(mg.correction);
             }});
  p.Run(3);
  enable = true;
  p.Run(3);
  enable = false;
  p.Run(1);
  // Off: no correction; running: -10 x the integral of the 2 km/h error; off again: restarted.
  EXPECT_EQ(corrections[0], 0.0f);
  EXPECT_EQ(corrections[2], 0.0f);
  EXPECT_LT(corrections[5], corrections[4]);
  EXPECT_LT(corrections[4], 0.0f);
  EXPECT_EQ(corrections[6], 0.0f);
}

TEST(MaxSpeed, MgSecondGearFactorFollowsTheCurveOfTheCapturedRequest) {
  RootPlayer p;
  VmaxParameters(p);
  p.SetParameter("CRVmaxCurveMachSpdX1", 10);
  p.SetParameter("CRVmaxCurveMachSpdX2", 30);
  p.SetParameter("CRVmaxCurveFactorY1", 40);
  p.SetParameter("CRVmaxCurveFactorY2", 80);
  VmaxRoot root;
  p.SetRoot(root.Make());
  p.script().Set("on", 0, 1).Set("req", 0, 20).Set("mode", 0, 3).Set("hold", 0, 70).Set("mode", 5, 0);
  p.Run(8);
  EXPECT_EQ(p.table().Value("f2", 3), "60");
  EXPECT_EQ(p.table().Value("f1", 3), "100");
  // First gear under the latch holds the factor it was given on entering.
  EXPECT_EQ(p.table().Value("f1", 6), "70");
  EXPECT_EQ(p.table().Value("f2", 6), "0");
}

}  // namespace
}  // namespace drive_test
