// The travel drive, the clutch and engine-status frames, the engine state and the park brake's
// conditions: phases of the main root, called from its cycle in the machine's order.
#include "travel_drive.h"

#include <cmath>

#include "ctl/parameters.h"
#include "ctl_rt/cell_access.h"
#include "main_root.h"
#include "operators/numeric.h"
#include "platform/qtx_values.h"
#include "raw_io.h"

namespace ctl_root {
namespace {

// The controller's own message for a lost engine control unit: SPN 2000 (source address 0), FMI 9
// (abnormal update rate) in its own DM1.
constexpr kcg_int kMsgEngineLost = 0xA02F;

using Context = outC_QTXIntegration_Toplevel;


// A value that is not a number reads as 0, so that no NaN reaches a current.
kcg_real Finite(kcg_real v) { return std::isfinite(v) ? v : 0.0f; }
// A current or speed as a whole number: no number reads 0, the rest is held within the int range.
kcg_int ToInt(kcg_real v) { return static_cast<kcg_int>(ctl_clamp_real(Finite(v), -2.0e9f, 2.0e9f)); }

void ReadDriveInputs(const RootInputs& in, kcg_bool rolled_away, RootDriveInputs& d) {
  // The readings come guarded from the input stage (the one rule for readings that are not a number).
  d.pedal = ctl_clamp_real(in.pedal, 0.0f, 100.0f);
  d.inch_pedal = ctl_clamp_real(in.inch_pedal, 0.0f, 100.0f);
  d.high_pressure = in.drive_high_pressure;
  d.motor_speed = in.motor_speed;
  d.hand_inch = ctl_clamp_real(in.hand_inch, 0.0f, 100.0f);
  d.speed_request = in.speed_request;
  d.switch_a = RawBool(kRawDriveKeys);
  d.switch_b = RawBool(kRawDriveKeys + 1);
  d.range_button = RawBool(kRawDriveKeys + 2);
  d.rimpull_button = RawBool(kRawDriveKeys + 3);
  d.speed_limit_on = RawBool(kRawDriveKeys + 4);
  d.seat_belt_closed = RawBool(kRawDriveKeys + 5);
  d.hand_inch_fault = RawBool(kRawDriveKeys + 6);
  d.first_gear_request = RawBool(kRawDriveKeys + 7);
  d.direction = in.travel_direction == 1    ? DIRECTION_FORWARD
                : in.travel_direction == -1 ? DIRECTION_REVERSE
                                            : DIRECTION_NEUTRAL;
  // Against the selected direction, or away from a standstill as the roll-away watch saw it last cycle.
  d.rolling_against = (d.direction == DIRECTION_FORWARD && in.travel_speed < -0.5f) ||
                      (d.direction == DIRECTION_REVERSE && in.travel_speed > 0.5f) || rolled_away;
}

// The next gearshift mode of the 2+1 drive toward the gear the gear decision asks for: up through
// 1 (clutch released) and 2 to 3, down through 4 (clutch recoupling) and 7 back to 0; each step
// only as far as the gearshift permission lets it. Automatic shifting off (9) holds the first gear.
kcg_tag_tGearshiftMode NextMode2p1(kcg_tag_tGearshiftMode mode, kcg_tag_tGearshiftMode target) {
  switch (mode) {
    case 0:
      return target == 3 ? 1 : 0;
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return target == 3 ? 3 : 4;
    case 4:
      return 7;
    case 7:
      return 0;
    default:
      return 0;
  }
}

// The drive range, the maximum speed and the gear decision; the gearshift mode moves on.
void GearDecision(Context& c, RootTravelDrive& d) {
  const RootDriveInputs& in = d.in;
  const kcg_real speed = c.in.travel_speed;
  const kcg_real abs_speed = std::fabs(speed);
  const kcg_real oil = c.in.hydraulic_oil_temp;
  opSelectDriveRange_privDrive_pkCast(d.range, in.range_button, 0, kcg_false, &d.records.select_range);
  d.range = d.records.select_range.applied;
  opVmax_privDrive(CXKGisSpeeder, d.mode, in.speed_limit_on, in.speed_request, kcg_false, kcg_false, 100.0f, 0.0f,
                   abs_speed, in.pedal, &d.records.vmax);

  DriveDistance_ValidatedFunctions(abs_speed, kcg_false, &d.distance);
  // The gear choice counts the ranges themselves (0 none, 1 .. 4); the motor takes their ordinals.
  opGSGearChoice_privDrive_pkDriveShiftOnFly(d.range, oil, d.mode, d.distance.distance / 1000.0f,
                                             Stored(c, kSlotGearStamp), in.first_gear_request, &d.records.gear_choice);
  const outC_opGSGearChoice_privDrive_pkDriveShiftOnFly& g = d.records.gear_choice;
  opGSGearDetermine_privDrive_pkDriveShiftOnFly(
      d.engine_running, g.first_gear_held, g.automatic, d.mode, 0.0f, in.acceleration,
      in.direction == DIRECTION_REVERSE, kcg_false, in.pedal, abs_speed,
      d.adjust_running[0] || d.adjust_running[1] || (d.motor_adjust_run != 0 && d.records.motor_adjust.r5),
      d.motor_factor, in.motor_speed, 0, kcg_false, 0.0f, kcg_false, kcg_true, kcg_false, kcg_false, kcg_false,
      g.range_is_4, in.high_pressure, &d.records.gear_determine);
  // Only the shift-on-the-fly transmission has gear position switches.
  if (CXActDriveShiftOnFly)
    opGSGearError_privDrive_pkDriveShiftOnFly(kcg_false, d.engine_running, d.mode, in.switch_a, in.switch_b, oil,
                                              &d.records.gear_error);
  d.target_mode = d.records.gear_determine.requested_mode;
}

// The 2+1 drive's clutch: the fill-point adjustment and the fast-drain measurement (service runs
// the service tool requests through the service access), the couple sequence and the clutch
// current; the gearshift mode moves on as the clutch permits. The runs' demand influences go into
// this cycle's currents.
struct Influences {
  kcg_tag_tDemandInfluence pump, motor, engine;
};

Influences Clutch(Context& c, RootTravelDrive& d) {
  const RootDriveInputs& in = d.in;
  if (!CXActDrive2p1) {
    // Without the 2+1 clutch the records stand; the shift-on-the-fly drive takes the decided mode.
    d.mode = d.target_mode == 9 ? 0 : d.target_mode;
    d.clutch_ma = 0;
    d.switching = kcg_false;
    d.adjust_running[0] = d.adjust_running[1] = kcg_false;
    return Influences{};
  }
  const kcg_real speed = std::fabs(c.in.travel_speed);
  const kcg_real oil = c.in.hydraulic_oil_temp;
  const kcg_real engine_speed = c.in.engine_speed;
  const kcg_bool* request = c.sa.poke.adjust_request;  // fill point, fast drain, motor runs
  const kcg_bool drive_fault = d.records.gear_error.error;
  const kcg_bool enable = CXActDrive2p1;

  opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch(request[0], drive_fault, enable, d.engine_running, oil,
                                                             speed, kcg_false, 50.0f, &d.records.adjust_start);
  opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch(
      d.adjust_state, in.high_pressure, d.records.adjust_start.permitted, d.records.adjust_start.abort, d.pump_ma,
      d.motor_ma, static_cast<kcg_real>(d.clutch_ma), d.switching, engine_speed, kcg_false, kcg_false, kcg_false,
      &d.records.adjust);
  d.adjust_state = d.records.adjust.state;
  Influences adj{};
  kcg_bool flag_1 = kcg_false, flag_2 = kcg_false;
  opAdjustClutchAbort_privDrive_pkDrive2p1_pkClutch(d.records.adjust.preparing_or_adjusting, &d.records.adjust.pump,
                                                    &d.records.adjust.motor, &d.records.adjust.engine,
                                                    d.records.adjust.found, d.records.adjust.preparing_or_adjusting,
                                                    &flag_1, &adj.pump, &adj.motor, &adj.engine, &flag_2);

  opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch(request[1], d.records.drain.valid, kcg_false, drive_fault,
                                                           enable, d.engine_running, oil, speed <= 0.5f, kcg_false,
                                                           50.0f, &d.records.drain_start);
  opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch(d.records.drain_start.active, in.high_pressure, d.pump_ma,
                                                        d.motor_ma, d.switching, engine_speed, d.clutch_ma, oil,
                                                        &d.records.drain);
  // The results become correction values: the fast drain's fill time and temperature, the fill point.
  kcg_real drain_values[FAST_DRAIN_STORED_VALUES] = {static_cast<kcg_real>(d.records.drain.fill_time),
                                                     d.records.drain.temperature};
  kcg_real fill_values[FAST_DRAIN_STORED_VALUES] = {d.records.adjust.clutch_current};
  kcg_int drain_cells[FAST_DRAIN_STORED_VALUES], fill_cells[FAST_DRAIN_STORED_VALUES];
  for (int i = 0; i < FAST_DRAIN_STORED_VALUES; ++i) {
    drain_cells[i] = kFastDrainFirstCell + i;
    fill_cells[i] = kFillPointFirstCell + i;
  }
  opClutchFastDrainSaveValue_privDrive_pkDrive2p1(d.records.drain.valid, drain_values, drain_cells,
                                                  &d.records.store[0]);
  opClutchFastDrainSaveValue_privDrive_pkDrive2p1(d.records.adjust.found, fill_values, fill_cells, &d.records.store[1]);

  // The gearshift state machine of the 2+1 drive steps toward the decided gear where the clutch
  // permits. Leaving the coupled state is the root's: the clutch is released for the shift up
  // (mode 1) and opened for the recoupling (mode 4).
  const kcg_tag_tGearshiftMode next = NextMode2p1(d.mode, d.target_mode);
  d.mode = next == d.mode
               ? d.mode
               : opGearshift_privDrive_pkDrive2p1_pkGearshift(d.mode, next, d.couple_state, speed, speed, d.mode);
  // A motor adjustment run holds the clutch open while it asks (R1); the first gear recouples after.
  const kcg_bool open_request = d.motor_adjust_run != 0 && d.records.motor_adjust.r1;
  if (d.mode == 1 || d.mode == 2) d.couple_state = COUPLE_RELEASED_MIN;
  if (open_request || (d.mode == 4 && d.couple_state == COUPLE_RELEASED_MIN)) d.couple_state = COUPLE_NOT_COUPLED;
  const kcg_real shift_speed = CREPMotSpdMaxG12 > 0.0f ? CREPMotSpdMaxG12 : 1.0f;
  const kcg_bool couple_request = !open_request && (d.mode == 4 || d.mode == 7 || d.mode == 0);
  opClutchProcess_privDrive_pkDrive2p1_pkClutch(d.couple_state, couple_request, speed / shift_speed * 100.0f,
                                                CDCltchCpleEPMot100Delay, d.clutch_ma, speed, &d.records.couple);
  d.couple_state = d.records.couple.state;
  // The fast drain's clutch influence takes precedence over the adjustment's.
  const kcg_bool drain_clutch = d.records.drain.clutch.active;
  opClutchSetCur_privDrive_pkDrive2p1_pkClutch(
      d.couple_state, speed, d.clutch_ma, CDDrCluImin, d.mode, kcg_false, drain_clutch || d.records.adjust.active,
      drain_clutch ? d.records.drain.clutch.value : d.records.adjust.clutch_current, &d.records.clutch_setter);
  d.clutch_ma = d.records.clutch_setter.current;
  d.switching = d.records.drain.switching || flag_2;
  d.adjust_running[0] = d.records.adjust.active || d.records.adjust.preparing_or_adjusting;
  d.adjust_running[1] = d.records.drain_start.active;
  Influences out{};
  out.pump = d.records.drain.pump.active ? d.records.drain.pump : adj.pump;
  out.motor = d.records.drain.motor.active ? d.records.drain.motor : adj.motor;
  out.engine = d.records.drain.engine.active ? d.records.drain.engine : adj.engine;
  return out;
}

// Shift monitoring of the shift-on-the-fly drive; its counters live in the persistence map.
void ShiftMonitoring(Context& c, RootTravelDrive& d) {
  const RootDriveInputs& in = d.in;
  if (!CXActDriveShiftOnFly) {
    d.bypass_valve = kcg_false;
    return;
  }
  const kcg_bool shifting = d.mode != d.target_mode && d.target_mode != 9;
  opGSRattleDetect_privDrive_pkDriveShiftOnFly(d.mode == 3 ? 100.0f : 0.0f, d.mode, Stored(c, kSlotRattleUp),
                                               Stored(c, kSlotRattleDown), in.switch_b, in.switch_a, &d.records.rattle);
  opCheckClutchSOF_privDrive_pkDriveShiftOnFly(
      d.mode, d.mode == 0, d.mode == 3, in.switch_a, in.switch_b, c.in.engine_speed, in.motor_speed, in.high_pressure,
      Stored(c, kSlotUncoupleA), Stored(c, kSlotUncoupleB), c.in.buzzer_acknowledge, &d.records.uncouple);
  opBypassPulse_privDrive_pkDriveShiftOnFly(shifting, &d.records.bypass);
  d.bypass_valve = d.records.bypass.valve;
  // Each shift direction's bypass phase is supervised on its own; a new phase restarts its check.
  const kcg_bool phase[2] = {shifting && d.target_mode == 3, shifting && d.target_mode == 0};
  for (int i = 0; i < 2; ++i) {
    if (!phase[i]) opBypassCheck_reset_privDrive_pkDriveShiftOnFly(&d.records.bypass_check[i]);
    opBypassCheck_privDrive_pkDriveShiftOnFly(phase[i] && d.records.bypass.valve, in.high_pressure,
                                              &d.records.bypass_check[i]);
  }
  opSoFSampleTrigger_privDrive_pkDriveShiftOnFly(d.mode == 3, Stored(c, kSlotShiftsUp), &d.records.sampling[0]);
  opSoFSampleTrigger_privDrive_pkDriveShiftOnFly(d.mode == 0, Stored(c, kSlotShiftsDown), &d.records.sampling[1]);
  d.output_speed_no_load =
      opOutputSpdNoLoad_privDrive_pkDriveShiftOnFly(d.motor_ma, c.in.engine_speed, kcg_false, d.pump_ma);
}

// The hydraulic motor: its adjustment runs, the roll-away and downhill roll-out, the factor choice
// and the high-pressure control; the result is the motor current.
void HydraulicMotor(Context& c, RootTravelDrive& d, const Influences& inf) {
  const RootDriveInputs& in = d.in;
  const kcg_real speed = std::fabs(c.in.travel_speed);
  const kcg_real engine_speed = c.in.engine_speed;
  const kcg_bool released = in.pedal <= 3.0f;
  // A run is selected by the service access's requests 3 (maximum current) and 4 (minimum current)
  // and reset when it is entered. Once it is back at its start it has ended: the run loops, so the
  // root leaves it until the service tool withdraws the request and asks again.
  const kcg_bool* request = c.sa.poke.adjust_request;
  if (!request[2] && !request[3]) d.motor_adjust_ended = kcg_false;
  if (d.motor_adjust_run != 0 && d.records.motor_adjust.at_start && d.motor_adjust_left_start)
    d.motor_adjust_ended = kcg_true;
  const kcg_int run = d.motor_adjust_ended ? 0 : request[2] ? 1 : request[3] ? 2 : 0;
  if (run != d.motor_adjust_run) {
    d.motor_adjust_run = run;
    d.motor_adjust_state = ADJ_EPMOT_START;
    d.motor_adjust_left_start = kcg_false;
    AdjustEpMot_reset_privDrive_pkEPMot(&d.records.motor_adjust);
    RisingEdge_reset_digital(&d.motor_result);
  }
  const outC_AdjustEpMot_privDrive_pkEPMot& a = d.records.motor_adjust;
  if (run != 0) {
    const bool max_run = run == 1;
    // Without the 2+1 clutch the drive counts as open as soon as the run asks for it.
    const kcg_tag_tCoupleState clutch = CXActDrive2p1 ? d.couple_state : a.r1 ? COUPLE_NOT_COUPLED : COUPLE_COUPLED;
    AdjustEpMot_privDrive_pkEPMot(d.motor_adjust_state, d.engine_running, kcg_false, clutch, d.motor_factor,
                                  max_run ? 100.0f : 30.0f, engine_speed, CRAdjEPMot_Diesel, in.motor_speed,
                                  ToInt(d.pump_ma), a.r3, max_run ? CRAdjEPMotImaxMotSpdDiff : CRAdjEPMotIminMotSpdDiff,
                                  max_run ? 680.0f : 380.0f, max_run ? 580.0f : 150.0f, max_run ? 10.0f : -10.0f,
                                  max_run ? 550.0f : 400.0f, max_run ? kcg_true : kcg_false, &d.records.motor_adjust);
    d.motor_adjust_state = a.state;
    d.motor_adjust_left_start = d.motor_adjust_left_start || !a.at_start;
    RisingEdge_digital(a.result_valid, &d.motor_result);
    CorrWrite_Real_QTX_Lib(max_run ? kMotorImaxCell : kMotorIminCell, a.current_value, d.motor_result.out);
  }
  const kcg_bool adjust_max = run == 1 && a.r2;
  const kcg_bool adjust_min = run == 2 && a.r2;
  d.adjust_running[2] = run == 1 && !a.at_start;
  d.adjust_running[3] = run == 2 && !a.at_start;

  opEPMotRollAway_privDrive_pkEPMot(speed, kcg_false, in.pedal, released, in.rolling_against, d.motor_factor, kcg_false,
                                    d.mode, kcg_false, in.high_pressure, &d.records.motor_roll_away);
  const kcg_bool speed_limit = d.records.vmax.limiting;
  opEPMotDwnHillRollOut_privDrive_pkEPMot(speed, released, speed_limit, engine_speed, d.motor_factor, in.acceleration,
                                          0.0f, d.records.vmax.second_factor, kcg_false, d.mode, kcg_false, kcg_false,
                                          kcg_false, &d.records.motor_roll_out);
  // Requests A, B, C by the gearshift mode; the speed-limit factor in the second gear of the 2+1 drive.
  const kcg_int m = d.mode;
  const kcg_bool group_a = m == 0 || m == 4 || m == 7;
  const kcg_bool group_b = m == 1 || m == 3 || m == 8;
  const kcg_bool group_c = m == 2 || m == 5 || m == 6;
  const kcg_bool limit_factor = m == 3 && speed_limit && CXActDrive2p1;
  const kcg_tag_tDirveRange range_ordinal = d.range >= 1 && d.range <= 5 ? d.range - 1 : 1;
  const kcg_real engine_demand = d.engine_demand_active ? d.engine_demand : CREngMaxSpeed;
  opChooseEPFactor_privDrive_pkEPMot(m, engine_speed, engine_demand, kcg_false, kcg_false, range_ordinal, group_a,
                                     group_b, group_c, adjust_min, adjust_max, d.records.motor_roll_away.active,
                                     d.records.motor_roll_out.active, limit_factor, d.records.vmax.first_factor,
                                     d.records.vmax.second_factor, 100.0f, d.records.motor_roll_away.factor,
                                     d.records.motor_roll_out.factor, 100.0f, d.records.vmax.second_factor, kcg_false,
                                     kcg_false, kcg_false, &d.records.motor_choice);
  opEPMotHiPressController_privDrive_pkEPMot(d.records.motor_choice.factor, speed, kcg_false, in.acceleration, m,
                                             kcg_false, kcg_false, in.high_pressure, &d.records.motor_high_pressure);
  d.motor_factor = ctl_clamp_real(Finite(d.records.motor_high_pressure.factor), 0.0f, 100.0f);
  d.motor_influence =
      opEPMotControlInfluence_privDrive_pkEPMot(kcg_false, d.records.motor_roll_out.active, group_c, group_b, group_a,
                                                adjust_max, d.records.motor_roll_away.active, limit_factor, adjust_min);
  kcg_real motor = CRDrEPMot2Imin + d.motor_factor / 100.0f * (CRDrEPMot2Imax - CRDrEPMot2Imin);
  if (run != 0 && a.state == ADJ_EPMOT_SEARCHING) motor = a.current_value;
  if (inf.motor.active) motor = inf.motor.value;
  d.motor_ma = Finite(motor);
}

// The pump: blocking limit, hand inch, rimpull, the designation and the sum of the factors, the
// current freeze around the shifts; the current goes to the side of the selected direction.
void Pump(Context& c, RootTravelDrive& d, const Influences& inf) {
  const RootDriveInputs& in = d.in;
  const kcg_real speed = std::fabs(c.in.travel_speed);
  const kcg_real engine_speed = c.in.engine_speed;
  const kcg_bool released = in.pedal <= 3.0f;
  // The root asks the engine for no raised idle at standstill, so the limit's standstill stage stays off.
  opPumpCalcBloc_privDrive_pkPump(speed, in.pedal, engine_speed, kcg_false, kcg_false, kcg_false, kcg_false, kcg_false,
                                  kcg_true, CDmachinSpecType, &d.records.pump_blocking);
  // The hand-inch lever reduces the pump only on machines that have it.
  opHandInch_privDrive_pkPump(in.hand_inch, in.hand_inch_fault, !CXHandInchEnable, CREngMinSpeed, engine_speed,
                              &d.records.hand_inch);
  const kcg_int hand_inch = CXHandInchEnable ? d.records.hand_inch.factor : 1000;
  opRimpull_privDrive_pkPump(in.rimpull_button, d.rimpull_level, speed, kcg_false, 0, &d.records.rimpull);
  d.rimpull_level = d.records.rimpull.level;
  // The normal product while a direction is selected; no pump (the alternative value 0) in neutral
  // and from the start of a shift up until the pump has come down to its minimum current; the
  // shift's values around a shift down.
  opDesigRamp_privDrive_pkPump(kcg_true, in.direction == DIRECTION_NEUTRAL, d.mode == 1, d.mode == 4,
                               in.direction != DIRECTION_NEUTRAL, kcg_false, kcg_false, ToInt(d.pump_ma),
                               ToInt(CRPumpMinCurrent), kcg_false, &d.records.pump_designation);
  const kcg_int vmax_pump = static_cast<kcg_int>(ctl_clamp_real(Finite(d.records.vmax.pump_factor), 0.0f, 1000.0f));
  opPumpSumFac_privDrive_pkPump(d.records.pump_blocking.limit, hand_inch, 0, 1000,
                                d.records.vmax.limiting ? vmax_pump : 1000, d.records.rimpull.factor, 0, 0, 1000,
                                kcg_false, kcg_false, kcg_false, d.records.pump_designation.d2,
                                d.records.pump_designation.d3, d.records.pump_designation.d1, &d.records.pump_sum);
  opDRampCF(in.direction == DIRECTION_NEUTRAL, CRPumpForceBackSockel1, CRPumpForceBackSockel2, CRPumpForceBackZiel1,
            CRPumpForceBackZiel2, 1000.0f, CDPumpForceBackTup, CDPumpForceBackTdwn, CDPumpForceBackTup2,
            CDPumpForceBackTdwn2, &d.records.pump_force_back);
  // The pedal asks for its share of the span; the factors and the inch pedal limit it.
  const kcg_real span = CRPumpMaxCurrent - CRPumpMinCurrent;
  const kcg_real factor = ctl_clamp_real(static_cast<kcg_real>(d.records.pump_sum.factor) / 1000.0f, 0.0f, 1.0f);
  const kcg_real share = ctl_clamp_real(in.pedal / 100.0f, 0.0f, factor) * (1.0f - in.inch_pedal / 100.0f);
  const kcg_real demand = CRPumpMinCurrent + span * share;
  opPumpCurFreeze_privDrive_pkPump(d.mode, demand, speed, CRPumpMinCurrent, in.high_pressure, in.acceleration,
                                   in.acceleration, released, kcg_false, in.rolling_against, speed < 0.5f,
                                   &d.records.pump_freeze);
  kcg_real pump = d.records.pump_freeze.pump_current;
  // A motor run's pump step (R3): full current while it runs, none while it unwinds, so that the
  // run sees the pump off before it lets the engine go.
  const kcg_bool motor_run_pump = d.motor_adjust_run != 0 && d.records.motor_adjust.r3;
  if (motor_run_pump) pump = d.records.motor_adjust.state == ADJ_EPMOT_UNWINDING ? 0.0f : CRPumpMaxCurrent;
  if (inf.pump.active) pump = inf.pump.value;
  d.pump_service = motor_run_pump || inf.pump.active;
  d.pump_ma = Finite(pump);
}

// Roll-away: the selected direction's watch and the neutral watch that asks for the park brake.
void RollAway(Context& c, RootTravelDrive& d) {
  const RootDriveInputs& in = d.in;
  const kcg_real speed = c.in.travel_speed;
  const kcg_tag_tDirection dirs[2] = {in.direction, DIRECTION_NEUTRAL};
  for (int i = 0; i < 2; ++i)
    opAvoidUnRollOut_privDrive(dirs[i], in.pedal, std::fabs(speed), in.inch_pedal, speed, kcg_false,
                               c.in.park_brake_closed, i == 0 || CXDCPBOnNeutralInch, in.high_pressure, 0,
                               c.in.engine_speed, 0.0f, d.motor_ma, &d.records.roll[i]);
  d.park_request = d.records.roll[1].park_request || d.records.pump_freeze.park_brake_request;
  d.park_request_edge = d.records.roll[1].park_request_edge;
  const kcg_tag_tRealState speed_state{std::fabs(speed), InputFaulty(c.input_guard, kInTravelSpeed)};
  opDirPersonInVicinityDir_privDrive(c.in.person_detected, &speed_state, 0, 0.0f, &d.records.stopping);
}

void WriteRetained(Context& c, const RootTravelDrive& d) {
  WritePersisted(c, kSlotGearStamp, d.records.gear_choice.date_stamp);
  if (!CXActDriveShiftOnFly) return;  // the counters' operators did not run
  WritePersisted(c, kSlotRattleUp, d.records.rattle.up_count);
  WritePersisted(c, kSlotRattleDown, d.records.rattle.down_count);
  WritePersisted(c, kSlotUncoupleA, d.records.uncouple.counter_a);
  WritePersisted(c, kSlotUncoupleB, d.records.uncouple.counter_b);
  WritePersisted(c, kSlotShiftsUp, d.records.sampling[0].count);
  WritePersisted(c, kSlotShiftsDown, d.records.sampling[1].count);
}

// A received J1939 value with its error flag: set while its group is timed out or the value is in
// the J1939 error or not-available range (above `valid_max` raw).
kcg_tag_tRealState Received(kcg_int raw, kcg_int valid_max, kcg_real scale, kcg_real offset, kcg_bool timed_out) {
  const kcg_bool bad = timed_out || raw < 0 || raw > valid_max;
  return {bad ? 0.0f : static_cast<kcg_real>(raw) * scale + offset, bad};
}

}  // namespace

void TravelDrive(Context& c) {
  RootTravelDrive& d = c.drive;
  ReadDriveInputs(c.in, d.records.roll[0].rolling, d.in);
  d.engine_running = c.engine_running.out;
  d.adjust_enable = d.engine_running && std::fabs(c.in.travel_speed) <= 0.5f;
  // The acceleration from the speed's gradient over six cycles: three cycles apart, three samples.
  calcGradient_root_signalFunction_6(c.in.travel_speed, &d.speed_gradient);
  const kcg_real cycle_s = static_cast<kcg_real>(GetCycleTimeMs()) / 1000.0f;
  d.in.acceleration = cycle_s > 0.0f ? d.speed_gradient.out / (9.0f * cycle_s) : 0.0f;
  GearDecision(c, d);
  const Influences inf = Clutch(c, d);
  ShiftMonitoring(c, d);
  HydraulicMotor(c, d, inf);
  Pump(c, d, inf);
  RollAway(c, d);
  // The engine speed the clutch runs ask for, else the motor run's target while it asks (R4).
  const kcg_bool motor_engine = d.motor_adjust_run != 0 && d.records.motor_adjust.r4;
  d.engine_demand_active = inf.engine.active || motor_engine;
  d.engine_demand = inf.engine.active ? Finite(inf.engine.value) : motor_engine ? Finite(CRAdjEPMot_Diesel) : 0.0f;
  opDriveDispGear_privDrive_privQTXDisplay(d.mode == 3 ? 2 : 1, d.motor_factor, &d.records.display_gear);
  if (CXRotateLightSeatBeltEnable)
    opRotateLight_pkSeatBeltSwPriv(d.in.seat_belt_closed, c.in.travel_speed, &d.records.beacon);
  WriteRetained(c, d);

  // A service run's pump current leaves on the forward side whatever the lever says.
  const kcg_bool service_pump = d.pump_service;
  PutReal(kRawPumpCurrents, d.in.direction == DIRECTION_FORWARD || service_pump ? d.pump_ma : 0.0f);
  PutReal(kRawPumpCurrents + 4, d.in.direction == DIRECTION_REVERSE && !service_pump ? d.pump_ma : 0.0f);
  PutReal(kRawMotorCurrent, d.motor_ma);
  PutReal(kRawClutchCurrent, static_cast<kcg_real>(d.clutch_ma));
  PutBool(kRawDriveOutputs, d.bypass_valve);
  PutBool(kRawDriveOutputs + 1, d.mode == 3);
  PutBool(kRawDriveOutputs + 2, CXRotateLightSeatBeltEnable && d.records.beacon.moving_with_open_switch);
  PutInt(kRawDriveDisplay, d.records.display_gear.gear);
  PutInt(kRawDriveDisplay + 4, d.range);
}

// CCVS every 100 ms: the wheel-based speed, the park brake and the clutch switch (open while the
// clutch does not carry); TSC1 every 10 ms while the drive asks the engine for a speed, and once
// more without override when it stops asking.
void ClutchAndEngineStatusSends(Context& c) {
  RootDriveSends& s = c.drive_sends;
  const RootTravelDrive& d = c.drive;
  const kcg_int line = CDCanLineEcu;
  opSendRate(kcg_true, 100, &s.ccvs_rate);
  const kcg_real speed = ctl_clamp_real(std::fabs(c.in.travel_speed), 0.0f, 250.0f);
  const kcg_int wheel_speed = static_cast<kcg_int>(speed * 256.0f);
  const kcg_int clutch_open = CXActDrive2p1 && d.couple_state != COUPLE_COUPLED ? 1 : 0;
  opSendCCVS_PGNs(s.ccvs_rate.send, line, 6, 0x21, 0, c.in.park_brake_closed ? 1 : 0, 0, 0, wheel_speed, 0, 0, 0,
                  clutch_open, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &s.ccvs);
  const kcg_bool ask = d.engine_demand_active;
  opSendRate(ask || s.tsc1_override, 10, &s.tsc1_rate);
  const kcg_bool send = s.tsc1_rate.send || (!ask && s.tsc1_override);
  const kcg_int rpm_raw = static_cast<kcg_int>(ctl_clamp_real(d.engine_demand, 0.0f, 8031.0f) / 0.125f);
  opSendTSC1_PGNs(send, line, 3, 0x21, ask ? 1 : 0, 0, 0, ask ? rpm_raw : 0xFFFF, 0xFF, &s.tsc1);
  if (send) s.tsc1_override = ask;
}

// The engine's groups this cycle, next to the other receivers of the dispatch.
void EngineReceivers(Context& c) {
  RootEngine& e = c.engine;
  const kcg_bool done = c.can_reader.done;
  opRcvEEC1_PGNs(done, &e.rx_eec1);
  opRcvEEC2_PGNs(done, &e.rx_eec2);
  opRcvET1_PGNs(done, &e.rx_et1);
  opRcvEFLP_PGNs(done, &e.rx_eflp);
  opRcvEIEC_PGNs(done, &e.rx_eiec);
}

// Each group supervised against its time-out on the run-time's millisecond clock; a timed-out
// group or a value in J1939's error range reaches the engine state as not available.
void EngineState(Context& c) {
  RootEngine& e = c.engine;
  const kcg_int now = ReadReal_ms_QTX_Lib();
  const kcg_bool received[ENGINE_SOURCES] = {e.rx_eec1.received, e.rx_eec2.received, e.rx_et1.received,
                                             e.rx_eflp.received, e.rx_eiec.received};
  const kcg_bool check[ENGINE_SOURCES] = {CXChkEngSpdTout, CXTimeoutCheckEEC2, CXTimeoutCheckET1, CXTimeoutCheckEFLP,
                                          CXTimeoutCheckEIEC};
  const kcg_int limit[ENGINE_SOURCES] = {CDDelayTimeoutECU, CDDelayTimeoutEEC2, CDDelayTimeoutET1, CDDelayTimeoutEFLP,
                                         CDDelayTimeoutEIEC};
  for (int i = 0; i < ENGINE_SOURCES; ++i) {
    if (e.first || !check[i] || received[i]) e.last_received[i] = now;
    e.timeout[i] = static_cast<int64_t>(now) - e.last_received[i] > limit[i];
  }
  e.first = kcg_false;
  // The engine control unit no longer heard (source address 0, abnormal update rate): raised while
  // any supervised group is overdue, with the first overdue group's number and time-out.
  static constexpr kcg_int kPgn[ENGINE_SOURCES] = {0xF004, 0xF003, 0xFEEE, 0xFEEF, 0xFEF6};
  int lost = -1;
  for (int i = ENGINE_SOURCES - 1; i >= 0; --i)
    if (e.timeout[i]) lost = i;
  msg_put_QTX_Lib(lost >= 0, kMsgEngineLost, group_applicat_QTX_Lib, subgroup_applicat_machine_QTX_Lib,
                  priority_10_error_QTX_Lib, lost >= 0 ? static_cast<kcg_real>(kPgn[lost]) : 0.0f,
                  lost >= 0 ? static_cast<kcg_real>(limit[lost]) : 0.0f, &e.lost_message);
  e.speed = Received(e.rx_eec1.engine_speed, 0xFAFF, 0.125f, 0.0f, e.timeout[0]);
  e.torque = Received(e.rx_eec1.actual_torque, 0xFA, 1.0f, -125.0f, e.timeout[0]);
  e.pedal = Received(e.rx_eec2.accelerator_pedal_1, 0xFA, 0.4f, 0.0f, e.timeout[1]);
  e.load = Received(e.rx_eec2.percent_load, 0xFA, 1.0f, 0.0f, e.timeout[1]);
  e.coolant = Received(e.rx_et1.coolant_temperature, 0xFA, 1.0f, -40.0f, e.timeout[2]);
  e.fuel_temperature = Received(e.rx_et1.fuel_temperature, 0xFA, 1.0f, -40.0f, e.timeout[2]);
  e.oil_pressure = Received(e.rx_eflp.oil_pressure, 0xFA, 0.04f, 0.0f, e.timeout[3]);       // bar
  e.air_filter = Received(e.rx_eiec.air_filter_pressure, 0xFA, 0.05f, 0.0f, e.timeout[4]);  // kPa
  e.running_bit = {static_cast<kcg_bool>(e.rx_eec1.starter_mode == 0), e.timeout[0]};
  const kcg_tag_tRealState none{0.0f, kcg_true};
  const kcg_bool running = c.engine_running.out;
  // Input 3 is the engine value idle needs below 0.8: the engine's accelerator pedal in percent,
  // so idle needs the pedal released. The status inputs 12 and 14 are the speed's and the
  // temperatures' time-outs; idle is not reported while a service run holds the engine speed.
  const kcg_real supply = c.in.supply_voltage;
  opEngineState(running, &e.oil_pressure, &e.pedal, &e.load, &e.speed, &e.torque, &e.running_bit, &none, &e.air_filter,
                &e.fuel_temperature, &e.coolant, e.timeout[0], kcg_false, e.timeout[2], kcg_false, supply > 18.0f,
                supply, c.in.engine_high_pressure, 0, c.drive.engine_demand_active, &e.state);
  const outC_opEngineState& s = e.state;
  const kcg_bool lamps[8] = {s.charge_indication,     s.oil_pressure_low,      s.over_speed_warning,
                             s.over_speed,            s.fuel_over_temperature, s.air_filter_restricted,
                             s.high_pressure_error,   s.idle};
  for (size_t i = 0; i < 8; ++i) PutBool(kRawEngineLamps + i, lamps[i]);
}

// The park brake: the conditions that close it, its state for the display and the override while
// the machine has that function. The remote control is not fitted: its inputs stay false.
void ParkBrake(Context& c) {
  RootParkBrake& p = c.park_brake;
  const RootInputs& in = c.in;
  const kcg_real speed = std::fabs(in.travel_speed);
  const kcg_real engine_speed = Finite(in.engine_speed);
  const kcg_bool running = c.engine_running.out;
  const kcg_bool lock_selected = RawBool(kRawParkBrakeKeys);
  const kcg_bool standstill_request = RawBool(kRawParkBrakeKeys + 1);

  // The override runs only on machines with the function; this machine has no override switch
  // and no request of its own, so only the load-moment system's mode can ask for it.
  if (CXParkBrakeOverride) {
    opSPBOverride_pkSPBOverride(kcg_false, kcg_false, c.safety.park_fnr_locked.latch, kcg_true, in.travel_speed, 0,
                                &c.safety.park_override);
    p.override_active = c.safety.park_override.override;
    p.any_message = c.safety.park_override.any_message;
  } else {
    p.override_active = kcg_false;
    p.any_message = kcg_false;
  }
  opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv(kcg_false, kcg_false, kcg_false, &c.safety.park_remote);
  p.remote_open = c.safety.park_remote.open;
  p.remote_close = c.safety.park_remote.close;
  p.remote_ended = c.safety.park_remote.remote_ended;
  opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv(in.travel_direction, &c.safety.park_fnr);
  p.fnr_switched = c.safety.park_fnr.out;
  opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv(running, kcg_false, &c.safety.park_start_stop);
  p.engine_stopped_pulse = c.safety.park_start_stop.out;
  p.close_engine_stalled = opSPBCloseEngSpd_pkSafetyParkBrake_pkSPB_priv(speed, engine_speed, p.override_active);
  // From key-on, after an engine stop, after the roll-away watch's request and while the driver
  // selects the lock, the brake stays closed until the driver presses the release with the lever in
  // neutral.
  const kcg_bool in_neutral = in.travel_direction == 0;
  opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv(p.engine_stopped_pulse || c.drive.park_request_edge, lock_selected,
                                                   in_neutral && in.park_brake_release, p.override_active,
                                                   &c.safety.park_fnr_locked);
  p.close_fnr_locked = c.safety.park_fnr_locked.latch;
  // The drive's sources: the gear error is code A, a failed speed sensor (a reading that was not a
  // number) code B.
  const kcg_int code_a = c.drive.records.gear_error.error ? 1 : 0;
  const kcg_int code_b = InputFaulty(c.input_guard, kInTravelSpeed) ? 1 : 0;
  opSPBLockCond_pkSafetyParkBrake_pkSPB_priv(in.travel_speed, running, engine_speed, code_a, code_b, 0,
                                             c.drive.park_request, standstill_request, p.close_fnr_locked,
                                             p.override_active, &c.safety.park_lock);
  p.lock_condition = c.safety.park_lock.out;
  p.close_silent = opSPBCloseSilent_pkSafetyParkBrake_pkSPB_priv(running, p.close_engine_stalled, p.remote_close);
  opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv(lock_selected, p.fnr_switched, &c.safety.park_symbol_blink);
  p.symbol = c.safety.park_symbol_blink.out;
  p.close = (p.lock_condition || p.close_silent || c.safety.park_check.CheckHoldBrake) && !p.remote_open;
  p.state = opSPBState_pkSafetyParkBrake_pkSPB_priv(p.close && !in.park_brake_closed, in.park_brake_closed, p.close,
                                                    c.safety.park_check.FailBrakeClosed, p.override_active);
  PutBool(kRawDriveOutputs + 3, p.close);
  PutInt(kRawDriveDisplay + 8, p.state);
}

void TravelDriveReset(RootTravelDrive& d) {
  d = RootTravelDrive{};
  d.couple_state = COUPLE_COUPLED;
  d.adjust_state = ADJ_CLUTCH_IDLE;
  d.motor_adjust_state = ADJ_EPMOT_START;
  d.range = 1;
  d.motor_factor = 100.0f;
  Start(&d.speed_gradient, calcGradient_init_root_signalFunction_6, calcGradient_reset_root_signalFunction_6);
  Start(&d.distance, DriveDistance_init_ValidatedFunctions, DriveDistance_reset_ValidatedFunctions);
  Start(&d.motor_result, RisingEdge_init_digital, RisingEdge_reset_digital);
  ctl_drive::Start(d.records);
}

void DriveSendsReset(RootDriveSends& s) {
  s = RootDriveSends{};
  Start(&s.ccvs_rate, opSendRate_init, opSendRate_reset);
  Start(&s.tsc1_rate, opSendRate_init, opSendRate_reset);
  Start(&s.ccvs, opSendCCVS_init_PGNs, opSendCCVS_reset_PGNs);
  Start(&s.tsc1, opSendTSC1_init_PGNs, opSendTSC1_reset_PGNs);
}

void EngineReset(RootEngine& e) {
  e = RootEngine{};
  e.first = kcg_true;
  Start(&e.rx_eec1, opRcvEEC1_init_PGNs, opRcvEEC1_reset_PGNs);
  Start(&e.rx_eec2, opRcvEEC2_init_PGNs, opRcvEEC2_reset_PGNs);
  Start(&e.rx_et1, opRcvET1_init_PGNs, opRcvET1_reset_PGNs);
  Start(&e.rx_eflp, opRcvEFLP_init_PGNs, opRcvEFLP_reset_PGNs);
  Start(&e.rx_eiec, opRcvEIEC_init_PGNs, opRcvEIEC_reset_PGNs);
  Start(&e.state, opEngineState_init, opEngineState_reset);
  Start(&e.lost_message, msg_put_init_QTX_Lib, msg_put_reset_QTX_Lib);
}

void ParkBrakeReset(RootParkBrake& p) { p = RootParkBrake{}; }

}  // namespace ctl_root
