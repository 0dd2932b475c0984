// Roll-away avoidance at standstill and the stopping time after a person-in-vicinity warning.
#include "drive/roll_away.h"

#include <cstring>

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "operators/numeric.h"
#include "platform/qtx_values.h"

namespace {

// Speeds below this count as slow, and the slow state outlasts a brief excursion above it by
// kSlowHoldMs, so speed noise does not restart the distance measurement.
constexpr kcg_real kSlowKmh = 0.8f;
constexpr kcg_int kSlowHoldMs = 100;
constexpr kcg_real kInchPressed = 85.0f;
constexpr kcg_real kAcceleratorReleased = 0.1f;
constexpr kcg_real kDirectionGuardRpm = 10.0f;
constexpr kcg_real kDrivingAccelerator = 30.0f;
constexpr kcg_real kDrivingPressure = 50.0f;
constexpr kcg_real kParkBrakeKmh = 3.0f;
constexpr kcg_int kParkRequestMs = 500;
constexpr kcg_real kWarningKmh = 5.0f;
constexpr kcg_real kStandstillKmh = 0.5f;

// A latch set once the distance has been exceeded for the delay, held until released. The release
// wins over the delay: the distance restarts only once rolling has ended, so a delay that kept
// the latch set would never let the hold pressure release the machine.
bool Latch(bool exceeded, bool held, bool released, outC_TON_ValidatedFunctions *wait) {
  // The delay is fed in every cycle, also while released, so its timing follows the exceeded
  // condition alone.
  TON_ValidatedFunctions(exceeded, CDDCAvoidUnRollOutDelay, wait);
  return (wait->out || held) && !released;
}

}  // namespace

extern "C" {

kcg_real opEPMotTorqToPress_privDrive(kcg_real torque, kcg_real motor_current) {
  // The share of motor displacement grows linearly with current and reaches 1 already 30 below
  // CRDrEPMot2Imax, because the divisor is shortened by that amount.
  const kcg_real share =
      DivSave_ValidatedFunctions(motor_current - CRDrEPMot2Imin, (CRDrEPMot2Imax - CRDrEPMot2Imin) - 30.0f);
  const kcg_real displacement = share * CREpMotVgMax * 1e-6f * 100000.0f;
  // Pressure is 2 pi times torque over displacement, plus a fixed 25. With share 0.5 and
  // CREpMotVgMax 100 the displacement term is 5, so a torque of 100 gives 628.3 / 5 + 25, about
  // 150.7.
  return DivSave_ValidatedFunctions(torque * 6.2831853f, displacement) + 25.0f;
}

void opAvoidUnRollOut_init_privDrive(outC_opAvoidUnRollOut_privDrive *outC) {
  // Clearing has to come before the nested inits, as it would otherwise wipe what they set up.
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  RisingEdge_init_digital(&outC->rolling_rises);
  RisingEdge_init_digital(&outC->neutral_inch);
  RisingEdge_init_digital(&outC->park_rises);
  OffDelay_init(&outC->slow);
  OffDelay_init(&outC->park_hold);
  TON_init_ValidatedFunctions(&outC->forward_wait);
  TON_init_ValidatedFunctions(&outC->backward_wait);
  FallingEdge_init_digital(&outC->rolling_ends);
  DriveDistance_init_ValidatedFunctions(&outC->travelled);
}

// Outputs keep their last values until the next cycle, where the init flag makes the operator
// ignore the old rolling state, extremes and latches.
void opAvoidUnRollOut_reset_privDrive(outC_opAvoidUnRollOut_privDrive *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->rolling_rises);
  RisingEdge_reset_digital(&outC->neutral_inch);
  RisingEdge_reset_digital(&outC->park_rises);
  OffDelay_reset(&outC->slow);
  OffDelay_reset(&outC->park_hold);
  TON_reset_ValidatedFunctions(&outC->forward_wait);
  TON_reset_ValidatedFunctions(&outC->backward_wait);
  FallingEdge_reset_digital(&outC->rolling_ends);
  DriveDistance_reset_ValidatedFunctions(&outC->travelled);
}

void opAvoidUnRollOut_privDrive(kcg_tag_tDirection direction, kcg_real accelerator, kcg_real machine_speed,
                                kcg_real inch_pedal, kcg_real signed_speed, kcg_bool release_flag,
                                kcg_bool park_blocker, kcg_bool enable, kcg_real high_pressure, kcg_int release_code,
                                kcg_real, kcg_real torque, kcg_real motor_current,
                                outC_opAvoidUnRollOut_privDrive *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  // The latches are only decided near the end of the cycle, so the steps before that work with the
  // rolling state of the previous cycle.
  const bool previous_rolling = !first && outC->rolling;
  const kcg_real previous_largest = first ? 0.0f : outC->largest;
  const kcg_real previous_smallest = first ? 0.0f : outC->smallest;
  if (first) outC->forward_latch = outC->backward_latch = kcg_false;

  OffDelay(machine_speed < kSlowKmh, kSlowHoldMs, &outC->slow);
  const bool slow = outC->slow.out != 0;
  // Monitoring needs a sign that the driver does not want to drive: inch pedal pressed,
  // accelerator released or neutral selected. Losing it restarts the measurement but does not by
  // itself clear a latch.
  outC->armed = slow && CXDCAvoidUnRollOut &&
                (inch_pedal > kInchPressed || accelerator < kAcceleratorReleased || direction == DIRECTION_NEUTRAL);

  FallingEdge_digital(previous_rolling, &outC->rolling_ends);
  const bool restart = !outC->armed || outC->rolling_ends.out;
  DriveDistance_ValidatedFunctions(signed_speed, restart, &outC->travelled);
  outC->distance = outC->travelled.distance;
  // The extremes include the current distance, so neither difference formed from them can be
  // negative.
  outC->smallest = restart ? 0.0f : (outC->distance < previous_smallest ? outC->distance : previous_smallest);
  outC->largest = restart ? 0.0f : (outC->distance > previous_largest ? outC->distance : previous_largest);
  // Rolling is measured from the last turning point, not from the start. If the distance goes 0,
  // -0.2, 0.1, the smallest is -0.2 and forward travel is 0.3, while backward travel is 0.
  bool forward = outC->distance - outC->smallest > CRDCAvoidUnRollOutDist;
  bool backward = outC->largest - outC->distance > CRDCAvoidUnRollOutDist;
  // Travel in the selected direction then does not even run the delay. The latch release below
  // covers that direction too, but a delay that had already expired would set the latch at once
  // when the direction is left.
  if (CREngMinSpeedDirSel > CREngMinSpeed + kDirectionGuardRpm) {
    forward = forward && direction != DIRECTION_FORWARD;
    backward = backward && direction != DIRECTION_REVERSE;
  }

  // Torque is captured once, in the cycle after a latch sets, and held while rolling lasts, so the
  // hold pressure does not follow later torque changes. It still follows the motor current, which
  // is read afresh each cycle.
  RisingEdge_digital(previous_rolling, &outC->rolling_rises);
  if (outC->rolling_rises.out) {
    outC->captured_torque = ctl_abs_real(torque);
  } else if (!previous_rolling) {
    outC->captured_torque = 0.0f;
  }
  outC->hold_pressure = DRDCAvoidUnRollOutPressOfs +
                        DRDCAvoidUnRollOutPressFac * opEPMotTorqToPress_privDrive(outC->captured_torque, motor_current);

  // Reaching the hold pressure releases only a latch from an earlier cycle. Without
  // previous_rolling the comparison would use a pressure based on zero torque and could block a
  // latch from ever setting.
  const bool release = release_flag || release_code != 0 ||
                       (accelerator > kDrivingAccelerator && high_pressure >= kDrivingPressure) ||
                       (high_pressure >= outC->hold_pressure && previous_rolling);
  // A selected direction releases only its own latch; rolling against it stays latched until one
  // of the common releases applies.
  outC->forward_latch = Latch(forward, outC->forward_latch, release || direction == DIRECTION_FORWARD,
                              &outC->forward_wait);
  outC->backward_latch = Latch(backward, outC->backward_latch, release || direction == DIRECTION_REVERSE,
                               &outC->backward_wait);
  outC->rolling = outC->forward_latch || outC->backward_latch;

  // Only the moment at which all conditions become true counts, so holding the pedal down in
  // neutral gives a single request.
  RisingEdge_digital(slow && CXDCPBOnNeutralInch && direction == DIRECTION_NEUTRAL &&
                         inch_pedal > DRDCAvoidUnRollOutInchPdl && !park_blocker && machine_speed < kParkBrakeKmh,
                     &outC->neutral_inch);
  // Stretches the one-cycle edge to a request of kParkRequestMs; leaving neutral ends it at once.
  OffDelay(outC->neutral_inch.out, kParkRequestMs, &outC->park_hold);
  outC->park_request = outC->park_hold.out && direction == DIRECTION_NEUTRAL;
  // The edge also appears when enable arrives while a request is already pending.
  RisingEdge_digital(enable && outC->park_request, &outC->park_rises);
  outC->park_request_edge = outC->park_rises.out;
}

void opDirPersonInVicinityDir_init_privDrive(outC_opDirPersonInVicinityDir_privDrive *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  RisingEdge_init_digital(&outC->warning_rises);
  RisingEdge_init_digital(&outC->standstill_rises);
}

void opDirPersonInVicinityDir_reset_privDrive(outC_opDirPersonInVicinityDir_privDrive *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->warning_rises);
  RisingEdge_reset_digital(&outC->standstill_rises);
}

// Measures the time from a warning at driving speed to standstill. A stamp of 0 means "not taken",
// and both stamps are dropped as soon as the warning ends.
void opDirPersonInVicinityDir_privDrive(kcg_bool pass_through, const kcg_tag_tRealState *speed, kcg_int value,
                                        kcg_real, outC_opDirPersonInVicinityDir_privDrive *outC) {
  const bool w = MXDirPersonInVicinityDir != 0;
  const kcg_real v = speed->value;
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  outC->pass_through = w ? kcg_false : pass_through;

  RisingEdge_digital(w, &outC->warning_rises);
  // Speed is judged only at the warning's rising edge: a warning that begins at 4 km/h starts no
  // measurement, even if the machine later exceeds 5.
  const bool start = outC->warning_rises.out && v >= kWarningKmh;
  if (!w || (first && !start)) {
    outC->warning_stamp = 0;
    outC->captured = 0;
  } else if (start) {
    outC->warning_stamp = ReadProz_ms_QTX_Lib();
    outC->captured = value;
  }
  // If the machine moves off and stops again under the same warning, the condition rises anew and
  // the standstill stamp moves to the later stop.
  RisingEdge_digital(w && outC->warning_stamp != 0 && v <= kStandstillKmh, &outC->standstill_rises);
  if (!w || (first && !outC->standstill_rises.out)) {
    outC->standstill_stamp = 0;
  } else if (outC->standstill_rises.out) {
    // With a warning stamp of 1000 and a standstill stamp of 3500 the stopping time becomes 2500
    // ms.
    outC->standstill_stamp = ReadProz_ms_QTX_Lib();
  }
  // Until standstill is stamped there is no stopping time yet (not the negated warning stamp);
  // the process clock may wrap between the two stamps.
  outC->stopping_time =
      outC->standstill_stamp != 0 ? ctl_wrap_sub(outC->standstill_stamp, outC->warning_stamp) : 0;
}

}  // extern "C"
