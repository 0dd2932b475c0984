// The operators on the working-equipment plant: start boost against the valve's breakaway, the
// bucket's end-position damping into its stop, a teach-in run of the bucket sensors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "we_plant.h"
#include "we_roots.h"
#include "working_equipment/EHFunctions.h"
#include "working_equipment/pkSIWE.h"
#include "working_equipment/pkValveControl.h"

namespace we_test {
namespace {

// Runs the operators in closed loop with a simulated plant. In each cycle a root's step function
// runs its operators, turns a request into two coil currents through Valve and moves the plant by
// kDt, so an operator that reads the plant sees the result one cycle later. The roots own operator
// states and plant, and their lambdas capture the root itself, so it must stay in place while the
// player runs. Tests set plant faults and switches before Run, then check recorded rows or the
// plant itself. A row is one 15 ms cycle.
constexpr float kDt = 0.015f;

// Both directions get the same boost flag, boost time and 200/500/1000 curve, so the sign of the
// request alone decides which coil is driven.
void Valve(outC_ValveControl_pkValveControl* v, float request, bool boost, int boost_ms) {
  ValveControl_pkValveControl(request, boost, boost, 0, boost_ms, boost_ms, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 500, 1000,
                              200, 500, 1000, 100, 100, 900, 900, 5, 5, v);
}

struct BoostRoot {
  outC_ValveControl_pkValveControl valve;
  we_testing::Plant plant;
  bool boost = true;
  RootPlayer::Root Make() {
    return {[this] { Load(&valve, ValveControl_init_pkValveControl, ValveControl_reset_pkValveControl); },
            [this](RootPlayer& p) {
              // The valve runs before the plant step, so each row's position already includes that
              // row's current.
              Valve(&valve, p.InReal("r"), boost, 150);
              plant.Step(valve.CurrUp, valve.CurrDn, 0, 0, kDt);
              p.Record("up", valve.CurrUp);
              p.Record("moving", plant.lift.moving);
              p.Record("pos", plant.lift.position);
            }};
  }
};

TEST(ClosedLoop, TheStartBoostBreaksTheCylinderAwayWithinItsBoostTime) {
  for (bool boost : {true, false}) {
    RootPlayer p;
    BoostRoot root;
    root.boost = boost;
    p.SetRoot(root.Make());
    // 20 %: the curve's current (555) keeps a moving cylinder going but cannot break it away (640).
    p.script().Set("r", 2, 20);
    // The request starts at row 2 and 150 ms is 10 cycles, so the boost is over long before row
    // 39.
    p.Run(40);
    const auto moving = p.table().RowsWhere("moving", "1");
    if (boost) {
      ASSERT_FALSE(moving.empty());
      EXPECT_LE(moving.front(), 2 + 10);  // within the 150 ms boost
      // Still moving at the last row means the curve current alone carries the cylinder on after
      // the boost.
      EXPECT_EQ(p.table().Value("moving", 39), "1");
      EXPECT_GT(root.plant.lift.position, 51.0f);
    } else {
      EXPECT_TRUE(moving.empty());
      EXPECT_FLOAT_EQ(root.plant.lift.position, 50.0f);
    }
  }
}

struct DampedRoot {
  outC_EPDPoly2_EHFunctions epd;
  outC_ValveControl_pkValveControl valve;
  we_testing::Plant plant;
  bool damping = true;
  // Stays at -1 until the bucket reaches its stop, which lets the test tell "never arrived" from
  // an arrival at speed 0.
  float arrival_speed = -1;
  RootPlayer::Root Make() {
    plant.bucket.move_begin_up = 450.0f;
    plant.bucket.breakaway = 40.0f;
    plant.bucket.position = 40.0f;
    return {[this] {
              Load(&epd, EPDPoly2_init_EHFunctions, EPDPoly2_reset_EHFunctions);
              Load(&valve, ValveControl_init_pkValveControl, ValveControl_reset_pkValveControl);
            },
            [this](RootPlayer& p) {
              // Read once before the plant moves, so the damping works on the position that the
              // previous cycle left.
              const float pos = plant.bucket.position;
              // Up damping on the cylinder over the last 16 % of the stroke, 10 % at the end.
              EPDPoly2_EHFunctions(100, pos, pos, damping, 0, 0, 16, 10, 60, 0, 16, 10, 60, 0, 16, 10, 60, 0, 16, 10, 60,
                                   &epd);
              Valve(&valve, std::min(100.0f, epd.upper), false, 0);
              // Kept to detect the one step that crosses 100; while the bucket rests at the stop,
              // before is already 100 and the recorded speed stays.
              const float before = plant.bucket.position;
              plant.Step(0, 0, valve.CurrUp, valve.CurrDn, kDt);
              if (before < 100.0f && plant.bucket.position >= 100.0f) arrival_speed = plant.bucket.speed;
              // If the plant has zeroed the speed on reaching the stop, the average over the step
              // is used instead: from 99.7 it is 0.3 / 0.015 = 20 per second.
              if (before < 100.0f && plant.bucket.position >= 100.0f && plant.bucket.speed == 0.0f)
                arrival_speed = (100.0f - before) / kDt;
              p.Record("pos", plant.bucket.position);
            }};
  }
};

// The bucket's steady speed at a constant request.
float SteadySpeed(float request) {
  // Same movement threshold as DampedRoot, so the speeds compare; breakaway 0 lets even a small
  // request start the bucket. The 100 steps last 1.5 s, so the result is a steady speed only if
  // the bucket does not reach its stop in that time, that is below about 66 per second.
  we_testing::Plant plant;
  plant.bucket.move_begin_up = 450.0f;
  plant.bucket.breakaway = 0.0f;
  plant.bucket.position = 0.0f;
  const float current = ValveCurve_pkValveControl(request, 200, 500, 1000, 0);
  for (int i = 0; i < 100; ++i) plant.Step(0, 0, current, 200, kDt);
  return plant.bucket.speed;
}

TEST(ClosedLoop, DampingBringsTheBucketIntoItsStopNoFasterThanTheEndValueRequest) {
  const float end_speed = SteadySpeed(10);
  // A bucket that does not move at 10 % would make the speed limits below meaningless.
  ASSERT_GT(end_speed, 0.5f);
  RootPlayer p;
  DampedRoot root;
  p.SetRoot(root.Make());
  p.Run(1200);
  ASSERT_GE(root.arrival_speed, 0.0f) << "the bucket never reached its stop";
  // The last step starts at most two cycles' travel before the stop, where the limit is a little
  // above its end value; the bucket arrives no faster than that request moves it.
  const float last_request = we_epd_parabola(2 * end_speed * kDt, 16, 10, 60);
  // Keeps the bound tight: a fast end speed would move the last step far up the parabola and let
  // almost any arrival pass.
  EXPECT_LT(last_request, 25.0f);
  EXPECT_LE(root.arrival_speed, SteadySpeed(last_request));
}

TEST(ClosedLoop, UndampedTheBucketArrivesAtFullSpeed) {
  const float end_speed = SteadySpeed(10);
  RootPlayer q;
  DampedRoot free;
  free.damping = false;
  q.SetRoot(free.Make());
  q.Run(400);
  // The counterpart to the damped run: without damping the arrival is far faster, so the low speed
  // there is the damping's work.
  EXPECT_GT(free.arrival_speed, 5 * end_speed);
}

// The sensor operator only observes here; the bucket is moved by the scripted request "r", not by
// an output of the operator.
struct TeachInRoot {
  outC_AngleSensorsWE_pkSIWE sensors;
  outC_ValveControl_pkValveControl valve;
  we_testing::Plant plant;
  RootPlayer::Root Make() {
    plant.bucket.position = 50.0f;
    return {[this] {
              Load(&sensors, AngleSensorsWE_init_pkSIWE, AngleSensorsWE_reset_pkSIWE);
              Load(&valve, ValveControl_init_pkValveControl, ValveControl_reset_pkValveControl);
            },
            [this](RootPlayer& p) {
              // Puts the lift arm at 62 %, outside the adjustment window around 50 %, which ends
              // the teach-in.
              if (p.InBool("lift_out")) plant.lift.position = 62.0f;
              float lift[2], bucket[2];
              plant.lift_sensors.Read(plant.lift.position, lift);
              plant.bucket_sensors.Read(plant.bucket.position, bucket);
              const kcg_real none[4] = {0, 0, 0, 0};
              const kcg_bool ok[4] = {0, 0, 0, 0};
              // Lift pair first, then bucket pair; the other sensor inputs get zeros, so the
              // plant's readings enter through this array alone.
              const kcg_real c[4] = {lift[0], lift[1], bucket[0], bucket[1]};
              const kcg_bool valid[4] = {1, 1, 1, 1};
              AngleSensorsWE_pkSIWE(none, ok, 0, 0, none, 0, 1, 1, 0, p.InBool("request"), 1, c, valid, 0,
                                    p.InInt("key"), &sensors);
              Valve(&valve, p.InReal("r"), false, 0);
              plant.Step(0, 0, valve.CurrUp, valve.CurrDn, kDt);
              p.Record("running", sensors.adjust_running != 0);
              p.Record("bucket", plant.bucket.position);
            }};
  }
};

// The sensor parameters matching the plant's sensor pairs, the lift arm's adjustment window at 50 %.
void SensorParameters(RootPlayer& p) {
  for (const char* name : {"CRWELiftAngleSig1Min", "CRWELiftAngleSig2Min", "CRWEBuckAngleSig1Min",
                           "CRWEBuckAngleSig2Min"})
    p.SetParameter(name, 4800);
  for (const char* name : {"CRWELiftAngleSig1Max", "CRWELiftAngleSig2Max", "CRWEBuckAngleSig1Max",
                           "CRWEBuckAngleSig2Max"})
    p.SetParameter(name, 19200);
  // With the angle range starting at 0, 0.75 of 1.5 is 50 %, and the 0.1 limit is about 6.7 % to
  // either side. A lift arm at 50 % is inside, one at 62 % (0.93) is outside.
  p.SetParameter("CRWEGeo_gammaMax", 1.5);
  p.SetParameter("CRWEGeo_gamma_adj", 0.75);
  p.SetParameter("CRWEGeo_gamma_adj_delta_opt", 0.05);
  p.SetParameter("CRWEGeo_gamma_adj_delta_max", 0.1);
  p.SetParameter("CDCurrentSensErrorDelay", 60);
}

TEST(ClosedLoop, ATeachInRunOverTheWholeRangeWritesThePlantsSensorExtremes) {
  RootPlayer p;
  SensorParameters(p);
  TeachInRoot root;
  p.SetRoot(root.Make());
  // Request, key 7000, then the bucket to its upper stop, to its lower stop, and the lift arm out.
  p.script().Set("request", 2, 1).Set("key", 4, 7000).Set("key", 5, 0).Set("r", 6, 100).Set("r", 300, -100)
      .Set("r", 800, 0).Set("lift_out", 820, 1);
  p.Run(830);
  // Row 819 is the last one before the lift arm moves out, so the run must have lasted through
  // both bucket strokes.
  ASSERT_EQ(p.table().Value("running", 819), "1");
  EXPECT_EQ(p.table().Value("running", 821), "0");
  // Both stops must really be reached, otherwise the sensors never show the extremes compared
  // below.
  EXPECT_EQ(p.table().Value("bucket", 299), "100");
  EXPECT_EQ(p.table().Value("bucket", 799), "0");
  // Addresses 1980 to 1983 alternate low and high, and both pairs must match the plant's values
  // exactly.
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 1983), root.plant.bucket_sensors.high);
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 1982), root.plant.bucket_sensors.low);
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 1981), root.plant.bucket_sensors.high);
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 1980), root.plant.bucket_sensors.low);
}

TEST(ClosedLoop, PlantSensorFaultsReachTheAngleSensorStatus) {
  struct Case {
    we_testing::SensorFault fault;
    const char* status;
  } cases[] = {{we_testing::SensorFault::kOpen, "1"},
               {we_testing::SensorFault::kShort, "1"},
               {we_testing::SensorFault::kNotANumber, "1"},
               {we_testing::SensorFault::kDrift, "101"}};
  for (const Case& c : cases) {
    RootPlayer p;
    SensorParameters(p);
    TeachInRoot root;
    // Only the first bucket signal is faulty, from the first cycle on; the second one stays
    // intact.
    root.plant.bucket_sensors.fault[0] = c.fault;
    p.SetRoot(root.Make());
    p.Run(120);
    EXPECT_EQ(root.sensors.status, std::stoi(c.status)) << static_cast<int>(c.fault);
    // Matters most for the not-a-number case: the bad signal must not spread into the calculated
    // angle.
    EXPECT_TRUE(std::isfinite(root.sensors.bucket_angle));
  }
}

}  // namespace
}  // namespace we_test
