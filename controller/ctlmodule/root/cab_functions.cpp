// The cab and machine functions in the main root's cycle. Settings and counters go in as their
// stored values from the persistence map and come back out; the regeneration records and the
// code lock keep the cells their own packages name.
#include "cab_functions.h"

#include <cmath>
#include <cstring>

#include "ctl/parameters.h"
#include "ctl_rt/cell_access.h"
#include "ctl_rt/runtime_interface.h"
#include "input_guard.h"
#include "main_root.h"
#include "platform/qtx_values.h"

namespace ctl_root {
namespace {

using Context = outC_QTXIntegration_Toplevel;

kcg_bool Flag(const kcg_int* p, int slot) { return p[slot] != 0 ? kcg_true : kcg_false; }

// A cell of a package's own record, written only when its value changed.
void KeepInt(int cell, kcg_int stored, kcg_int now) {
  if (now != stored) RetainWrite_Int_QTX_Lib(cell, now);
}
void KeepReal(int cell, kcg_real stored, kcg_real now) {
  if (std::memcmp(&now, &stored, sizeof now) != 0) RetainWrite_Real_QTX_Lib(cell, now);
}

// The CAN display kinds (module, road and NAP displays) have no settings pages; any other display
// edits the automatic stop's idle time itself.
bool DisplayEditsSettings() {
  switch (CDDisplayType) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
      return false;
    default:
      return true;
  }
}

// Where each of the cab's measured readings lies in the raw image.
size_t CabReadingOffset(int i) {
  if (i == kCabThrottle) return kRawThrottle;
  if (i == kCabLedCurve) return kRawLedCurveInput;
  if (i < kCabUnivResistance0) return kRawUnivCurrents + 4 * static_cast<size_t>(i - kCabUnivCurrent0);
  if (i < kCabClimateFanSpeed) return kRawUnivResistances + 4 * static_cast<size_t>(i - kCabUnivResistance0);
  if (i == kCabClimateFanSpeed) return kRawClimateFanSpeed;
  if (i < kCabClimateAuxTemp) return kRawClimateFlaps + 4 * static_cast<size_t>(i - kCabClimateFlap0);
  return kRawClimateAuxTemp;
}

void ReadCabInputs(RootCabFunctions& f) {
  f.reading_faulty = 0;
  for (int i = 0; i < kCabReadings; ++i) {
    f.reading[i] = RawReal(CabReadingOffset(i));
    if (GuardReading(&f.reading[i], &f.reading_last[i])) f.reading_faulty |= 1u << i;
  }
  f.throttle = f.reading[kCabThrottle];
  f.door_open = RawBool(kRawCabSwitches);
  f.belt_fastened = RawBool(kRawCabSwitches + 1);
  f.settings_edit = RawBool(kRawCabSwitches + 2);
  f.lights_on = RawBool(kRawCabSwitches + 3);
  f.driver_key = RawInt(kRawDriverKey);
  f.profile_reevaluate = RawBool(kRawProfileReevaluate);
  f.profile_delete = RawInt(kRawProfileDelete);
  f.led_curve_input = f.reading[kCabLedCurve];
  f.compressor_running = RawBool(kRawClimateStatus + 2);
}

void SeatBelt(Context& c) {
  RootCabFunctions& f = c.cab;
  kcg_bool warning = kcg_false;
  if (CXSeatBeltSwEnable) {
    SeatBeltSwPriv_pkSeatBeltSwPriv(f.belt_fastened, c.in.travel_speed, c.engine_running.out, &c.machine.seat_belt);
    warning = c.machine.seat_belt.warning;
  }
  PutBool(kRawSeatBeltWarning, warning);
}

// The driver profiles: the active key lives where the event task's profile save reads it; the
// stored keys are the event task's values of its last save.
void DriverProfiles(Context& c) {
  RootCabFunctions& f = c.cab;
  f.active_key = RetainRead_Int_QTX_Lib(kActiveDriverKeyCell);
  opDriverProfile(f.active_key, f.driver_key, f.profile_reevaluate, Stored(c, kSlotProfileCount),
                  c.cells.profile_values, f.profile_delete, &c.machine.profiles);
  KeepInt(kActiveDriverKeyCell, f.active_key, c.machine.profiles.active_key);
  f.active_key = c.machine.profiles.active_key;
  // The operator knows the number of profiles only once it has taken a key (load, ready, delete);
  // before that its output is a placeholder that must not overwrite the stored number.
  const kcg_int state = c.machine.profiles.state_code;
  if (state == 5 || state == 6 || state == 7) WritePersisted(c, kSlotProfileCount, c.machine.profiles.profile_count);
}

// The service interval on the machine's operating hours; the service tool's bit reports a service.
void ServiceInterval(Context& c) {
  RootCabFunctions& f = c.cab;
  const kcg_bool reset = ctl_rt::LoadU8(ctl_rt::CellAt(lzs_X_mem, 0, kServiceResetCell)) != 0 ? kcg_true : kcg_false;
  kcg_int count, regular, customer, acknowledge, next_due_display, remaining_display;
  opServiceInterval(Stored(c, kSlotServiceCount), Stored(c, kSlotServiceRegular), Stored(c, kSlotServiceCustomer), 0, 0,
                    Stored(c, kSlotServiceAcknowledge), c.machine_data.data.engine_hours_rounded, reset,
                    c.in.display_key, &count, &regular, &customer, &f.service_due, &f.service_remaining, &acknowledge,
                    &f.service_reset_pulse, &f.service_window, &f.service_due_now, &f.service_overdue,
                    &f.service_customer_next, &f.service_last, &next_due_display, &remaining_display,
                    &c.machine.service);
  WritePersisted(c, kSlotServiceCount, count);
  WritePersisted(c, kSlotServiceRegular, regular);
  WritePersisted(c, kSlotServiceCustomer, customer);
  WritePersisted(c, kSlotServiceAcknowledge, acknowledge);
}

void LedDimming(Context& c) {
  RootCabFunctions& f = c.cab;
  opLEDDimmable(f.lights_on, f.led_curve_input, c.in.lift_angle, c.in.lift_sensor_state, c.in.travel_speed,
                Stored(c, kSlotLedLevel), c.in.display_key, &c.machine.led);
  WritePersisted(c, kSlotLedLevel, c.machine.led.level);
  for (int i = 0; i < LED_GROUPS; ++i) PutReal(kRawLedDuty + 4 * static_cast<size_t>(i), c.machine.led.duty[i]);
}

// The odometers on the signed travel speed; the counters are stored whole kilometres and
// micrometres, so the total keeps its resolution over the machine's life.
void Distance(Context& c) {
  outC_opDistance& d = c.machine.distance;
  static_assert(kSlotDistanceRows == 8, "four distances, km and um each");
  const kcg_int* s = &c.persisted_int[kSlotDistance.index];
  opDistance(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], c.in.travel_speed, c.in.display_key, &d);
  const kcg_int out[8] = {d.total_forward_km, d.total_forward_um, d.total_reverse_km, d.total_reverse_um,
                          d.trip_forward_km,  d.trip_forward_um,  d.trip_reverse_km,  d.trip_reverse_um};
  for (int i = 0; i < 8; ++i) WritePersisted(c, kSlotDistance + i, out[i]);
}

// The climate control: its mode, steps and selections are fed back from the persistence map, the
// unit's status and the keyboard come from the raw image, and the one engine-running signal.
void ClimateControl(Context& c) {
  outC_opAirCond& a = c.climate.air;
  static_assert(kSlotClimateRows == 9, "the nine fed-back outputs");
  const kcg_int* s = &c.persisted_int[kSlotClimate.index];
  kcg_bool key[kClimateKeyCount];
  for (int i = 0; i < kClimateKeyCount; ++i) key[i] = RawBool(kRawClimateKeys + static_cast<size_t>(i));
  kcg_bool status[8];
  for (int i = 0; i < 8; ++i) status[i] = RawBool(kRawClimateStatus + static_cast<size_t>(i));
  const kcg_real* flap = c.cab.reading + kCabClimateFlap0;
  const kcg_real outside = c.in.outside_temp;
  // A reading of the unit's that was not a number is garbled in the unit's frame: the unit's fault.
  const kcg_bool module_fault = status[0] || (c.cab.reading_faulty & kCabClimateReadings) != 0;
  // Basic control at start: the driver selects display control with its switch key. No SCR
  // defrost or auxiliary-heat protection is fitted to the unit.
  opAirCond(s[0], s[1], Flag(s, 2), s[3], s[4], Flag(s, 5), Flag(s, 6), Flag(s, 7), Flag(s, 8), module_fault, status[1],
            c.cab.compressor_running, kcg_false, status[3], status[4], status[5], status[6], kcg_false, c.cab.door_open,
            0.0f, c.cab.reading[kCabClimateFanSpeed], outside, 0.0f, 0.0f, c.cab.reading[kCabClimateAuxTemp], flap[0],
            flap[1], flap[2], 0.0f, flap[3], RawInt(kRawClimateMode), key[kClimateKeyTempUp], key[kClimateKeyTempDown],
            key[kClimateKeyFanUp], key[kClimateKeyFanDown], key[kClimateKeyDefrost], key[kClimateKeyToggle4],
            key[kClimateKeyAc], key[kClimateKeyAuto], key[kClimateKeyDist1], key[kClimateKeyDist3],
            key[kClimateKeyDist2], c.engine_running.out, outside, kcg_false, c.in.display_key, status[7], kcg_false,
            kcg_false, kcg_false, 0.0f, CXACSysKonvekta, 0.0f, 0.0f, 0.0f, 0.0f, &a);
  const kcg_int back[9] = {a.mode_request,    a.previous_mode,   a.ac_toggle ? 1 : 0, a.fan_step,       a.temp_step,
                           a.dist[0] ? 1 : 0, a.dist[1] ? 1 : 0, a.dist[2] ? 1 : 0,   a.toggle4 ? 1 : 0};
  for (int i = 0; i < 9; ++i) WritePersisted(c, kSlotClimate + i, back[i]);

  PutInt(kRawClimateCommand, a.forced_mode);
  const kcg_real set[6] = {a.temp_set, a.fan_speed_set, a.dist_set[0], a.dist_set[1], a.dist_set[2], a.toggle4_set};
  for (int i = 0; i < 6; ++i) PutReal(kRawClimateSetValues + 4 * static_cast<size_t>(i), set[i]);
  PutBool(kRawClimateFans, a.condenser_fan);
  PutBool(kRawClimateFans + 1, a.dust_filter_fan);
  const kcg_int leds[11] = {a.flap_leds[0], a.flap_leds[1], a.flap_leds[2], a.mode_leds[0],
                            a.mode_leds[1], a.mode_leds[2], a.mode_leds[3], a.temp_leds[0],
                            a.temp_leds[1], a.fan_leds[0],  a.fan_leds[1]};
  for (int i = 0; i < 11; ++i) PutInt(kRawClimateLeds + 4 * static_cast<size_t>(i), leds[i]);
}

// The last regeneration of the particulate filter, recorded while the engine turns; its six values
// stay in their retained cells otherwise. The exhaust-filter function's own mode, soot figure and
// marker are not on this machine: the engine's reported mode and soot load stand alone.
void Regeneration(Context& c) {
  if (!(c.in.engine_speed > 0.0f)) return;
  outC_opCalcRegInterval_pkMachineAnalysis& r = c.analysis.regeneration;
  const kcg_int mode = DDActRegenMode > 0 ? DDActRegenMode : 0;
  const kcg_real soot = DRActSootLoad > 0.0f ? DRActSootLoad : 0.0f;
  const kcg_real hours = DRTimeCalcFact1 > 0.0f ? DRTimeCalcFact1 : 3600.0f;
  const kcg_real minutes = DRTimeCalcFact1 > 0.0f ? DRTimeCalcFact1 : 60.0f;
  const kcg_int stamp = RetainRead_Int_QTX_Lib(AT_CELL_MODE_STAMP);
  const kcg_real start_time = RetainRead_Real_QTX_Lib(AT_CELL_START_TIME);
  const kcg_real start_soot = RetainRead_Real_QTX_Lib(AT_CELL_START_SOOT);
  const kcg_real end_time = RetainRead_Real_QTX_Lib(AT_CELL_END_TIME);
  const kcg_int finished = RetainRead_Int_QTX_Lib(AT_CELL_FINISHED_MODE);
  const kcg_real end_soot = RetainRead_Real_QTX_Lib(AT_CELL_END_SOOT);
  opCalcRegInterval_pkMachineAnalysis(c.engine_running.out, mode > 0, !(mode > 0), c.in.engine_speed, kcg_false, mode,
                                      soot, stamp, start_time, start_soot, end_time, finished, end_soot, hours, minutes,
                                      &r);
  KeepInt(AT_CELL_MODE_STAMP, stamp, r.mode_stamp);
  KeepReal(AT_CELL_START_TIME, start_time, r.start_time);
  KeepReal(AT_CELL_START_SOOT, start_soot, r.start_soot);
  KeepReal(AT_CELL_END_TIME, end_time, r.end_time);
  KeepInt(AT_CELL_FINISHED_MODE, finished, r.finished_mode);
  KeepReal(AT_CELL_END_SOOT, end_soot, r.end_soot);
}

// The code lock on its own cells; the machine is released only when the immobiliser and the code
// lock both release it. No code reaches the image or a message.
void CodeLock(Context& c) {
  RootCabFunctions& f = c.cab;
  const kcg_int code = RetainRead_Int_QTX_Lib(CL_CELL_CODE);
  const kcg_int total = RetainRead_Int_QTX_Lib(CL_CELL_WRONG_TOTAL);
  const kcg_int in_a_row = RetainRead_Int_QTX_Lib(CL_CELL_WRONG_IN_A_ROW);
  const kcg_int entered = ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 0, kEnteredCodeCell));
  const kcg_bool confirm = ctl_rt::LoadU8(ctl_rt::CellAt(lzs_X_mem, 0, kCodeConfirmCell)) != 0 ? kcg_true : kcg_false;
  opImmoCodeLock(code, total, in_a_row, entered, confirm, f.code_record_sound, &c.analysis.code_lock);
  if (c.analysis.code_lock.code_valid) KeepInt(CL_CELL_CODE, code, c.analysis.code_lock.valid_code);
  KeepInt(CL_CELL_WRONG_TOTAL, total, c.analysis.code_lock.wrong_total);
  KeepInt(CL_CELL_WRONG_IN_A_ROW, in_a_row, c.analysis.code_lock.wrong_in_a_row);
  f.machine_released = c.immobiliser.lock.permit && c.analysis.code_lock.unlocked;
  PutBool(kRawMachineRelease, f.machine_released);
}

// The machine analysis of the hydrostatic drive. The pump turns with the engine; its displacement
// and reference speed are the drive's (as the 2+1 analysis holds them), and so is the electrically
// adjusted motor's displacement, which no correction value carries.
constexpr kcg_real kPumpDisplacement = 85.4f;  // cm³
constexpr kcg_real kPumpReferenceSpeed = 3050.0f;
constexpr kcg_real kEpMotorDisplacement = 80.0f;  // cm³
constexpr kcg_real kEpMotorReferenceSpeed = 3250.0f;

// The quadrant: the direction the machine moves in (the lever's while it stands), and whether the
// motors drive it or it drives them (slowing down, the pump holds the machine back).
kcg_int DriveQuadrant(const RootTravelDrive& d, kcg_real speed) {
  const bool moving = std::fabs(speed) > 0.5f;
  const bool reverse = moving ? speed < 0.0f : d.in.direction == DIRECTION_REVERSE;
  const bool driven = moving && speed * d.in.acceleration < 0.0f;
  return (reverse ? 2 : 0) + (driven ? 0 : 1);
}

kcg_real Ratio(kcg_real num, kcg_real den) { return den > 0.0f && num > 0.0f ? num / den : 0.0f; }

void DriveAnalysis(Context& c) {
  RootCabFunctions& f = c.cab;
  const RootTravelDrive& d = c.drive;
  // The input stage has kept both speeds finite.
  const kcg_real speed = c.in.travel_speed;
  const kcg_real engine = c.in.engine_speed;
  const kcg_real accompanying = std::fabs(speed);
  f.drive_quadrant = DriveQuadrant(d, speed);
  if (CXActDrive2p1) {
    // The electrically adjusted motor 2 is the measured one; motor 1 turns with it through the
    // clutch while it carries, and stands while the second gear has it released.
    const bool coupled = d.couple_state == COUPLE_COUPLED;
    const kcg_real motor1_speed = coupled ? d.in.motor_speed * Ratio(CRHAMot1Transmission, CREPMot2Transmission) : 0.0f;
    f.drive_configuration = d.mode == 3 ? 3 : (d.in.pedal > 0.0f ? 2 : 1);
    calcTorque2plus1_pkMachineAnalysis(f.drive_configuration, f.drive_quadrant, d.in.high_pressure, motor1_speed,
                                       CRDrHAMotVgMax, CRDrHAMotVgMin, CRDrHAMotPressRegBegin, CRDrHAMotSpeedMax,
                                       d.in.motor_speed, d.motor_factor, engine, accompanying, kEpMotorDisplacement,
                                       &c.analysis.drive_2p1);
    return;
  }
  // One motor: the shift-on-the-fly transmission reports its gear on its position switches (first
  // closed and second open: first gear; the reverse: second gear; in between the last one holds);
  // without them the first gear's ratio stands.
  f.drive_configuration = 0;
  const kcg_bool gear_1 = CXActDriveShiftOnFly ? d.in.switch_a : kcg_true;
  const kcg_bool gear_2 = CXActDriveShiftOnFly ? !d.in.switch_b : kcg_true;
  calcTorqueSoF_pkMachineAnalysis(f.drive_quadrant, d.in.high_pressure, d.in.motor_speed, d.motor_factor, engine,
                                  kEpMotorDisplacement, kEpMotorReferenceSpeed, kPumpDisplacement, kPumpReferenceSpeed,
                                  CRClutchG1Transmission, CRClutchG2Transmission, gear_1, gear_2, accompanying,
                                  &c.analysis.drive_sof);
}

}  // namespace

void CabInputs(Context& c) {
  RootCabFunctions& f = c.cab;
  ReadCabInputs(f);
  kcg_real scaling[UNIVMOD_SCALING];
  kcg_int counter[UNIVMOD_FREQUENCIES];
  for (int i = 0; i < UNIVMOD_FREQUENCIES; ++i) counter[i] = RawInt(kRawUnivCounters + 4 * static_cast<size_t>(i));
  for (int i = 0; i < UNIVMOD_SCALING; ++i)
    scaling[i] = ctl_rt::LoadReal(ctl_rt::CellAt(lzs_D_mem, 0, kUnivScalingFirstCell + i));
  // The module has no range check of its own: its readings come guarded, a reading that is not a
  // number holds the last scaled value.
  opUnivMod(f.reading + kCabUnivCurrent0, f.reading + kCabUnivResistance0, counter, scaling, &c.machine.univ);
  // The inertial sensors' frames were dispatched into their records by this cycle's receive.
  opRead2InertSensors_SharedFunc(c.can_reader.done, &c.machine.inertial);
}

// The driver's activity and the automatic stop, ahead of the engine communication that carries
// its stop command and start request.
void CabEngineAutoStop(Context& c) {
  RootCabFunctions& f = c.cab;
  const RootInputs& in = c.in;
  opDetectDriverActivity(f.throttle, in.travel_direction, in.lift_request, in.bucket_request, in.aux_axis[0], kcg_false,
                         &c.machine.activity);
  // The stop waits until the park brake has held for 450 ms.
  TON_ValidatedFunctions(in.park_brake_closed, 450, &f.stop_permit);
  const bool display_setting = DisplayEditsSettings();
  const kcg_int idle_time = display_setting ? Stored(c, kSlotAutoStopTime) : CDEngAutoStopTime;
  const kcg_bool standstill = in.travel_speed > -0.5f && in.travel_speed < 0.5f;
  // A running regeneration of the particulate filter holds the idle time.
  const kcg_bool inhibit = DDActRegenMode > 0;
  outC_opEngineAutoStopSM& a = c.machine.auto_stop;
  opEngineAutoStopSM(idle_time, Stored(c, kSlotAutoStopSwitch) != 0, Stored(c, kSlotAutoStopCount), f.settings_edit,
                     inhibit, c.engine_running.out, in.supply_voltage, standstill, f.stop_permit.out, f.door_open,
                     c.machine.activity.active, kcg_false, kcg_false, in.display_key, &a);
  if (display_setting) WritePersisted(c, kSlotAutoStopTime, a.idle_time_store);
  WritePersisted(c, kSlotAutoStopSwitch, a.switch_store ? 1 : 0);
  WritePersisted(c, kSlotAutoStopCount, a.counter_store);
  PutBool(kRawEngineStop, a.stop_command);
  PutBool(kRawEngineStop + 1, a.start_request);
}

void CabFunctions(Context& c) {
  SeatBelt(c);
  DriverProfiles(c);
  ServiceInterval(c);
  LedDimming(c);
  Distance(c);
  ClimateControl(c);
  Regeneration(c);
  CodeLock(c);
  DriveAnalysis(c);
}

void CabReset(RootCabFunctions& f) {
  std::memset(f.reading_last, 0, sizeof f.reading_last);
  f.reading_faulty = 0;
  Start(&f.stop_permit, TON_init_ValidatedFunctions, TON_reset_ValidatedFunctions);
}

}  // namespace ctl_root
