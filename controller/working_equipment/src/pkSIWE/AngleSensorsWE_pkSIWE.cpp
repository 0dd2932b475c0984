// Angle sensors of the working equipment: the redundant lift and bucket sensors (or the bucket
// cylinder's length sensor), their checks, the teach-in of the bucket sensors and the angles with a
// status code.
#include <cmath>

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "operators/numeric.h"
#include "platform/qtx_values.h"
#include "working_equipment/pkSIWE.h"

namespace {

constexpr kcg_real kHigh = 20400.0f, kLow = 3600.0f, kShort = 1000.0f;
// These bound the recorded extremes and also serve, swapped, as the start values of a recording:
// the maximum starts at the lower bound and the minimum at the upper one, so the first sample
// between them replaces both.
constexpr kcg_real kSpanMin = 4000.0f, kSpanMax = 20000.0f;
// What a sensor's extremes are written as when the run did not find them in range.
constexpr kcg_real kUnadjusted = ANGLE_UNADJUSTED;
constexpr kcg_int kRunMs = 30000;
constexpr kcg_int kMessageDelayMs = 1500;
constexpr kcg_int kStatusHoldMs = 250;
constexpr kcg_real kHalfPi = 1.57079632679489662f;

enum { LIFT = 0, BUCKET = 1 };

// Elements 0 and 1 are the lift pair, 2 and 3 the bucket pair. With a cylinder length sensor only
// element 2 is used for the bucket.
struct Signals {
  kcg_real value[4];
  kcg_bool valid[4];
};

// The set the machine's joystick equipment selects. A signal that is not a finite number is not
// valid, and stands as 0 so that nothing downstream computes with it.
Signals Select(const kcg_real a[4], const kcg_bool errors_a[4], kcg_bool available_a_1, kcg_bool available_a_2,
               const kcg_real b[4], kcg_bool available_b, const kcg_real c[4], const kcg_bool valid_c[4],
               kcg_bool select_b) {
  Signals s{};
  // The always-on-CM parameter forces set c. Otherwise set a takes precedence over set b, and c
  // remains when neither applies.
  const bool use_a = !CXWEAngleSensAlwaysOnCM && (CXJSEHUseJS3Buttons || CXJSEHUseJSMini);
  const bool use_b = !use_a && !CXWEAngleSensAlwaysOnCM && (CXMHUseMultileverContr || select_b);
  for (int i = 0; i < 4; ++i) {
    if (use_a) {
      s.value[i] = a[i];
      // Validity differs by set: a needs both availabilities and no error on the signal itself, b
      // has one flag for all four signals, and c brings a flag for each.
      s.valid[i] = !errors_a[i] && available_a_1 && available_a_2;
    } else if (use_b) {
      s.value[i] = b[i];
      s.valid[i] = available_b;
    } else {
      s.value[i] = c[i];
      s.valid[i] = valid_c[i];
    }
    if (!std::isfinite(s.value[i])) {
      s.value[i] = 0.0f;
      s.valid[i] = kcg_false;
    }
  }
  return s;
}

// One redundant pair through the crossed-sensor reader with the pair's parameter column.
void ReadPair(int pair, const Signals &s, kcg_bool request, kcg_bool enable,
              outC_ReadCrossedSensor_ValidatedFunctions *reader) {
  const int a = pair == LIFT ? 0 : 2;
  const kcg_int delay = CDCurrentSensErrorDelay;
  const bool lift = pair == LIFT;
  // Each pair uses eleven consecutive numbers, 0x3739 to 0x3743 for the lift and 0x3744 to 0x374E
  // for the bucket, so the blocks adjoin without overlapping. Shifting one base needs a check
  // against the other.
  const kcg_int base = lift ? 0x3739 : 0x3744;
  // The two signals of a pair are given opposite directions. For the lift they are fixed; for the
  // bucket a parameter decides which of the two is reversed.
  ReadCrossedSensor_ValidatedFunctions(
      s.value[a], s.value[a + 1], s.valid[a], s.valid[a + 1], kcg_true, kcg_true, kcg_true, kHigh, kLow, kShort,
      request, enable, kcg_false, lift ? CRWELiftAngleSig1Min : CRWEBuckAngleSig1Min,
      lift ? CRWELiftAngleSig2Min : CRWEBuckAngleSig2Min, lift ? CRWELiftAngleSig1Max : CRWEBuckAngleSig1Max,
      lift ? CRWELiftAngleSig2Max : CRWEBuckAngleSig2Max, ANGLE_UNADJUSTED, ANGLE_UNADJUSTED, kSpanMin,
      lift ? 10000.0f : 14000.0f, lift ? 14000.0f : 10000.0f, kSpanMax,
      lift ? kcg_false : CXWEGeo_BuckAngSigChgDir, lift ? kcg_true : !CXWEGeo_BuckAngSigChgDir, kcg_true, kcg_true,
      kcg_false, kcg_true, kcg_false, 15.0f, 15.0f, 0.0f, 100.0f, base, base + 1, base + 2, base + 3, base + 4,
      base + 5, base + 6, base + 7, base + 8, base + 9, base + 10, 0, lift ? 1986 : 1982, lift ? 1984 : 1980,
      lift ? 1987 : 1983, lift ? 1985 : 1981, kRunMs, delay, delay, delay, delay, delay,
      &subgroup_applicat_sensor_QTX_Lib, kcg_false, reader);
}

// A bucket status other than 0 or 1 always wins. Otherwise a non-zero lift status is shown: lift 1
// with bucket 0 gives 1, lift 0 with bucket 1 also gives 1, and two different faults give the
// bucket's.
kcg_int Combine(kcg_int lift_status, kcg_int bucket_status) {
  const bool bucket_good = bucket_status == 0 || bucket_status == 1;
  return (lift_status != 0 && bucket_good) ? lift_status : bucket_status;
}

// Resets most operators of mode zero. The status timer, the buzzer and the cylinder sensor are
// left to the callers, and the recordings, the held status and the window latch start afresh
// through mode0_first, so that flag must be set together with this call.
void ResetModeZero(outC_AngleSensorsWE_pkSIWE *outC) {
  ReadCrossedSensor_reset_ValidatedFunctions(&outC->lift);
  SensCheckRange_reset_ValidatedFunctions(&outC->range_1);
  SensCheckRange_reset_ValidatedFunctions(&outC->range_2);
  RisingEdge_reset_digital(&outC->request_edge);
  RisingEdge_reset_digital(&outC->run_start);
  FallingEdge_reset_digital(&outC->run_end);
  OffDelay_reset(&outC->permitted);
  OffDelay_reset(&outC->run_timer);
  msg_put_IntInt_reset_QTX_Lib(&outC->range_msg);
  msg_put_IntInt_reset_QTX_Lib(&outC->unadjusted_msg);
  msg_put_IntInt_reset_QTX_Lib(&outC->write_msg);
  msg_put_IntInt_reset_QTX_Lib(&outC->run_msg);
  OnOffDelay_reset_ValidatedFunctions(&outC->range_delay);
  OnOffDelay_reset_ValidatedFunctions(&outC->unadjusted_delay);
  OnOffDelay_reset_ValidatedFunctions(&outC->write_delay);
  CompareCrossedSensor_reset_ValidatedFunctions(&outC->comparison);
}

// Recording of one sensor's extremes while the run is on (and in its end cycle), with the lift
// angle at which each was last updated.
void Record(bool first, bool recording, kcg_real value, kcg_real lift_angle, AngleSensorRecording_pkSIWE *r) {
  // The old extremes are kept to detect a change, because the lift angle is stored only in a cycle
  // in which the extreme moves.
  const kcg_real old_min = r->minimum, old_max = r->maximum;
  if (recording) {
    const kcg_real prev_max = first ? kSpanMin : r->maximum;
    const kcg_real prev_min = first ? kSpanMax : r->minimum;
    r->maximum = value > prev_max ? value : prev_max;
    r->minimum = value < prev_min ? value : prev_min;
  } else {
    // Outside a run the extremes return to their start values, so each run begins empty. This also
    // counts as a change and overwrites the stored angles, which is why the caller must read them
    // in the end cycle.
    r->maximum = kSpanMin;
    r->minimum = kSpanMax;
  }
  if (r->minimum != old_min) {
    r->minimum_angle = lift_angle;
  } else if (first) {
    r->minimum_angle = 0.0f;
  }
  if (r->maximum != old_max) {
    r->maximum_angle = lift_angle;
  } else if (first) {
    r->maximum_angle = 0.0f;
  }
}

// The bounds are exclusive, and an untouched start value fails: a maximum still at 4000 is not
// above 10000. A minimum of 5000 with a maximum of 18000 passes; with a maximum of 9000 it does
// not.
bool InRange(const AngleSensorRecording_pkSIWE &r) {
  return r.maximum > 10000.0f && r.maximum < kSpanMax && r.minimum > kSpanMin && r.minimum < 14000.0f;
}

// The end-of-run writes of one sensor and its two latches.
void Conclude(bool first, bool end, AngleSensorRecording_pkSIWE *r, kcg_int max_cell, kcg_int min_cell) {
  const bool in_range = InRange(*r);
  // The write function is called in every cycle and takes the end flag as its trigger. One extreme
  // out of range marks both cells as unadjusted, so a half-valid pair is not stored.
  const kcg_int max_result = CorrWrite_Real_QTX_Lib(max_cell, in_range ? r->maximum : kUnadjusted, end);
  const kcg_int min_result = CorrWrite_Real_QTX_Lib(min_cell, in_range ? r->minimum : kUnadjusted, end);
  if (first) {
    r->write_error = kcg_false;
    r->range_failure = kcg_false;
    return;
  }
  // An error result latches in whatever cycle it arrives, and only the end of a run without an
  // error clears it.
  if (max_result > 0 || min_result > 0) {
    r->write_error = kcg_true;
  } else if (end) {
    r->write_error = kcg_false;
  }
  // Judged only at the end of a run, so a failure stands until a later run succeeds or the first
  // cycle after a reset clears it.
  if (end) r->range_failure = !in_range;
}

struct BucketPart {
  kcg_bool run;
  kcg_bool problem;
  kcg_int status;
};

// Checks both bucket sensors, runs the teach-in and compares the sensors to get one percentage and
// a status. Recording must precede the conclusion, which needs the extremes, and the conclusion
// must precede the comparison, which excludes sensors whose teach-in failed.
BucketPart BucketSensors(const Signals &s, bool first, kcg_bool adjust_request, kcg_real lift_angle,
                         outC_AngleSensorsWE_pkSIWE *outC) {
  const kcg_int delay = CDCurrentSensErrorDelay;
  SensCheckRange_ValidatedFunctions(s.value[2], s.valid[2], kcg_true, kcg_true, kcg_true, kHigh, kLow, kShort, 0x3744,
                                    0x3746, 0x3748, delay, delay, delay, &outC->range_1);
  SensCheckRange_ValidatedFunctions(s.value[3], s.valid[3], kcg_true, kcg_true, kcg_true, kHigh, kLow, kShort, 0x3745,
                                    0x3747, 0x3749, delay, delay, delay, &outC->range_2);
  const bool faulty_1 = !s.valid[2] || outC->range_1.fault;
  const bool faulty_2 = !s.valid[3] || outC->range_2.fault;
  const bool healthy = !faulty_1 && !faulty_2;

  RisingEdge_digital(adjust_request && healthy && outC->window_latch, &outC->run_start);
  OffDelay(outC->run_start.out, kRunMs, &outC->run_timer);
  // A run lasts at most 30 s and stops earlier when a sensor becomes faulty or the lift arm leaves
  // the window. Whichever happens, the fall gives one end cycle, in which the recorded extremes
  // are judged and written.
  const kcg_bool run = outC->run_timer.out && healthy && outC->window_latch;
  FallingEdge_digital(run, &outC->run_end);
  const bool end = outC->run_end.out != 0;

  // The end cycle still counts as recording; otherwise the extremes would be back at their start
  // values before Conclude reads them.
  Record(first, run || end, outC->range_1.value, lift_angle, &outC->sensor_1);
  Record(first, run || end, outC->range_2.value, lift_angle, &outC->sensor_2);
  Conclude(first, end, &outC->sensor_1, 1983, 1982);
  Conclude(first, end, &outC->sensor_2, 1981, 1980);

  // One unadjusted limit is enough to make the sensor unusable, since its scaling needs both.
  const bool unadjusted_1 = CRWEBuckAngleSig1Min == ANGLE_UNADJUSTED || CRWEBuckAngleSig1Max == ANGLE_UNADJUSTED;
  const bool unadjusted_2 = CRWEBuckAngleSig2Min == ANGLE_UNADJUSTED || CRWEBuckAngleSig2Max == ANGLE_UNADJUSTED;
  const AngleSensorRecording_pkSIWE &r1 = outC->sensor_1, &r2 = outC->sensor_2;

  // The allowed ranges packed as two 16-bit halves each, as the message text shows them.
  OnOffDelay_ValidatedFunctions(r1.range_failure || r2.range_failure, kMessageDelayMs, &outC->range_delay);
  // The first number is 4000 * 65536 + 14000 = 262158000 for the minimum, the second 10000 * 65536
  // + 20000 = 655380000 for the maximum. The bounds repeat those in InRange and must change with
  // them.
  msg_put_IntInt_QTX_Lib(outC->range_delay.out, BUCK_ANGLE_RANGE_MSG, group_applicat_QTX_Lib,
                         subgroup_applicat_sensor_QTX_Lib, priority_10_error_QTX_Lib,
                         ctl_wrap_add(ctl_wrap_mul(4000, 65536), 14000), ctl_wrap_add(ctl_wrap_mul(10000, 65536), 20000),
                         &outC->range_msg);
  OnOffDelay_ValidatedFunctions(unadjusted_1 || unadjusted_2, kMessageDelayMs, &outC->unadjusted_delay);
  msg_put_IntInt_QTX_Lib(outC->unadjusted_delay.out, BUCK_ANGLE_UNADJUSTED_MSG, group_applicat_QTX_Lib,
                         subgroup_applicat_sensor_QTX_Lib, priority_10_error_QTX_Lib, unadjusted_1, unadjusted_2,
                         &outC->unadjusted_msg);
  OnOffDelay_ValidatedFunctions(r1.write_error || r2.write_error, kMessageDelayMs, &outC->write_delay);
  msg_put_IntInt_QTX_Lib(outC->write_delay.out, BUCK_ANGLE_WRITE_MSG, group_applicat_QTX_Lib,
                         subgroup_applicat_sensor_QTX_Lib, priority_10_error_QTX_Lib, r1.write_error, r2.write_error,
                         &outC->write_msg);
  msg_put_IntInt_QTX_Lib(run, BUCK_ANGLE_RUN_MSG, group_applicat_QTX_Lib, subgroup_applicat_sensor_QTX_Lib,
                         priority_06_notice_QTX_Lib, 0, 0, &outC->run_msg);

  const bool problem_1 = r1.write_error || r1.range_failure || unadjusted_1;
  const bool problem_2 = r2.write_error || r2.range_failure || unadjusted_2;
  const bool problem = problem_1 || problem_2;
  // A sensor with a teach-in problem is passed as faulty, although its signal may be good, because
  // its limits cannot be relied on for the scaling to 0 to 100.
  CompareCrossedSensor_ValidatedFunctions(
      outC->range_1.value, problem_1 || faulty_1, outC->range_2.value, problem_2 || faulty_2, CRWEBuckAngleSig1Min,
      CRWEBuckAngleSig1Max, CXWEGeo_BuckAngSigChgDir, CRWEBuckAngleSig2Min, CRWEBuckAngleSig2Max,
      !CXWEGeo_BuckAngSigChgDir, 0.0f, 100.0f, kcg_true, kcg_true, 15.0f, kcg_true, BUCK_ANGLE_DIFFERENCE_MSG, delay,
      kcg_false, 0.0f, kcg_false, 0, 0, kcg_false, &outC->comparison);
  const outC_CompareCrossedSensor_ValidatedFunctions &cmp = outC->comparison;

  kcg_int status = 0;
  // The order sets the priority: a run hides a teach-in problem, and that hides sensor faults.
  // Status 1 means that one sensor is lost while the other still delivers, and it is treated as
  // good below.
  if (run) {
    status = ANGLE_STATUS_ADJUSTING;
  } else if (problem) {
    status = ANGLE_STATUS_ADJUST_PROBLEM;
  } else if (cmp.both_faulty || cmp.difference_level_1 || cmp.difference_level_2) {
    status = JS_STATUS_FAULT;
  } else if (cmp.one_faulty) {
    status = 1;
  }

  // Status changes must stand for 250 ms before they count; the value is held meanwhile.
  if (first) outC->held_status = status;
  TON_ValidatedFunctions(status != outC->held_status, kStatusHoldMs, &outC->status_timer);
  outC->status_hold = outC->status_timer.out;
  if (outC->status_hold) outC->held_status = status;
  const bool good_new = status == 0 || status == 1;
  const bool good_held = outC->held_status == 0 || outC->held_status == 1;
  // The percentage follows only while both the new and the held status are good. A fault of 100 ms
  // thus leaves the held status unchanged, yet the value freezes at once; after a longer fault it
  // waits until the good status has stood for 250 ms.
  if ((good_new && good_held) || first) outC->held_percent = std::isfinite(cmp.value) ? cmp.value : 0.0f;

  BuzzerRCS_ValidatedFunctionsPriv(adjust_request, run, problem, &outC->buzzer);
  outC->ack_signal = outC->buzzer.success_beep;
  outC->error_signal = outC->buzzer.failure_beep;
  outC->adjust_running = run;
  outC->adjust_angles_valid = end && !(r1.write_error && r1.range_failure && r2.write_error && r2.range_failure);
  if (outC->adjust_angles_valid) {
    // The sensors run in opposite directions, so the maximum of one and the minimum of the other
    // belong to the same bucket end. Their two lift angles are averaged: 0.50 and 0.54 rad give
    // 0.52.
    outC->adjust_angle_1 = (r1.maximum_angle + r2.minimum_angle) / 2.0f;
    outC->adjust_angle_2 = (r1.minimum_angle + r2.maximum_angle) / 2.0f;
  } else {
    outC->adjust_angle_1 = outC->adjust_angle_2 = 0.0f;
  }
  outC->bucket_difference = cmp.difference;
  return {run, problem, outC->held_status};
}

// Reads both pairs through the complete crossed-sensor reader, which also does their teach-in, and
// scales the percentages to radians. The window and teach-in outputs that belong to mode zero are
// cleared here, so no values from before a mode change remain.
void ModeOne(const Signals &s, kcg_bool lift_request, kcg_bool bucket_request, kcg_bool enable, kcg_real *lift_rad,
             kcg_real *bucket_rad, outC_AngleSensorsWE_pkSIWE *outC) {
  ReadPair(BUCKET, s, bucket_request, enable, &outC->bucket_k4);
  // The percentage is limited before scaling, so the bucket angle stays between its two geometry
  // parameters; the lift value is scaled as read.
  const kcg_real percent = ctl_clamp_real(outC->bucket_k4.value, 0.0f, 100.0f);
  ReadPair(LIFT, s, lift_request, enable, &outC->lift_k4);
  *lift_rad = outC->lift_k4.value * CRWEGeo_gammaMax * 0.01f;
  *bucket_rad = CRWEGeo_alpha_min + percent / 100.0f * (CRWEGeo_alpha_max - CRWEGeo_alpha_min);
  outC->lift_status = outC->lift_k4.status;
  outC->status = Combine(outC->lift_status, outC->bucket_k4.status);
  outC->lift_adjusting = outC->lift_k4.calibration_active;
  outC->bucket_adjusting = outC->bucket_k4.calibration_active;
  outC->ack_signal = outC->lift_k4.success_beep || outC->bucket_k4.success_beep;
  outC->error_signal = outC->lift_k4.failure_beep || outC->bucket_k4.failure_beep;
  outC->lift_difference = outC->lift_k4.difference;
  outC->bucket_difference = outC->bucket_k4.difference;
  outC->window_max = outC->window_opt = outC->deviation_below = outC->deviation_above = 0.0f;
  outC->above_window = outC->below_window = outC->adjust_mode = outC->adjust_running = kcg_false;
  outC->adjust_angles_valid = kcg_false;
  outC->adjust_angle_1 = outC->adjust_angle_2 = 0.0f;
}

// The steps build on each other: the lift angle decides the window, the window and a permission
// allow the bucket teach-in, and only then is the bucket read. The lift sensors must therefore be
// evaluated first.
void ModeZero(const Signals &s, kcg_bool lift_fitted, kcg_bool bucket_fitted, kcg_bool lift_request,
              kcg_bool bucket_request, kcg_bool enable, kcg_bool key_pulse, kcg_real *lift_rad, kcg_real *bucket_rad,
              outC_AngleSensorsWE_pkSIWE *outC) {
  const bool first = outC->mode0_first != 0;
  kcg_bool lift_ack = kcg_false, lift_err = kcg_false;
  if (lift_fitted) {
    ReadPair(LIFT, s, lift_request, enable, &outC->lift);
    *lift_rad = outC->lift.value * CRWEGeo_gammaMax * 0.01f;
    outC->lift_status = outC->lift.status;
    outC->lift_adjusting = outC->lift.calibration_active;
    outC->lift_difference = outC->lift.difference;
    lift_ack = outC->lift.success_beep;
    lift_err = outC->lift.failure_beep;
  } else {
    *lift_rad = 0.0f;
    outC->lift_status = JS_STATUS_NOT_FITTED;
    outC->lift_adjusting = kcg_false;
    outC->lift_difference = 0.0f;
  }

  const kcg_real gamma = *lift_rad;
  outC->above_window = gamma > CRWEGeo_gamma_adj + CRWEGeo_gamma_adj_delta_opt;
  outC->below_window = gamma < CRWEGeo_gamma_adj - CRWEGeo_gamma_adj_delta_opt;
  // The window has hysteresis, so small arm movements do not abort a run. With a target of 0.30,
  // an inner tolerance of 0.02 and an outer one of 0.05, the latch sets at 0.31, holds at 0.34 and
  // drops at 0.36. In the first cycle it is off even inside the window.
  if (first || outC->mode0_entry) {
    outC->window_latch = kcg_false;
  } else if (!outC->above_window && !outC->below_window) {
    outC->window_latch = kcg_true;
  } else if (gamma > CRWEGeo_gamma_adj + CRWEGeo_gamma_adj_delta_max ||
             gamma < CRWEGeo_gamma_adj - CRWEGeo_gamma_adj_delta_max) {
    outC->window_latch = kcg_false;
  }

  RisingEdge_digital(bucket_request, &outC->request_edge);
  // A new bucket request opens a 30 s period in which the key may start the run. It needs a lift
  // status of exactly 0, so a lift arm running on one sensor is not enough.
  OffDelay(enable && outC->lift_status == 0 && outC->request_edge.out, kRunMs, &outC->permitted);
  const kcg_bool adjust_request = outC->window_latch && key_pulse && outC->permitted.out;

  kcg_real bucket_value = 0.0f;
  kcg_int bucket_status = JS_STATUS_NOT_FITTED;
  // Defaults for the cases without bucket angle sensors; only BucketSensors sets these outputs to
  // anything else.
  outC->adjust_running = kcg_false;
  outC->ack_signal = outC->error_signal = kcg_false;
  outC->bucket_difference = 0.0f;
  outC->adjust_angles_valid = kcg_false;
  outC->adjust_angle_1 = outC->adjust_angle_2 = 0.0f;
  if (bucket_fitted && !CXWEBuckCylLengthSens) {
    const BucketPart part = BucketSensors(s, first, adjust_request, gamma, outC);
    bucket_status = part.status;
    // Linear between the two taught omegas: with 0.2 and 1.2 rad, 25 percent gives 0.45 rad. The
    // held percentage is used, so a fault freezes the angle.
    bucket_value = CREHAdjOmega1 + outC->held_percent / 100.0f * (CREHAdjOmega2 - CREHAdjOmega1);
  } else if (bucket_fitted) {
    BuckCylLengthSens_pkSIWEFunctions(s.value[2], &outC->cylinder);
    bucket_value = outC->cylinder.length;
    bucket_status = outC->cylinder.fault ? JS_STATUS_FAULT : 0;
  }
  *bucket_rad = bucket_value;

  // Reported from the permission onwards, before the key has started a run.
  outC->bucket_adjusting = outC->adjust_running || outC->permitted.out;
  outC->adjust_mode = outC->bucket_adjusting;
  // The lift beeps are merged only now because BucketSensors assigns both signals and would
  // overwrite them.
  outC->ack_signal = outC->ack_signal || lift_ack;
  outC->error_signal = outC->error_signal || lift_err;
  outC->window_max = RadToGrad_Trigonometrie(CRWEGeo_gamma_adj_delta_max);
  outC->window_opt = RadToGrad_Trigonometrie(CRWEGeo_gamma_adj_delta_opt);
  const kcg_real deviation = RadToGrad_Trigonometrie(gamma - CRWEGeo_gamma_adj);
  // At most one of the two is non-zero, and the lower one keeps its sign: 2 degrees under the
  // target gives -2 and 0.
  outC->deviation_below = deviation < 0.0f ? deviation : 0.0f;
  outC->deviation_above = deviation > 0.0f ? deviation : 0.0f;
  outC->status = Combine(outC->lift_status, bucket_status);
  // Both flags are cleared last, after the window latch and the bucket part have taken their start
  // values.
  outC->mode0_first = kcg_false;
  outC->mode0_entry = kcg_false;
}

}  // namespace

// Clears the whole structure first, so members not named below start at 0, and then calls the
// operators' own init functions. The clearing must stay in front, or it would wipe what they set.
void AngleSensorsWE_init_pkSIWE(outC_AngleSensorsWE_pkSIWE *outC) {
  *outC = outC_AngleSensorsWE_pkSIWE{};
  outC->mode0_first = outC->mode0_entry = outC->init = kcg_true;
  outC->sensor_1.minimum = outC->sensor_2.minimum = kSpanMax;
  outC->sensor_1.maximum = outC->sensor_2.maximum = kSpanMin;
  BuckCylLengthSens_init_pkSIWEFunctions(&outC->cylinder);
  ReadCrossedSensor_init_ValidatedFunctions(&outC->lift_k4);
  ReadCrossedSensor_init_ValidatedFunctions(&outC->bucket_k4);
  BuzzerRCS_init_ValidatedFunctionsPriv(&outC->buzzer);
  TON_init_ValidatedFunctions(&outC->status_timer);
  CompareCrossedSensor_init_ValidatedFunctions(&outC->comparison);
  msg_put_IntInt_init_QTX_Lib(&outC->range_msg);
  msg_put_IntInt_init_QTX_Lib(&outC->unadjusted_msg);
  msg_put_IntInt_init_QTX_Lib(&outC->write_msg);
  msg_put_IntInt_init_QTX_Lib(&outC->run_msg);
  OnOffDelay_init_ValidatedFunctions(&outC->range_delay);
  OnOffDelay_init_ValidatedFunctions(&outC->unadjusted_delay);
  OnOffDelay_init_ValidatedFunctions(&outC->write_delay);
  FallingEdge_init_digital(&outC->run_end);
  OffDelay_init(&outC->run_timer);
  RisingEdge_init_digital(&outC->run_start);
  DispButton_init_Display(&outC->key);
  OffDelay_init(&outC->permitted);
  RisingEdge_init_digital(&outC->request_edge);
  SensCheckRange_init_ValidatedFunctions(&outC->range_1);
  SensCheckRange_init_ValidatedFunctions(&outC->range_2);
  ReadCrossedSensor_init_ValidatedFunctions(&outC->lift);
}

// Outputs, recordings and held values survive; the flags set here make the next cycle replace the
// history that matters.
void AngleSensorsWE_reset_pkSIWE(outC_AngleSensorsWE_pkSIWE *outC) {
  outC->mode0_first = outC->mode0_entry = outC->init = kcg_true;
  BuckCylLengthSens_reset_pkSIWEFunctions(&outC->cylinder);
  ReadCrossedSensor_reset_ValidatedFunctions(&outC->lift_k4);
  ReadCrossedSensor_reset_ValidatedFunctions(&outC->bucket_k4);
  BuzzerRCS_reset_ValidatedFunctionsPriv(&outC->buzzer);
  TON_reset_ValidatedFunctions(&outC->status_timer);
  DispButton_reset_Display(&outC->key);
  ResetModeZero(outC);
}

// Selects one signal set, chooses the kinematics mode and lets ModeOne or ModeZero deliver both
// angles in radians, which are converted to degrees at the end. The display key is evaluated in
// either mode, so its edge state stays current, although only mode zero uses the pulse.
void AngleSensorsWE_pkSIWE(const kcg_real set_a[4], const kcg_bool errors_a[4], kcg_bool available_a_1,
                           kcg_bool available_a_2, const kcg_real set_b[4], kcg_bool available_b,
                           kcg_bool lift_fitted, kcg_bool bucket_fitted, kcg_bool lift_adjust_request,
                           kcg_bool bucket_adjust_request, kcg_bool adjust_enable, const kcg_real set_c[4],
                           const kcg_bool valid_c[4], kcg_bool select_b, kcg_int key,
                           outC_AngleSensorsWE_pkSIWE *outC) {
  const Signals s = Select(set_a, errors_a, available_a_1, available_a_2, set_b, available_b, set_c, valid_c, select_b);
  DispButton_Display(key, ANGLE_ADJUST_KEY, &outC->key);

  const kcg_int previous_mode = outC->init ? 0 : outC->mode;
  const kcg_int mode = CDWEGeo_KinematicsType == 4 ? 1 : 0;
  // The mode comes from a parameter that is read in every cycle. The operators of the mode being
  // entered have stood still, so they are reset here; otherwise old timers and edges would act in
  // the new mode.
  if (!outC->init && mode != previous_mode) {
    if (mode == 1) {
      ReadCrossedSensor_reset_ValidatedFunctions(&outC->lift_k4);
      ReadCrossedSensor_reset_ValidatedFunctions(&outC->bucket_k4);
    } else {
      outC->mode0_first = outC->mode0_entry = kcg_true;
      ResetModeZero(outC);
      TON_reset_ValidatedFunctions(&outC->status_timer);
      BuzzerRCS_reset_ValidatedFunctionsPriv(&outC->buzzer);
      BuckCylLengthSens_reset_pkSIWEFunctions(&outC->cylinder);
    }
  } else if (outC->init && mode == 1) {
    ReadCrossedSensor_reset_ValidatedFunctions(&outC->lift_k4);
    ReadCrossedSensor_reset_ValidatedFunctions(&outC->bucket_k4);
  }
  outC->init = kcg_false;
  outC->mode = mode;

  kcg_real lift_rad = 0.0f, bucket_rad = 0.0f;
  if (mode == 1) {
    ModeOne(s, lift_adjust_request, bucket_adjust_request, adjust_enable, &lift_rad, &bucket_rad, outC);
  } else {
    // Only the branch of the present mode runs, so the other mode's operators keep their state
    // unchanged.
    ModeZero(s, lift_fitted, bucket_fitted, lift_adjust_request, bucket_adjust_request, adjust_enable, outC->key.out,
             &lift_rad, &bucket_rad, outC);
  }
  // The readers hold their last good values; a value that is not a number never leaves here.
  if (!std::isfinite(lift_rad)) lift_rad = 0.0f;
  if (!std::isfinite(bucket_rad)) bucket_rad = 0.0f;
  outC->lift_angle = RadToGrad_Trigonometrie(lift_rad);
  outC->bucket_angle = RadToGrad_Trigonometrie(bucket_rad);
  // Zero when the lift angle and the offset add up to 90 degrees, negative below that: 0.3 rad
  // with an offset of 1.0 rad gives -0.2708 rad, about -15.5 degrees.
  outC->lift_to_horizontal = RadToGrad_Trigonometrie(lift_rad + CRWEGeo_wHA0 - kHalfPi);
}
