// The main-task side of the controller's own weighing: smoothing of force and lift position into
// the calculation library, the fitness of the lift for weighing, the calibration lift's guidance
// and the evaluation request; and the decision that the weighed bucket was emptied.
#include <cmath>

#include "ctl/parameters.h"
#include "platform/qtx_values.h"
#include "weighing/weighing_operators.h"
#include "weighing_common.h"

namespace {

// Every cycle the smoothed force and lift position go through the calculation library, and its
// results together with the raw signals decide whether the lift can be recorded. An unfit or
// out-of-range lift sets a restart flag that reaches the library in the next call. Commands up to
// 9 use the caller's lift window, higher ones a guided sequence with its own limits; both share
// the same abort conditions and end in one edge-triggered evaluation request. The emptying
// decision keeps its own timers and integrator and gets load and validity as inputs.
constexpr kcg_int kEndStopMs = 500;
constexpr kcg_int kDoneHoldMs = 600;
constexpr kcg_int kSlowHoldMs = 485;
constexpr kcg_real kSlowLiftSpeed = 1.6f;
constexpr kcg_real kCheckSignalLimit = 20.0f;
constexpr kcg_int kFullStore = 498;
constexpr kcg_real kCalibrationEntryMargin = 7.0f;
constexpr kcg_real kLiftCommandFull = 95.0f;
constexpr kcg_real kCheckLiftLower = 40.0f, kCheckLiftUpper = 60.0f;

// Called only while the sequence is in, or falls back to, sub-state 0, so the limits stay fixed
// during a lift even if the command changes.
void SetCalibrationLimits(kcg_int command, outC_opCalcEstimation_WGHTAlgorithm *outC) {
  if (command < 200) {
    outC->lower_limit = CRWGHTCalLiftCylPercMin_WGHTAlgorithm;
    outC->upper_limit = CRWGHTCalLiftCylPercMax_WGHTAlgorithm;
  } else {
    outC->lower_limit = kCheckLiftLower;
    outC->upper_limit = kCheckLiftUpper;
  }
}

}  // namespace

extern "C" {

void opCalcEstimation_init_WGHTAlgorithm(outC_opCalcEstimation_WGHTAlgorithm *outC) {
  outC->estimate = 0;
  outC->estimate_valid = outC->recording_possible = outC->bucket_in_position = kcg_false;
  outC->held_estimate = 0;
  outC->evaluation_request = outC->calibration_abort = outC->estimator_done = outC->end_stop = kcg_false;
  outC->lift_speed = outC->minimum_force = outC->maximum_force = outC->bucket_change = 0.0f;
  outC->filtered_force = outC->filtered_position = outC->lift_command = 0.0f;
  outC->step_code = outC->sample_count = outC->library_status = 0;
  for (int i = 0; i < 3; ++i) outC->force_stages[i] = outC->position_stages[i] = 0.0f;
  outC->restart = outC->weighing_entry = outC->calibration_entry = kcg_false;
  outC->previous_mode = 0;
  outC->start_position = outC->lower_limit = outC->upper_limit = 0.0f;
  outC->sub_state = 0;
  opWghtCalcEstimation_init_WGHTCalc(&outC->library);
  TON_init_ValidatedFunctions(&outC->end_stop_timer);
  TOFF_init_ValidatedFunctions(&outC->done_hold);
  TOFF_init_ValidatedFunctions(&outC->slow_hold);
  RisingEdge_init_digital(&outC->request_edge);
  outC->init = kcg_true;
}

void opCalcEstimation_reset_WGHTAlgorithm(outC_opCalcEstimation_WGHTAlgorithm *outC) {
  // Outputs and the old sub-state survive a reset. The next call counts as the first one, which
  // restarts the smoothing, ignores the old restart flag and, for a command above 9, begins the
  // sequence again.
  outC->init = kcg_true;
  opWghtCalcEstimation_reset_WGHTCalc(&outC->library);
  TON_reset_ValidatedFunctions(&outC->end_stop_timer);
  TOFF_reset_ValidatedFunctions(&outC->done_hold);
  TOFF_reset_ValidatedFunctions(&outC->slow_hold);
  RisingEdge_reset_digital(&outC->request_edge);
}

void opCalcEstimation_WGHTAlgorithm(kcg_int command, kcg_real force, kcg_real lift_command, kcg_real check_signal,
                                    kcg_real lift_position, kcg_real bucket_position, kcg_real lift_speed,
                                    kcg_real end_stop_pressure, kcg_bool external_request, kcg_real window_lower,
                                    kcg_real window_upper, outC_opCalcEstimation_WGHTAlgorithm *outC) {
  const bool first = outC->init != 0;

  const kcg_real alpha = wght_ops::UnitFactor(CRWGHTAlgInputFltAlpha_WGHTAlgorithm);
  // Force and position share one factor and the same three stages, so both lag equally and still
  // belong together.
  outC->filtered_force = wght_ops::Smooth3(outC->force_stages, force, alpha, first);
  outC->filtered_position = wght_ops::Smooth3(outC->position_stages, lift_position, alpha, first);
  outC->lift_command = lift_command;

  const bool restart = !first && outC->restart != 0;
  // Commands 10 to 199 pass 3; everything else, including commands from 200 on, passes 1.
  const kcg_int divider = command >= 10 && command <= 199 ? 3 : 1;
  _wght_estimation_t &lib = outC->library;
  opWghtCalcEstimation_WGHTCalc(restart ? 1 : 0, divider, 20, &lib, outC->filtered_force, outC->filtered_position,
                                bucket_position, 0.0f, 0.0f, 0.0f);
  outC->estimate = lib.payload;
  outC->lift_speed = lib.lift_speed;
  outC->bucket_change = lib.spare;
  outC->minimum_force = lib.load_minimum;
  outC->maximum_force = lib.load_maximum;
  outC->estimator_done = lib.averaged ? kcg_true : kcg_false;
  outC->sample_count = lib.samples;
  outC->library_status = lib.status;

  // High pressure alone is not enough: the lift must also be standing or rising slowly for 500 ms.
  // This uses the measured lift_speed argument, while the slow check further down uses the
  // library's speed.
  TON_ValidatedFunctions(end_stop_pressure > CRWGHTAlgPCTOTThrHi_WGHTAlgorithm && lift_speed >= 0.0f &&
                             lift_speed <= CRWGHTAlgVMax4PCTOT_WGHTAlgorithm,
                         kEndStopMs, &outC->end_stop_timer);
  outC->end_stop = outC->end_stop_timer.out;

  // A spread that is not a number is not stable.
  const bool stable = outC->maximum_force - outC->minimum_force <= CRWGHTEstForceMaxDiff_WGHTAlgorithm;
  TOFF_ValidatedFunctions(outC->estimator_done, kDoneHoldMs, &outC->done_hold);
  outC->estimate_valid = CRWGHTEstLiftAngleSigMin_WGHTAlgorithm <= lift_position &&
                         lift_position <= CRWGHTEstLiftAngleSigMax_WGHTAlgorithm &&
                         bucket_position > CRWGHTEstBucketPosMin_WGHTAlgorithm && stable && !outC->end_stop &&
                         outC->done_hold.out;
  // Keeps the last valid estimate; the first call takes whatever is there so that the value is
  // defined.
  if (outC->estimate_valid || first) outC->held_estimate = outC->estimate;

  const kcg_int mode = command > 9 ? 1 : 0;
  if (mode != outC->previous_mode || (first && mode == 1)) {
    if (mode == 1)
      outC->calibration_entry = kcg_true;
    else
      outC->weighing_entry = kcg_true;
  }

  outC->bucket_in_position = bucket_position >= CRWGHTAlgBucketCylLenMin_WGHTAlgorithm;
  // The off-delay keeps the lift slow for another 485 ms after it has reached 1.6, so a recording
  // cannot begin right at the start of the movement.
  TOFF_ValidatedFunctions(outC->lift_speed < kSlowLiftSpeed, kSlowHoldMs, &outC->slow_hold);
  const bool slow = outC->slow_hold.out != 0;

  // A force or lift position that is not a finite number (a broken sensor) makes the lift unfit,
  // like a signal outside its limits: no recording and no request on it.
  const bool abort = !outC->bucket_in_position || !stable || outC->end_stop || !(check_signal >= -kCheckSignalLimit) ||
                     !(check_signal <= kCheckSignalLimit) ||
                     outC->bucket_change > CRWGHTEstBuckMaxChg_WGHTAlgorithm || slow || command == 0 ||
                     !std::isfinite(outC->filtered_position) || !std::isfinite(outC->filtered_force);

  const kcg_real position = outC->filtered_position;
  bool outside = false, trigger = false;
  outC->calibration_abort = kcg_false;
  if (mode == 0) {
    // The start follows the lift until two samples are there, so the travel compared below is
    // measured from the beginning of the recording.
    if (outC->sample_count < 2 || outC->weighing_entry) outC->start_position = position;
    outC->weighing_entry = kcg_false;
    const bool above = window_upper < position;
    const bool below = position < window_lower;
    outside = above || below;
    outC->step_code = above ? WGHT_STEP_ABOVE : (below ? WGHT_STEP_BELOW : WGHT_STEP_INSIDE);
    trigger = outC->sample_count >= kFullStore ||
              position - outC->start_position > CRWGHTAlgLiftAngleDelta_WGHTAlgorithm;
  } else {
    if (outC->calibration_entry) outC->sub_state = 0;
    outC->calibration_entry = kcg_false;
    const bool in_position = outC->bucket_in_position != 0;
    // The normal path is 0, 1, 5, 2, 3, 4: lift low enough, bucket in position, waiting for the
    // lower limit, recording, request, done. With the limits 40 and 60 the lift must first go down
    // to 33 or less, recording starts from 40 and ends at 60 or with a full store. In 0, 1 and 5
    // outside stays true, which keeps the library restarting until the lift really begins.
    switch (outC->sub_state) {
      case 0:
        outside = true;
        outC->step_code = 0;
        SetCalibrationLimits(command, outC);
        outC->sub_state = position <= outC->lower_limit - kCalibrationEntryMargin ? 1 : 0;
        break;
      case 1:
        outside = true;
        outC->step_code = in_position ? 2 : 1;
        outC->sub_state = in_position ? 5 : 1;
        break;
      case 5:
        outside = true;
        if (!in_position) {
          outC->step_code = 0;
          outC->sub_state = 0;
          SetCalibrationLimits(command, outC);
        } else {
          outC->step_code = 2;
          outC->sub_state = position < outC->lower_limit || abort ? 5 : 2;
        }
        break;
      case 2:
        outC->step_code = 3;
        // Tested before the lift command, so a lift that has reached its end is complete even if
        // the lever is let go in that cycle.
        if (outC->sample_count >= kFullStore || position >= outC->upper_limit) {
          outC->sub_state = 3;
        } else if (lift_command >= kLiftCommandFull && !abort) {
          outC->sub_state = 2;
        } else {
          // Releasing the lever below 95 or losing fitness sends the operator back to lowering the
          // lift; the abort output lasts one cycle.
          outC->sub_state = 0;
          outC->calibration_abort = kcg_true;
        }
        break;
      case 3:
        outC->step_code = 4;
        outC->sub_state = 4;
        trigger = true;
        break;
      default:
        // Sub-state 4 is left only when the command drops to 9 or below and then rises above 9
        // again.
        outC->step_code = 5;
        outC->sub_state = 4;
        break;
    }
  }
  outC->previous_mode = mode;

  outC->restart = outside || abort;
  outC->recording_possible = !outside && !abort;
  // Commands from 300 on need no lift and request at once. Only a rising edge counts, so changing
  // directly from 300 to 400 gives no second request; the command has to fall below 300 in
  // between.
  RisingEdge_digital(command >= 300 || (trigger && outC->recording_possible), &outC->request_edge);
  outC->evaluation_request = external_request || outC->request_edge.out;
  outC->init = kcg_false;
}

void opWGHTDumpCond_init_WGHTAlgorithm(outC_opWGHTDumpCond_WGHTAlgorithm *outC) {
  outC->emptied = kcg_false;
  outC->integral = 0.0f;
  TON_init_ValidatedFunctions(&outC->load_drop);
  TON_init_ValidatedFunctions(&outC->tipped);
  IntegrFwd_init_linear(&outC->integrator);
  outC->init = kcg_true;
}

void opWGHTDumpCond_reset_WGHTAlgorithm(outC_opWGHTDumpCond_WGHTAlgorithm *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->load_drop);
  TON_reset_ValidatedFunctions(&outC->tipped);
  IntegrFwd_reset_linear(&outC->integrator);
}

void opWGHTDumpCond_WGHTAlgorithm(kcg_real bucket_position, kcg_real dump_signal, kcg_int live_load,
                                  kcg_bool estimate_valid, kcg_int payload, kcg_bool reset_integral,
                                  outC_opWGHTDumpCond_WGHTAlgorithm *outC) {
  // Mode 1 looks for a positive integral, higher modes for a negative one, and 0 or less switches
  // this criterion off.
  const kcg_int mode = CDWGHTCC3DumpDetMode_WGHTAlgorithm;
  bool integral_criterion = false;
  if (mode > 0) {
    const kcg_real seconds = static_cast<kcg_real>(ProcessCycleTime_QTX_Lib()) * 0.001f;
    IntegrFwd_linear(dump_signal, reset_integral, seconds, -100000.0f, 100000.0f, &outC->integrator);
    outC->integral = outC->integrator.out;
    const kcg_real threshold = CRWGHTCC3DumpDetISumThr_WGHTAlgorithm;
    integral_criterion = mode == 1 ? outC->integral >= threshold : -outC->integral >= threshold;
  } else {
    outC->integral = 0.0f;
  }
  // With a payload of 9000 the live load has to stay below 3000 for 2 s, with a valid estimate
  // throughout; any interruption starts the time again.
  const kcg_int third = ctl_rt::SaturateToInt32(static_cast<kcg_real>(payload) * 0.333333333f);
  TON_ValidatedFunctions(CXEHLFDGeoCondition && estimate_valid && third > live_load, 2000, &outC->load_drop);
  TON_ValidatedFunctions(bucket_position <= CRWGHTAlgBucketCylLenDmp_WGHTAlgorithm, 500, &outC->tipped);
  outC->emptied = outC->tipped.out || outC->load_drop.out || integral_criterion;
  outC->init = kcg_false;
}

}  // extern "C"
