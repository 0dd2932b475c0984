// Sensor scaling, range checks and difference checks.
#include "operators/sensor_checks.h"

#include <limits>

#include "operators/numeric.h"
#include "operators/signal_shaping.h"

namespace {

// One delayed sensor message: the timer delays the condition, the put raises
// and clears the message with the measured value and the limit.
void DelayedSensorMessage(bool condition, kcg_int delay, kcg_int code, kcg_real value, kcg_real limit,
                          outC_TON_ValidatedFunctions *timer, outC_msg_put_QTX_Lib *message) {
  // The timer is stepped on each call, with a false condition too, because a false input is what
  // sets its count back to 0. Its fresh output feeds the message in the same cycle, so the message
  // clears as soon as the condition ends.
  TON_ValidatedFunctions(condition, delay, timer);
  msg_put_QTX_Lib(timer->out, code, group_applicat_QTX_Lib, subgroup_applicat_sensor_QTX_Lib,
                  priority_10_error_QTX_Lib, value, limit, message);
}

// Borrowed pointers to the four records kept in the caller's state, so that one routine serves
// both difference checks. Callers fill them by position: level-1 timer, level-1 message, then the
// same pair for level 2. Swapping the levels would still compile, as the types match.
struct LevelRecords {
  outC_TON_ValidatedFunctions *level_1_timer;
  outC_msg_put_QTX_Lib *level_1_message;
  outC_TON_ValidatedFunctions *level_2_timer;
  outC_msg_put_QTX_Lib *level_2_message;
};

// The two levels of a difference check. Level 2 is evaluated first: while its
// message is up, the level-1 timer is held off, so the level-1 message goes in
// the cycle the level-2 message comes.
void DifferenceLevels(kcg_real difference, kcg_bool level_1_enable, kcg_real level_1_limit, kcg_int level_1_delay,
                      kcg_int level_1_code, kcg_bool level_1_message_enable, kcg_bool level_2_enable,
                      kcg_real level_2_limit, kcg_int level_2_code, kcg_int level_2_delay,
                      kcg_bool level_2_message_enable, const LevelRecords &r, kcg_bool *level_1,
                      kcg_bool *level_2) {
  *level_2 = level_2_enable && difference > level_2_limit;
  // The timer runs on the bare comparison, without regard to the message enable. If the message is
  // enabled after the delay has already passed, it goes up in that same cycle.
  TON_ValidatedFunctions(*level_2, level_2_delay, r.level_2_timer);
  const bool level_2_up = r.level_2_timer->out && level_2_message_enable;
  msg_put_QTX_Lib(level_2_up, level_2_code, group_applicat_QTX_Lib, subgroup_applicat_sensor_QTX_Lib,
                  priority_10_error_QTX_Lib, difference, level_2_limit, r.level_2_message);
  *level_1 = level_1_enable && difference > level_1_limit;
  // Here the message enable and the level-2 hold-off act on the timer's input, not on its output.
  // When the level-2 message goes away while level 1 is still exceeded, the level-1 delay
  // therefore starts again from 0. The flag *level_1 itself is neither delayed nor held off.
  DelayedSensorMessage(*level_1 && level_1_message_enable && !level_2_up, level_1_delay, level_1_code, difference,
                       level_1_limit, r.level_1_timer, r.level_1_message);
}

// Allowed difference at mean m: ends at 80 % of the range and beyond, centre at 0.
kcg_real AllowedDifference(kcg_real m, kcg_real range_minimum, kcg_real range_maximum, kcg_real centre,
                           kcg_real ends) {
  // Breakpoints of a curve made of two straight lines: a range of -100 to 100 gives -80, 0 and 80.
  // The segment choice below needs them in rising order, so 0 must not lie outside the range.
  const kcg_real xs[3] = {0.8f * range_minimum, 0.0f, 0.8f * range_maximum};
  const kcg_real ys[3] = {ends, centre, ends};
  const kcg_real xc = Limiter2_lut(m, xs[0], xs[2]);
  // A mean of exactly 0 takes the upper segment. With a range of 0 to 10 the first two breakpoints
  // are both 0, and this choice keeps the lookup on the segment from 0 to 8: centre 1, ends 2 and
  // mean 4 give 4 / 8 * (2 - 1) + 1 = 1.5.
  const int i = xs[1] <= xc ? 1 : 0;
  return ScaleAIExtrapol_ValidatedFunctions(xc, xs[i], xs[i + 1], ys[i], ys[i + 1]);
}

}  // namespace

extern "C" {

kcg_real ScaleAIExtrapol_ValidatedFunctions(kcg_real x, kcg_real x1, kcg_real x2, kcg_real y1, kcg_real y2) {
  // Equal x points would divide by zero, so they yield y1. Values outside x1 to x2 are carried on
  // along the line: scaling 4..20 to 0..100 turns 12 into 50 and 22 into 112.5.
  const kcg_real t = x1 == x2 ? 0.0f : (x - x1) / (x2 - x1);
  return t * (y2 - y1) + y1;
}

kcg_real ScaleAI_ValidatedFunctions(kcg_real x, kcg_real x1, kcg_real x2, kcg_real y1, kcg_real y2) {
  // Limiting x first pins the result to the end values: with 4..20 scaled to 0..100, an input of
  // 22 gives 100 here instead of 112.5.
  return ScaleAIExtrapol_ValidatedFunctions(Limiter2_lut(x, x1, x2), x1, x2, y1, y2);
}

void ScaleDIThresh_init_ValidatedFunctions(outC_ScaleDIThresh_ValidatedFunctions *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
}

// Only the flag is set; the output keeps its last value until the next step clears it.
void ScaleDIThresh_reset_ValidatedFunctions(outC_ScaleDIThresh_ValidatedFunctions *outC) { outC->init = kcg_true; }

void ScaleDIThresh_ValidatedFunctions(kcg_real x, kcg_real off_threshold, kcg_real on_threshold,
                                      outC_ScaleDIThresh_ValidatedFunctions *outC) {
  // The first step after an init or reset gives false whatever x is; the thresholds count from the
  // second step on.
  if (outC->init) {
    outC->out = kcg_false;
    outC->init = kcg_false;
    return;
  }
  // Between the thresholds the last state is held, and the off test wins over the on test. With
  // off at 2 and on at 5, the inputs 3, 6, 3, 1 give false, true, true, false. A value equal to a
  // threshold changes nothing.
  outC->out = (outC->out || x > on_threshold) && !(x < off_threshold);
}

void SensCheckRange_init_ValidatedFunctions(outC_SensCheckRange_ValidatedFunctions *outC) {
  outC->value = 0.0f;
  outC->fault = kcg_false;
  outC->above_upper = kcg_false;
  outC->below_lower = kcg_false;
  outC->at_break = kcg_false;
  msg_put_init_QTX_Lib(&outC->upper_message);
  TON_init_ValidatedFunctions(&outC->upper_timer);
  msg_put_init_QTX_Lib(&outC->lower_message);
  TON_init_ValidatedFunctions(&outC->lower_timer);
  msg_put_init_QTX_Lib(&outC->break_message);
  TON_init_ValidatedFunctions(&outC->break_timer);
}

// Restarts the delays and messages only. The flags and the value stay readable as they were until
// the next step, which writes them all anew.
void SensCheckRange_reset_ValidatedFunctions(outC_SensCheckRange_ValidatedFunctions *outC) {
  msg_put_reset_QTX_Lib(&outC->upper_message);
  TON_reset_ValidatedFunctions(&outC->upper_timer);
  msg_put_reset_QTX_Lib(&outC->lower_message);
  TON_reset_ValidatedFunctions(&outC->lower_timer);
  msg_put_reset_QTX_Lib(&outC->break_message);
  TON_reset_ValidatedFunctions(&outC->break_timer);
}

void SensCheckRange_ValidatedFunctions(kcg_real x, kcg_bool enable, kcg_bool check_upper, kcg_bool check_lower,
                                       kcg_bool check_break, kcg_real upper_limit, kcg_real lower_limit,
                                       kcg_real break_limit, kcg_int upper_code, kcg_int lower_code,
                                       kcg_int break_code, kcg_int upper_delay, kcg_int lower_delay,
                                       kcg_int break_delay, outC_SensCheckRange_ValidatedFunctions *outC) {
  outC->value = x;
  // The break limit itself counts as a break, whereas the upper and lower limits below still count
  // as in range.
  outC->at_break = enable && check_break && x <= break_limit;
  DelayedSensorMessage(outC->at_break, break_delay, break_code, x, break_limit, &outC->break_timer,
                       &outC->break_message);
  // Keeps a break from being reported as a low value too. With a break limit of 2 and a lower
  // limit of 4, x = 1 sets only at_break and x = 3 only below_lower. With the break check off, x =
  // 1 counts as below the lower limit.
  const bool above_break = check_break ? x > break_limit : true;
  outC->below_lower = enable && check_lower && above_break && x < lower_limit;
  DelayedSensorMessage(outC->below_lower, lower_delay, lower_code, x, lower_limit, &outC->lower_timer,
                       &outC->lower_message);
  outC->above_upper = enable && check_upper && x > upper_limit;
  DelayedSensorMessage(outC->above_upper, upper_delay, upper_code, x, upper_limit, &outC->upper_timer,
                       &outC->upper_message);
  // The fault follows the undelayed flags, so it can be up in a cycle in which no message has been
  // raised yet.
  outC->fault = outC->above_upper || outC->at_break || outC->below_lower;
}

void DiffCheck_init_ValidatedFunctionsPriv(outC_DiffCheck_ValidatedFunctionsPriv *outC) {
  outC->level_1 = kcg_false;
  outC->level_2 = kcg_false;
  outC->difference = 0.0f;
  msg_put_init_QTX_Lib(&outC->level_1_message);
  TON_init_ValidatedFunctions(&outC->level_1_timer);
  msg_put_init_QTX_Lib(&outC->level_2_message);
  TON_init_ValidatedFunctions(&outC->level_2_timer);
}

// The level flags and the difference are left alone here; the next step recomputes them from its
// inputs.
void DiffCheck_reset_ValidatedFunctionsPriv(outC_DiffCheck_ValidatedFunctionsPriv *outC) {
  msg_put_reset_QTX_Lib(&outC->level_1_message);
  TON_reset_ValidatedFunctions(&outC->level_1_timer);
  msg_put_reset_QTX_Lib(&outC->level_2_message);
  TON_reset_ValidatedFunctions(&outC->level_2_timer);
}

void DiffCheck_ValidatedFunctionsPriv(kcg_real a, kcg_real b, kcg_bool level_1_enable, kcg_real level_1_limit,
                                      kcg_int level_1_delay, kcg_int level_1_code,
                                      kcg_bool level_1_message_enable, kcg_bool level_2_enable,
                                      kcg_real level_2_limit, kcg_int level_2_code, kcg_int level_2_delay,
                                      kcg_bool level_2_message_enable,
                                      outC_DiffCheck_ValidatedFunctionsPriv *outC) {
  // The sign is dropped, so it does not matter which of the two values is the larger.
  outC->difference = ctl_abs_real(a - b);
  DifferenceLevels(outC->difference, level_1_enable, level_1_limit, level_1_delay, level_1_code,
                   level_1_message_enable, level_2_enable, level_2_limit, level_2_code, level_2_delay,
                   level_2_message_enable,
                   {&outC->level_1_timer, &outC->level_1_message, &outC->level_2_timer, &outC->level_2_message},
                   &outC->level_1, &outC->level_2);
}

void DiffCheckVarDiff_init_ValidatedFunctionsPriv(outC_DiffCheckVarDiff_ValidatedFunctionsPriv *outC) {
  outC->level_1 = kcg_false;
  outC->level_2 = kcg_false;
  outC->difference = 0.0f;
  msg_put_init_QTX_Lib(&outC->level_2_message);
  msg_put_init_QTX_Lib(&outC->level_1_message);
  TON_init_ValidatedFunctions(&outC->level_1_timer);
  TON_init_ValidatedFunctions(&outC->level_2_timer);
}

void DiffCheckVarDiff_reset_ValidatedFunctionsPriv(outC_DiffCheckVarDiff_ValidatedFunctionsPriv *outC) {
  msg_put_reset_QTX_Lib(&outC->level_2_message);
  msg_put_reset_QTX_Lib(&outC->level_1_message);
  TON_reset_ValidatedFunctions(&outC->level_1_timer);
  TON_reset_ValidatedFunctions(&outC->level_2_timer);
}

void DiffCheckVarDiff_ValidatedFunctionsPriv(
    kcg_real a, kcg_real b, kcg_real range_minimum, kcg_real range_maximum, kcg_bool level_1_enable,
    kcg_real level_1_centre, kcg_real level_1_ends, kcg_int level_1_delay, kcg_int level_1_code,
    kcg_bool level_1_message_enable, kcg_bool level_2_enable, kcg_real level_2_centre, kcg_real level_2_ends,
    kcg_int level_2_code, kcg_int level_2_delay, kcg_bool level_2_message_enable,
    outC_DiffCheckVarDiff_ValidatedFunctionsPriv *outC) {
  // A difference that is no number exceeds every limit; a mean that is none (+inf and -inf) takes
  // the centre's limit, which the infinite difference exceeds.
  const kcg_real difference = ctl_abs_real(a - b);
  // Only NaN is unequal to itself. Two infinities of the same sign also subtract to NaN and so
  // count as an infinite difference. The test relies on IEEE comparisons, which options such as
  // -ffast-math give up.
  outC->difference = difference == difference ? difference : std::numeric_limits<kcg_real>::infinity();
  // Summed in double because two large floats can overflow in float: 3e38 + 3e38 is beyond its
  // range, while half of that sum fits again.
  const kcg_real sum_half = static_cast<kcg_real>((static_cast<double>(a) + static_cast<double>(b)) * 0.5);
  const kcg_real mean = sum_half == sum_half ? sum_half : 0.0f;
  // Both limits are taken at the same mean. With a range of 0 to 100, centre 2 and ends 10, the
  // values 38 and 42 have the mean 40, half way to 80, so the limit is 2 + 0.5 * 8 = 6 and their
  // difference of 4 passes.
  const kcg_real limit_1 = AllowedDifference(mean, range_minimum, range_maximum, level_1_centre, level_1_ends);
  const kcg_real limit_2 = AllowedDifference(mean, range_minimum, range_maximum, level_2_centre, level_2_ends);
  DifferenceLevels(outC->difference, level_1_enable, limit_1, level_1_delay, level_1_code, level_1_message_enable,
                   level_2_enable, limit_2, level_2_code, level_2_delay, level_2_message_enable,
                   {&outC->level_1_timer, &outC->level_1_message, &outC->level_2_timer, &outC->level_2_message},
                   &outC->level_1, &outC->level_2);
}

}  // extern "C"
