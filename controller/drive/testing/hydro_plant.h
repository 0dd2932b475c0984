// The hydrostatic travel drive as the tests see it: a small simulation stepped once per main cycle.
//
// The engine speed lags its demand and droops with the pump's torque (high pressure times pump
// displacement). The pump displacement follows the pump current between its minimum and maximum
// current; the motor displacement follows the motor current between the motor's Imin and Imax
// (smallest displacement below Imin, full beyond Imax, so the motor speed levels off there). The
// motor speed is the pump flow over the motor displacement; the machine speed follows the motor
// speed while the clutch carries (so a standing pump brakes the machine), else the slope. The high pressure comes from the load and the
// slope; downhill the coupled drive pushes the engine above its demand, less so the larger the
// motor displacement. A 2+1 drive's clutch (a fill point configured) adds motor 1's displacement
// once its current has held the fill point for the fill delay; the second-gear valve of a
// shift-on-the-fly transmission gives more machine speed per motor rpm. A stopped engine starts
// on the starter. The machine's acceleration may be limited (what the drive's torque gives a heavy
// machine). Faults come on demand.
#pragma once

#include <cstdint>

namespace drive_testing {

struct HydroInputs {
  float engine_demand_rpm = 800;
  float pump_ma = 0;
  float motor_ma = 0;
  bool clutch_open_request = false;  // the root asks the clutch to uncouple
  bool braked = false;               // service brake: the machine stands, the motor still turns
  float clutch_ma = 0;               // the 2+1 drive's clutch current
  bool second_gear = false;          // the second-gear valve is open
  bool starter = false;              // the starter cranks a stopped engine up to its demand
};

struct HydroFaults {
  bool motor_never_levels = false;   // the displacement keeps growing beyond Imax
  float engine_offset_rpm = 0;       // the engine settles this far off its demand
  bool clutch_never_uncouples = false;
};

class HydroPlant {
 public:
  float pump_min_ma = 300, pump_max_ma = 600;
  float motor_imin_ma = 200, motor_imax_ma = 630;
  float motor_min_share = 0.3f;         // displacement share below Imin
  float flow_rpm_per_engine_rpm = 1.6f; // motor speed per engine rpm at full pump and full motor
  float kmh_per_motor_rpm = 0.006f;
  float droop_rpm_per_bar = 1.5f;       // engine droop per bar at full pump displacement
  float stall_rpm = 500;                // below this the engine dies
  float load_bar = 40;                  // high pressure a carrying drive needs on the flat
  float bar_per_kmh_s = 60;             // high pressure per km/h/s of acceleration
  float slope_kmh_per_s = 0;            // the slope's pull on the machine (positive downhill)
  float overrun_rpm_per_kmh_s = 0;      // engine speed the slope drives through a coupled drive,
                                        // the more the smaller the motor displacement
  float clutch_fill_ma = 0;             // the 2+1 clutch's fill point; 0: the drive has no such clutch
  int32_t clutch_fill_delay_ms = 180;
  float motor1_share = 0.6f;            // motor 1's displacement over motor 2's full displacement
  float second_gear_factor = 2.0f;      // machine speed per motor rpm in the second gear over the first
  float max_acceleration_kmh_s = 0;     // what the drive's torque can give the machine; 0: no limit
  int32_t engine_lag_ms = 200;
  int32_t machine_lag_ms = 600;
  HydroFaults faults;

  void Step(const HydroInputs& in, int32_t dt_ms);

  float engine_speed = 800;
  float motor_speed = 0;
  float machine_speed = 0;  // km/h
  float acceleration = 0;   // km/h/s
  float high_pressure = 0;  // bar
  float pump_share = 0;
  float motor_share = 1;
  bool coupled = true;
  bool stalled = false;
  bool clutch_carrying = false;  // motor 1 drives with motor 2

 private:
  int32_t above_fill_ms_ = 0;
};

}  // namespace drive_testing
