// Crossed-sensor evaluation: comparison, debounced status and calibration.
#include "operators/crossed_sensor.h"

#include "operators/signal_shaping.h"

namespace {

// Passed as the timer preset by the status debounce that both evaluations share, so a change
// affects the calibrating and the non-calibrating one alike.
constexpr kcg_int kStatusDebounceMs = 250;
// How far the end-of-calibration beep trails the end of the activity.
constexpr kcg_int kBeepDelayMs = 200;

// Brings one raw value onto the common output scale. An inverted sensor is handled by swapping the
// two output ends, not by changing the raw value: with outputs 0 and 100 its raw minimum maps to
// 100. Both sensors therefore become directly comparable, whichever way they run. With no_clamping
// the raw value reaches the scaling unlimited, so the result can leave the output range.
kcg_real ScaleSensor(kcg_real raw, kcg_real raw_minimum, kcg_real raw_maximum, bool inverted,
                     kcg_real output_at_minimum, kcg_real output_at_maximum, bool no_clamping) {
  const kcg_real v = no_clamping ? raw : Limiter2_lut(raw, raw_minimum, raw_maximum);
  const kcg_real y1 = inverted ? output_at_maximum : output_at_minimum;
  const kcg_real y2 = inverted ? output_at_minimum : output_at_maximum;
  return ScaleAIExtrapol_ValidatedFunctions(v, raw_minimum, raw_maximum, y1, y2);
}

// The fields the two comparisons share, in their common order.
struct ComparisonOutputs {
  // These point into the caller's record, so Combine writes its results there directly. The
  // callers fill the struct by position, and the two flags have the same type: swapping them would
  // still compile.
  kcg_real *value;
  kcg_bool *one_faulty;
  kcg_bool *both_faulty;
};

// Scales both sensors and combines them; returns whether both are usable.
bool Combine(kcg_real a, bool a_faulty, kcg_real b, bool b_faulty, kcg_real a_raw_minimum, kcg_real a_raw_maximum,
             bool a_inverted, kcg_real b_raw_minimum, kcg_real b_raw_maximum, bool b_inverted,
             kcg_real output_at_minimum, kcg_real output_at_maximum, bool single_sensor_allowed, bool no_clamping,
             const ComparisonOutputs &out, kcg_real *a_scaled, kcg_real *b_scaled) {
  *a_scaled = ScaleSensor(a, a_raw_minimum, a_raw_maximum, a_inverted, output_at_minimum, output_at_maximum,
                          no_clamping);
  *b_scaled = ScaleSensor(b, b_raw_minimum, b_raw_maximum, b_inverted, output_at_minimum, output_at_maximum,
                          no_clamping);
  *out.both_faulty = a_faulty && b_faulty;
  *out.one_faulty = a_faulty != b_faulty;
  // Both usable gives the mean, so 40 and 44 give 42. With one faulty the other is taken over
  // alone, if the caller allows it. Otherwise the value is 0, which the debounce later keeps from
  // reaching the output.
  if (!a_faulty && !b_faulty) {
    *out.value =
        static_cast<kcg_real>((static_cast<double>(*a_scaled) + static_cast<double>(*b_scaled)) * 0.5);
  } else if (a_faulty && !b_faulty && single_sensor_allowed) {
    *out.value = *b_scaled;
  } else if (b_faulty && !a_faulty && single_sensor_allowed) {
    *out.value = *a_scaled;
  } else {
    *out.value = 0.0f;
  }
  // False also when a single sensor is allowed and in use, because a difference needs two usable
  // readings.
  return !a_faulty && !b_faulty;
}

// Sorts the comparison's flags from worst to mildest. Level 1 counts as a mere limitation while
// level 2 is enabled above it; with level 2 disabled, level 1 is the highest step left and becomes
// a fault. In the same way one faulty sensor is a limitation if single operation is allowed, and a
// fault if not.
kcg_int EvaluationStatus(const outC_CompareCrossedSensor_ValidatedFunctions &c, bool single_sensor_allowed,
                         bool level_2_enable) {
  if (c.both_faulty || c.difference_level_2 || (c.one_faulty && !single_sensor_allowed) ||
      (c.difference_level_1 && !level_2_enable)) {
    return CROSSED_SENSOR_FAULT;
  }
  // Here a set level 1 implies that level 2 is enabled, and one faulty sensor implies that single
  // operation is allowed; the other cases have returned above.
  if (c.difference_level_1 || c.one_faulty) return CROSSED_SENSOR_LIMITED;
  return CROSSED_SENSOR_OK;
}

// Both calibration states and the fault count as not usable, so the output value is held during
// them.
bool Usable(kcg_int status) { return status == CROSSED_SENSOR_OK || status == CROSSED_SENSOR_LIMITED; }

// Lets one debounce serve two record types that have no common base. The pointers refer to fields
// of the caller's record, which keep the state from cycle to cycle. The callers fill it by
// position, so init and status_timer_expired must keep their order.
struct DebouncedFields {
  kcg_real *value;
  kcg_int *status;
  kcg_bool *init;
  kcg_bool *status_timer_expired;
  outC_TON_ValidatedFunctions *status_timer;
};

// A new status takes effect once it has lasted longer than 250 ms, then the
// timer starts afresh; the value holds while either status is not usable.
void DebounceStatus(kcg_int new_status, kcg_real comparison_value, const DebouncedFields &f) {
  // Read before the flag is cleared at the end, as the timer reset and the hold both depend on it.
  const bool first = *f.init != 0;
  // On the first cycle the new status counts as already stored. The timer then sees no difference,
  // and the status is taken at once instead of after the debounce time.
  const kcg_int stored = first ? new_status : *f.status;
  // The expiry is remembered from the previous cycle, so the timer is restarted one cycle after it
  // fired. Resetting it in the cycle it fires would be too early, because its output is still read
  // below. The restart must precede the timer call, so that a further change is timed from zero.
  if (!first && *f.status_timer_expired) TON_reset_ValidatedFunctions(f.status_timer);
  // What is timed is the difference from the stored status, not one particular new status. If OK
  // is stored and LIMITED is followed directly by FAULT, the input stays true throughout, and the
  // status present when the timer fires is the one taken over.
  TON_ValidatedFunctions(new_status != stored, kStatusDebounceMs, f.status_timer);
  *f.status_timer_expired = f.status_timer->out;
  *f.status = f.status_timer->out ? new_status : stored;
  // The undebounced status is checked too, so the value freezes in the very cycle a fault appears.
  // Example: the output is 42 and a fault makes the comparison value 0; the output stays 42
  // although the stored status is still OK. On recovery the new status is usable at once, but the
  // value stays held until the stored status has followed.
  const bool hold = !first && (!Usable(new_status) || !Usable(*f.status));
  // On the first cycle the value is written whatever the status, since there is no earlier one
  // worth holding.
  if (!hold) *f.value = comparison_value;
  *f.init = kcg_false;
}

// The comparison's flags and difference, as the evaluations report them.
template <typename Evaluation>
void CopyComparison(const outC_CompareCrossedSensor_ValidatedFunctions &c, Evaluation *outC) {
  // The comparison's value is left out on purpose of the debounce, which decides whether it may
  // replace the reported one.
  outC->difference_level_1 = c.difference_level_1;
  outC->difference_level_2 = c.difference_level_2;
  outC->one_faulty = c.one_faulty;
  outC->both_faulty = c.both_faulty;
  outC->difference = c.difference;
}

// The difference check's levels and difference, as the comparisons report them.
template <typename Comparison, typename Check>
void CopyLevels(const Check &d, Comparison *outC) {
  // Works for both check types, as it needs just these three fields. The fault flags are missing
  // here because Combine has already written them.
  outC->difference_level_1 = d.level_1;
  outC->difference_level_2 = d.level_2;
  outC->difference = d.difference;
}

// Called once per sensor: limits, enables of the checks and delays are shared, while codes and
// record are the sensor's own. The record carries state between cycles, so the two sensors must
// not share one.
void RangeCheck(kcg_real raw, kcg_bool enable, kcg_bool check_upper, kcg_bool check_lower, kcg_bool check_break,
                kcg_real upper_limit, kcg_real lower_limit, kcg_real break_limit, kcg_int upper_code,
                kcg_int lower_code, kcg_int break_code, kcg_int upper_delay, kcg_int lower_delay,
                kcg_int break_delay, outC_SensCheckRange_ValidatedFunctions *outC) {
  SensCheckRange_ValidatedFunctions(raw, enable, check_upper, check_lower, check_break, upper_limit, lower_limit,
                                    break_limit, upper_code, lower_code, break_code, upper_delay, lower_delay,
                                    break_delay, outC);
}

}  // namespace

extern "C" {

void CompareCrossedSensor_init_ValidatedFunctions(outC_CompareCrossedSensor_ValidatedFunctions *outC) {
  outC->value = 0.0f;
  outC->difference_level_1 = kcg_false;
  outC->difference_level_2 = kcg_false;
  outC->one_faulty = kcg_false;
  outC->both_faulty = kcg_false;
  outC->difference = 0.0f;
  DiffCheck_init_ValidatedFunctionsPriv(&outC->difference_check);
}

// The outputs keep their last values until the next cycle recomputes them; the state that must
// start afresh lies in the difference check.
void CompareCrossedSensor_reset_ValidatedFunctions(outC_CompareCrossedSensor_ValidatedFunctions *outC) {
  DiffCheck_reset_ValidatedFunctionsPriv(&outC->difference_check);
}

// Scales both sensors, combines them into one value and then checks how far they lie apart. The
// order matters: the check takes the scaled values and the usability that Combine produces.
// Because the difference is formed after scaling, the level differences are in output units, not
// raw units.
void CompareCrossedSensor_ValidatedFunctions(
    kcg_real a, kcg_bool a_faulty, kcg_real b, kcg_bool b_faulty, kcg_real a_raw_minimum, kcg_real a_raw_maximum,
    kcg_bool a_inverted, kcg_real b_raw_minimum, kcg_real b_raw_maximum, kcg_bool b_inverted,
    kcg_real output_at_minimum, kcg_real output_at_maximum, kcg_bool single_sensor_allowed,
    kcg_bool level_1_enable, kcg_real level_1_difference, kcg_bool level_1_message_enable, kcg_int level_1_code,
    kcg_int level_1_delay, kcg_bool level_2_enable, kcg_real level_2_difference, kcg_bool level_2_message_enable,
    kcg_int level_2_code, kcg_int level_2_delay, kcg_bool no_clamping,
    outC_CompareCrossedSensor_ValidatedFunctions *outC) {
  kcg_real as, bs;
  const bool both_usable = Combine(a, a_faulty, b, b_faulty, a_raw_minimum, a_raw_maximum, a_inverted,
                                   b_raw_minimum, b_raw_maximum, b_inverted, output_at_minimum, output_at_maximum,
                                   single_sensor_allowed, no_clamping,
                                   {&outC->value, &outC->one_faulty, &outC->both_faulty}, &as, &bs);
  outC_DiffCheck_ValidatedFunctionsPriv &d = outC->difference_check;
  // Both levels are disabled unless both sensors are usable, so a faulty reading cannot raise a
  // difference as well. The check is still called in that case, because an operator that is not
  // called does not advance. Mind the argument order: level 1 takes delay before code, level 2
  // code before delay, and both are integers.
  DiffCheck_ValidatedFunctionsPriv(as, bs, level_1_enable && both_usable, level_1_difference, level_1_delay,
                                   level_1_code, level_1_message_enable, level_2_enable && both_usable,
                                   level_2_difference, level_2_code, level_2_delay, level_2_message_enable, &d);
  CopyLevels(d, outC);
}

void CompCrossSensorVarDiff_init_ValidatedFunctions(outC_CompCrossSensorVarDiff_ValidatedFunctions *outC) {
  outC->value = 0.0f;
  outC->difference_level_1 = kcg_false;
  outC->difference_level_2 = kcg_false;
  outC->one_faulty = kcg_false;
  outC->both_faulty = kcg_false;
  outC->difference = 0.0f;
  DiffCheckVarDiff_init_ValidatedFunctionsPriv(&outC->difference_check);
}

// As with the fixed-difference comparison, the outputs stay as they are until the next cycle.
void CompCrossSensorVarDiff_reset_ValidatedFunctions(outC_CompCrossSensorVarDiff_ValidatedFunctions *outC) {
  DiffCheckVarDiff_reset_ValidatedFunctionsPriv(&outC->difference_check);
}

// Differs from CompareCrossedSensor in the difference check alone: each level has one difference
// for the centre and one for the ends in place of a single one.
void CompCrossSensorVarDiff_ValidatedFunctions(
    kcg_real a, kcg_bool a_faulty, kcg_real b, kcg_bool b_faulty, kcg_real a_raw_minimum, kcg_real a_raw_maximum,
    kcg_bool a_inverted, kcg_real b_raw_minimum, kcg_real b_raw_maximum, kcg_bool b_inverted,
    kcg_real output_at_minimum, kcg_real output_at_maximum, kcg_bool single_sensor_allowed,
    kcg_bool level_1_enable, kcg_real level_1_centre, kcg_real level_1_ends, kcg_bool level_1_message_enable,
    kcg_int level_1_code, kcg_int level_1_delay, kcg_bool level_2_enable, kcg_real level_2_centre,
    kcg_real level_2_ends, kcg_bool level_2_message_enable, kcg_int level_2_code, kcg_int level_2_delay,
    kcg_bool no_clamping, outC_CompCrossSensorVarDiff_ValidatedFunctions *outC) {
  kcg_real as, bs;
  const bool both_usable = Combine(a, a_faulty, b, b_faulty, a_raw_minimum, a_raw_maximum, a_inverted,
                                   b_raw_minimum, b_raw_maximum, b_inverted, output_at_minimum, output_at_maximum,
                                   single_sensor_allowed, no_clamping,
                                   {&outC->value, &outC->one_faulty, &outC->both_faulty}, &as, &bs);
  outC_DiffCheckVarDiff_ValidatedFunctionsPriv &d = outC->difference_check;
  // The output ends go along with the scaled values, so the check knows where in the range they
  // lie. As above, level 1 passes delay before code and level 2 code before delay.
  DiffCheckVarDiff_ValidatedFunctionsPriv(as, bs, output_at_minimum, output_at_maximum, level_1_enable && both_usable,
                                          level_1_centre, level_1_ends, level_1_delay, level_1_code,
                                          level_1_message_enable, level_2_enable && both_usable, level_2_centre,
                                          level_2_ends, level_2_code, level_2_delay, level_2_message_enable, &d);
  CopyLevels(d, outC);
}

void ReadCrossedSensorNoAdj_init_ValidatedFunctions(outC_ReadCrossedSensorNoAdj_ValidatedFunctions *outC) {
  outC->value = 0.0f;
  outC->difference_level_1 = kcg_false;
  outC->difference_level_2 = kcg_false;
  outC->one_faulty = kcg_false;
  outC->both_faulty = kcg_false;
  outC->difference = 0.0f;
  // A starting value for readers before the first cycle; that cycle replaces it with the evaluated
  // status without debounce.
  outC->status = CROSSED_SENSOR_OK;
  outC->init = kcg_true;
  outC->status_timer_expired = kcg_false;
  TON_init_ValidatedFunctions(&outC->status_timer);
  CompareCrossedSensor_init_ValidatedFunctions(&outC->comparison);
  SensCheckRange_init_ValidatedFunctions(&outC->range_check_b);
  SensCheckRange_init_ValidatedFunctions(&outC->range_check_a);
}

// The flag status_timer_expired may stay as it is, because the debounce ignores it on the first
// cycle and then rewrites it. Outputs also keep their last values until then.
void ReadCrossedSensorNoAdj_reset_ValidatedFunctions(outC_ReadCrossedSensorNoAdj_ValidatedFunctions *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->status_timer);
  CompareCrossedSensor_reset_ValidatedFunctions(&outC->comparison);
  SensCheckRange_reset_ValidatedFunctions(&outC->range_check_b);
  SensCheckRange_reset_ValidatedFunctions(&outC->range_check_a);
}

// Runs range check, comparison and status debounce in that order, each stage using the results of
// the one before in the same cycle. The raw ranges for scaling come straight from the caller, with
// no calibration in between.
void ReadCrossedSensorNoAdj_ValidatedFunctions(
    kcg_real a_raw, kcg_real b_raw, kcg_bool a_enable, kcg_bool b_enable, kcg_bool check_upper,
    kcg_bool check_lower, kcg_bool check_break, kcg_real upper_limit, kcg_real lower_limit, kcg_real break_limit,
    kcg_real a_raw_minimum, kcg_real b_raw_minimum, kcg_real a_raw_maximum, kcg_real b_raw_maximum,
    kcg_real output_at_minimum, kcg_real output_at_maximum, kcg_bool a_inverted, kcg_bool b_inverted,
    kcg_bool single_sensor_allowed, kcg_bool level_1_enable, kcg_bool level_2_enable,
    kcg_bool level_1_message_enable, kcg_bool level_2_message_enable, kcg_real level_1_difference,
    kcg_real level_2_difference, kcg_int upper_code_a, kcg_int upper_code_b, kcg_int lower_code_a,
    kcg_int lower_code_b, kcg_int break_code_a, kcg_int break_code_b, kcg_int level_1_code, kcg_int level_2_code,
    kcg_int upper_delay, kcg_int lower_delay, kcg_int break_delay, kcg_int level_1_delay, kcg_int level_2_delay,
    kcg_bool no_clamping, outC_ReadCrossedSensorNoAdj_ValidatedFunctions *outC) {
  // Runs for a disabled sensor as well, with the enable passed in, so the check's record is kept
  // up to date.
  RangeCheck(a_raw, a_enable, check_upper, check_lower, check_break, upper_limit, lower_limit, break_limit,
             upper_code_a, lower_code_a, break_code_a, upper_delay, lower_delay, break_delay, &outC->range_check_a);
  RangeCheck(b_raw, b_enable, check_upper, check_lower, check_break, upper_limit, lower_limit, break_limit,
             upper_code_b, lower_code_b, break_code_b, upper_delay, lower_delay, break_delay, &outC->range_check_b);
  const outC_SensCheckRange_ValidatedFunctions &ra = outC->range_check_a;
  const outC_SensCheckRange_ValidatedFunctions &rb = outC->range_check_b;
  outC_CompareCrossedSensor_ValidatedFunctions &c = outC->comparison;
  // A disabled sensor is treated like a faulty one. With one disabled, the result is LIMITED if
  // single operation is allowed and FAULT if not; with both disabled it is FAULT. The values
  // compared are those the range checks hand on, not the raw inputs.
  CompareCrossedSensor_ValidatedFunctions(
      ra.value, !a_enable || ra.fault, rb.value, !b_enable || rb.fault, a_raw_minimum, a_raw_maximum, a_inverted,
      b_raw_minimum, b_raw_maximum, b_inverted, output_at_minimum, output_at_maximum, single_sensor_allowed,
      level_1_enable, level_1_difference, level_1_message_enable, level_1_code, level_1_delay, level_2_enable,
      level_2_difference, level_2_message_enable, level_2_code, level_2_delay, no_clamping, &c);
  // Flags and difference are reported without the status debounce, so a flag can be set while the
  // reported status is still OK.
  CopyComparison(c, outC);
  // Runs last, since it needs this cycle's complete comparison. It alone decides when value and
  // status change.
  DebounceStatus(EvaluationStatus(c, single_sensor_allowed, level_2_enable), c.value,
                 {&outC->value, &outC->status, &outC->init, &outC->status_timer_expired, &outC->status_timer});
}

void BuzzerRCS_init_ValidatedFunctionsPriv(outC_BuzzerRCS_ValidatedFunctionsPriv *outC) {
  outC->success_beep = kcg_false;
  outC->failure_beep = kcg_false;
  RisingEdge_init_digital(&outC->request_edge);
  FallingEdge_init_digital(&outC->delayed_activity_edge);
  OffDelay_init(&outC->activity_off_delay);
  RisingEdge_init_digital(&outC->activity_edge);
}

// The beep outputs are not cleared; the next cycle computes both anew.
void BuzzerRCS_reset_ValidatedFunctionsPriv(outC_BuzzerRCS_ValidatedFunctionsPriv *outC) {
  RisingEdge_reset_digital(&outC->request_edge);
  FallingEdge_reset_digital(&outC->delayed_activity_edge);
  OffDelay_reset(&outC->activity_off_delay);
  RisingEdge_reset_digital(&outC->activity_edge);
}

// Turns the course of a calibration into two beep signals. Success sounds at its start and at an
// end without fault; failure sounds at an end with fault, or for a request that starts nothing.
// The edges are detected from this operator's own records, so it has to be called in idle cycles
// too.
void BuzzerRCS_ValidatedFunctionsPriv(kcg_bool request, kcg_bool active, kcg_bool fault,
                                      outC_BuzzerRCS_ValidatedFunctionsPriv *outC) {
  RisingEdge_digital(active, &outC->activity_edge);
  const bool started = outC->activity_edge.out != 0;
  // The end is taken from the delayed signal rather than from active itself, which puts the end
  // beep behind the real end by the beep delay.
  OffDelay(active, kBeepDelayMs, &outC->activity_off_delay);
  FallingEdge_digital(outC->activity_off_delay.out, &outC->delayed_activity_edge);
  const bool ended = outC->delayed_activity_edge.out != 0;
  // The fault is read in the cycle of the delayed end, not when the activity stopped. It must
  // therefore still be present then for the failure beep to be chosen.
  outC->success_beep = (!fault && ended) || started;
  RisingEdge_digital(request, &outC->request_edge);
  // A request is accepted only if the activity starts in the same cycle. Request and active rising
  // together give just the success beep; a request with no start gives the failure beep at once.
  outC->failure_beep = (fault && ended) || (outC->request_edge.out && !started);
}

void ReadCrossedSensor_init_ValidatedFunctions(outC_ReadCrossedSensor_ValidatedFunctions *outC) {
  outC->value = 0.0f;
  outC->calibration_active = kcg_false;
  outC->calibration_fault = kcg_false;
  outC->difference_level_1 = kcg_false;
  outC->difference_level_2 = kcg_false;
  outC->one_faulty = kcg_false;
  outC->both_faulty = kcg_false;
  outC->difference = 0.0f;
  outC->success_beep = kcg_false;
  outC->failure_beep = kcg_false;
  outC->status = CROSSED_SENSOR_OK;
  // Makes the first cycle take over status and value directly, without debounce or hold.
  outC->init = kcg_true;
  outC->status_timer_expired = kcg_false;
  BuzzerRCS_init_ValidatedFunctionsPriv(&outC->buzzer);
  TON_init_ValidatedFunctions(&outC->status_timer);
  CompareCrossedSensor_init_ValidatedFunctions(&outC->comparison);
  Adjust2Sensors_init_ValidatedFunctions(&outC->calibration);
  SensCheckRange_init_ValidatedFunctions(&outC->range_check_b);
  SensCheckRange_init_ValidatedFunctions(&outC->range_check_a);
}

// Passes the reset on to all embedded operators. One left out would carry its old timing or edge
// history into the new start. The reported outputs remain until the next cycle.
void ReadCrossedSensor_reset_ValidatedFunctions(outC_ReadCrossedSensor_ValidatedFunctions *outC) {
  outC->init = kcg_true;
  BuzzerRCS_reset_ValidatedFunctionsPriv(&outC->buzzer);
  TON_reset_ValidatedFunctions(&outC->status_timer);
  CompareCrossedSensor_reset_ValidatedFunctions(&outC->comparison);
  Adjust2Sensors_reset_ValidatedFunctions(&outC->calibration);
  SensCheckRange_reset_ValidatedFunctions(&outC->range_check_b);
  SensCheckRange_reset_ValidatedFunctions(&outC->range_check_a);
}

// Runs range checks, calibration, comparison, status debounce and buzzer in that order. Each stage
// uses results from earlier ones in the same cycle, so moving one forward would feed it values
// from the previous cycle.
void ReadCrossedSensor_ValidatedFunctions(
    kcg_real a_raw, kcg_real b_raw, kcg_bool a_enable, kcg_bool b_enable, kcg_bool check_upper,
    kcg_bool check_lower, kcg_bool check_break, kcg_real upper_limit, kcg_real lower_limit, kcg_real break_limit,
    kcg_bool calibration_request, kcg_bool calibration_enable, kcg_bool write_defaults, kcg_real a_calibrated_minimum,
    kcg_real b_calibrated_minimum, kcg_real a_calibrated_maximum, kcg_real b_calibrated_maximum,
    kcg_real default_minimum, kcg_real default_maximum, kcg_real minimum_range_low, kcg_real minimum_range_high,
    kcg_real maximum_range_low, kcg_real maximum_range_high, kcg_bool a_inverted, kcg_bool b_inverted,
    kcg_bool single_sensor_allowed, kcg_bool level_1_enable, kcg_bool level_2_enable,
    kcg_bool level_1_message_enable, kcg_bool level_2_message_enable, kcg_real level_1_difference,
    kcg_real level_2_difference, kcg_real output_at_minimum, kcg_real output_at_maximum, kcg_int upper_code_a,
    kcg_int upper_code_b, kcg_int lower_code_a, kcg_int lower_code_b, kcg_int break_code_a, kcg_int break_code_b,
    kcg_int code_calibration_failed, kcg_int code_calibration_active, kcg_int code_not_calibrated,
    kcg_int code_write_error, kcg_int level_1_code, kcg_int level_2_code, kcg_int id_minimum_a,
    kcg_int id_minimum_b, kcg_int id_maximum_a, kcg_int id_maximum_b, kcg_int calibration_window,
    kcg_int upper_delay, kcg_int lower_delay, kcg_int break_delay, kcg_int level_1_delay, kcg_int level_2_delay,
    const msg_subgroup_t_QTX_Lib *subgroup, kcg_bool no_clamping, outC_ReadCrossedSensor_ValidatedFunctions *outC) {
  // Each sensor has its own codes and record but shares limits and delays with the other. The
  // checks come first because their fault flags decide whether calibration may run.
  RangeCheck(a_raw, a_enable, check_upper, check_lower, check_break, upper_limit, lower_limit, break_limit,
             upper_code_a, lower_code_a, break_code_a, upper_delay, lower_delay, break_delay, &outC->range_check_a);
  RangeCheck(b_raw, b_enable, check_upper, check_lower, check_break, upper_limit, lower_limit, break_limit,
             upper_code_b, lower_code_b, break_code_b, upper_delay, lower_delay, break_delay, &outC->range_check_b);
  // Fixed before the calibration, so the same judgement gates its enable and later marks the
  // sensor as faulty in the comparison.
  const bool a_usable = a_enable && !outC->range_check_a.fault;
  const bool b_usable = b_enable && !outC->range_check_b.fault;

  outC_Adjust2Sensors_ValidatedFunctions &cal = outC->calibration;
  // The enable needs both sensors usable, so losing either one withdraws it. The calibration
  // receives the range-checked values and supplies the values that the comparison uses, which is
  // why it runs before it.
  Adjust2Sensors_ValidatedFunctions(
      calibration_request, calibration_enable && a_usable && b_usable, outC->range_check_a.value,
      outC->range_check_b.value, a_calibrated_minimum, b_calibrated_minimum, a_calibrated_maximum,
      b_calibrated_maximum, minimum_range_low, minimum_range_high, maximum_range_low, maximum_range_high,
      code_calibration_failed, code_calibration_active, code_not_calibrated, code_write_error, default_minimum,
      default_maximum, id_minimum_a, id_minimum_b, id_maximum_a, id_maximum_b, calibration_window, write_defaults,
      subgroup, &cal);
  outC->calibration_active = cal.active;
  // One flag for both sensors: a fault on either one makes the reported status a calibration
  // fault, even if single operation is allowed.
  outC->calibration_fault = cal.fault_1 || cal.fault_2;

  outC_CompareCrossedSensor_ValidatedFunctions &c = outC->comparison;
  // A sensor counts as faulty if its calibration reports a fault or if it was not usable before.
  // The scaling ranges are the calibrated limits passed in by the caller, not values read from the
  // calibration record, so new limits take effect once the caller supplies them.
  CompareCrossedSensor_ValidatedFunctions(
      cal.value_1, cal.fault_1 || !a_usable, cal.value_2, cal.fault_2 || !b_usable, a_calibrated_minimum,
      a_calibrated_maximum, a_inverted, b_calibrated_minimum, b_calibrated_maximum, b_inverted, output_at_minimum,
      output_at_maximum, single_sensor_allowed, level_1_enable, level_1_difference, level_1_message_enable,
      level_1_code, level_1_delay, level_2_enable, level_2_difference, level_2_message_enable, level_2_code,
      level_2_delay, no_clamping, &c);
  CopyComparison(c, outC);

  kcg_int new_status;
  // A running calibration hides a calibration fault, and either of them hides the comparison's
  // result. With calibration active and a level 2 difference present, the status is
  // CALIBRATION_ACTIVE; the difference still shows in its own flag.
  if (outC->calibration_active) {
    new_status = CROSSED_SENSOR_CALIBRATION_ACTIVE;
  } else if (outC->calibration_fault) {
    new_status = CROSSED_SENSOR_CALIBRATION_FAULT;
  } else {
    new_status = EvaluationStatus(c, single_sensor_allowed, level_2_enable);
  }
  // Calibration states are not usable, so the value is held from the first cycle of a calibration,
  // before the status has changed. Afterwards it is released once the debounced status is usable
  // again.
  DebounceStatus(new_status, c.value,
                 {&outC->value, &outC->status, &outC->init, &outC->status_timer_expired, &outC->status_timer});

  // Fed with this cycle's calibration flags rather than the debounced status, so the beeps do not
  // wait for the status debounce. It has to follow the calibration: with flags from the cycle
  // before, an accepted request would look refused.
  BuzzerRCS_ValidatedFunctionsPriv(calibration_request, outC->calibration_active, outC->calibration_fault,
                                   &outC->buzzer);
  outC->success_beep = outC->buzzer.success_beep;
  outC->failure_beep = outC->buzzer.failure_beep;
}

}  // extern "C"
