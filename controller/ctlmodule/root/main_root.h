// The main task's root: one cycle of every machine function the module runs, in the machine's
// order, over one global context. The task frame calls the cycle once per main-task activation,
// right after the parameter image was copied; ProgramEntry calls the reset first of all.
#pragma once

#include "analysis/records.h"
#include "cab_functions.h"
#include "climate/opFanControl.h"
#include "climate/records.h"
#include "display/records.h"
#include "equipment_automation.h"
#include "immobiliser/records.h"
#include "input_guard.h"
#include "j1939/diagnostics.h"
#include "j1939/dispatch.h"
#include "j1939/receivers.h"
#include "machine/greasing_records.h"
#include "machine/privECU.h"
#include "machine/records.h"
#include "machine_data/records.h"
#include "operators/kcg_types.h"
#include "persistence_map.h"
#include "safety/FNRFunctions.h"
#include "safety/pkSBrkVlv.h"
#include "safety/pkSafetyParkBrake.h"
#include "safety/pkSafety_WE_EH.h"
#include "safety/pkWorkingBasket.h"
#include "safety/records.h"
#include "safety/valve_adjustment_records.h"
#include "service_access/privSA.h"
#include "service_access/records.h"
#include "travel_drive.h"
#include "weighing/records.h"
#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"
#include "working_equipment/geoTele.h"
#include "working_equipment/opEH.h"
#include "working_equipment/opWE_Geo.h"
#include "working_equipment/pkAddEquipmentPriv.h"
#include "working_equipment/pkLFD.h"
#include "working_equipment/pkReturnToCarry.h"
#include "working_equipment/pkSIWE.h"
#include "working_equipment/pkSIWEFunctionsTele.h"
#include "working_equipment/pkWETele.h"
#include "working_equipment/records.h"

// What the root reads each cycle from the bank-0 cells the other three tasks write.
typedef struct {
  kcg_int boot_identification;        // 112, initialisation task
  kcg_int boot_identification_index;  // 113
  kcg_int profile_values[10];         // 125 .. 134, event task (driver-profile store)
  kcg_int weighing_result;            // 135
  kcg_int latched_payload;            // 143
  kcg_int weighing_counter;           // 162
  kcg_int fault_stack_out;            // 172, slow task
  kcg_int weighing_status;            // 272
  kcg_bool weighing_accepted;         // X/0/93, event task
  kcg_bool valve_adjust_request;      // X/0/200, set by the service tool
} RootTaskCells;

// The machine inputs of the cycle, from the raw image.
typedef struct {
  kcg_real lift_signal[2];    // the crossed lift-arm angle sensors, µA
  kcg_real bucket_signal[2];  // the crossed bucket angle sensors, µA
  kcg_bool sensor_fault[4];   // lift 1, lift 2, bucket 1, bucket 2
  kcg_bool bucket_adjust_request;
  kcg_real aux_axis[2];
  kcg_int aux_axis_state[2];
  kcg_bool switch_over_button, tele_indicator, lm_deactivation_key, bucket_return_key;
  kcg_bool buzzer_acknowledge;
  kcg_bool service_brake_option;
  kcg_real brake_request;
  kcg_bool person_detected;
  kcg_bool we_key[17];  // the working equipment's key block, in the order of kWeKey...
  // from the angle-sensor evaluation of this cycle
  kcg_real lift_angle;
  kcg_real tilt_angle;
  kcg_real lift_request;
  kcg_real bucket_request;
  kcg_real lift_piston;
  kcg_real lift_rod;
  kcg_real tilt_1;
  kcg_real tilt_2;
  kcg_real tele_length;
  kcg_real comp_piston;
  kcg_real comp_rod;
  kcg_real engine_speed;
  kcg_real travel_speed;
  kcg_real supply_voltage;
  kcg_bool eh_enable;
  kcg_int bucket_sensor_state;  // the evaluation's combined status
  kcg_int lift_sensor_state;    // the lift pair's status
  kcg_bool basket_position_a;
  kcg_bool basket_position_b;
  kcg_bool basket_selector_enabled;
  kcg_bool basket_toggle;
  kcg_bool basket_stop;
  kcg_bool basket_block;
  kcg_real fuel_level;
  kcg_bool grease_level;
  kcg_bool grease_key;
  kcg_int grease_tact;
  kcg_int display_key;
  kcg_real drive_pressure;
  kcg_bool park_brake_closed;
  kcg_bool park_check_arm;
  kcg_bool park_brake_release;
  kcg_int travel_direction;  // -1 backward, 0 neutral, 1 forward
  kcg_bool immo_permit;
  kcg_bool immo_permit_2;
  kcg_bool immo_remove_all;
  kcg_int key_device_index;
  kcg_int key_device_byte;
  kcg_real charge_air_temp;
  kcg_real hydraulic_oil_temp;
  kcg_real coolant_temp;
  kcg_real outside_temp;
  kcg_bool fan_reversal_key;
  kcg_bool weighing_equipment_2;  // the second weighing equipment selected
  kcg_bool weighing_sum_button;
  kcg_bool weighing_reset_button;
  kcg_int keyboard_key;   // keyboard key code
  kcg_int display_value;  // the value the display's editor entered
  kcg_bool digital_input[SA_DIGITAL_INPUTS];
  kcg_real analog[SA_ANALOG_INPUTS];
  // The drive's readings: measured (kept at their last number like the readings above) and the
  // driver's commands (at rest while not a number, like the joystick axes).
  kcg_real drive_high_pressure;
  kcg_real motor_speed;
  kcg_real engine_high_pressure;
  kcg_real pedal, inch_pedal, hand_inch, speed_request;
} RootInputs;

// The outputs of opEH the rest of the cycle uses: the operator's own while it runs, the root's
// defaults while the electro-hydraulic working equipment is not enabled.
typedef struct {
  kcg_real lift_up;
  kcg_real lift_down;
  kcg_real bucket_up;
  kcg_real bucket_down;
  kcg_real tank_preload;
  kcg_bool ride_control;
  kcg_real lift_valve_pct;
  kcg_real bucket_valve_pct;
  kcg_real lift_cyl_vel;
  kcg_real bucket_cyl_vel;
  kcg_real bucket_angle_vel;
  kcg_real f_pos_vel;
  kcg_int epd_mode_lift_up;
  kcg_int epd_mode_bucket_up;
  kcg_int epd_mode_bucket_down;
} RootEhOutputs;

// Observables the context publishes past its named fields so that the table keeps its numbers
// per type; they read 0 until a field takes their place (observables.tab).
enum {
  ROOT_SPARE_BOOLS = CTL_ROOT_OBSERVABLE_BOOLS,
  ROOT_SPARE_INTS = CTL_ROOT_OBSERVABLE_INTS,
  ROOT_SPARE_REALS = CTL_ROOT_OBSERVABLE_REALS
};

typedef struct {
  kcg_bool init;            // first cycle after reset: the stored records are checked
  kcg_int records_checked;  // OR of the checks' results (0: every record sound)
  kcg_int cycle;

  // inputs and supervision
  RootTaskCells cells;
  RootInputs in;
  ctl_root::RootInputGuard input_guard;  // the readings that were not a number
  kcg_int safety_answer[4];
  outC_opReadBuffer can_reader;
  kcg_int supply_voltage_byte;  // error-coded supply voltage for the frames
  // the engine's groups as the dispatch leaves them
  outC_opRcvFuelECONOMY_PGNs rx_fuel_economy;
  outC_opRcvDM1_PGNs rx_dm1;
  outC_opRcvTBShutdown_PGNs rx_shutdown;
  outC_opRcvSCRSrvInfo2_PGNs rx_scr_service;

  // the engine's groups for the engine state, and the engine state
  RootEngine engine;
  // travel drive, and the clutch and engine-status frames
  RootTravelDrive drive;
  RootDriveSends drive_sends;

  // the safety functions' operators: the park brake's holding check, conditions and override, the
  // service brake valves (called only while the brake option is fitted), the person detection's
  // backward-travel lock, the working basket and the current safety layers, the telescope's checks
  ctl_safety::Records safety;
  // the park brake's conditions, state and override
  RootParkBrake park_brake;

  // the backing light
  kcg_bool backing_light;

  // working equipment: its operators; the telescopic boom's load-moment error
  ctl_working_equipment::Records we;
  kcg_int lm_error;
  // the buttons and the root's state of joystick fixing, the automatic functions, the load-moment
  // system link and the telescope safety
  ctl_root::RootEquipmentAutomation automation;
  RootEhOutputs eh_out;
  // payload weighing: the module and the loading statistics, and their stored columns as last stored
  ctl_weighing::Records weighing;
  wght_module_stored_t weighing_stored;
  wght_statistics_stored_t statistics_stored;
  // the valve adjustment: while it runs, its step's current replaces opEH's
  ctl_valve_adjustment::Records valve_adjustment;
  // the safety layers every valve current passes, test and adjustment currents included
  kcg_int basket_mode;        // the mode the basket requested last cycle, its present mode in this one
  kcg_real valve_current[4];  // lift up, lift down, bucket up, bucket down: what leaves

  // service access
  ctl_service_access::Records sa;
  kcg_int stored_operating_time_s;

  // engine communication
  ctl_climate::Records climate;  // the cooling fan and the cab's climate control

  // cab and display
  ctl_machine_data::Records machine_data;
  kcg_int gps_parts[5];  // fed back: parts 1 to 4 and the change counter
  ctl_greasing::Records greasing;  // the central greasing and the buzzer
  outC_OffDelay engine_running;  // the one engine-running signal: ends CDSIMEngRunDelay ms after the engine
  ctl_immobiliser::Records immobiliser;
  kcg_tag_tBoolState display_supply;
  ctl_display::Records display;
  ctl_machine::Records machine;  // the engine's message handlers and the cab's machine functions
  RootCabFunctions cab;
  ctl_analysis::Records analysis;  // regeneration records, code lock, the drive's analysis

  // the persistence map's values as last stored
  kcg_int persisted_int[ctl_root::kPersistedInts];
  kcg_real persisted_real[ctl_root::kPersistedReals];

  kcg_bool spare_bool[ROOT_SPARE_BOOLS];
  kcg_int spare_int[ROOT_SPARE_INTS];
  kcg_real spare_real[ROOT_SPARE_REALS];
} outC_QTXIntegration_Toplevel;

extern "C" {
extern outC_QTXIntegration_Toplevel Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel;
void QTXlink_SCADE0_QTXIntegration_Toplevel(void);
void QTXlink_SCADE0_reset_QTXIntegration_Toplevel(void);
}

namespace ctl_root {

// An operator's record made ready for its first cycle: its init, then its reset.
template <typename Record, typename Init, typename Reset>
void Start(Record* r, Init init, Reset reset) {
  init(r);
  reset(r);
}

// The travel drive's phases (travel_drive.cpp).
void EngineReceivers(outC_QTXIntegration_Toplevel& c);
void TravelDrive(outC_QTXIntegration_Toplevel& c);
void ClutchAndEngineStatusSends(outC_QTXIntegration_Toplevel& c);
void ParkBrake(outC_QTXIntegration_Toplevel& c);
void EngineState(outC_QTXIntegration_Toplevel& c);

// One cycle and the reset of the root, behind the run-time's entry points.
void Cycle();
void Reset();

// The cab functions (cab_functions.cpp): their inputs with the machine's inputs, the automatic
// stop ahead of the engine communication, the rest in the cab phase.
void CabInputs(outC_QTXIntegration_Toplevel& c);
void CabEngineAutoStop(outC_QTXIntegration_Toplevel& c);
void CabFunctions(outC_QTXIntegration_Toplevel& c);
void CabReset(RootCabFunctions& f);

// The opEH outputs while the root does not call it: currents 0, ride control off, percentages and
// velocities 0; the end-position-damping modes the display selected pass on.
RootEhOutputs EhDefaults(kcg_int epd_lift_up, kcg_int epd_bucket_up, kcg_int epd_bucket_down);

// A value of the persistence map as last stored, and written to its retained cell only when it
// changed. The slot's kind picks the value's type; a value of the other type does not compile.
inline kcg_int Stored(const outC_QTXIntegration_Toplevel& c, IntSlot s) { return c.persisted_int[s.index]; }
inline kcg_real Stored(const outC_QTXIntegration_Toplevel& c, RealSlot s) { return c.persisted_real[s.index]; }
void WritePersisted(outC_QTXIntegration_Toplevel& c, IntSlot slot, kcg_int value);
void WritePersisted(outC_QTXIntegration_Toplevel& c, RealSlot slot, kcg_real value);
template <typename Slot, typename Value>
void WritePersisted(outC_QTXIntegration_Toplevel& c, Slot slot, Value value) = delete;

}  // namespace ctl_root
