// Shift-on-the-fly gear decision: gear choice with its cold-start lock, gear determination and
// gear error.
#include "drive/gear_decision.h"

#include <cstring>

#include "ctl/parameters.h"
#include "drive/drive_curve.h"
#include "operators/numeric.h"
#include "platform/qtx_values.h"

namespace {

// Applied to now minus date_stamp. Below 1800, warm follows the oil temperature alone. From 1800
// on, the driven distance decides.
constexpr kcg_int kStampValidS = 1800;
constexpr kcg_real kLockDistanceWarmKm = 0.01f;
constexpr kcg_real kMotorSpeedMaxDown = 2342.0f;
constexpr kcg_real kFullPedal = 99.0f;
constexpr kcg_real kThresholdRampRange = 10.0f;
constexpr kcg_real kMotorSpeedUpMargin = 200.0f;

bool ModeIs(kcg_tag_tGearshiftMode mode, kcg_int value) { return mode == value; }

}  // namespace

extern "C" {

// The three y values belong to x1, x2 and x3 in that order; opCurve_privDrive receives them as two
// parallel arrays, so both must keep length 3.
kcg_real opGSCurve3_privDrive_pkDriveShiftOnFly(kcg_real x, kcg_real x1, kcg_real x2, kcg_real x3, kcg_real y1,
                                                kcg_real y2, kcg_real y3) {
  const kcg_real xs[] = {x1, x2, x3};
  const kcg_real ys[] = {y1, y2, y3};
  return opCurve_privDrive(x, xs, ys, 3);
}

// ---- gear choice -------------------------------------------------------------------------------------

void opGSGearChoice_init_privDrive_pkDriveShiftOnFly(outC_opGSGearChoice_privDrive_pkDriveShiftOnFly *outC) {
  // The memset has to come before the sub-block inits, because it would otherwise wipe the state
  // they set up.
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  RisingEdge_init_digital(&outC->first_gear_edge);
  RisingEdgeWQT_init_ValidatedFunctions(&outC->locked_second_edge);
  FallingHysteresis_init_pwlinear_real(&outC->cold);
}

// The latch and the distance reference keep their old values here. The raised init flag makes the
// next cycle take a new reference and, unless an edge decides first, clear the latch.
void opGSGearChoice_reset_privDrive_pkDriveShiftOnFly(outC_opGSGearChoice_privDrive_pkDriveShiftOnFly *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->first_gear_edge);
  RisingEdgeWQT_reset_ValidatedFunctions(&outC->locked_second_edge);
  FallingHysteresis_reset_pwlinear_real(&outC->cold);
}

void opGSGearChoice_privDrive_pkDriveShiftOnFly(kcg_tag_tDirveRange range, kcg_real oil_temperature,
                                                kcg_tag_tGearshiftMode mode, kcg_real distance_km,
                                                kcg_int date_stamp, kcg_bool first_gear_request,
                                                outC_opGSGearChoice_privDrive_pkDriveShiftOnFly *outC) {
  const kcg_int now = GetDateTime_QTX_Lib();
  // The limits lie 2 degrees apart, so oil hovering around CRGSLockTempSoF does not toggle cold.
  // With a parameter of 30 they are 28 and 30.
  FallingHysteresis_pwlinear_real(CRGSLockTempSoF - 2.0f, oil_temperature, CRGSLockTempSoF, kcg_true, &outC->cold);
  const bool cold = outC->cold.out != 0;
  const bool first = outC->init != 0;
  // While the oil is cold the reference follows the odometer, which keeps distance_since_cold at
  // 0. Counting therefore starts from the last cold cycle, or from the first cycle after init or
  // reset.
  if (cold || first) outC->distance_reference = distance_km;
  outC->distance_since_cold = distance_km - outC->distance_reference;
  // The required distance runs from CRGSLockDistancekmSoF at 20 degrees to 0.01 km at 50 degrees;
  // at 35 degrees it is the mean of the two.
  const kcg_real lock_distance =
      Lut1D2Point_ValidatedFunctions(oil_temperature, 20.0f, 50.0f, CRGSLockDistancekmSoF, kLockDistanceWarmKm);
  // Decides warm only for an old stamp. With now at 5000, a stamp of 4000 gives 1000 and warm is
  // !cold; a stamp of 3000 gives 2000 and warm needs this distance.
  const bool reached = outC->distance_since_cold > lock_distance;
  // The stamp is taken from the calendar; its difference wraps rather than overflows.
  const bool warm = ctl_wrap_sub(now, date_stamp) >= kStampValidS ? reached : !cold;

  RisingEdge_digital(ModeIs(mode, 0), &outC->first_gear_edge);
  // Becomes true when a reason for first gear appears in mode 3, or when mode 3 is entered with
  // such a reason present. Both edge blocks run each cycle, outside the if chain, so they see
  // every change.
  RisingEdgeWQT_ValidatedFunctions(ModeIs(mode, 3) && (first_gear_request || !warm || range == 0),
                                   &outC->locked_second_edge);
  // Entering mode 0 clears the latch and has priority over setting it. With neither edge the latch
  // keeps its value, except on the first cycle, which clears it.
  if (outC->first_gear_edge.out) {
    outC->latch = kcg_false;
  } else if (outC->locked_second_edge.out) {
    outC->latch = kcg_true;
  } else if (first) {
    outC->latch = kcg_false;
  }
  outC->init = kcg_false;

  // The latch forces automatic and suppresses first_gear_held, so a reason for first gear arising
  // in mode 3 does not take effect until mode 0 is reached. The two outputs are never true
  // together, but both can be false, for example in range 2 with warm set and no request.
  outC->automatic = outC->latch || (!first_gear_request && warm && (range == 1 || range == 4));
  outC->first_gear_held = !outC->latch && (first_gear_request || range == 0 || !warm);
  outC->range_is_4 = range == 4;
  outC->automatic_copy = outC->automatic;
  outC->first_gear_held_copy = outC->first_gear_held;
  // The stamp moves to the current time in each cycle where the lock distance is exceeded;
  // otherwise the caller's value is passed through unchanged.
  outC->date_stamp = reached ? now : date_stamp;
}

// ---- gear determination --------------------------------------------------------------------------------

void opGSGearDetermine_init_privDrive_pkDriveShiftOnFly(outC_opGSGearDetermine_privDrive_pkDriveShiftOnFly *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  FallingEdge_init_digital(&outC->block_edge);
  TON_init_ValidatedFunctions(&outC->low_acceleration_wait);
  OffDelay_init(&outC->not_negative);
  TON_init_ValidatedFunctions(&outC->shift_down_delay);
  Ramp1Time_init(&outC->up_threshold);
  TON_init_ValidatedFunctions(&outC->down_enable_wait);
  Ramp1Time_init(&outC->down_threshold);
  TON_init_ValidatedFunctions(&outC->deceleration);
}

// second_gear_lock and shift_up_latch are not touched here; the next cycle sees init and rewrites
// both from its inputs.
void opGSGearDetermine_reset_privDrive_pkDriveShiftOnFly(outC_opGSGearDetermine_privDrive_pkDriveShiftOnFly *outC) {
  outC->init = kcg_true;
  FallingEdge_reset_digital(&outC->block_edge);
  TON_reset_ValidatedFunctions(&outC->low_acceleration_wait);
  OffDelay_reset(&outC->not_negative);
  TON_reset_ValidatedFunctions(&outC->shift_down_delay);
  Ramp1Time_reset(&outC->up_threshold);
  TON_reset_ValidatedFunctions(&outC->down_enable_wait);
  Ramp1Time_reset(&outC->down_threshold);
  TON_reset_ValidatedFunctions(&outC->deceleration);
}

// The down-shift side is worked out before the up-shift side because shift_down is one of the
// conditions that end shift_up_latch in the same cycle. The two unnamed inputs are ignored.
void opGSGearDetermine_privDrive_pkDriveShiftOnFly(
    kcg_bool engine_running, kcg_bool first_gear_held, kcg_bool automatic, kcg_tag_tGearshiftMode mode, kcg_real,
    kcg_real a, kcg_bool direction_flag, kcg_bool forced_down, kcg_real p, kcg_real v, kcg_bool up_block,
    kcg_real f, kcg_real n, kcg_tag_tGearshiftMode first_cycle_mode, kcg_bool push_condition, kcg_real,
    kcg_bool in_17, kcg_bool in_18, kcg_bool in_19, kcg_bool in_20, kcg_bool in_21, kcg_bool range_is_4,
    kcg_real high_pressure, outC_opGSGearDetermine_privDrive_pkDriveShiftOnFly *outC) {
  TON_ValidatedFunctions(a <= CRSwitchG21AccNeg, CDSwitchG21AccNegDelay, &outC->deceleration);
  const bool decel = outC->deceleration.out != 0;

  // Down-shift speed: while decelerating the threshold may rise by its whole range each cycle.
  const kcg_real target21 = opGSCurve3_privDrive_pkDriveShiftOnFly(
      p, CRSwitchMachspdG21AccPdlX1, CRSwitchMachspdG21AccPdlX2, CRSwitchMachspdG21AccPdlX3,
      decel ? CRSwitchMachspdG21Y1AccN : CRSwitchMachspdG21Y1, decel ? CRSwitchMachspdG21Y2AccN : CRSwitchMachspdG21Y2,
      CRSwitchMachspdG21Y3);
  // Only the rise is slowed, and only without sustained deceleration. A higher threshold makes a
  // down-shift easier, so a sudden change of p cannot trigger one at once, while a falling
  // threshold applies immediately.
  Ramp1Time(target21, decel ? 0 : CDSwMachspdG21RmpTup, 0, kThresholdRampRange, &outC->down_threshold);
  outC->speed_21 = v < outC->down_threshold.out;
  outC->factor_21 = f >= (decel ? CREPMotSwitchFacG21SOFAc : CREPMotSwitchFacG21SOF);

  const bool push = v < DRSwitchMachspdG21Push;
  TON_ValidatedFunctions(!direction_flag, CDRevActivDelaySwG2t1, &outC->down_enable_wait);
  outC->down_enable = outC->down_enable_wait.out || (push_condition && push);

  outC->factor_12 = f <= CREPMotSwitchFacG12SOF;
  const kcg_real target12 = opGSCurve3_privDrive_pkDriveShiftOnFly(
      p, CRSwitchMachspdG12AccPdlX1, CRSwitchMachspdG12AccPdlX2, CRSwitchMachspdG12AccPdlX3, CRSwitchMachspdG12Y1,
      CRSwitchMachspdG12Y2, CRSwitchMachspdG12Y3);
  // Mirror image of the down-shift ramp: a lower threshold makes an up-shift easier, so here the
  // fall is slowed and the rise is immediate.
  Ramp1Time(target12, 0, CDSwMachspdG12RmpTdown, kThresholdRampRange, &outC->up_threshold);
  outC->speed_12 = v > outC->up_threshold.out;

  const bool first = outC->init != 0;
  // range_is_4 sets the lock and wins over the release. Once range_is_4 is gone, the lock stays
  // until the engine runs and either v exceeds CRSwitchMachspdG21Y1AccN or push_condition meets
  // low pressure.
  if (first) {
    outC->second_gear_lock = kcg_false;
  } else if (range_is_4) {
    outC->second_gear_lock = kcg_true;
  } else if (engine_running &&
             (v > CRSwitchMachspdG21Y1AccN || (push_condition && high_pressure < DRDCGearF2DeactPress))) {
    outC->second_gear_lock = kcg_false;
  }

  // The permitted acceleration is interpolated over v from CRReverseAccToG1_Y1 at 0 to
  // CRReverseAccToG1_Y2 at 4; at v = 2 it is their mean.
  outC->acceleration_ok = a <= Lut1D2Point_ValidatedFunctions(v, 0.0f, 4.0f, CRReverseAccToG1_Y1, CRReverseAccToG1_Y2);

  // forced_down skips the mode, speed, factor and motor speed checks, but not the acceleration,
  // enable and lock conditions of the timer below.
  const bool down_wanted =
      forced_down || (ModeIs(mode, 3) && outC->speed_21 && outC->factor_21 && n <= kMotorSpeedMaxDown &&
                      ((v < CRSwitchMachspdG21Y1 && !in_21) || push || !in_18 || decel));
  // The whole condition must hold without a break for CDGearShiftSOF2to1Delay; a single false
  // cycle starts the wait again.
  TON_ValidatedFunctions(outC->acceleration_ok && outC->down_enable && !outC->second_gear_lock && down_wanted,
                         CDGearShiftSOF2to1Delay, &outC->shift_down_delay);
  outC->shift_down = outC->shift_down_delay.out;

  // The off-delay bridges short dips of a below zero, which would otherwise restart the
  // low-acceleration wait that follows.
  OffDelay(a >= 0.0f, CDSwitchG12AccLowNeDelay, &outC->not_negative);
  // Gives a second way to an up-shift: at full pedal with little acceleration left, the machine
  // may shift although v has not passed the ramped threshold.
  TON_ValidatedFunctions(outC->not_negative.out && p >= kFullPedal && v > CRSwitchMachspdG12AccLow &&
                             a <= CRSwitchG12AccLow,
                         CDSwitchG12AccLowDelay, &outC->low_acceleration_wait);

  FallingEdge_digital(in_20, &outC->block_edge);
  // There is no history on the first cycle, so the latch is taken from the gear already engaged:
  // range 4 with mode 3 starts with mode 3 requested.
  if (first) {
    outC->shift_up_latch = range_is_4 && first_cycle_mode == 3;
  } else {
    const bool early = p > CRSwitchG12AccPdlThrEarl && v > CRSwitchMachspdG12Y2 && a > CRSwitchG12AccHigh;
    const bool start = ModeIs(mode, 0) && automatic && outC->factor_12 &&
                       (outC->speed_12 || outC->low_acceleration_wait.out || early) &&
                       n <= CREPMotSpdMaxG12 - kMotorSpeedUpMargin && p >= CRSwitchG12AccPdlThr && !in_20 && !in_17 &&
                       !in_19 && !up_block && !forced_down;
    // up_block appears in both start and stop, so while it is set the latch is frozen in its
    // present state.
    const bool stop = !up_block && (outC->shift_down || outC->block_edge.out || (ModeIs(mode, 1) && in_17));
    // Start wins if both apply, for instance when in_20 has just fallen and the up-shift
    // conditions are already met.
    outC->shift_up_latch = start || (outC->shift_up_latch && !stop);
  }
  outC->init = kcg_false;

  outC->no_request = !first_gear_held && !automatic;
  // 9 stands for neither first_gear_held nor automatic and takes precedence over the latch.
  outC->requested_mode = outC->no_request ? 9 : outC->shift_up_latch ? 3 : 0;
  outC->requested_mode_copy = outC->requested_mode;
  outC->first_gear_held = first_gear_held;
  outC->mode_is_3 = ModeIs(mode, 3);
}

// ---- gear error ------------------------------------------------------------------------------------------

void opGSGearError_init_privDrive_pkDriveShiftOnFly(outC_opGSGearError_privDrive_pkDriveShiftOnFly *outC) {
  outC->error = kcg_false;
  outC->init = kcg_true;
  msg_put_IntInt_init_QTX_Lib(&outC->message);
  TON_init_ValidatedFunctions(&outC->delay);
}

// error is left standing until the next cycle, where the init flag forces it to false.
void opGSGearError_reset_privDrive_pkDriveShiftOnFly(outC_opGSGearError_privDrive_pkDriveShiftOnFly *outC) {
  outC->init = kcg_true;
  msg_put_IntInt_reset_QTX_Lib(&outC->message);
  TON_reset_ValidatedFunctions(&outC->delay);
}

void opGSGearError_privDrive_pkDriveShiftOnFly(kcg_bool inhibit, kcg_bool engine_running,
                                               kcg_tag_tGearshiftMode mode, kcg_bool switch_a, kcg_bool switch_b,
                                               kcg_real oil_temperature,
                                               outC_opGSGearError_privDrive_pkDriveShiftOnFly *outC) {
  // 6 s on cold oil down to 3 s from 20 degrees C.
  const kcg_real t = Limiter2_lut(oil_temperature == oil_temperature ? oil_temperature : 0.0f, 0.0f, 20.0f);
  // At 10 degrees the delay is 4500 ms. A NaN temperature fails the comparison with itself, is
  // replaced by 0 and so gets the full 6000 ms.
  const kcg_int delay = ctl_trunc_to_int(6000.0f - 3000.0f * t / 20.0f);
  // In modes 0 and 4 the one accepted switch state is a set with b clear; the other three
  // combinations start the delay.
  const bool condition = !inhibit && engine_running && (mode == 0 || mode == 4) && !(switch_a && !switch_b);
  TON_ValidatedFunctions(condition, delay, &outC->delay);
  // The error holds itself once set, even if the condition disappears; it takes an init or reset
  // to clear it.
  outC->error = !outC->init && (outC->error || outC->delay.out);
  outC->init = kcg_false;
  // Valid modes are shifted up by one so that 0 is left for a value outside 0 to 9; mode 3 is
  // reported as 4.
  const kcg_int shown_mode = mode >= 0 && mode <= 9 ? mode + 1 : 0;
  msg_put_IntInt_QTX_Lib(outC->error, GEAR_ERROR_MESSAGE, group_applicat_QTX_Lib, subgroup_applicat_drive_QTX_Lib,
                         priority_10_error_QTX_Lib, 2 * switch_a + switch_b, shown_mode, &outC->message);
}

}  // extern "C"
