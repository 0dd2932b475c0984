// The 2+1 drive as the tests see it: a small simulation stepped once per main cycle.
//
// The clutch pressure lags the clutch current; the clutch carries once its current has been at or
// above the fill point for the fill delay, and the drive's high pressure is then the baseline plus
// the load. The engine speed follows its demand, the machine speed follows the drive and the
// slope (a carrying drive whose high pressure reaches the hold pressure stops a rolling machine),
// and the gear position moves toward the gear of the gearshift mode through the rattle bands,
// confirmed by switches A (first gear) and B (second gear). Faults come on demand.
#pragma once

#include <cstdint>

namespace drive_testing {

struct PlantInputs {
  float clutch_ma = 0;
  float pump_ma = 0;
  float motor_ma = 0;
  float engine_demand_rpm = 0;
  int32_t gearshift_mode = 0;  // 3 drives to the second gear, anything else to the first
};

struct PlantFaults {
  bool stuck_pressure = false;      // the high pressure keeps its last value
  float engine_offset_rpm = 0;      // the engine settles this far off its demand
  bool switch_never_confirms = false;
};

class DrivePlant {
 public:
  // Configuration.
  float fill_point_ma = 545;
  int32_t fill_delay_ms = 180;
  float baseline_bar = 25;
  float load_bar = 60;
  float clutch_bar_per_ma = 0.02f;
  int32_t clutch_lag_ms = 90;
  int32_t engine_lag_ms = 150;
  float slope_kmh_per_s = 0;     // acceleration the slope gives a machine that is not held
  float hold_pressure_bar = 200; // high pressure at which a carrying drive holds the machine
  float drive_kmh_per_ma = 0.01f;// speed the pump current gives a carrying drive
  float gear_units_per_s = 200;  // gear position travel (first gear at 0, second at 100)
  PlantFaults faults;

  void Step(const PlantInputs& in, int32_t dt_ms);

  float clutch_pressure = 0;
  float high_pressure = 0;
  float engine_speed = 0;
  float machine_speed = 0;  // signed, km/h
  float gear_position = 0;
  bool switch_a = true;
  bool switch_b = false;
  bool carrying = false;
  float extra_pressure = 0;  // added to the high pressure (a load step, a hold)

 private:
  int32_t above_fill_ms_ = 0;
};

}  // namespace drive_testing
