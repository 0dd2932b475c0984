/*
 * Advances the simulated drive by one time step. Step settles the clutch first, since carrying
 * decides the high pressure and which of three rules moves the machine: held, driven or rolling on
 * the slope. The gear then travels on its own.
 */
#include "drive_plant.h"

#include <algorithm>
#include <cmath>

namespace drive_testing {

namespace {

float Follow(float value, float target, int32_t dt_ms, int32_t lag_ms) {
  if (lag_ms <= 0) return target;
  const float share = std::min(1.0f, static_cast<float>(dt_ms) / static_cast<float>(lag_ms));
  return value + (target - value) * share;
}

}  // namespace

void DrivePlant::Step(const PlantInputs& in, int32_t dt_ms) {
  clutch_pressure = Follow(clutch_pressure, in.clutch_ma * clutch_bar_per_ma, dt_ms, clutch_lag_ms);
  // One step below the fill point restarts the delay; with 15 ms steps and 180 ms the clutch
  // carries from the twelfth step.
  above_fill_ms_ = in.clutch_ma >= fill_point_ma ? above_fill_ms_ + dt_ms : 0;
  carrying = above_fill_ms_ >= fill_delay_ms;
  if (!faults.stuck_pressure) high_pressure = baseline_bar + (carrying ? load_bar : 0.0f) + extra_pressure;

  engine_speed = Follow(engine_speed, in.engine_demand_rpm + faults.engine_offset_rpm, dt_ms, engine_lag_ms);

  const float dt_s = static_cast<float>(dt_ms) / 1000.0f;
  if (carrying && high_pressure >= hold_pressure_bar) {
    machine_speed = 0;  // the drive holds the machine
  } else if (carrying && in.pump_ma > 0) {
    machine_speed = Follow(machine_speed, in.pump_ma * drive_kmh_per_ma, dt_ms, 500);
  } else {
    machine_speed += slope_kmh_per_s * dt_s;
  }

  const float target = in.gearshift_mode == 3 ? 100.0f : 0.0f;
  const float travel = gear_units_per_s * dt_s;
  // Landing on the target within one step's travel keeps the gear from swinging around it.
  gear_position = std::fabs(target - gear_position) <= travel
                      ? target
                      : gear_position + (target > gear_position ? travel : -travel);
  switch_a = !faults.switch_never_confirms && gear_position < 10.0f;
  switch_b = !faults.switch_never_confirms && gear_position > 90.0f;
}

}  // namespace drive_testing
