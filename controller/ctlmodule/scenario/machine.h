// The wheel loader around the loaded module, assembled from the packages' own plants and peers: the
// engine control unit and the transmission on the engine line, the hydrostatic drive with its engine
// (pump, motor and clutch on the module's currents, the driver on the pedal and the lever), the
// park brake, the Z-bar working equipment (cylinders, linkage and crossed angle sensors) with the
// weighing's lift carrying the payload, the coolers with the hydraulic fan, the central greasing's
// pump. A driver's script takes it through a working shift; the scenario and the cycle benchmark
// both run it. Everything runs in steps of the main cycle; nothing here reads a clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cooler_plant.h"
#include "ctl/parameters.h"
#include "engine_peer.h"
#include "grease_pump_peer.h"
#include "hydro_plant.h"
#include "lift_plant.h"
#include "spb_plant.h"
#include "we_geometry.h"
#include "we_plant.h"

namespace ctl_host {
class HostRuntime;
}

namespace ctl_scenario {

constexpr int kCycleMs = 15;

// One step of the driver's script; each lasts a share of the shift.
struct Step {
  const char* name;
  double share;
  double rpm;     // the engine speed the driver asks for
  double travel;  // km/h, signed
  // Lift-cylinder strokes (percent) the driver moves the arm to, one after the other; the arm
  // stays where the last one left it.
  std::vector<double> lift_to;
  double bucket;  // bucket joystick, percent
  bool power_cycle_after = false;
  int32_t key = 0;  // the display's soft key, pressed in the step's first cycles
  bool brake_closed = false;
  bool release_at_end = false;  // the driver presses the brake release in the step's last 0.6 s
  double fill_kg = -1;          // the bucket scoops this much in the step's last cycle (-1: no change)
  // A share of the step (from, to) in which lift-arm sensor 1's wire is open.
  double sensor_open_from = -1, sensor_open_to = -1;
  bool adjust_valves = false;  // the service tool requests the valve adjustment throughout the step
  // A share of the step (from, to) in which the engine control unit's own groups stay off the line.
  double engine_silent_from = -1, engine_silent_to = -1;
  bool EngineSilent(uint64_t i, uint64_t n) const {
    const double share = n > 0 ? static_cast<double>(i) / static_cast<double>(n) : 0.0;
    return share >= engine_silent_from && share < engine_silent_to;
  }
};

// Sets a parameter of the main task's image by its name in the run-time's cell (its kind from the
// name's prefix); throws std::runtime_error for a name the image does not have.
void SetParameter(ctl_host::HostRuntime& rt, const std::string& name, double value);

// A cell that a task other than the main task reads as a setting of its own.
uint8_t* TaskCellAt(ctl_host::HostRuntime& rt, const ctl::TaskCell& c);

// The event task's weighing limits the machine is commissioned with: the spread of the lift
// cylinder's force (kN) and of the lift speed over a weighed lift.
constexpr float kWeighingForceSpreadLimit = 100.0f;
constexpr float kWeighingSpeedSpreadLimit = 30.0f;

// The shift: key on, start, release the brake and drive, warm-up lifts and an empty lift (the
// weighing's zero), fill,
// lift, weigh, dump, return, stop, brake on, a power cycle and a restart.
const std::vector<Step>& Shift();

// The payload the driver scoops in the shift.
constexpr double kPayloadKg = 3000.0;

// Retained cells the machine's commissioning leaves in the controller (D area, bank 2): the
// weighing's three curves of this lift.
struct RetainedValue {
  int cell;
  bool real;
  double value;
};

class Machine {
 public:
  explicit Machine(double minutes);

  // The machine's correction values, data and tables in a run-time before the module binds.
  void Configure(ctl_host::HostRuntime& rt) const;
  // The commissioning's retained values, written once before the first power-on.
  void Commission(ctl_host::HostRuntime& rt) const;
  // The engine control unit's running values: EEC1 every cycle, the temperatures, the oil and the
  // air-filter pressures about every second, from a healthy engine at the plant's speed.
  void EngineGroups(ctl_host::CanBus& bus, uint64_t cycle) const;
  // The engine and the transmission on the engine line from `from_us` to `until_us`.
  void StartPeers(ctl_host::HostRuntime& rt, uint64_t from_us, uint64_t until_us) const;

  // The raw inputs of cycle `i` of `n` in step `s`, and the plants' answer to the outputs.
  void Inputs(uint8_t* io, const Step& s, uint64_t i, uint64_t n);
  void Outputs(const uint8_t* io);

  // What the plants saw.
  double rpm() const { return drive_.engine_speed; }
  double travel() const { return travel_; }
  double lift_stroke() const { return we_.lift.position; }
  double tilt_stroke() const { return we_.bucket.position; }
  double gamma_deg() const { return geometry_.gamma_deg; }
  double payload() const { return lift_.out().payload; }
  double lift_pressure() const { return lift_.out().pressure; }
  double oil() const { return cooler_.Temperature(climate_testing::CoolerPlant::kHydOil); }
  double running_s() const { return running_s_; }
  double distance_m() const { return distance_m_; }
  double max_current() const { return max_current_; }
  bool nan_current() const { return nan_current_; }
  bool pump_seen() const { return pump_seen_; }
  int64_t grease_pulses() const { return grease_.pulses(); }
  double fan_speed() const { return cooler_.FanSpeed(); }

 private:
  double LiftJoystick(const Step& s, uint64_t i);

  double minutes_;
  drive_testing::HydroPlant drive_;
  safety_testing::ParkBrakePlant brake_;
  we_testing::Plant we_;
  we_testing::PlantGeometry linkage_;
  we_testing::PlantGeometryReading geometry_;
  double omega_1_ = 0, omega_2_ = 1;  // radians the bucket sensor spans
  weighing_test::LiftPlant lift_;
  climate_testing::CoolerPlant cooler_;
  machine_testing::GreasePump grease_;
  machine_testing::EngineMessagePeer engine_;

  const Step* step_ = nullptr;
  size_t target_ = 0;  // the lift target the driver moves to
  double travel_ = 0;
  bool held_ = false;      // the module keeps the park brake closed for its check
  bool building_ = false;  // the driver builds drive pressure against the held brake
  bool braked_ = false;    // the park brake holds the machine
  double pedal_ = 0;       // the accelerator pedal, percent
  double running_s_ = 0, distance_m_ = 0, max_current_ = 0;
  bool nan_current_ = false, pump_seen_ = false;
};

}  // namespace ctl_scenario
