// The working-equipment plant the tests and benchmarks run the operators on: per cylinder, a
// proportional valve (its solenoid currents through a flow curve with a hidden move-begin current
// and a breakaway hysteresis per side, a spool lag), the pump flow by engine speed, the end stops
// and the load pressure; a crossed pair of current sensors (µA) per cylinder with faults on demand.
#pragma once

#include <cstdint>

namespace we_testing {

enum class SensorFault { kNone, kOpen, kShort, kStuck, kDrift, kNotANumber };

struct Cylinder {
  // Valve: no flow below the move-begin current of a side; a cylinder at rest needs the breakaway
  // current above it to start, a moving one keeps going down to the move-begin current.
  float move_begin_up = 520.0f, move_begin_dn = 520.0f;
  float breakaway = 120.0f;  // extra current to start from rest
  float full_current = 1000.0f;
  float full_speed = 25.0f;  // percent of stroke per second at full opening and rated pump flow
  float spool_ms = 60.0f;    // spool lag time constant
  float load_bar = 80.0f, relief_bar = 250.0f;

  // State.
  float position = 50.0f;  // percent of stroke, 0 lower end, 100 upper end
  float opening = 0.0f;    // -1 ... 1, spool after its lag
  float speed = 0.0f;      // percent per second
  float pressure = 0.0f;   // bar
  bool moving = false;

  // One step of dt seconds with the two currents and the pump's share of its rated flow.
  void Step(float current_up, float current_dn, float pump_share, float dt);
};

// A crossed sensor pair over a cylinder's stroke: sensor 1 rises from `low` to `high` µA, sensor 2
// falls; each can be given a fault.
struct SensorPair {
  float low = 4800.0f, high = 19200.0f;
  SensorFault fault[2] = {SensorFault::kNone, SensorFault::kNone};
  float drift_per_step = 40.0f;
  float held[2] = {0, 0};
  float drift[2] = {0, 0};
  // The two signals at a stroke position (percent).
  void Read(float position, float out[2]);
};

struct Plant {
  Cylinder lift, bucket;
  SensorPair lift_sensors, bucket_sensors;
  float engine_rpm = 1800.0f, rated_rpm = 2000.0f;
  void Step(float lift_up, float lift_dn, float bucket_up, float bucket_dn, float dt);
};

}  // namespace we_testing
