// Monitoring around a shift-on-the-fly gearshift: rattle bands, uncouple check, bypass pulses and
// their supervision, shift-statistics sampling and the no-load output speed.
#include "drive/shift_monitoring.h"

#include <cstring>
#include <initializer_list>

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "operators/numeric.h"
#include "operators/signal_shaping.h"

namespace {

// The comparison is strictly greater, so the fourth cycle in the band is the first that qualifies.
constexpr kcg_int kRattleCycles = 3;
constexpr kcg_int kUncoupledMs = 100;
constexpr kcg_int kInModeMs = 1000;
constexpr kcg_int kCheckMs = 50;
constexpr kcg_int kShortInterruptionMs = 40;
constexpr kcg_real kBypassPressureBar = 75.0f;
constexpr kcg_int kBypassPressureMs = 25;
// The lower limit keeps the modulo away from zero, which would make the remainder undefined.
constexpr kcg_int kModuloMin = 50;
constexpr kcg_int kModuloMax = 10000;
constexpr kcg_int kSampledPerBlock = 50;
constexpr kcg_real kMotorShareMarginMa = 30.0f;

// Both borders belong to the band, so the passed conditions, which compare strictly, cannot be
// true for a position inside it.
bool InBand(kcg_real position, kcg_real middle, kcg_real half) {
  return position >= middle - half && position <= middle + half;
}

// One rattle band: cycles spent in it since the last detection or the opposite mode; a detection
// once the shift has passed the band (or ended) after more than three cycles in it.
void RattleBand(bool in_band, bool restart, bool passed_or_ended, outC_Counter_pwlinear_int *cycles,
                outC_RisingEdge_digital *edge, kcg_bool *over_3, kcg_bool *detected) {
  // The current cycle is counted before the comparison. Outside the band 0 is added, so the count
  // survives leaving and re-entering the band until a restart.
  Counter_pwlinear_int(in_band ? 1 : 0, restart, cycles);
  *over_3 = cycles->count > kRattleCycles;
  // The edge runs in every cycle, whatever the count. Five cycles in the band followed by passing
  // it give one detection lasting one cycle; a pass after two cycles gives none, and staying
  // beyond the band does not repeat it.
  RisingEdge_digital(passed_or_ended, edge);
  *detected = *over_3 && edge->out;
}

// A switch that comes back within 40 ms of dropping out counts one short interruption.
kcg_int ShortInterruptions(bool sw, kcg_int counter, outC_RisingEdge_digital *rises, outC_FallingEdge_digital *falls,
                           outC_OffDelay *recent) {
  // The falling edge starts the off-delay and the later rising edge checks whether it still runs.
  // A first switch-on is not counted, since no drop-out preceded it. The new count is only
  // returned; keeping it is up to the caller.
  RisingEdge_digital(sw, rises);
  FallingEdge_digital(sw, falls);
  OffDelay(falls->out, kShortInterruptionMs, recent);
  return rises->out && recent->out ? ctl_wrap_add(counter, 1) : counter;
}

}  // namespace

extern "C" {

// ---- rattle detector ----------------------------------------------------------------------------------

void opGSRattleDetect_init_privDrive_pkDriveShiftOnFly(outC_opGSRattleDetect_privDrive_pkDriveShiftOnFly *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  RisingEdge_init_digital(&outC->up_edge);
  RisingEdge_init_digital(&outC->down_edge);
  Counter_init_pwlinear_int(&outC->up_cycles);
  Counter_init_pwlinear_int(&outC->down_cycles);
}

// The detected and passed flags are left alone here, because the next cycle masks them through the
// init flag.
void opGSRattleDetect_reset_privDrive_pkDriveShiftOnFly(outC_opGSRattleDetect_privDrive_pkDriveShiftOnFly *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->up_edge);
  RisingEdge_reset_digital(&outC->down_edge);
  Counter_reset_pwlinear_int(&outC->up_cycles);
  Counter_reset_pwlinear_int(&outC->down_cycles);
}

// Watches both shift directions in parallel. Mode 0 goes with the down band and mode 3 with the up
// band; in other modes the counts are neither restarted nor completed by passing, though the end
// inputs can still complete them.
void opGSRattleDetect_privDrive_pkDriveShiftOnFly(kcg_real position, kcg_tag_tGearshiftMode mode, kcg_int up_count,
                                                  kcg_int down_count, kcg_bool up_end, kcg_bool down_end,
                                                  outC_opGSRattleDetect_privDrive_pkDriveShiftOnFly *outC) {
  // The tolerance is the full width of the band: with 10 and a middle of 30 the band runs from 25
  // to 35.
  const kcg_real half = CRGSRattlePosTol * 0.5f;
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  // A detection restarts its counter one cycle later, so the count can still be reported in the
  // cycle of the detection.
  const bool previous_down = !first && outC->down_detected;
  const bool previous_up = !first && outC->up_detected;
  // Passing is remembered while the mode lasts, so a position that swings back into the band
  // causes no second edge.
  outC->down_passed = (!first && outC->down_passed && mode == 0) || (mode == 0 && position < CRGS21RattlePosMid - half);
  outC->up_passed = (!first && outC->up_passed && mode == 3) || (mode == 3 && position > CRGS12RattlePosMid + half);

  RattleBand(InBand(position, CRGS21RattlePosMid, half), previous_down || mode == 3, outC->down_passed || down_end,
             &outC->down_cycles, &outC->down_edge, &outC->down_over_3, &outC->down_detected);
  outC->in_up_band = InBand(position, CRGS12RattlePosMid, half);
  RattleBand(outC->in_up_band, previous_up || mode == 0, outC->up_passed || up_end, &outC->up_cycles,
             &outC->up_edge, &outC->up_over_3, &outC->up_detected);
  // The number of band cycles is handed out only in the cycle of a detection; otherwise the count
  // passed in is returned unchanged.
  outC->up_count = outC->up_detected ? outC->up_cycles.count : up_count;
  outC->down_count = outC->down_detected ? outC->down_cycles.count : down_count;
}

// ---- uncouple check -----------------------------------------------------------------------------------

void opCheckClutchSOF_init_privDrive_pkDriveShiftOnFly(outC_opCheckClutchSOF_privDrive_pkDriveShiftOnFly *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  for (outC_TON_ValidatedFunctions *t :
       {&outC->uncoupled, &outC->in_mode_0, &outC->in_mode_3, &outC->check_0, &outC->check_3})
    TON_init_ValidatedFunctions(t);
  msg_put_init_QTX_Lib(&outC->message_0);
  msg_put_init_QTX_Lib(&outC->message_3);
  for (outC_RisingEdge_digital *e : {&outC->a_rises, &outC->b_rises}) RisingEdge_init_digital(e);
  for (outC_FallingEdge_digital *e : {&outC->a_falls, &outC->b_falls, &outC->acknowledged}) FallingEdge_init_digital(e);
  OffDelay_init(&outC->a_recent);
  OffDelay_init(&outC->b_recent);
}

// The latches are not cleared here; the init flag keeps their old values out of the next cycle.
void opCheckClutchSOF_reset_privDrive_pkDriveShiftOnFly(outC_opCheckClutchSOF_privDrive_pkDriveShiftOnFly *outC) {
  outC->init = kcg_true;
  for (outC_TON_ValidatedFunctions *t :
       {&outC->uncoupled, &outC->in_mode_0, &outC->in_mode_3, &outC->check_0, &outC->check_3})
    TON_reset_ValidatedFunctions(t);
  msg_put_reset_QTX_Lib(&outC->message_0);
  msg_put_reset_QTX_Lib(&outC->message_3);
  for (outC_RisingEdge_digital *e : {&outC->a_rises, &outC->b_rises}) RisingEdge_reset_digital(e);
  for (outC_FallingEdge_digital *e : {&outC->a_falls, &outC->b_falls, &outC->acknowledged})
    FallingEdge_reset_digital(e);
  OffDelay_reset(&outC->a_recent);
  OffDelay_reset(&outC->b_recent);
}

// Reports a clutch that appears uncoupled although its shift side is active. Timers are chained, a
// fault needs both the switch check and the speed check, and latches hold it for the message until
// it is acknowledged.
void opCheckClutchSOF_privDrive_pkDriveShiftOnFly(kcg_tag_tGearshiftMode mode, kcg_bool down_active,
                                                  kcg_bool up_active, kcg_bool switch_a, kcg_bool switch_b,
                                                  kcg_real speed_1, kcg_real speed_2, kcg_real pressure,
                                                  kcg_int counter_a, kcg_int counter_b, kcg_bool acknowledge,
                                                  outC_opCheckClutchSOF_privDrive_pkDriveShiftOnFly *outC) {
  const kcg_real d = speed_1 - speed_2;
  // A large speed difference counts only at low pressure and only after 100 ms without
  // interruption.
  TON_ValidatedFunctions(ctl_abs_real(d) >= CRGearUncoupleChkRPMDiff && pressure < CRGearUncoupleChkPress,
                         kUncoupledMs, &outC->uncoupled);
  TON_ValidatedFunctions(mode == 0, kInModeMs, &outC->in_mode_0);
  TON_ValidatedFunctions(mode == 3, kInModeMs, &outC->in_mode_3);
  // The mode timer has to be evaluated first, since its output feeds this one. From entering mode
  // 0 a fault therefore takes at least 1000 + 50 ms; a switch that closes in between starts the 50
  // ms again.
  TON_ValidatedFunctions(CXGearUncoupleChkEnable && !switch_a && down_active && outC->in_mode_0.out, kCheckMs,
                         &outC->check_0);
  TON_ValidatedFunctions(CXGearUncoupleChkEnable && !switch_b && up_active && outC->in_mode_3.out, kCheckMs,
                         &outC->check_3);
  outC->fault_0 = outC->check_0.out && outC->uncoupled.out;
  outC->fault_3 = outC->check_3.out && outC->uncoupled.out;

  // The acknowledgement acts when it is withdrawn, not when it is given, so a permanently set
  // input never clears a latch.
  FallingEdge_digital(acknowledge, &outC->acknowledged);
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  // The fault is combined last and so wins over the acknowledgement: a latch stays set while its
  // cause persists.
  outC->latch_0 = (!first && outC->latch_0 && !outC->acknowledged.out) || outC->fault_0;
  outC->latch_3 = (!first && outC->latch_3 && !outC->acknowledged.out) || outC->fault_3;
  // Speed difference and pressure are this cycle's values, not those from the moment the latch was
  // set.
  msg_put_QTX_Lib(outC->latch_0, UNCOUPLE_FIRST_GEAR_MESSAGE, group_applicat_QTX_Lib, subgroup_applicat_drive_QTX_Lib,
                  priority_04_info_QTX_Lib, d, pressure, &outC->message_0);
  msg_put_QTX_Lib(outC->latch_3, UNCOUPLE_SECOND_GEAR_MESSAGE, group_applicat_QTX_Lib, subgroup_applicat_drive_QTX_Lib,
                  priority_04_info_QTX_Lib, d, pressure, &outC->message_3);

  // Interruptions are counted whether or not the uncouple check is enabled.
  outC->counter_a = ShortInterruptions(switch_a, counter_a, &outC->a_rises, &outC->a_falls, &outC->a_recent);
  outC->counter_b = ShortInterruptions(switch_b, counter_b, &outC->b_rises, &outC->b_falls, &outC->b_recent);
}

// ---- bypass pulses --------------------------------------------------------------------------------------

void opBlink_init_privDrive(outC_opBlink_privDrive *outC) { sysTimerVar_init(outC); }

void opBlink_reset_privDrive(outC_opBlink_privDrive *outC) { sysTimerVar_reset(outC); }

// The blink record is the system timer's own record, passed straight through, so init, reset and
// this call must all use the same timer.
void opBlink_privDrive(kcg_bool enable, kcg_int half_period, outC_opBlink_privDrive *outC) {
  sysTimerVar(enable, half_period, outC);
}

void opBypassPulse_init_privDrive_pkDriveShiftOnFly(outC_opBypassPulse_privDrive_pkDriveShiftOnFly *outC) {
  outC->valve = kcg_false;
  opBlink_init_privDrive(&outC->blink);
  OffDelay_init(&outC->pre_pulse);
  OffDelay_init(&outC->extension);
  FallingEdge_init_digital(&outC->shift_ends);
}

// The valve output needs no reset, as it is rewritten in every cycle without reading its old
// value.
void opBypassPulse_reset_privDrive_pkDriveShiftOnFly(outC_opBypassPulse_privDrive_pkDriveShiftOnFly *outC) {
  opBlink_reset_privDrive(&outC->blink);
  OffDelay_reset(&outC->pre_pulse);
  OffDelay_reset(&outC->extension);
  FallingEdge_reset_digital(&outC->shift_ends);
}

// Keeps the valve on during the shift, then adds a pause and a series of pulses. With a pre-pulse
// time of 100 ms and an extend time of 500 ms, the valve is off for the first 100 ms after the
// shift and pulses until 500 ms.
void opBypassPulse_privDrive_pkDriveShiftOnFly(kcg_bool shift_active,
                                               outC_opBypassPulse_privDrive_pkDriveShiftOnFly *outC) {
  FallingEdge_digital(shift_active, &outC->shift_ends);
  // An extend time of 0 switches off the pulses after the shift.
  const bool go = outC->shift_ends.out && CDBypassExtendTimeGS > 0;
  OffDelay(go, CDBypassPrePulsTimeGS, &outC->pre_pulse);
  OffDelay(go, CDBypassExtendTimeGS, &outC->extension);
  // One cycle time is taken off the pulse time, and the result is kept between 0 and the extend
  // time. A pulse time of 60 ms at a 10 ms cycle gives a half period of 50 ms; at a 100 ms cycle
  // it gives 0.
  const kcg_int room = ctl_wrap_sub(CDBypassPulseTimeGS, GetCycleTimeMs());
  const kcg_int pulse = room > 0 ? room : 0;
  const kcg_int half_period = CDBypassExtendTimeGS < pulse ? CDBypassExtendTimeGS : pulse;
  // Blinking needs the extension running and the pre-pulse pause over, so a pause as long as the
  // extension leaves no pulses.
  opBlink_privDrive(outC->extension.out && !outC->pre_pulse.out, half_period, &outC->blink);
  outC->valve = shift_active || outC->blink.out;
}

void opBypassCheck_init_privDrive_pkDriveShiftOnFly(outC_opBypassCheck_privDrive_pkDriveShiftOnFly *outC) {
  outC->fault = kcg_false;
  outC->init = kcg_true;
  outC->pressure_seen = kcg_false;
  TON_init_ValidatedFunctions(&outC->low_pressure);
  TON_init_ValidatedFunctions(&outC->check);
}

void opBypassCheck_reset_privDrive_pkDriveShiftOnFly(outC_opBypassCheck_privDrive_pkDriveShiftOnFly *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->low_pressure);
  TON_reset_ValidatedFunctions(&outC->check);
}

// Expects the pressure to drop while the bypass is active and reports a fault if that does not
// happen within CDBypassCheckDelay.
void opBypassCheck_privDrive_pkDriveShiftOnFly(kcg_bool bypass_active, kcg_real pressure,
                                               outC_opBypassCheck_privDrive_pkDriveShiftOnFly *outC) {
  TON_ValidatedFunctions(pressure <= kBypassPressureBar, kBypassPressureMs, &outC->low_pressure);
  // One drop of sufficient length is remembered until the next init or reset, and from then on the
  // check delay no longer runs. The first cycle always starts with nothing seen, which is why the
  // init flag is cleared only afterwards.
  outC->pressure_seen = !outC->init && (outC->pressure_seen || (outC->low_pressure.out && bypass_active));
  outC->init = kcg_false;
  TON_ValidatedFunctions(bypass_active && !outC->pressure_seen, CDBypassCheckDelay, &outC->check);
  outC->fault = outC->check.out;
}

// ---- shift statistics --------------------------------------------------------------------------------------

void opCntwInit_init_privDrive(outC_opCntwInit_privDrive *outC) {
  outC->count = 0;
  outC->init = kcg_true;
  Counter_init_pwlinear_int(&outC->counter);
  RisingEdge_init_digital(&outC->event_edge);
}

void opCntwInit_reset_privDrive(outC_opCntwInit_privDrive *outC) {
  outC->init = kcg_true;
  Counter_reset_pwlinear_int(&outC->counter);
  RisingEdge_reset_digital(&outC->event_edge);
}

// Continues a count from a given start value. With a start count of 120 the first cycle adds 120
// and the next event edge makes it 121.
void opCntwInit_privDrive(kcg_bool event, kcg_int start_count, outC_opCntwInit_privDrive *outC) {
  // The edge is evaluated in the first cycle too, though its result is not counted there, so an
  // event already present at the start is not counted one cycle later.
  RisingEdge_digital(event, &outC->event_edge);
  const kcg_int increment = outC->init ? start_count : (outC->event_edge.out ? 1 : 0);
  outC->init = kcg_false;
  Counter_pwlinear_int(increment, CXSoFGSCntReset, &outC->counter);
  outC->count = outC->counter.count;
}

void opSoFSampleTrigger_init_privDrive_pkDriveShiftOnFly(outC_opSoFSampleTrigger_privDrive_pkDriveShiftOnFly *outC) {
  outC->remainder = 0;
  outC->count = 0;
  outC->trigger = kcg_false;
  outC->init = kcg_true;
  outC->previous_remainder = 0;
  opCntwInit_init_privDrive(&outC->events);
}

void opSoFSampleTrigger_reset_privDrive_pkDriveShiftOnFly(
    outC_opSoFSampleTrigger_privDrive_pkDriveShiftOnFly *outC) {
  outC->init = kcg_true;
  opCntwInit_reset_privDrive(&outC->events);
}

// Selects which shifts are sampled: the count is divided into blocks of m shifts, and every third
// shift near the start of a block triggers.
void opSoFSampleTrigger_privDrive_pkDriveShiftOnFly(kcg_bool event, kcg_int start_count,
                                                    outC_opSoFSampleTrigger_privDrive_pkDriveShiftOnFly *outC) {
  opCntwInit_privDrive(event, start_count, &outC->events);
  outC->count = outC->events.count;
  // At the lower limit of 50 the remainder never exceeds 49, so the per-block limit has no effect
  // and sampling covers the whole block.
  const kcg_int m = MDDrSoFModulo < kModuloMin ? kModuloMin : MDDrSoFModulo > kModuloMax ? kModuloMax : MDDrSoFModulo;
  outC->remainder = outC->count % m;
  // In the first cycle the remainder is compared with itself, so a restored count that happens to
  // fit causes no trigger.
  const kcg_int previous = outC->init ? outC->remainder : outC->previous_remainder;
  outC->init = kcg_false;
  outC->previous_remainder = outC->remainder;
  // The change in remainder limits the trigger to one cycle per counted shift. With m = 200,
  // counts 200, 203 and 206 trigger, 204 does not, and 251 does not either: its remainder 51 is
  // divisible by 3 but above 50.
  outC->trigger = outC->remainder != previous && outC->remainder <= kSampledPerBlock && outC->remainder % 3 == 0;
}

// Estimates the output speed from the displacement ratio of pump and motor, each scaled by its
// current.
kcg_real opOutputSpdNoLoad_privDrive_pkDriveShiftOnFly(kcg_real motor_current, kcg_real engine_speed, kcg_bool,
                                                       kcg_real pump_current) {
  // The limited speed serves only the interpolation; the result below uses the engine speed as
  // passed in.
  const kcg_real n = Limiter2_lut(engine_speed, CREngMinSpeed, CREngMaxSpeed);
  const kcg_real span = CREngMaxSpeed - CREngMinSpeed;
  // Equal minimum and maximum speeds would divide by zero, so the lower curve end is used then.
  const kcg_real t = span == 0.0f ? 0.0f : (n - CREngMinSpeed) / span;
  // Limiting to 0..1 keeps currents outside the control range from giving a negative or oversized
  // displacement.
  const kcg_real motor_share = Limiter2_lut(
      DivSave_mathFunction(motor_current - CRDrEPMot2Imin, (CRDrEPMot2Imax - CRDrEPMot2Imin) - kMotorShareMarginMa),
      0.0f, 1.0f);
  // The current for full pump displacement depends on engine speed. With limits of 800 and 2200, a
  // speed of 1500 gives t = 0.5, and end values of 600 and 500 give 550.
  const kcg_real pump_full = CRPumpMaxCurrentNoLoadUL + t * (CRPumpMaxCurrentNoLoadOL - CRPumpMaxCurrentNoLoadUL);
  const kcg_real pump_share =
      Limiter2_lut(DivSave_mathFunction(pump_current - CRPumpMinCurrent, pump_full - CRPumpMinCurrent), 0.0f, 1.0f);
  // A motor share of 0 makes the divisor 0, hence the guarded division. With pump share 0.5,
  // CRPumpVgMax 100, 1500 rpm, CREpMotVgMax 200 and motor share 0.5 the result is 75000 / 100 =
  // 750.
  return DivSave_mathFunction(pump_share * CRPumpVgMax * engine_speed, CREpMotVgMax * motor_share);
}

}  // extern "C"
