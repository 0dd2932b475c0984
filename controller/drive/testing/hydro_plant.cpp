/*
 * Advances the simulated hydrostatic drive by one time step. Step turns the currents into
 * displacements, then works out engine, motor and machine speed in that order, each from the one
 * before. High pressure comes last, from the resulting acceleration, and loads the engine only in
 * the next step, which closes the loop without solving it within one step.
 */
#include "hydro_plant.h"

#include <algorithm>
#include <cmath>

namespace drive_testing {

namespace {

float Share(float value, float low, float high) {
  // Equal or reversed bounds act as a plain switch at high, which avoids dividing by zero.
  if (!(high > low)) return value >= high ? 1.0f : 0.0f;
  return std::clamp((value - low) / (high - low), 0.0f, 1.0f);
}

float Follow(float value, float target, int32_t dt_ms, int32_t lag_ms) {
  if (lag_ms <= 0) return target;
  return value + (target - value) * std::min(1.0f, static_cast<float>(dt_ms) / static_cast<float>(lag_ms));
}

}  // namespace

void HydroPlant::Step(const HydroInputs& in, int32_t dt_ms) {
  const float dt_s = static_cast<float>(dt_ms) / 1000.0f;
  coupled = !in.clutch_open_request || faults.clutch_never_uncouples;
  pump_share = Share(in.pump_ma, pump_min_ma, pump_max_ma);
  float grow = Share(in.motor_ma, motor_imin_ma, motor_imax_ma);
  if (faults.motor_never_levels && in.motor_ma > motor_imax_ma) grow = in.motor_ma / motor_imax_ma;
  motor_share = motor_min_share + (1.0f - motor_min_share) * grow;

  if (clutch_fill_ma > 0) {
    above_fill_ms_ = in.clutch_ma >= clutch_fill_ma ? above_fill_ms_ + dt_ms : 0;
    clutch_carrying = above_fill_ms_ >= clutch_fill_delay_ms;
  }
  const float displacement = motor_share + (clutch_carrying ? motor1_share : 0.0f);
  // A demand at or below stall_rpm could not keep the engine alive, so the starter has no effect
  // then.
  if (stalled && in.starter && in.engine_demand_rpm > stall_rpm) {
    stalled = false;
    engine_speed = in.engine_demand_rpm;
  }

  // The engine droops with the pump's torque and dies when pulled too far down.
  if (!stalled) {
    const float droop = droop_rpm_per_bar * high_pressure * pump_share;
    const float overrun =
        coupled && slope_kmh_per_s > 0 ? overrun_rpm_per_kmh_s * slope_kmh_per_s * (1.0f - motor_share) : 0.0f;
    engine_speed = Follow(engine_speed, in.engine_demand_rpm + faults.engine_offset_rpm - droop + overrun, dt_ms,
                          engine_lag_ms);
    if (engine_speed < stall_rpm) stalled = true;
  }
  if (stalled) engine_speed = 0;

  motor_speed = engine_speed * pump_share * flow_rpm_per_engine_rpm / displacement;
  const float kmh_per_rpm = kmh_per_motor_rpm * (in.second_gear ? second_gear_factor : 1.0f);
  const float before = machine_speed;
  if (in.braked) {
    machine_speed = 0;
  } else if (coupled) {
    // A coupled drive holds the speed its flow gives (it brakes a machine whose pump stands); the
    // slope pushes it a little beyond.
    const float push = slope_kmh_per_s * static_cast<float>(machine_lag_ms) / 1000.0f;
    // With a slope of 0.4 and a lag of 600 ms the push is 0.24 km/h; the floor at 0 keeps the
    // target from going negative.
    machine_speed = Follow(machine_speed, std::max(0.0f, motor_speed * kmh_per_rpm + push), dt_ms,
                           machine_lag_ms);
  } else {
    machine_speed = std::max(0.0f, machine_speed + slope_kmh_per_s * dt_s);
  }
  if (max_acceleration_kmh_s > 0 && !in.braked) {
    const float step = max_acceleration_kmh_s * dt_s;
    // Acceleration is taken after this limit, so a held-back speed also holds back the pressure.
    machine_speed = std::clamp(machine_speed, before - step, before + step);
  }
  acceleration = dt_s > 0 ? (machine_speed - before) / dt_s : 0.0f;
  // A slope of 0.4 takes 24 off the 40 bar load and leaves 16.
  const float pull = coupled ? load_bar - slope_kmh_per_s * bar_per_kmh_s : 0.0f;
  high_pressure = std::max(0.0f, pull + acceleration * bar_per_kmh_s);
}

}  // namespace drive_testing
