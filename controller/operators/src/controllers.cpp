// Integrators, differentiator, three-sample mean, second-order filter and
// the PID controllers.
#include "operators/signal_shaping.h"
#include "operators/timers.h"

namespace {

// Integrators clamp to lower first and to upper last, so with lower > upper
// the upper bound wins.
kcg_real ClampIntegral(kcg_real y, kcg_real lower, kcg_real upper) {
  // With lower 5 and upper 2, an input of 0 is first raised to 5 and then cut to 2.
  if (y <= lower) y = lower;
  return y >= upper ? upper : y;
}

// Common part of the two direction-dependent controllers. It advances both embedded records but
// leaves outC->out to the caller, which applies reset and limits. The integrator already contains
// the gain, so its output is added without a further factor.
kcg_real PidDirSum(kcg_real e, kcg_bool reset, kcg_real kp, kcg_real ki_positive, kcg_real ki_other, kcg_real kd,
                   kcg_real lower, kcg_real upper, kcg_real i_reset_value, outC_PIDControlDir_Regler *outC) {
  const kcg_real dt = GetCycleTime();
  IntegrGain_Regler(e, reset, i_reset_value, dt, ki_positive, ki_other, lower, upper, &outC->integrator);
  Derivative_linear(e, dt, &outC->differentiator);
  return (kp * e + outC->integrator.out) + outC->differentiator.out * kd;
}


}  // namespace

extern "C" {

void IntegrFwd_init_linear(outC_IntegrFwd_linear *outC) {
  outC->out = 0.0f;
  outC->init = kcg_true;
}
// Leaves out at its last value; the next cycle ignores it because init is set.
void IntegrFwd_reset_linear(outC_IntegrFwd_linear *outC) { outC->init = kcg_true; }

void IntegrFwd_linear(kcg_real u, kcg_bool reset, kcg_real k, kcg_real lower, kcg_real upper,
                      outC_IntegrFwd_linear *outC) {
  // The first cycle adds nothing and starts from 0, still clamped: with lower 1 it yields 1. The
  // reset input gives 0 even when 0 lies outside the limits.
  const kcg_real y = outC->init ? 0.0f : outC->out + u * k;
  outC->init = kcg_false;
  outC->out = reset ? 0.0f : ClampIntegral(y, lower, upper);
}

void IntegrTrapez_init_linear(outC_IntegrTrapez_linear *outC) {
  outC->out = 0.0f;
  outC->init = kcg_true;
  outC->previous_in = 0.0f;
}
void IntegrTrapez_reset_linear(outC_IntegrTrapez_linear *outC) { outC->init = kcg_true; }

void IntegrTrapez_linear(kcg_real u, kcg_bool reset, kcg_real k, kcg_real lower, kcg_real upper,
                         outC_IntegrTrapez_linear *outC) {
  // Area of a trapezoid under the last two inputs: inputs 4 then 2 with k 0.1 add (2 + 4) * 0.05 =
  // 0.3. The step is done in double and rounded once.
  const kcg_real y =
      outC->init ? 0.0f
                 : static_cast<kcg_real>(static_cast<double>(outC->out) +
                                         static_cast<double>(u + outC->previous_in) * (static_cast<double>(k) * 0.5));
  outC->init = kcg_false;
  outC->out = reset ? 0.0f : ClampIntegral(y, lower, upper);
  // Stored in first and reset cycles too, so the next trapezoid begins at the real previous input.
  outC->previous_in = u;
}

// The differentiator needs the same fields as the trapezoidal integrator, so that init serves
// both.
void Derivative_init_linear(outC_Derivative_linear *outC) { IntegrTrapez_init_linear(outC); }
void Derivative_reset_linear(outC_Derivative_linear *outC) { outC->init = kcg_true; }

void Derivative_linear(kcg_real x, kcg_real dt, outC_Derivative_linear *outC) {
  // Without a previous sample the slope is taken as 0, which avoids a jump of x / dt at start-up.
  if (outC->init) {
    outC->out = 0.0f;
    outC->init = kcg_false;
  } else if (dt == 0.0f) {
    // No slope can be formed over no time: report none rather than an
    // infinity or NaN that would poison every sum downstream.
    outC->out = 0.0f;
  } else {
    outC->out = (x - outC->previous_in) / dt;
  }
  // Updated on all three paths, so the next slope spans just one call.
  outC->previous_in = x;
}

void MeanCycle3_init_linear_real(outC_MeanCycle3_linear_real *outC) {
  outC->out = 0.0f;
  outC->init = kcg_true;
  outC->two_ago = 0.0f;
  outC->previous = 0.0f;
}
void MeanCycle3_reset_linear_real(outC_MeanCycle3_linear_real *outC) { outC->init = kcg_true; }

void MeanCycle3_linear_real(kcg_real x, outC_MeanCycle3_linear_real *outC) {
  // Both older samples are seeded with the first input, so the mean does not ramp up from 0: 6
  // gives 6, and a following 9 gives (9 + 6 + 6) / 3 = 7.
  if (outC->init) {
    outC->previous = x;
    outC->two_ago = x;
    outC->init = kcg_false;
  }
  const kcg_real sum = (x + outC->previous) + outC->two_ago;
  outC->out = static_cast<kcg_real>(static_cast<double>(sum) / 3.0);
  // Must come before previous is overwritten, or both older samples would be the same.
  outC->two_ago = outC->previous;
  outC->previous = x;
}

void FiltDF2_init_pkControlTools(outC_FiltDF2_pkControlTools *outC) {
  outC->out = 0.0f;
  outC->init = kcg_true;
  outC->w1 = 0.0f;
  outC->w2 = 0.0f;
}
void FiltDF2_reset_pkControlTools(outC_FiltDF2_pkControlTools *outC) { outC->init = kcg_true; }

void FiltDF2_pkControlTools(kcg_real x, kcg_real b0, kcg_real b1, kcg_real b2, kcg_real a1, kcg_real a2,
                            outC_FiltDF2_pkControlTools *outC) {
  // Reset only sets the flag, so stale delay states are replaced by 0 here.
  const kcg_real w1 = outC->init ? 0.0f : outC->w1;
  const kcg_real w2 = outC->init ? 0.0f : outC->w2;
  outC->init = kcg_false;
  // Direct form II: the feedback coefficients act on the delay states first, then w0, w1 and w2
  // are weighted by the b coefficients. The denominator's leading coefficient is taken as 1.
  const kcg_real w0 = (x + (-a1) * w1) + (-a2) * w2;
  outC->out = (w0 * b0 + w1 * b1) + w2 * b2;
  outC->w2 = w1;
  outC->w1 = w0;
}

void IntegrGain_init_Regler(outC_IntegrGain_Regler *outC) { IntegrFwd_init_linear(outC); }
void IntegrGain_reset_Regler(outC_IntegrGain_Regler *outC) { outC->init = kcg_true; }

void IntegrGain_Regler(kcg_real e, kcg_bool reset, kcg_real reset_value, kcg_real dt, kcg_real gain_positive,
                       kcg_real gain_other, kcg_real lower, kcg_real upper, outC_IntegrGain_Regler *outC) {
  kcg_real y = 0.0f;
  if (outC->init) {
    outC->init = kcg_false;
  } else {
    // The sign of the error picks the gain: e -2, dt 0.5 and gain_other 3 change the integral by
    // -3.
    const kcg_real k = e > 0.0f ? gain_positive : gain_other;
    y = outC->out + k * (e * dt);
  }
  // reset_value is taken unclamped; the limits apply again from the next cycle without reset.
  outC->out = reset ? reset_value : ClampIntegral(y, lower, upper);
}

void PIDControl_init_Regler(outC_PIDControl_Regler *outC) {
  outC->out = 0.0f;
  outC->d_part = 0.0f;
  outC->p_part = 0.0f;
  outC->i_part = 0.0f;
  Derivative_init_linear(&outC->differentiator);
  IntegrFwd_init_linear(&outC->integrator);
}

void PIDControl_reset_Regler(outC_PIDControl_Regler *outC) {
  Derivative_reset_linear(&outC->differentiator);
  IntegrFwd_reset_linear(&outC->integrator);
}

// The limits bound the integral before ki is applied, not the output: with upper 10 and ki 2 the
// integral share can reach 20.
void PIDControl_Regler(kcg_real e, kcg_bool reset, kcg_real kp, kcg_real ki, kcg_real kd, kcg_real lower,
                       kcg_real upper, outC_PIDControl_Regler *outC) {
  const kcg_real dt = GetCycleTime();
  outC->p_part = kp * e;
  // The reset holds only the integral at 0; the proportional and derivative shares act on.
  IntegrFwd_linear(e, reset, dt, lower, upper, &outC->integrator);
  Derivative_linear(e, dt, &outC->differentiator);
  outC->i_part = ki * outC->integrator.out;
  outC->d_part = outC->differentiator.out * kd;
  outC->out = (outC->p_part + outC->i_part) + outC->d_part;
}

void PIDControlDir_init_Regler(outC_PIDControlDir_Regler *outC) {
  outC->out = 0.0f;
  Derivative_init_linear(&outC->differentiator);
  IntegrGain_init_Regler(&outC->integrator);
}

void PIDControlDir_reset_Regler(outC_PIDControlDir_Regler *outC) {
  Derivative_reset_linear(&outC->differentiator);
  IntegrGain_reset_Regler(&outC->integrator);
}


void PIDControlDir_Regler(kcg_real e, kcg_bool reset, kcg_real kp, kcg_real ki_positive, kcg_real ki_other,
                          kcg_real kd, kcg_real lower, kcg_real upper, kcg_real i_reset_value,
                          outC_PIDControlDir_Regler *outC) {
  const kcg_real sum = PidDirSum(e, reset, kp, ki_positive, ki_other, kd, lower, upper, i_reset_value, outC);
  // The sum is computed during a reset as well, so the differentiator keeps following e and does
  // not jump when the reset ends.
  outC->out = reset ? 0.0f : sum;
}

void PIDControlDirLim_init_Regler(outC_PIDControlDirLim_Regler *outC) { PIDControlDir_init_Regler(outC); }
void PIDControlDirLim_reset_Regler(outC_PIDControlDirLim_Regler *outC) { PIDControlDir_reset_Regler(outC); }

// The same bounds limit first the integral and then the output. With upper 10, an integral of 8
// and a proportional share of 5 give 10, while the stored integral stays 8.
void PIDControlDirLim_Regler(kcg_real e, kcg_bool reset, kcg_real kp, kcg_real ki_positive, kcg_real ki_other,
                             kcg_real kd, kcg_real lower, kcg_real upper, kcg_real i_reset_value,
                             outC_PIDControlDirLim_Regler *outC) {
  const kcg_real sum = PidDirSum(e, reset, kp, ki_positive, ki_other, kd, lower, upper, i_reset_value, outC);
  // Reset wins over the limits, so the output is 0 even if 0 lies outside them.
  if (reset) {
    outC->out = 0.0f;
  } else if (sum >= upper) {
    outC->out = upper;
  } else if (sum <= lower) {
    outC->out = lower;
  } else {
    outC->out = sum;
  }
}

}  // extern "C"
