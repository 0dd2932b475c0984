// The electro-hydraulic working-equipment operator: the frame (test currents, travel times, tank
// preload, no call no change), the bucket path (return request, ramp, transition filter, impulse
// modes, valve percent), ride control, the lift path (end-position limit, float, impulse lift,
// coefficients after an automatic) and the bucket end-position block (parameter sets, filters,
// guidance blend, PID reset, automatic bound).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "eh_roots.h"

namespace we_test {
namespace {

// Inputs of a machine standing still with the working equipment in the middle.
void Neutral(inC_opEH& in) {
  in = inC_opEH{};
  in.EngSpd = 1500;
  in.BuckAggrFactUp = in.BuckAggrFactDn = 1.2f;
  in.LiftCylPos = 50;
  in.BuckCylPos = in.BuckCylPosEPD = 50;
  in.LiftSpeedPercent = 100;
}

struct Fixture {
  RootPlayer p;
  EhRoot root;
  explicit Fixture(const Values& extra = {}) {
    SetAll(p, EhValves());
    SetAll(p, extra);
    Neutral(root.in);
    p.SetRoot(root.Make());
  }
  const outC_opEH& op() const { return root.op; }
};

// ---- frame ----

TEST(EhFrame, TestCurrentsReplaceTheFourCurrentsWhateverTheRequests) {
  Fixture f({{"MXEHTestCurr", 1}, {"MREHLiftUpTestCurr", 111}, {"MREHLiftDnTestCurr", 222},
             {"MREHBuckUpTestCurr", 333}, {"MREHBuckDnTestCurr", 444}});
  for (float lift : {60.0f, -60.0f, 0.0f}) {
    f.root.in.LiftJoyReq = lift;
    f.root.in.BuckJoyReq = -lift;
    f.p.Run(3);
    EXPECT_EQ(f.op().LiftUpCurr, 111.0f);
    EXPECT_EQ(f.op().LiftDnCurr, 222.0f);
    EXPECT_EQ(f.op().BuckUpCurr, 333.0f);
    EXPECT_EQ(f.op().BuckDnCurr, 444.0f);
    EXPECT_EQ(f.op().curr_lift_up, 111.0f);
    EXPECT_EQ(f.op().curr_buck_dn, 444.0f);
    // The valve positions are still those of the valve control.
    EXPECT_NEAR(f.op().LiftValvePct, lift, 0.01f);
    EXPECT_NEAR(f.op().BuckValvePct, -lift, 0.01f);
  }
}

TEST(EhFrame, WithoutTestCurrentsTheValveCurrentsGoOutAndTheirPercentSignFollowsTheSide) {
  Fixture f;
  struct Case {
    float request;
  } cases[] = {{40}, {-40}, {100}, {-100}, {0}};
  for (const Case& c : cases) {
    f.root.in.LiftJoyReq = c.request;
    f.root.in.BuckJoyReq = c.request;
    f.p.Run(2);
    EXPECT_NEAR(f.op().BuckValvePct, c.request, 0.01f) << c.request;
    EXPECT_NEAR(f.op().LiftValvePct, c.request, 0.01f) << c.request;
    EXPECT_EQ(f.op().BuckUpCurr, f.op().buck_valve.CurrUp);
    EXPECT_EQ(f.op().BuckDnCurr, f.op().buck_valve.CurrDn);
    if (c.request < 0) {
      EXPECT_EQ(f.op().BuckUpCurr, 100.0f);  // the opposite side's current
    }
  }
}

TEST(EhFrame, TravelTimeIsTheTimeStrictlyInsideTheWindowAfterAProperStart) {
  Fixture f({{"CREHLiftTmMeasLenCylMin", 20}, {"CREHLiftTmMeasLenCylMax", 80}, {"CREHBuckTmMeasLenCylMin", 20},
             {"CREHBuckTmMeasLenCylMax", 80}});
  // Position per cycle: up from 10 % by 1 % a cycle to 90 %, back to 79.5 (left by only 0.5 %),
  // up to 82, down to 70.
  std::vector<float> path;
  for (int i = 10; i <= 90; ++i) path.push_back(static_cast<float>(i));
  const size_t end_of_first = path.size();
  path.insert(path.end(), {85, 80.5f, 79.5f, 79, 78, 80.5f, 79, 78, 77, 82, 79, 75, 70});
  f.root.shape = [&](RootPlayer& p, inC_opEH& in) {
    const float x = path[std::min<size_t>(p.cycle(), path.size() - 1)];
    in.LiftCylPos = x;
    in.BuckCylPos = x;
  };
  std::vector<float> lift, bucket;
  f.root.record = [&](RootPlayer&, const outC_opEH& op) {
    lift.push_back(op.lift_travel_ms);
    bucket.push_back(op.buck_travel_ms);
  };
  f.p.Run(static_cast<int>(path.size()));
  // Inside 21 ... 79 (cycles 11 to 69): 58 cycle times of 15 ms.
  EXPECT_EQ(lift[11], 0.0f);
  EXPECT_EQ(lift[69], 58 * 15.0f);
  EXPECT_EQ(lift[end_of_first - 1], 58 * 15.0f);  // stays after leaving
  EXPECT_EQ(bucket[69], 58 * 15.0f);
  // 85 → 80.5 → 79.5: left by more than 1 %, so entering restarts.
  EXPECT_EQ(lift[end_of_first + 2], 0.0f);
  // 80.5 (only 0.5 % outside) → 79: no restart, the time runs on while inside.
  EXPECT_EQ(lift[end_of_first + 6], lift[end_of_first + 4] + 15.0f);
  EXPECT_GT(lift[end_of_first + 8], 0.0f);
  // 82 → 79 restarts.
  EXPECT_EQ(lift[end_of_first + 10], 0.0f);
  EXPECT_EQ(bucket[end_of_first + 10], 0.0f);
}

TEST(EhFrame, TravelTimeCounterSaturatesInsteadOfWrapping) {
  Fixture f({{"CREHLiftTmMeasLenCylMin", 20}, {"CREHLiftTmMeasLenCylMax", 80}});
  f.p.Run(2);
  f.root.op.lift_travel.counter_ms = 2147483647 - 10;
  f.p.Run(3);
  EXPECT_EQ(f.op().lift_travel.counter_ms, 2147483647);
  EXPECT_GT(f.op().lift_travel_ms, 2.0e9f);
}

TEST(EhFrame, TankPreloadCurrentOnlyWithItsValve) {
  for (int enabled : {0, 1}) {
    Fixture f({{"CXWETankPreLoadVlvEna", enabled}, {"CRWETankPreLoadCurrMax", 650}});
    f.p.Run(2);
    EXPECT_EQ(f.op().TankPreloadCurr, enabled ? 650.0f : 0.0f);
  }
}

TEST(EhFrame, NoCallNoChange) {
  Fixture f({{"CDEHGolayWindowSize_dy", 21}});
  f.root.shape = [](RootPlayer& p, inC_opEH& in) {
    in.LiftJoyReq = static_cast<float>(p.cycle() % 7) * 10.0f;
    in.LiftCylPos = 30.0f + static_cast<float>(p.cycle());
  };
  f.p.Run(20);
  std::vector<unsigned char> before(sizeof(outC_opEH));
  std::memcpy(before.data(), &f.root.op, sizeof(outC_opEH));
  f.root.call = false;
  f.p.Run(20);
  EXPECT_EQ(std::memcmp(before.data(), &f.root.op, sizeof(outC_opEH)), 0);
}

TEST(EhFrame, EndPositionDampingResetByTheLoadMomentSystem) {
  Fixture f;
  f.root.in.EPDModeLiftUpIn = 2;
  f.root.in.EPDModeBuckUpIn = 1;
  f.root.in.EPDModeBuckDnIn = 3;
  f.root.in.VXRCmd = 1;
  f.root.in.VXRCmdValid = kcg_true;
  f.p.Run(1);
  EXPECT_TRUE(f.op().EPDResetActive);
  EXPECT_EQ(f.op().EPDModeLiftUp + f.op().EPDModeBuckUp + f.op().EPDModeBuckDn, 0);
  f.root.in.VXRCmdValid = kcg_false;
  f.p.Run(1);
  EXPECT_FALSE(f.op().EPDResetActive);
  EXPECT_EQ(f.op().EPDModeLiftUp, 2);
  EXPECT_EQ(f.op().EPDModeBuckUp, 1);
  EXPECT_EQ(f.op().EPDModeBuckDn, 3);
}

// ---- bucket path ----

const Values kReturn = {{"CRBuckReturn_LenCurrRed", 25},   {"CRBuckReturn_JoyPercMin", 10},
                        {"CRBuckReturn_Poly2_Y2", 50},     {"CRBuckReturn_LenCurrRedDn", 16},
                        {"CRBuckReturn_JoyPercMinDn", 15}, {"CRBuckReturn_Poly2_Y2_Dn", 60},
                        {"CREHBuckRetJoyMax", 80}};

TEST(EhBucket, ReturnRequestFromItsMinimumAtTheTargetToItsMaximumAtTheRange) {
  struct Case {
    bool down;
    float target, position, request;
  } cases[] = {{false, 40, 40, 10},  {false, 40, 65, 80}, {false, 40, 90, 80}, {true, 40, 40, -15},
               {true, 40, 20, -80},  {true, 40, 60, -80}};
  for (const Case& c : cases) {
    Fixture f(kReturn);
    f.root.in.BuckRetUp = !c.down;
    f.root.in.BuckRetDn = c.down;
    f.root.in.BuckRetTarget = c.target;
    f.root.in.BuckCylPos = c.position;
    f.p.Run(1);
    EXPECT_NEAR(f.op().buck_ret_req, c.request, 0.05f) << c.down << " " << c.position;
    EXPECT_FLOAT_EQ(f.op().buck_ret_distance, std::fabs(c.target - c.position));
  }
  // Halfway in the root of the distance the parabola passes its middle point.
  Fixture f(kReturn);
  f.root.in.BuckRetUp = kcg_true;
  f.root.in.BuckRetTarget = 40;
  f.root.in.BuckCylPos = 40 + 6.25f;  // sqrt(6.25) = sqrt(25) / 2
  f.p.Run(1);
  EXPECT_NEAR(f.op().buck_ret_req, (10 + 80) / 100.0f * 50, 0.05f);
}

TEST(EhBucket, ALargerJoystickTakesOverFromTheReturn) {
  Fixture f(kReturn);
  f.root.in.BuckRetUp = kcg_true;
  f.root.in.BuckRetTarget = 40;
  f.root.in.BuckCylPos = 40;  // return request 10
  for (const auto& [joystick, target] : std::vector<std::pair<float, float>>{{5, 10}, {-9, 10}, {30, 30}, {-40, -40}}) {
    f.root.in.BuckJoyReq = joystick;
    f.p.Run(1);
    EXPECT_NEAR(f.op().buck_ramp.out, target, 1e-3f) << joystick;  // ramp times 0: the ramp follows
  }
}

TEST(EhBucket, BucketUpForceRampsToHundredAndKeepsRampingForTheDownTimeAfterItFalls) {
  Fixture f({{"CDEHBuckRetUpRampUp", 1500}, {"CDEHBuckRetDnRampDn", 600}});
  std::vector<float> ramp;
  f.root.record = [&](RootPlayer&, const outC_opEH& op) { ramp.push_back(op.buck_ramp.out); };
  f.root.shape = [](RootPlayer& p, inC_opEH& in) { in.BuckUpForce = p.cycle() >= 5 && p.cycle() < 120; };
  f.p.Run(200);
  EXPECT_EQ(ramp[4], 0.0f);
  EXPECT_NEAR(ramp[5], 1.0f, 1e-3f);  // 100 % in 1500 ms: 1 % per 15 ms cycle
  EXPECT_NEAR(ramp[50], 46.0f, 1e-3f);
  EXPECT_FLOAT_EQ(ramp[119], 100.0f);
  // After the fall the ramp runs down toward the joystick (0) at 100 % per 600 ms for 600 ms.
  EXPECT_NEAR(ramp[121], 100.0f - 2 * 2.5f, 1e-3f);
  EXPECT_GT(ramp[158], 0.0f);
  EXPECT_EQ(ramp[165], 0.0f);
}

TEST(EhBucket, TransitionFilterOnlyFor500msAfterAnAutomaticAndWhileThreeApart) {
  Fixture f({{"CREHAutoF_DeactBuckFilt", 0.9}});
  std::vector<float> stage2;
  f.root.record = [&](RootPlayer&, const outC_opEH& op) { stage2.push_back(op.transition[1]); };
  f.root.shape = [](RootPlayer& p, inC_opEH& in) {
    in.AutoFuncActive = p.cycle() < 10;
    in.BuckJoyReq = p.cycle() < 12 ? 0.0f : (p.cycle() < 60 ? 50.0f : 80.0f);
  };
  f.p.Run(80);
  EXPECT_EQ(stage2[11], 0.0f);
  // Cycle 12: the request jumps 50 within 500 ms after the automatic; the flag that it differed
  // comes a cycle later, so cycle 12 passes unfiltered... the joystick had been equal before.
  EXPECT_FLOAT_EQ(stage2[12], 50.0f);
  // Far after the automatic the filter is off: a jump passes at once.
  EXPECT_FLOAT_EQ(stage2[60], 80.0f);
}

TEST(EhBucket, TransitionFilterSmoothsWhileTheRequestDiffersFromTheJoystick) {
  Fixture f({{"CREHAutoF_DeactBuckFilt", 0.9}});
  std::vector<float> stage2;
  f.root.record = [&](RootPlayer&, const outC_opEH& op) { stage2.push_back(op.transition[1]); };
  // A bucket return drives the ramp to its request while the joystick stays 0; when the
  // automatic ends the request drops back toward the joystick through the filter.
  SetAll(f.p, kReturn);
  f.root.shape = [](RootPlayer& p, inC_opEH& in) {
    in.AutoFuncActive = p.cycle() < 10;
    in.BuckRetUp = p.cycle() < 10;
    in.BuckRetTarget = 90;
  };
  f.p.Run(60);
  ASSERT_FLOAT_EQ(stage2[9], 80.0f);
  // Cycle 10: the filter is active (differed last cycle, automatic ended < 500 ms ago).
  EXPECT_GT(stage2[10], 70.0f);
  EXPECT_GT(stage2[20], 3.0f);
  // Below 3 percent from the joystick it lets go and the request reaches 0 at once.
  bool reached = false;
  for (int n = 11; n < 44; ++n) reached = reached || stage2[n] == 0.0f;
  EXPECT_TRUE(reached);
  EXPECT_EQ(stage2[45], 0.0f);
}

TEST(EhBucket, TransitionFilterIsOffLaterThan500msAfterTheAutomatic) {
  Fixture f({{"CREHAutoF_DeactBuckFilt", 0.9}});
  SetAll(f.p, kReturn);
  std::vector<float> stage2;
  f.root.record = [&](RootPlayer&, const outC_opEH& op) { stage2.push_back(op.transition[1]); };
  // The automatic ends at cycle 10, the return (80 against a joystick at 0) only at cycle 60.
  f.root.shape = [](RootPlayer& p, inC_opEH& in) {
    in.AutoFuncActive = p.cycle() < 10;
    in.BuckRetUp = p.cycle() < 60;
    in.BuckRetTarget = 90;
  };
  f.p.Run(62);
  ASSERT_FLOAT_EQ(stage2[59], 80.0f);
  EXPECT_EQ(stage2[60], 0.0f);
}

// The phases of an alternating signal: the run lengths in cycles at each of its two levels (the
// level nearer `a` or nearer `b`), every sample checked to be one of the two.
struct Phases {
  std::vector<int> a, b;
};
Phases Alternation(const std::vector<float>& signal, float a, float b) {
  Phases phases;
  int run = 1;
  for (size_t n = 0; n < signal.size(); ++n) {
    EXPECT_TRUE(std::fabs(signal[n] - a) < 0.05f || std::fabs(signal[n] - b) < 0.05f) << n << ": " << signal[n];
    if (n + 1 < signal.size() && std::fabs(signal[n + 1] - signal[n]) < 0.5f) {
      ++run;
    } else if (n + 1 < signal.size()) {  // the last run may be cut short
      (std::fabs(signal[n] - a) < std::fabs(signal[n] - b) ? phases.a : phases.b).push_back(run);
      run = 1;
    }
  }
  return phases;
}

TEST(EhBucket, ImpulseModeOneAlternatesBetweenTheAmplitudeAndTheLowAmplitude) {
  Fixture f({{"DDEHBucketImpulsAutomatic", 1}, {"DREHBuckImpTmHighMin", 100}, {"DREHBuckImpTmHighMax", 300},
             {"DREHBuckImpTmLowMin", 60}, {"DREHBuckImpTmLowMax", 120}, {"DREHBuckImpAmpLow", 20}});
  f.root.in.BuckImpEnable = kcg_true;
  f.root.in.BuckJoyReq = 75;  // A = 100, high preset 200 - 15 ms, low preset 120 - 15 ms
  std::vector<float> pct;
  f.root.record = [&](RootPlayer&, const outC_opEH& op) { pct.push_back(op.BuckValvePct); };
  f.p.Run(80);
  // 100 for the high preset, then the low amplitude for the low preset, again and again.
  const Phases phases = Alternation(pct, 100.0f, 20.0f);
  ASSERT_GE(phases.a.size(), 3u);
  ASSERT_GE(phases.b.size(), 3u);
  EXPECT_NEAR(pct[0], 100.0f, 0.05f);
  // Each phase lasts its preset (200 and 120 ms) to within a cycle.
  for (size_t i = 1; i < phases.a.size(); ++i) EXPECT_LT(std::abs(phases.a[i] * 15 - 200), 15) << i;
  for (int low : phases.b) EXPECT_LT(std::abs(low * 15 - 120), 15);
}

// Modes 2 and 3: the bucket alternates between its amplitude by the bucket request (from the high
// minimum at 10 up to 100 at 40) for the high time and the low amplitude (from the low amplitude at
// 55 up to the joystick maximum's at 100) for the low time by the bucket request (its minimum at 10
// up to its maximum at 40); the lift joystick alone switches them on. In mode 3 the lift impulse
// starts low (0 up to 50 %, 100 at 100) for the high time, then high (30 at 15 % up to 100 at 50)
// for the bucket's low time.
TEST(EhBucket, ImpulseModesTwoAndThreeAlternateWithTheirTimesAndAmplitudes) {
  struct Case {
    int mode;
    float bucket, lift;
    float first, second;                // the bucket's amplitudes
    int second_ms;                      // the bucket's low time
    float lift_first, lift_second;      // mode 3's lift impulse
  } cases[] = {
      {2, 25, 0, 70, 20, 90, 0, 0},     // 40 + 15/30 of 60; 60 + 15/30 of 60 ms
      {2, 0, 40, 40, 20, 60, 0, 0},     // the lift joystick alone
      {2, 80, 0, 100, 36.6667f, 120, 0, 0},
      {3, 25, 40, 70, 20, 90, 0, 80},   // lift high 30 + 25/35 of 70
      {3, 40, 75, 100, 20, 120, 50, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " bucket " << c.bucket << " lift " << c.lift);
    Fixture f({{"DDEHBucketImpulsAutomatic", c.mode}, {"DREHBuckImpTmHighMin", 150}, {"DREHBuckImpTmLowMin", 60},
               {"DREHBuckImpTmLowMax", 120}, {"DREHBuckImpAmpLow", 20}, {"DREHBuckImpAmpLowJoyMax", 50},
               {"DREHBuckImpAmpHighMin", 40}});
    f.root.in.BuckImpEnable = kcg_true;
    f.root.in.BuckJoyReq = c.bucket;
    f.root.in.LiftJoyReq = c.lift;
    std::vector<float> bucket, lift;
    f.root.record = [&](RootPlayer&, const outC_opEH& op) {
      bucket.push_back(op.BuckValvePct);
      lift.push_back(op.lift_impulse_req);
    };
    f.p.Run(100);
    // Starting at the first level, then each level for its time to within a cycle.
    const auto alternates = [](const std::vector<float>& signal, float first, float second, int second_ms) {
      EXPECT_NEAR(signal[0], first, 0.05f);
      const Phases phases = Alternation(signal, first, second);
      ASSERT_GE(phases.a.size(), 3u);
      ASSERT_GE(phases.b.size(), 3u);
      for (int n : phases.a) EXPECT_LE(std::abs(n * 15 - 150), 15) << n;
      for (int n : phases.b) EXPECT_LE(std::abs(n * 15 - second_ms), 15) << n;
    };
    alternates(bucket, c.first, c.second, c.second_ms);
    if (c.mode == 3) {
      alternates(lift, c.lift_first, c.lift_second, c.second_ms);
    } else {
      for (float v : lift) EXPECT_EQ(v, 0.0f);
    }
  }
}

TEST(EhBucket, ImpulseModesPassSmallRequests) {
  for (int mode : {1, 2, 3}) {
    Fixture f({{"DDEHBucketImpulsAutomatic", mode}, {"DREHBuckImpTmHighMin", 100}, {"DREHBuckImpTmLowMin", 60},
               {"DREHBuckImpTmLowMax", 120}, {"DREHBuckImpAmpLow", 20}, {"DREHBuckImpAmpHighMin", 40}});
    f.root.in.BuckImpEnable = kcg_true;
    f.root.in.BuckJoyReq = 15;
    f.root.in.LiftJoyReq = 15;
    for (int n = 0; n < 30; ++n) {
      f.p.Run(1);
      EXPECT_NEAR(f.op().BuckValvePct, 15.0f, 0.01f) << mode;
    }
    // Above 15 the automatic runs (in modes 2 and 3 the lift joystick alone starts it).
    f.root.in.BuckJoyReq = mode == 1 ? 16.0f : 0.0f;
    f.root.in.LiftJoyReq = 40;
    float lo = 1e9f, hi = -1e9f;
    for (int n = 0; n < 40; ++n) {
      f.p.Run(1);
      lo = std::min(lo, f.op().BuckValvePct);
      hi = std::max(hi, f.op().BuckValvePct);
    }
    EXPECT_GT(hi - lo, 5.0f) << mode;
  }
}

// ---- ride control ----

const Values kRide = {{"CRWERideCtrlSpdForwOn", 8}, {"CRWERideCtrlSpdForwOff", 6}, {"CRWERideCtrlSpdBackwOn", 5},
                      {"CRWERideCtrlSpdBackwOff", 3}, {"CREHLPRCSpdForwOn", 4}, {"CREHLPLiftCylRCOffDelta", 0},
                      {"CREHLPLiftCylRCOffHys", 2}, {"CREHLPSWRCOffDelta", 0}, {"CREHLPSWRCOffHys", 2},
                      {"CREHLPSWRCOnDelta", 10}, {"CREHLPSWRCOnHys", 1}, {"CREHRCUpperLiftPosOn_HBPP", 3000},
                      {"CXEHRCUpperLiftPosOn", 1}};

struct Ride {
  int mode;
  bool enable;
  float speed;
  bool load_position;  // lift and bucket at the load position
  int sensor_state;
  bool expected;
  const char* what;
};

TEST(EhRideControl, TruthTable) {
  const Ride cases[] = {
      {1, false, 10, false, 0, false, "switched off"},
      {1, true, -6, false, 0, true, "backward"},
      {1, true, -6, true, 0, false, "backward in the load position, mode 1"},
      {2, true, -6, true, 0, true, "backward in the load position, mode 2"},
      {1, true, 9, false, 0, true, "forward"},
      {1, true, 8, false, 0, false, "exactly the forward threshold"},
      {1, true, -5, false, 0, false, "exactly the backward threshold"},
      {1, true, 9, true, 0, false, "forward in the load position"},
      {1, true, 9, true, 1, true, "a faulty bucket sensor never reaches the load position"},
      {2, true, 0, false, 0, false, "standing, mode 2"},
      {3, true, 9, true, 0, true, "mode 3 latches once moving"},
  };
  for (const Ride& c : cases) {
    Fixture f(kRide);
    f.root.in.RCEnable = c.enable;
    f.root.in.RCMode = c.mode;
    f.root.in.TravelSpd = c.speed;
    f.root.in.BuckSensState = c.sensor_state;
    f.root.in.LPLiftCylPos = 20;
    f.root.in.LPBuckAngle = 5;
    // The load position: lift and bucket below their references by more than the hysteresis.
    f.root.in.LiftCylPos = c.load_position ? 17.0f : 60.0f;
    f.root.in.BuckAngle = c.load_position ? 2.0f : 40.0f;
    f.root.in.PivotHeight = 1000;
    f.p.Run(1);
    EXPECT_FALSE(f.op().RideCtrlReq) << "first cycle: " << c.what;
    EXPECT_FALSE(f.op().lp_reached || f.op().rc_spd_fwd || f.op().rc_spd_bwd || f.op().sw_window_reached ||
                 f.op().lp_spd_fwd)
        << c.what;
    f.p.Run(10);
    EXPECT_EQ(f.op().RideCtrlReq != 0, c.expected) << c.what;
  }
}

TEST(EhRideControl, ModeThreeHoldsUntilTheSwitchFalls) {
  Fixture f(kRide);
  f.root.in.RCEnable = kcg_true;
  f.root.in.RCMode = 3;
  f.root.in.TravelSpd = -6;
  f.root.in.LiftCylPos = 60;
  f.p.Run(2);  // the 50 ms timer
  EXPECT_FALSE(f.op().RideCtrlReq);
  f.p.Run(4);
  EXPECT_TRUE(f.op().RideCtrlReq);
  f.root.in.TravelSpd = 0;
  f.p.Run(20);
  EXPECT_TRUE(f.op().RideCtrlReq);
  f.root.in.RCEnable = kcg_false;
  f.p.Run(1);
  EXPECT_FALSE(f.op().RideCtrlReq);
  f.root.in.RCEnable = kcg_true;
  f.p.Run(5);
  EXPECT_FALSE(f.op().RideCtrlReq);
}

TEST(EhRideControl, TheLoadMomentCommandGivesAThreeSecondPulseAndHoldsRideControlOffAfterwards) {
  Fixture f(kRide);
  f.root.in.RCEnable = kcg_true;
  f.root.in.RCMode = 1;
  f.root.in.TravelSpd = 10;
  f.root.in.LiftCylPos = 60;
  f.p.Run(10);
  ASSERT_TRUE(f.op().RideCtrlReq);
  f.root.in.VXRCmd = 4000;
  f.root.in.VXRCmdValid = kcg_true;
  std::vector<bool> req;
  f.root.record = [&](RootPlayer&, const outC_opEH& op) { req.push_back(op.RideCtrlReq); };
  f.p.Run(260);
  // The pulse from the edge until 3000 ms after it, then off while the command is held.
  EXPECT_TRUE(req[0]);
  EXPECT_TRUE(req[199]);
  EXPECT_FALSE(req[202]);
  EXPECT_FALSE(req[259]);
}

TEST(EhRideControl, ThePulseAloneSwitchesRideControlOn) {
  Fixture g(kRide);
  g.root.shape = [](RootPlayer& p, inC_opEH& in) {
    in.VXRCmd = 4000;
    in.VXRCmdValid = p.cycle() >= 5 && p.cycle() < 8;
  };
  g.p.Run(5);
  EXPECT_FALSE(g.op().RideCtrlReq);
  g.p.Run(1);
  EXPECT_TRUE(g.op().RideCtrlReq);
  g.p.Run(150);
  EXPECT_TRUE(g.op().RideCtrlReq);
  g.p.Run(60);
  EXPECT_FALSE(g.op().RideCtrlReq);
}

TEST(EhRideControl, ModeTwoBucketAngleWindowLatchesWhileMovingAndReleasesBelow) {
  Fixture f(kRide);
  f.root.in.RCEnable = kcg_true;
  f.root.in.RCMode = 2;
  f.root.in.LPBuckAngle = 5;
  f.root.in.LiftCylPos = 50;  // threshold S = 5 + 10 + 0.5 x 0 = 15
  f.root.in.BuckAngle = 20;
  f.root.in.TravelSpd = 9;
  f.p.Run(10);
  ASSERT_TRUE(f.op().RideCtrlReq);
  EXPECT_TRUE(f.op().sw_window_reached);
  f.root.in.TravelSpd = 0;
  f.p.Run(10);
  EXPECT_TRUE(f.op().sw_window_reached);
  EXPECT_TRUE(f.op().RideCtrlReq);
  f.root.in.BuckAngle = 15;  // inside the hysteresis: holds
  f.p.Run(10);
  EXPECT_TRUE(f.op().RideCtrlReq);
  f.root.in.BuckAngle = 13.5f;  // below S - 1 for 50 ms
  f.p.Run(5);
  EXPECT_FALSE(f.op().sw_window_reached);
  EXPECT_FALSE(f.op().RideCtrlReq);
  // Mode 1 does not count the window.
  f.p.Run(1);
  f.root.in.RCMode = 1;
  f.root.in.BuckAngle = 20;
  f.root.in.TravelSpd = 9;
  f.p.Run(10);
  f.root.in.TravelSpd = 0;
  f.p.Run(10);
  EXPECT_TRUE(f.op().sw_window_reached);
  EXPECT_FALSE(f.op().RideCtrlReq);
}

TEST(EhRideControl, ModeTwoUpperLiftPositionLatchesWhileMovingAndReleasesLow) {
  Fixture f(kRide);
  f.root.in.RCEnable = kcg_true;
  f.root.in.RCMode = 2;
  f.root.in.LiftCylPos = 90;
  f.root.in.PivotHeight = 3200;
  f.root.in.TravelSpd = 9;
  f.p.Run(10);
  ASSERT_TRUE(f.op().RideCtrlReq);
  f.root.in.TravelSpd = 0;
  f.p.Run(10);
  EXPECT_TRUE(f.op().upper_latch);
  EXPECT_TRUE(f.op().RideCtrlReq);
  f.root.in.GammaSensState = 101;  // a faulty lift sensor does not count the upper position
  f.p.Run(1);
  EXPECT_FALSE(f.op().RideCtrlReq);
  f.root.in.GammaSensState = 0;
  f.root.in.PivotHeight = 2850;  // below the threshold - 100 for 50 ms
  f.p.Run(5);
  EXPECT_FALSE(f.op().upper_latch);
  EXPECT_FALSE(f.op().RideCtrlReq);
}

// ---- lift path ----

const Values kLiftEpd = {{"CXEHEndPosDamping", 1}, {"CREHEPDLiftUpF_D", 5},    {"CREHEPDLiftUpJMin", 20},
                         {"CREHEPDLiftUpFred", 25}, {"CREHEPDLiftUp_Y2", 60},  {"CREHEPDLiftUpF_D_F", 3},
                         {"CREHEPDLiftUpJMin_F", 30}, {"CREHEPDLiftUpFred_F", 16}, {"CREHEPDLiftUp_Y2_F", 70},
                         {"CXEHEPDLiftUpIncD_RCOn", 1}};

TEST(EhLift, EndPositionLimit) {
  struct Case {
    int mode;
    bool force;
    bool damping;
    float position;
    float limit;
  } cases[] = {
      {2, false, true, 95, 20},             // 100 - D: the minimum
      {2, false, true, 98, 20},             // beyond: still the minimum
      {2, false, true, 60, 100},            // the range or more away: no limit
      {2, false, true, 95 - 6.25f, (20 + 100) / 100.0f * 60},  // halfway in the root of the distance
      {1, false, true, 97, 30},             // other modes: the second column
      {0, false, true, 97, 100},            // mode 0 without forcing: no limit
      {0, true, false, 97, 30},             // forcing runs it although the damping is off
  };
  for (const Case& c : cases) {
    Fixture f(kLiftEpd);
    if (!c.damping) f.p.SetParameter("CXEHEndPosDamping", 0);
    f.root.in.EPDModeLiftUpIn = c.mode;
    f.root.in.EPDForce = c.force;
    f.root.in.LiftCylPos = c.position;
    f.root.in.LiftJoyReq = 100;
    f.p.Run(3);
    EXPECT_NEAR(f.op().lift_up_epd_limit, c.limit, 0.05f) << c.mode << " " << c.position;
    EXPECT_NEAR(f.op().LiftValvePct, c.limit, 0.1f) << c.mode << " " << c.position;
  }
}

TEST(EhLift, RideControlMovesTheLiftLimitOnePercentEarlier) {
  Fixture f(kLiftEpd);
  SetAll(f.p, kRide);
  f.root.in.EPDModeLiftUpIn = 2;
  f.root.in.LiftCylPos = 94;  // 100 - (5 + 1)
  f.root.in.LiftJoyReq = 100;
  f.root.in.RCEnable = kcg_true;
  f.root.in.RCMode = 1;
  f.root.in.TravelSpd = 10;
  f.p.Run(10);
  ASSERT_TRUE(f.op().RideCtrlReq);
  EXPECT_NEAR(f.op().lift_up_epd_limit, 20.0f, 0.05f);
  f.root.in.TravelSpd = 0;
  f.p.Run(10);
  ASSERT_FALSE(f.op().RideCtrlReq);
  EXPECT_GT(f.op().lift_up_epd_limit, 25.0f);
}

TEST(EhLift, RideControlMovesTheOtherModesLimitTwoPercentEarlier) {
  Fixture f(kLiftEpd);
  SetAll(f.p, kRide);
  f.root.in.EPDModeLiftUpIn = 1;
  f.root.in.LiftCylPos = 95;  // 100 - (3 + 2)
  f.root.in.LiftJoyReq = 100;
  f.root.in.RCEnable = kcg_true;
  f.root.in.RCMode = 1;
  f.root.in.TravelSpd = 10;
  f.p.Run(10);
  ASSERT_TRUE(f.op().RideCtrlReq);
  EXPECT_NEAR(f.op().lift_up_epd_limit, 30.0f, 0.05f);
}

TEST(EhLift, ParallelExecutionReducesTheLiftByTheLastCyclesReduction) {
  Fixture f({{"MXEHParallelExecution", 1}, {"CXEHParallelExecution", 1}, {"DREHPaExRedLiftSpdFeedbF", 1}});
  f.root.in.LiftJoyReq = 100;
  f.p.Run(3);
  ASSERT_EQ(f.op().LiftUpCurr, 1000.0f);
  struct Case {
    float reduction, current;
  } cases[] = {{100, 500}, {50, 750}, {0, 1000}};
  for (const Case& c : cases) {
    // As the parallel guidance would have stored it in the last cycle.
    f.root.op.stored_red_1 = c.reduction;
    f.p.Run(1);
    EXPECT_FLOAT_EQ(f.op().LiftUpCurr, c.current) << c.reduction;
    // The valve percent shows the reduction by the feedback factor 1.
    EXPECT_NEAR(f.op().LiftValvePct, ValveCurveInvers_EHFunctions(c.current, 200, 500, 1000, 0), 0.01f);
    // Without the damping block this cycle's values are 0 again.
    EXPECT_EQ(f.op().stored_red_1, 0.0f);
  }
  f.root.in.LiftJoyReq = -100;
  f.p.Run(2);
  f.root.op.stored_red_2 = 100;
  f.p.Run(1);
  EXPECT_FLOAT_EQ(f.op().LiftDnCurr, 500.0f);
}

TEST(EhLift, FloatGivesTheFloatCurrentDownAndTheOppositeCurrentUp) {
  Fixture f;
  f.root.in.LiftFloat = kcg_true;
  for (float request : {80.0f, -30.0f, 0.0f}) {
    f.root.in.LiftJoyReq = request;
    f.p.Run(2);
    EXPECT_EQ(f.op().LiftDnCurr, 1100.0f) << request;
    EXPECT_EQ(f.op().LiftUpCurr, 100.0f) << request;
  }
}

TEST(EhLift, ImpulseModeThreeLiftFollowsTheLiftImpulseOneCycleLate) {
  Fixture f({{"DDEHBucketImpulsAutomatic", 3}, {"DREHBuckImpTmHighMin", 90}, {"DREHBuckImpTmLowMin", 60},
             {"DREHBuckImpTmLowMax", 120}, {"DREHBuckImpAmpLow", 20}, {"DREHBuckImpAmpHighMin", 40}});
  f.root.in.BuckImpEnable = kcg_true;
  f.root.in.LiftJoyReq = 80;
  std::vector<float> impulse, pct;
  f.root.record = [&](RootPlayer&, const outC_opEH& op) {
    impulse.push_back(op.lift_impulse_req);
    pct.push_back(op.LiftValvePct);
  };
  f.p.Run(60);
  EXPECT_EQ(pct[0], 0.0f);  // 0 in the first cycle
  float lo = 1e9f, hi = -1e9f;
  for (int n = 1; n < 60; ++n) {
    EXPECT_NEAR(pct[n], impulse[n - 1], 0.05f) << n;
    lo = std::min(lo, impulse[n]);
    hi = std::max(hi, impulse[n]);
  }
  EXPECT_GT(hi - lo, 10.0f);
}

TEST(EhLift, HalfCoefficientsFor45msAfterALiftAutomaticEnds) {
  // Order-1 smoothing with high-request coefficient 0.9: after an automatic it is 0.5 for 45 ms.
  for (bool hold : {false, true}) {
    Fixture f({{"CDEHPTxFiltLift", 1}, {"CREH_AlphaLiftHighUp", 0.9}, {"CREH_AlphaLiftHighDn", 0.9}});
    f.root.in.LiftAutoHold = hold;
    f.root.shape = [](RootPlayer& p, inC_opEH& in) {
      in.LiftAutoReq2 = p.cycle() < 10;
      in.LiftJoyReq = p.cycle() < 10 ? 100.0f : 30.0f;
    };
    std::vector<float> pct;
    f.root.record = [&](RootPlayer&, const outC_opEH& op) { pct.push_back(op.LiftValvePct); };
    f.p.Run(20);
    ASSERT_NEAR(pct[9], 100.0f, 0.5f) << ::testing::PrintToString(pct);
    // Mean request above 10 %: the high coefficient. With 0.5 a step covers half the way.
    const auto step = [&](int n) { return (pct[n] - pct[n - 1]) / (30.0f - pct[n - 1]); };
    if (hold) {
      EXPECT_NEAR(step(10), 0.1f, 0.02f);
    } else {
      EXPECT_NEAR(step(10), 0.5f, 0.02f);
      EXPECT_NEAR(step(12), 0.5f, 0.02f);
      EXPECT_NEAR(step(15), 0.1f, 0.02f);
    }
  }
}

// ---- bucket end-position block ----

const Values kBlock = {{"CXEHEndPosDamping", 1}, {"CREHEPDBuckUpFred", 16}, {"CREHEPDBuckUpJMin", 10},
                       {"CREHEPDBuckUpPKFred", 16}, {"CREHEPDBuckUpPKJMin", 10}, {"CREHEPDBuckCylUpL_D", 2},      {"CREHEPDBuckCylUpLred", 16},
                       {"CREHEPDBuckCylUpJMin", 10}, {"CREHEPDBuckCylUp_Y2", 60}, {"CREHEPDBuckCylUpPKL_D", 2},
                       {"CREHEPDBuckCylUpPKLred", 36}, {"CREHEPDBuckCylUpPKJMin", 30}, {"CREHEPDBuckCylUpPK_Y2", 70}};

TEST(EhBucketBlock, ParameterSetFollowsTheKinematicsTypeAndKeepsItForOthers) {
  struct Step {
    int type;
    int set;
  } steps[] = {{1, 0}, {2, 1}, {3, 1}, {1, 0}, {3, 0}, {2, 1}};
  Fixture f(kBlock);
  f.root.in.EPDModeBuckUpIn = 2;
  f.root.in.BuckCylPosEPD = 98;  // at the end: the upper limit is the minimum of the set
  f.root.in.BuckJoyReq = 100;
  for (const Step& s : steps) {
    f.p.SetParameter("CDWEGeo_KinematicsType", s.type);
    f.p.Run(2);
    EXPECT_EQ(f.op().param_set, s.set) << s.type;
    EXPECT_NEAR(f.op().epd_poly.upper, s.set == 0 ? 10.0f : 30.0f, 0.05f) << s.type;
  }
}

TEST(EhBucketBlock, DisabledTheCompensatedRequestPassesAndTheReductionsAreZero) {
  Fixture f;
  f.root.in.BuckJoyReq = 70;
  f.root.in.BuckCylPosEPD = 99;
  f.p.Run(3);
  EXPECT_NEAR(f.op().BuckValvePct, 70.0f, 0.01f);
  EXPECT_EQ(f.op().stored_red_1, 0.0f);
  EXPECT_EQ(f.op().stored_red_2, 0.0f);
  EXPECT_TRUE(f.op().epd_block_init);  // the block has not run
}

}  // namespace
}  // namespace we_test
