// The travel drive of the main root: drive range, maximum speed, the gear decision with the
// gearshift state machine, the 2+1 drive's clutch with its service runs, shift monitoring, the
// hydraulic motor's and the pump's factors, roll-away; the clutch and engine-status frames; the
// engine's received values supervised into the engine state; the park brake's conditions, state
// and override. Each phase's records live in one struct of the main context.
#pragma once

#include <cstddef>

#include "drive/records.h"
#include "j1939/receivers.h"
#include "j1939/transmit.h"
#include "machine/opEngineState.h"
#include "machine/opSendRate.h"
#include "operators/signal_buffers.h"
#include "platform/qtx_messages.h"
#include "raw_io.h"
#include "safety/pkSafetyParkBrake.h"

// The drive's inputs of the cycle, from the raw image.
typedef struct {
  kcg_real pedal;               // accelerator pedal, percent
  kcg_real inch_pedal;          // inch pedal, percent
  kcg_real high_pressure;       // drive high pressure, bar
  kcg_real motor_speed;         // hydraulic motor speed, rpm
  kcg_real hand_inch;           // hand-inch lever, percent
  kcg_real speed_request;       // the driver's maximum travel speed, km/h
  kcg_bool switch_a, switch_b;  // gear position switches (first, second gear)
  kcg_bool range_button;
  kcg_bool rimpull_button;
  kcg_bool speed_limit_on;
  kcg_bool seat_belt_closed;
  kcg_bool hand_inch_fault;
  kcg_bool first_gear_request;
  kcg_tag_tDirection direction;  // the selected direction as the drive counts it
  kcg_real acceleration;         // machine acceleration, km/h/s
  kcg_bool rolling_against;      // the machine rolls against the selected direction or away
} RootDriveInputs;

typedef struct {
  RootDriveInputs in;
  kcg_bool engine_running;
  // fed back from one cycle to the next
  kcg_tag_tGearshiftMode mode;
  kcg_tag_tGearshiftMode target_mode;
  kcg_tag_tCoupleState couple_state;
  kcg_tag_tAdjClutchState adjust_state;
  kcg_tag_tAdjEPMotState motor_adjust_state;
  kcg_int motor_adjust_run;          // 0 none, 1 maximum-current run, 2 minimum-current run
  kcg_bool motor_adjust_left_start;  // the selected run has left its start state
  kcg_bool motor_adjust_ended;       // it came back: no run until the request is withdrawn
  kcg_bool pump_service;             // a service run sets the pump current
  kcg_int range;
  kcg_int rimpull_level;
  kcg_int clutch_ma;
  kcg_real pump_ma;
  kcg_real motor_ma;
  kcg_real engine_demand;  // rpm the drive asks of the engine; 0 when it asks nothing
  kcg_bool engine_demand_active;
  kcg_bool switching;
  kcg_real motor_factor;  // percent
  kcg_int motor_influence;
  kcg_bool park_request;       // close the park brake now (roll-away in neutral, stop after a shift)
  kcg_bool park_request_edge;  // and keep it closed until released
  kcg_bool bypass_valve;
  // the service runs' status flags for the service access: fill point, fast drain, motor runs;
  // the service access accepts the clutch runs' requests while the enable holds
  kcg_bool adjust_running[4];
  kcg_bool adjust_enable;
  outC_calcGradient_root_signalFunction_6 speed_gradient;
  outC_DriveDistance_ValidatedFunctions distance;
  kcg_real output_speed_no_load;
  outC_RisingEdge_digital motor_result;
  // the drive's operators
  ctl_drive::Records records;
} RootTravelDrive;

// The clutch and engine-status frames to the engine control unit.
typedef struct {
  outC_opSendRate ccvs_rate;
  outC_opSendRate tsc1_rate;
  outC_opSendCCVS_PGNs ccvs;
  outC_opSendTSC1_PGNs tsc1;
  kcg_bool tsc1_override;  // the engine speed was overridden in the last frame
} RootDriveSends;

// The engine's groups the engine state reads, their supervision and the engine state itself.
enum { ENGINE_SOURCES = 5 };  // EEC1, EEC2, ET1, EFLP, EIEC
typedef struct {
  outC_opRcvEEC1_PGNs rx_eec1;
  outC_opRcvEEC2_PGNs rx_eec2;
  outC_opRcvET1_PGNs rx_et1;
  outC_opRcvEFLP_PGNs rx_eflp;
  outC_opRcvEIEC_PGNs rx_eiec;
  kcg_bool first;
  kcg_int last_received[ENGINE_SOURCES];  // ms
  kcg_bool timeout[ENGINE_SOURCES];
  kcg_tag_tRealState speed, oil_pressure, coolant, fuel_temperature, air_filter, pedal, torque, load;
  kcg_tag_tBoolState running_bit;
  outC_opEngineState state;
  outC_msg_put_QTX_Lib lost_message;  // an engine group timed out
} RootEngine;

// The park brake: when it must close, its state, the override and the lever's neutral check.
typedef struct {
  kcg_bool close_engine_stalled;
  kcg_bool close_fnr_locked;
  kcg_bool lock_condition;
  kcg_bool close_silent;
  kcg_bool engine_stopped_pulse;
  kcg_bool fnr_switched;
  kcg_bool symbol;
  kcg_bool override_active;
  kcg_bool any_message;
  kcg_bool remote_open, remote_close, remote_ended;
  kcg_bool close;  // the brake is to close
  kcg_int state;   // 0 open, 10 closed, 20 closing, 100 fault
} RootParkBrake;

namespace ctl_root {

// Correction values the service runs store: the fast drain's fill time and oil temperature, the
// clutch fill point; the motor runs store their currents as the motor's own correction values.
constexpr int kFastDrainFirstCell = 1700;  // 1700 .. 1709
constexpr int kFillPointFirstCell = 1710;  // 1710 .. 1719
constexpr int kMotorImaxCell = 85;         // CRDrEPMot2Imax
constexpr int kMotorIminCell = 86;         // CRDrEPMot2Imin

void TravelDriveReset(RootTravelDrive& d);
void DriveSendsReset(RootDriveSends& s);
void EngineReset(RootEngine& e);
void ParkBrakeReset(RootParkBrake& p);

}  // namespace ctl_root
