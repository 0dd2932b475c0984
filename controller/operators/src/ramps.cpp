// Ramps, clamps, two-point look-ups and hysteresis switches.
#include "operators/numeric.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"

namespace {

// The zero in out is only a placeholder for readers before the first call; the init flag makes
// that call start from its input.
void RampInit(outC_Ramp1Time *outC) {
  outC->out = 0.0f;
  outC->init = kcg_true;
}

// A ramp starts at its input: no ramp in the first cycle after a reset.
kcg_real RampPrevious(kcg_real in, outC_Ramp1Time *outC) {
  // Has to be called once per cycle, before out is written, because it reads the last output and
  // uses up the init flag.
  const kcg_real prev = outC->init ? in : outC->out;
  outC->init = kcg_false;
  return prev;
}

kcg_real StepToward(kcg_real in, kcg_real prev, kcg_real step, bool falling) {
  // Lands exactly on the input once it is within one step, so the ramp cannot overshoot or swing
  // around it. From 2 to 10 with step 3 the outputs are 5, 8, 10.
  if (step >= ctl_abs_real(in - prev)) return in;
  return falling ? prev - step : prev + step;
}

}  // namespace

extern "C" {

// Gives the change per cycle for a ramp that covers range in time milliseconds: range 100 in 1000
// ms with a 10 ms cycle gives 1.0.
kcg_real RampCalcAdd2_ValidatedFunctionsPriv(kcg_int time, kcg_real range) {
  if (time > 0) {
    // Both times are converted first, since an integer division would give 0 for any time longer
    // than the cycle.
    return range * (static_cast<kcg_real>(GetCycleTimeMs()) / static_cast<kcg_real>(time));
  }
  // Larger than any ordinary difference, so a time of 0 or less makes the ramp follow its input at
  // once.
  return 1.0e38f;
}

void Ramp1Time_init(outC_Ramp1Time *outC) { RampInit(outC); }
void Ramp1Time_reset(outC_Ramp1Time *outC) { outC->init = kcg_true; }

void Ramp1Time(kcg_real in, kcg_int time_away, kcg_int time_toward, kcg_real range, outC_Ramp1Time *outC) {
  const kcg_int c = GetCycleTimeMs();
  const kcg_real prev = RampPrevious(in, outC);
  const bool toward_zero = (prev >= 0.0f && in <= prev) || (!(prev >= 0.0f) && in > prev);
  const kcg_int t = toward_zero ? time_toward : time_away;
  // A time not above one cycle (including a negative one) moves the whole
  // range per cycle; the divisor is never below the cycle time.
  const kcg_int divisor = t > c ? t : c;
  const kcg_real step = range * (static_cast<kcg_real>(c) / static_cast<kcg_real>(divisor));
  // Tested before the stop at zero below, so an input within one step is reached even across zero:
  // from 3 to -1 with step 5 goes straight to -1.
  if (step >= ctl_abs_real(in - prev)) {
    outC->out = in;
  } else if (in <= prev) {
    // From 3 towards -10 with step 5 this gives -2, which the next statement turns into 0.
    const kcg_real n = prev - step;
    // Crossing zero stops at zero for one cycle.
    outC->out = (n < 0.0f && prev > 0.0f) ? 0.0f : n;
  } else {
    const kcg_real n = prev + step;
    outC->out = (n > 0.0f && prev < 0.0f) ? 0.0f : n;
  }
}

void RampSimple_init_ValidatedFunctions(outC_RampSimple_ValidatedFunctions *outC) { RampInit(outC); }
void RampSimple_reset_ValidatedFunctions(outC_RampSimple_ValidatedFunctions *outC) { outC->init = kcg_true; }

void RampSimple_ValidatedFunctions(kcg_real in, kcg_int time_rising, kcg_int time_falling, kcg_real range,
                                   outC_RampSimple_ValidatedFunctions *outC) {
  const kcg_real prev = RampPrevious(in, outC);
  // The direction depends only on whether the input lies below the last output; the sign plays no
  // part. Equal values count as falling, which has no effect because the distance is then 0.
  const bool falling = in <= prev;
  const kcg_real step_falling = RampCalcAdd2_ValidatedFunctionsPriv(time_falling, range);
  const kcg_real step_rising = RampCalcAdd2_ValidatedFunctionsPriv(time_rising, range);
  outC->out = StepToward(in, prev, falling ? step_falling : step_rising, falling);
}

void RampSimple0Sym_init_ValidatedFunctions(outC_RampSimple0Sym_ValidatedFunctions *outC) { RampInit(outC); }
void RampSimple0Sym_reset_ValidatedFunctions(outC_RampSimple0Sym_ValidatedFunctions *outC) {
  outC->init = kcg_true;
}

void RampSimple0Sym_ValidatedFunctions(kcg_real in, kcg_int time_away, kcg_int time_toward, kcg_real range,
                                       outC_RampSimple0Sym_ValidatedFunctions *outC) {
  const kcg_real prev = RampPrevious(in, outC);
  const kcg_real away_step = RampCalcAdd2_ValidatedFunctionsPriv(time_away, range);
  const kcg_real toward_step = RampCalcAdd2_ValidatedFunctionsPriv(time_toward, range);
  // Starting from exactly zero counts as away in both directions, so leaving zero uses time_away.
  const bool away = (in > prev && prev >= 0.0f) || (in <= prev && prev <= 0.0f);
  const kcg_real n = StepToward(in, prev, away ? away_step : toward_step, in <= prev);
  // The step was sized for moving toward zero and may be too long for the far side. From 1 towards
  // -10 with a toward step of 5 and an away step of 2, n is -4 and the output becomes -2. An input
  // reached directly across zero is limited in the same way.
  if ((prev > 0.0f && n < 0.0f) || (prev < 0.0f && n > 0.0f)) {
    // A crossing of zero goes at most one away-from-zero step beyond it.
    outC->out = n >= away_step ? away_step : (n <= -away_step ? -away_step : n);
  } else {
    outC->out = n;
  }
}

void RampSlope_init_ValidatedFunctions(outC_RampSlope_ValidatedFunctions *outC) { RampInit(outC); }
void RampSlope_reset_ValidatedFunctions(outC_RampSlope_ValidatedFunctions *outC) { outC->init = kcg_true; }

void RampSlope_ValidatedFunctions(kcg_real in, kcg_real amount_rising, kcg_real amount_falling, kcg_int time,
                                  outC_RampSlope_ValidatedFunctions *outC) {
  const kcg_real prev = RampPrevious(in, outC);
  const bool falling = in <= prev;
  // Both directions share one time and differ in the amount covered in it; a time of 0 or less
  // jumps to the input.
  const kcg_real step = falling ? RampCalcAdd2_ValidatedFunctionsPriv(time, amount_falling)
                                : RampCalcAdd2_ValidatedFunctionsPriv(time, amount_rising);
  outC->out = StepToward(in, prev, step, falling);
}

kcg_real Limiter2_lut(kcg_real x, kcg_real lower, kcg_real upper) {
  // The lower bound is tested first: with lower > upper, x below lower gives lower.
  if (x < lower) return lower;
  if (x > upper) return upper;
  return x;
}

kcg_real Lut1D2Point_ValidatedFunctions(kcg_real x, kcg_real x1, kcg_real x2, kcg_real y1, kcg_real y2) {
  // Written as a negation so that a bound that is not a number also ends here.
  if (!(x2 > x1)) return y1;  // also keeps the division below from x2 - x1 = 0
  if (x <= x1) return y1;
  if (x >= x2) return y2;
  // Reached only strictly between the points. With x from 0 to 10 and y from 20 to 100, x = 5
  // gives 20 + 80 * 0.5 = 60.
  return y1 + (y2 - y1) * ((x - x1) / (x2 - x1));
}

void RisingHysteresis_init_pwlinear_real(outC_RisingHysteresis_pwlinear_real *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
}
void RisingHysteresis_reset_pwlinear_real(outC_RisingHysteresis_pwlinear_real *outC) { outC->init = kcg_true; }

// Switches on strictly above on and holds down to and including off. With on 10 and off 5, 10 does
// not switch on, 10.1 does, 5 still holds and 4.9 drops. After a reset, initial stands in for the
// last output.
void RisingHysteresis_pwlinear_real(kcg_real on, kcg_real x, kcg_real off, kcg_bool initial,
                                    outC_RisingHysteresis_pwlinear_real *outC) {
  const bool p = outC->init ? initial != 0 : outC->out != 0;
  outC->init = kcg_false;
  outC->out = x > on || (p && x >= off);
}

void FallingHysteresis_init_pwlinear_real(outC_FallingHysteresis_pwlinear_real *outC) {
  RisingHysteresis_init_pwlinear_real(outC);
}
void FallingHysteresis_reset_pwlinear_real(outC_FallingHysteresis_pwlinear_real *outC) { outC->init = kcg_true; }

// The mirror image, for on below off. With on 5 and off 10 it switches on under 5, holds up to and
// including 10, and drops above that.
void FallingHysteresis_pwlinear_real(kcg_real on, kcg_real x, kcg_real off, kcg_bool initial,
                                     outC_FallingHysteresis_pwlinear_real *outC) {
  const bool p = outC->init ? initial != 0 : outC->out != 0;
  outC->init = kcg_false;
  outC->out = x < on || (p && x <= off);
}

}  // extern "C"
