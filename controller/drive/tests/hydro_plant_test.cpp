// The hydrostatic plant's clutch, second gear and starter, which the machine scenario drives from
// the module's outputs.
#include <gtest/gtest.h>

#include "hydro_plant.h"

namespace {

using drive_testing::HydroInputs;
using drive_testing::HydroPlant;

// The plant after `cycles` steps of 15 ms at full pump and full motor displacement, the engine
// asked for 1500 rpm; the acceleration costs no pressure, so that the engine does not stall.
float SpeedAfter(HydroPlant& plant, HydroInputs in, int cycles) {
  plant.bar_per_kmh_s = 0;
  in.engine_demand_rpm = 1500;
  in.pump_ma = plant.pump_max_ma;
  in.motor_ma = plant.motor_imax_ma;
  for (int i = 0; i < cycles; ++i) plant.Step(in, 15);
  return plant.machine_speed;
}

// Motor 1 joins once the clutch current has held the fill point for the fill delay: the same flow
// then turns the motors, and the machine, slower; below the fill point it stays out.
TEST(HydroPlant, TheTwoPlusOneClutchCarriesFromItsFillPointAfterTheDelay) {
  struct Case {
    float clutch_ma;
    int cycles;
    bool carrying;
  };
  for (const Case& k : {Case{800, 11, false}, Case{800, 13, true}, Case{540, 400, false}, Case{0, 400, false}}) {
    SCOPED_TRACE(k.clutch_ma);
    HydroPlant plant;
    plant.clutch_fill_ma = 545;
    HydroInputs in;
    in.clutch_ma = k.clutch_ma;
    SpeedAfter(plant, in, k.cycles);
    EXPECT_EQ(plant.clutch_carrying, k.carrying);
  }
  HydroPlant alone, both;
  alone.clutch_fill_ma = both.clutch_fill_ma = 545;
  HydroInputs in;
  const float single = SpeedAfter(alone, in, 800);
  in.clutch_ma = 800;
  const float coupled = SpeedAfter(both, in, 800);
  EXPECT_NEAR(coupled / single, 1.0f / (1.0f + both.motor1_share), 0.01f);
  // Without a fill point there is no clutch: its current changes nothing.
  HydroPlant none;
  EXPECT_NEAR(SpeedAfter(none, in, 800), single, 1e-3f);
}

TEST(HydroPlant, TheSecondGearValveGivesMoreSpeedPerMotorRpm) {
  HydroPlant first, second;
  HydroInputs in;
  const float v1 = SpeedAfter(first, in, 800);
  in.second_gear = true;
  const float v2 = SpeedAfter(second, in, 800);
  EXPECT_NEAR(v2 / v1, second.second_gear_factor, 0.01f);
  EXPECT_NEAR(first.motor_speed, second.motor_speed, 1e-3f);
}

// A limited acceleration holds the machine back both ways; the service brake still stops it at once.
TEST(HydroPlant, TheAccelerationLimitHoldsTheMachineButNotTheBrake) {
  HydroPlant plant;
  plant.max_acceleration_kmh_s = 2.0f;
  HydroInputs in;
  SpeedAfter(plant, in, 100);  // 1.5 s
  EXPECT_NEAR(plant.machine_speed, 3.0f, 0.01f);
  EXPECT_LE(plant.acceleration, 2.0f + 1e-3f);
  const float before = plant.machine_speed;
  in.pump_ma = plant.pump_min_ma;  // the pump stands: the drive brakes, no faster than the limit
  in.engine_demand_rpm = 1500;
  for (int i = 0; i < 10; ++i) plant.Step(in, 15);
  EXPECT_NEAR(plant.machine_speed, before - 0.3f, 0.01f);
  in.braked = true;
  plant.Step(in, 15);
  EXPECT_EQ(plant.machine_speed, 0.0f);
}

// Without demand the engine stops and stays stopped; the starter brings it back to its demand,
// but not to a demand the engine cannot run at.
TEST(HydroPlant, AStoppedEngineStartsOnTheStarter) {
  HydroPlant plant;
  HydroInputs in;
  in.engine_demand_rpm = 0;
  for (int i = 0; i < 100; ++i) plant.Step(in, 15);
  ASSERT_TRUE(plant.stalled);
  in.engine_demand_rpm = 900;
  plant.Step(in, 15);
  EXPECT_EQ(plant.engine_speed, 0.0f);
  in.starter = true;
  in.engine_demand_rpm = 300;
  plant.Step(in, 15);
  EXPECT_TRUE(plant.stalled);
  in.engine_demand_rpm = 900;
  plant.Step(in, 15);
  EXPECT_FALSE(plant.stalled);
  EXPECT_NEAR(plant.engine_speed, 900.0f, 1.0f);
}

}  // namespace
