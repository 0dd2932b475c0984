// Sensor adjustment: end points of one sensor, a redundant pair, and a sensor
// with a middle point.
#include "operators/sensor_adjustment.h"

#include "operators/numeric.h"
#include "operators/sensor_checks.h"
#include "operators/signal_shaping.h"
#include "platform/qtx_values.h"

namespace {

constexpr kcg_int kFaultMessageDelayMs = 1500;
// Highest cell id accepted by the middle-point adjustment; the lowest is 0, and both ends are
// allowed.
constexpr kcg_int kLastCell = 2048;

// Both bounds belong to the range, unlike the strict comparisons in AdjustSensor.
bool Within(kcg_real v, kcg_real low, kcg_real high) { return low <= v && v <= high; }

// Two range ends packed into one message value, high word first.
kcg_int PackRange(kcg_real low, kcg_real high) {
  // Fractions are cut off, and the wrapping helpers keep large ends from overflowing a signed
  // integer. Ends of 400 and 1200 give 400 * 65536 + 1200 = 26215600.
  return ctl_wrap_add(ctl_wrap_mul(ctl_trunc_to_int(low), 65536), ctl_trunc_to_int(high));
}

// A fault message of the pair: comes after 1500 ms of its condition and goes
// 1500 ms after the condition ends.
void PairFaultMessage(bool condition, kcg_int code, msg_subgroup_t_QTX_Lib subgroup, kcg_int value_1,
                      kcg_int value_2, outC_TON_ValidatedFunctions *timer, outC_OffDelay *off_delay,
                      outC_msg_put_IntInt_QTX_Lib *message) {
  // The two delays work in series. A condition of 1000 ms never shows; one of 2000 ms shows from
  // 1500 ms to 3500 ms after its start.
  TON_ValidatedFunctions(condition, kFaultMessageDelayMs, timer);
  OffDelay(timer->out, kFaultMessageDelayMs, off_delay);
  msg_put_IntInt_QTX_Lib(off_delay->out, code, group_applicat_QTX_Lib, subgroup, priority_10_error_QTX_Lib, value_1,
                         value_2, message);
}

// Value of x on the curve through three points; a segment of zero width gives
// its start point's output.
kcg_real ThreePointCurve(kcg_real x, kcg_real x0, kcg_real x1, kcg_real x2, kcg_real y0, kcg_real y1,
                         kcg_real y2) {
  // Limiting x first makes an input outside the points give the output of the nearer end instead
  // of running on along the line. The middle point itself belongs to the upper segment. The points
  // are expected in the order x0, x1, x2.
  const kcg_real xc = Limiter2_lut(x, x0, x2);
  if (x1 <= xc) return ScaleAIExtrapol_ValidatedFunctions(xc, x1, x2, y1, y2);
  return ScaleAIExtrapol_ValidatedFunctions(xc, x0, x1, y0, y1);
}

}  // namespace

extern "C" {

void AdjustSensor_init_ValidatedFunctions(outC_AdjustSensor_ValidatedFunctions *outC) {
  outC->active = kcg_false;
  outC->failed = kcg_false;
  outC->not_calibrated = kcg_false;
  outC->write_error = kcg_false;
  outC->value = 0.0f;
  outC->init = kcg_true;
  outC->highest = 0.0f;
  outC->lowest = 0.0f;
  FallingEdge_init_digital(&outC->active_edge);
  OffDelay_init(&outC->window);
  RisingEdge_init_digital(&outC->request_edge);
}

// The outputs and the tracked extremes are not cleared here; the init flag makes the next call
// replace the extremes and drop the two latched errors.
void AdjustSensor_reset_ValidatedFunctions(outC_AdjustSensor_ValidatedFunctions *outC) {
  outC->init = kcg_true;
  FallingEdge_reset_digital(&outC->active_edge);
  OffDelay_reset(&outC->window);
  RisingEdge_reset_digital(&outC->request_edge);
}

// Learns the end points of a sensor: a request opens a measuring phase, the lowest and highest x
// are tracked in it, and the cycle after it checks them and writes them to the two ids. The
// reading passes through unchanged at all times.
void AdjustSensor_ValidatedFunctions(kcg_bool request, kcg_bool enable, kcg_real x, kcg_real stored_minimum,
                                     kcg_real stored_maximum, kcg_real minimum_range_low,
                                     kcg_real minimum_range_high, kcg_real maximum_range_low,
                                     kcg_real maximum_range_high, kcg_int id_minimum, kcg_int id_maximum,
                                     kcg_int window, kcg_real default_minimum, kcg_real default_maximum,
                                     kcg_bool write_defaults, outC_AdjustSensor_ValidatedFunctions *outC) {
  outC->value = x;
  // A stored value exactly equal to its default counts as never adjusted, and one such end is
  // enough. Defaults should therefore be values that a real adjustment does not give.
  outC->not_calibrated = stored_minimum == default_minimum || stored_maximum == default_maximum;
  // The edge is taken after the gating, so switching enable on while the request is held also
  // starts a measurement.
  RisingEdge_digital(request && enable, &outC->request_edge);
  // Losing enable drops the rest of the window; otherwise the measurement would resume when enable
  // comes back within it.
  if (!enable) OffDelay_reset(&outC->window);
  OffDelay(outC->request_edge.out, window, &outC->window);
  // With a window of 0 the measurement lasts as long as the request is held. Otherwise the
  // one-cycle edge is stretched to the window's length and the request may go early.
  outC->active = window == 0 ? (request && enable) : (outC->window.out && enable);
  FallingEdge_digital(outC->active, &outC->active_edge);
  const bool ended = outC->active_edge.out != 0;

  // Each tracker starts at the far end of the whole span, so that the first sample can move it:
  // highest from the bottom, lowest from the top.
  kcg_real highest = outC->init ? minimum_range_low : outC->highest;
  kcg_real lowest = outC->init ? maximum_range_high : outC->lowest;
  // The cycle in which the phase ends still belongs to the tracking. If the trackers went back to
  // their start values here already, the check and the write below would see those instead of the
  // result.
  if (outC->active || ended) {
    if (x >= highest) highest = x;
    if (x <= lowest) lowest = x;
  } else {
    highest = minimum_range_low;
    lowest = maximum_range_high;
  }
  outC->highest = highest;
  outC->lowest = lowest;

  // Both extremes must lie strictly inside their ranges. With 400 to 600 for the minimum and 900
  // to 1100 for the maximum, a travel from 500 to 1000 is valid and one from 500 to 850 is not.
  // Losing enable also makes the result invalid, so an aborted phase counts as failed.
  const bool valid = enable && maximum_range_low < highest && highest < maximum_range_high &&
                     minimum_range_low < lowest && lowest < minimum_range_high;
  // True for the one cycle after the phase. An invalid result writes nothing unless write_defaults
  // asks for the defaults; the two ends are always written as a pair, both measured or both
  // default.
  const bool write = ended && (valid || write_defaults);
  const kcg_real new_maximum = valid ? highest : default_maximum;
  const kcg_real new_minimum = valid ? lowest : default_minimum;
  const kcg_int r1 = CorrWrite_Real_QTX_Lib(id_maximum, new_maximum, write);
  const kcg_int r2 = CorrWrite_Real_QTX_Lib(id_minimum, new_minimum, write);

  if (outC->init) {
    outC->failed = kcg_false;
    outC->write_error = kcg_false;
    outC->init = kcg_false;
  } else {
    // Latched: a result above 0 from either write sets it, and only a later write with both
    // results 0 clears it. Cycles without a write cannot clear it.
    outC->write_error = r1 > 0 || r2 > 0 || (outC->write_error && !(write && r1 == 0 && r2 == 0));
    // Also latched, until a later phase ends with a valid result. Writing the defaults does not
    // clear it.
    outC->failed = (outC->failed || (ended && !valid)) && !(ended && valid);
  }
}

void Adjust2Sensors_init_ValidatedFunctions(outC_Adjust2Sensors_ValidatedFunctions *outC) {
  outC->active = kcg_false;
  outC->value_1 = 0.0f;
  outC->fault_1 = kcg_false;
  outC->value_2 = 0.0f;
  outC->fault_2 = kcg_false;
  msg_put_IntInt_init_QTX_Lib(&outC->active_message);
  msg_put_IntInt_init_QTX_Lib(&outC->failed_message);
  OffDelay_init(&outC->failed_off_delay);
  TON_init_ValidatedFunctions(&outC->failed_timer);
  msg_put_IntInt_init_QTX_Lib(&outC->not_calibrated_message);
  OffDelay_init(&outC->not_calibrated_off_delay);
  TON_init_ValidatedFunctions(&outC->not_calibrated_timer);
  msg_put_IntInt_init_QTX_Lib(&outC->write_error_message);
  OffDelay_init(&outC->write_error_off_delay);
  TON_init_ValidatedFunctions(&outC->write_error_timer);
  AdjustSensor_init_ValidatedFunctions(&outC->sensor_1);
  AdjustSensor_init_ValidatedFunctions(&outC->sensor_2);
}

void Adjust2Sensors_reset_ValidatedFunctions(outC_Adjust2Sensors_ValidatedFunctions *outC) {
  msg_put_IntInt_reset_QTX_Lib(&outC->active_message);
  msg_put_IntInt_reset_QTX_Lib(&outC->failed_message);
  OffDelay_reset(&outC->failed_off_delay);
  TON_reset_ValidatedFunctions(&outC->failed_timer);
  msg_put_IntInt_reset_QTX_Lib(&outC->not_calibrated_message);
  OffDelay_reset(&outC->not_calibrated_off_delay);
  TON_reset_ValidatedFunctions(&outC->not_calibrated_timer);
  msg_put_IntInt_reset_QTX_Lib(&outC->write_error_message);
  OffDelay_reset(&outC->write_error_off_delay);
  TON_reset_ValidatedFunctions(&outC->write_error_timer);
  AdjustSensor_reset_ValidatedFunctions(&outC->sensor_1);
  AdjustSensor_reset_ValidatedFunctions(&outC->sensor_2);
}

// Runs the same adjustment on two sensors with shared ranges, defaults and window, then joins
// their faults into common messages. Only the readings, stored values and ids are separate.
void Adjust2Sensors_ValidatedFunctions(
    kcg_bool request, kcg_bool enable, kcg_real x1, kcg_real x2, kcg_real stored_minimum_1,
    kcg_real stored_minimum_2, kcg_real stored_maximum_1, kcg_real stored_maximum_2, kcg_real minimum_range_low,
    kcg_real minimum_range_high, kcg_real maximum_range_low, kcg_real maximum_range_high, kcg_int code_failed,
    kcg_int code_active, kcg_int code_not_calibrated, kcg_int code_write_error, kcg_real default_minimum,
    kcg_real default_maximum, kcg_int id_minimum_1, kcg_int id_minimum_2, kcg_int id_maximum_1,
    kcg_int id_maximum_2, kcg_int window, kcg_bool write_defaults, const msg_subgroup_t_QTX_Lib *subgroup,
    outC_Adjust2Sensors_ValidatedFunctions *outC) {
  // The subgroup is optional; a null pointer selects the undefined subgroup.
  const msg_subgroup_t_QTX_Lib sub = subgroup != nullptr ? *subgroup : subgroup_applicat_undefined_QTX_Lib;
  AdjustSensor_ValidatedFunctions(request, enable, x2, stored_minimum_2, stored_maximum_2, minimum_range_low,
                                  minimum_range_high, maximum_range_low, maximum_range_high, id_minimum_2,
                                  id_maximum_2, window, default_minimum, default_maximum, write_defaults,
                                  &outC->sensor_2);
  const outC_AdjustSensor_ValidatedFunctions &s2 = outC->sensor_2;
  outC->value_2 = s2.value;
  // The fault flags follow at once, while the matching messages wait 1500 ms.
  outC->fault_2 = s2.failed || s2.not_calibrated || s2.write_error;
  AdjustSensor_ValidatedFunctions(request, enable, x1, stored_minimum_1, stored_maximum_1, minimum_range_low,
                                  minimum_range_high, maximum_range_low, maximum_range_high, id_minimum_1,
                                  id_maximum_1, window, default_minimum, default_maximum, write_defaults,
                                  &outC->sensor_1);
  const outC_AdjustSensor_ValidatedFunctions &s1 = outC->sensor_1;
  // Sensor 1 can speak for both, since both get the same request, enable and window and are reset
  // together.
  outC->active = s1.active;
  outC->value_1 = s1.value;
  outC->fault_1 = s1.failed || s1.not_calibrated || s1.write_error;

  // The two values tell which sensor is concerned: 1 and 0 for the first, 0 and 1 for the second.
  // They are passed live, so both are 0 while the message is only being held by its off delay.
  PairFaultMessage(s1.write_error || s2.write_error, code_write_error, sub, s1.write_error ? 1 : 0,
                   s2.write_error ? 1 : 0, &outC->write_error_timer, &outC->write_error_off_delay,
                   &outC->write_error_message);
  PairFaultMessage(s1.not_calibrated || s2.not_calibrated, code_not_calibrated, sub, s1.not_calibrated ? 1 : 0,
                   s2.not_calibrated ? 1 : 0, &outC->not_calibrated_timer, &outC->not_calibrated_off_delay,
                   &outC->not_calibrated_message);
  // Here the values carry the permitted ranges instead, minimum range first, each packed into one
  // number.
  PairFaultMessage(s1.failed || s2.failed, code_failed, sub, PackRange(minimum_range_low, minimum_range_high),
                   PackRange(maximum_range_low, maximum_range_high), &outC->failed_timer, &outC->failed_off_delay,
                   &outC->failed_message);
  // A notice without delays, unlike the three faults: it comes and goes with the measurement.
  msg_put_IntInt_QTX_Lib(s1.active, code_active, group_applicat_QTX_Lib, sub, priority_06_notice_QTX_Lib, 0, 0,
                         &outC->active_message);
}

void AdjustSensorMidPoint_init_ValidatedFunctions(outC_AdjustSensorMidPoint_ValidatedFunctions *outC) {
  outC->active = kcg_false;
  outC->fault = kcg_false;
  outC->value = 0.0f;
  outC->asymmetry = 0.0f;
  outC->first_measuring_cycle = kcg_true;
  outC->init = kcg_true;
  outC->middle_captured = 0.0f;
  outC->lowest = 0.0f;
  outC->highest = 0.0f;
  outC->state = ADJUST_MID_NOT_CALIBRATED;
  outC->state_entered = kcg_false;
  outC->highest_result = 0.0f;
  outC->lowest_result = 0.0f;
  outC->results_valid = kcg_false;
  outC->middle_result = 0.0f;
  TON_init_ValidatedFunctions(&outC->measuring_timer);
  RisingEdge_init_digital(&outC->request_edge);
}

// The state itself is not changed here; the init flag makes the next call start as not calibrated.
void AdjustSensorMidPoint_reset_ValidatedFunctions(outC_AdjustSensorMidPoint_ValidatedFunctions *outC) {
  outC->init = kcg_true;
  outC->first_measuring_cycle = kcg_true;
  TON_reset_ValidatedFunctions(&outC->measuring_timer);
  RisingEdge_reset_digital(&outC->request_edge);
}

// A state machine with one step per call: not calibrated, measuring, storing, back to not
// calibrated, and from there to calibrated once the stored values pass the check. Only the
// calibrated state gives a value from the curve; the others give 0.
void AdjustSensorMidPoint_ValidatedFunctions(
    kcg_bool request, kcg_bool enable, kcg_real x, kcg_real stored_minimum, kcg_int id_minimum,
    kcg_real stored_middle, kcg_int id_middle, kcg_real stored_maximum, kcg_int id_maximum,
    kcg_real minimum_range_low, kcg_real minimum_range_high, kcg_real minimum_default, kcg_real middle_range_low,
    kcg_real middle_range_high, kcg_real middle_default, kcg_real maximum_range_low, kcg_real maximum_range_high,
    kcg_real maximum_default, kcg_int measuring_time, kcg_bool write_defaults, kcg_real output_at_minimum,
    kcg_real output_at_middle, kcg_real output_at_maximum, outC_AdjustSensorMidPoint_ValidatedFunctions *outC) {
  // One stored point outside its range, or exactly equal to its default, is enough to demand a new
  // calibration.
  const bool needs_calibration =
      !(Within(stored_minimum, minimum_range_low, minimum_range_high) &&
        Within(stored_middle, middle_range_low, middle_range_high) &&
        Within(stored_maximum, maximum_range_low, maximum_range_high)) ||
      stored_minimum == minimum_default || stored_middle == middle_default || stored_maximum == maximum_default;
  const bool ids_valid = id_minimum >= 0 && id_minimum <= kLastCell && id_middle >= 0 && id_middle <= kLastCell &&
                         id_maximum >= 0 && id_maximum <= kLastCell;

  // The state this cycle and the state it comes from.
  kcg_int from;
  kcg_int state;
  // The first call after a reset always runs as not calibrated, so even with good stored values
  // the curve output begins with the second call.
  if (outC->init) {
    outC->init = kcg_false;
    from = ADJUST_MID_NOT_CALIBRATED;
    state = ADJUST_MID_NOT_CALIBRATED;
    outC->highest_result = minimum_range_low;
    outC->lowest_result = maximum_range_high;
    outC->middle_result = middle_default;
    outC->results_valid = kcg_false;
  } else {
    from = outC->state;
    state = outC->state;
    // Stored values that turn bad take effect in this same cycle, so the curve is never evaluated
    // with them. from keeps the calibrated state for the check in the last branch.
    if (state == ADJUST_MID_CALIBRATED && needs_calibration) state = ADJUST_MID_NOT_CALIBRATED;
    // state_entered was set by the call that chose this state. Measuring clears it while it goes
    // on, so the timer and the first-sample flag are prepared only once per measurement.
    if (state == ADJUST_MID_MEASURING && outC->state_entered) {
      outC->first_measuring_cycle = kcg_true;
      TON_reset_ValidatedFunctions(&outC->measuring_timer);
    }
  }
  // Upper span minus lower span, in every state: points at 100, 500 and 1000 give 500 - 400 = 100,
  // and 0 means the middle is centred.
  outC->asymmetry = (stored_maximum - stored_middle) - (stored_middle - stored_minimum);
  // Fed in every state, so a request held through a measurement does not start another one. It is
  // not gated by enable: a request that rises while enable is off is used up.
  RisingEdge_digital(request, &outC->request_edge);
  const bool requested = outC->request_edge.out != 0;

  switch (state) {
    case ADJUST_MID_MEASURING: {
      if (outC->first_measuring_cycle) {
        // The middle is simply the first sample, so the sensor has to stand at its middle position
        // when the measurement starts.
        outC->middle_captured = x;
        outC->lowest = x;
        // Both trackers start at the first sample, so an all-negative sensor
        // still reports its true highest value.
        outC->highest = x;
      }
      if (x >= outC->highest) outC->highest = x;
      if (x <= outC->lowest) outC->lowest = x;
      TON_ValidatedFunctions(enable, measuring_time, &outC->measuring_timer);
      // With a measuring time of 0 the request has to be held. Losing enable ends the measurement
      // too, and the next call then goes on to storing with what was collected.
      outC->active = measuring_time == 0 ? (enable && request) : (enable && !outC->measuring_timer.out);
      outC->state_entered = !outC->active;
      outC->state = outC->active ? ADJUST_MID_MEASURING : ADJUST_MID_STORING;
      outC->lowest_result = outC->lowest;
      outC->middle_result = outC->middle_captured;
      outC->highest_result = outC->highest;
      // Worked out anew in each measuring cycle; the verdict of the last one decides what is
      // stored.
      outC->results_valid = Within(outC->lowest_result, minimum_range_low, minimum_range_high) &&
                            Within(outC->middle_result, middle_range_low, middle_range_high) &&
                            Within(outC->highest_result, maximum_range_low, maximum_range_high);
      outC->value = 0.0f;
      outC->first_measuring_cycle = kcg_false;
      break;
    }
    case ADJUST_MID_STORING: {
      const bool valid = outC->results_valid != 0;
      // Storing lasts one call. All three points are written as measured or all three as defaults,
      // never mixed; without a valid result and without write_defaults the write flag stays false.
      const bool write = valid || write_defaults;
      const kcg_int r_max =
          CorrWrite_Real_QTX_Lib(id_maximum, valid ? outC->highest_result : maximum_default, write);
      const kcg_int r_mid = CorrWrite_Real_QTX_Lib(id_middle, valid ? outC->middle_result : middle_default, write);
      const kcg_int r_min =
          CorrWrite_Real_QTX_Lib(id_minimum, valid ? outC->lowest_result : minimum_default, write);
      outC->fault = !(r_max == 0 && r_mid == 0 && r_min == 0);
      // Calibrated is not entered directly: the stored values passed in by the next call must
      // first pass the check there.
      outC->state = ADJUST_MID_NOT_CALIBRATED;
      outC->state_entered = kcg_true;
      outC->active = kcg_false;
      outC->value = 0.0f;
      break;
    }
    case ADJUST_MID_CALIBRATED: {
      // fault is not touched in this state; it is false, because the only way in requires that.
      outC->value = ThreePointCurve(x, stored_minimum, stored_middle, stored_maximum, output_at_minimum,
                                    output_at_middle, output_at_maximum);
      outC->active = kcg_false;
      // The curve value is still given in this cycle and drops to 0 with the first measuring
      // cycle.
      if (requested && enable) {
        outC->state = ADJUST_MID_MEASURING;
        outC->state_entered = kcg_true;
      } else {
        outC->state = ADJUST_MID_CALIBRATED;
      }
      break;
    }
    default: {  // not calibrated
      outC->active = kcg_false;
      outC->value = 0.0f;
      outC->fault = !ids_valid || needs_calibration;
      outC->state = ADJUST_MID_NOT_CALIBRATED;
      // Coming from calibrated, this cycle only reports the loss. A request that rises in it is
      // not taken up.
      if (from == ADJUST_MID_CALIBRATED) {
        outC->state_entered = kcg_false;
      } else if (requested && ids_valid && enable) {
        outC->state = ADJUST_MID_MEASURING;
        outC->state_entered = kcg_true;
      } else {
        outC->state_entered = !outC->fault;
        // The state changes now but value stays 0 in this call; the curve follows in the next.
        if (!outC->fault) outC->state = ADJUST_MID_CALIBRATED;
      }
      break;
    }
  }
}

}  // extern "C"
