/* Ramps, clamps, two-point look-ups, hysteresis switches, integrators, a
 * differentiator, a three-sample mean, a second-order filter and the PID
 * controllers of the operator library. Ramp times are int milliseconds; the
 * integrators and controllers take their time step in seconds. */
#ifndef CTL_OPERATORS_SIGNAL_SHAPING_H
#define CTL_OPERATORS_SIGNAL_SHAPING_H

#include "operators/kcg_types.h"

/* Gives the functions C linkage when a C++ file includes this header, so C and C++ callers link to
   the same unmangled names. None of them can be overloaded for that reason. */
CTL_EXTERN_C_BEGIN

/* Step per cycle of a ramp that covers range in time ms; a time of 0 or less
 * gives 1.0e38, so the ramp follows its input at once. */
kcg_real RampCalcAdd2_ValidatedFunctionsPriv(kcg_int time, kcg_real range);

/* Besides the flag, out is the only field, so the ramp's position is remembered in the output
   itself. A caller that overwrites out moves the point from which the next step starts. */
typedef struct {
  kcg_real out;
  kcg_bool init;
} outC_Ramp1Time;
/* These are aliases, not distinct types: the compiler accepts a record of one ramp in a call to
   another. Keep each record with one operator and one signal, since its state carries over from
   call to call. */
typedef outC_Ramp1Time outC_RampSimple_ValidatedFunctions;
typedef outC_Ramp1Time outC_RampSimple0Sym_ValidatedFunctions;
typedef outC_Ramp1Time outC_RampSlope_ValidatedFunctions;

void Ramp1Time_init(outC_Ramp1Time *outC);
void Ramp1Time_reset(outC_Ramp1Time *outC);
void Ramp1Time(kcg_real in, kcg_int time_away, kcg_int time_toward, kcg_real range, outC_Ramp1Time *outC);

void RampSimple_init_ValidatedFunctions(outC_RampSimple_ValidatedFunctions *outC);
void RampSimple_reset_ValidatedFunctions(outC_RampSimple_ValidatedFunctions *outC);
/* The times refer to the whole range, not to the actual jump. With range 100 and time_rising 2000,
   a rise from 0 to 50 takes about 1000 ms. */
void RampSimple_ValidatedFunctions(kcg_real in, kcg_int time_rising, kcg_int time_falling, kcg_real range,
                                   outC_RampSimple_ValidatedFunctions *outC);

void RampSimple0Sym_init_ValidatedFunctions(outC_RampSimple0Sym_ValidatedFunctions *outC);
void RampSimple0Sym_reset_ValidatedFunctions(outC_RampSimple0Sym_ValidatedFunctions *outC);
void RampSimple0Sym_ValidatedFunctions(kcg_real in, kcg_int time_away, kcg_int time_toward, kcg_real range,
                                       outC_RampSimple0Sym_ValidatedFunctions *outC);

void RampSlope_init_ValidatedFunctions(outC_RampSlope_ValidatedFunctions *outC);
void RampSlope_reset_ValidatedFunctions(outC_RampSlope_ValidatedFunctions *outC);
/* Here both directions share one time and differ in their amounts, whereas the other ramps share
   one range and differ in their times. */
void RampSlope_ValidatedFunctions(kcg_real in, kcg_real amount_rising, kcg_real amount_falling, kcg_int time,
                                  outC_RampSlope_ValidatedFunctions *outC);

kcg_real Limiter2_lut(kcg_real x, kcg_real lower, kcg_real upper);
/* Both x values come before both y values, so the points are (x1, y1) and (x2, y2). For example, x
   = 5 with 0, 10, 0, 100 lies halfway and gives 50. All parameters are reals, so a swapped pair
   compiles without complaint. */
kcg_real Lut1D2Point_ValidatedFunctions(kcg_real x, kcg_real x1, kcg_real x2, kcg_real y1, kcg_real y2);

/* Between the two thresholds the input alone does not decide the result, so the previous out is
   the switch's memory and must survive between calls. */
typedef struct {
  kcg_bool out;
  kcg_bool init;
} outC_RisingHysteresis_pwlinear_real;
typedef outC_RisingHysteresis_pwlinear_real outC_FallingHysteresis_pwlinear_real;

void RisingHysteresis_init_pwlinear_real(outC_RisingHysteresis_pwlinear_real *outC);
void RisingHysteresis_reset_pwlinear_real(outC_RisingHysteresis_pwlinear_real *outC);
/* The input stands between the two thresholds in the argument list, on first and off last;
   ScaleDIThresh_ValidatedFunctions takes its input first and the off threshold before the on
   threshold. */
void RisingHysteresis_pwlinear_real(kcg_real on, kcg_real x, kcg_real off, kcg_bool initial,
                                    outC_RisingHysteresis_pwlinear_real *outC);
void FallingHysteresis_init_pwlinear_real(outC_FallingHysteresis_pwlinear_real *outC);
void FallingHysteresis_reset_pwlinear_real(outC_FallingHysteresis_pwlinear_real *outC);
void FallingHysteresis_pwlinear_real(kcg_real on, kcg_real x, kcg_real off, kcg_bool initial,
                                     outC_FallingHysteresis_pwlinear_real *outC);

/* The accumulated sum has no field of its own; it lives in out, so changing out from outside
   changes the integral. */
typedef struct {
  kcg_real out;
  kcg_bool init;
} outC_IntegrFwd_linear;
typedef outC_IntegrFwd_linear outC_IntegrGain_Regler;

void IntegrFwd_init_linear(outC_IntegrFwd_linear *outC);
void IntegrFwd_reset_linear(outC_IntegrFwd_linear *outC);
/* There is no time-step parameter here, unlike in IntegrGain_Regler and Derivative_linear. */
void IntegrFwd_linear(kcg_real u, kcg_bool reset, kcg_real k, kcg_real lower, kcg_real upper,
                      outC_IntegrFwd_linear *outC);

/* The trapezoidal rule averages the current and the previous input, hence previous_in: inputs 2
   and then 4 count as 3 for that step. */
typedef struct {
  kcg_real out;
  kcg_bool init;
  kcg_real previous_in;
} outC_IntegrTrapez_linear;
typedef outC_IntegrTrapez_linear outC_Derivative_linear;

void IntegrTrapez_init_linear(outC_IntegrTrapez_linear *outC);
void IntegrTrapez_reset_linear(outC_IntegrTrapez_linear *outC);
void IntegrTrapez_linear(kcg_real u, kcg_bool reset, kcg_real k, kcg_real lower, kcg_real upper,
                         outC_IntegrTrapez_linear *outC);

void Derivative_init_linear(outC_Derivative_linear *outC);
void Derivative_reset_linear(outC_Derivative_linear *outC);
/* The slope comes from the change since the last call: x going from 1.0 to 1.5 with dt = 0.01 s
   gives 50. The result is only right if dt matches the real interval between calls. */
void Derivative_linear(kcg_real x, kcg_real dt, outC_Derivative_linear *outC);

/* Two stored samples and the current one make up the mean: 3, 6 and then 9 give 6. A skipped call
   therefore drops a sample from the window. */
typedef struct {
  kcg_real out;
  kcg_bool init;
  kcg_real two_ago;
  kcg_real previous;
} outC_MeanCycle3_linear_real;

void MeanCycle3_init_linear_real(outC_MeanCycle3_linear_real *outC);
void MeanCycle3_reset_linear_real(outC_MeanCycle3_linear_real *outC);
void MeanCycle3_linear_real(kcg_real x, outC_MeanCycle3_linear_real *outC);

/* A second-order filter needs two remembered values besides its output, so copying out alone to
   another record loses the filter's history. */
typedef struct {
  kcg_real out;
  kcg_bool init;
  kcg_real w1;
  kcg_real w2;
} outC_FiltDF2_pkControlTools;

void FiltDF2_init_pkControlTools(outC_FiltDF2_pkControlTools *outC);
void FiltDF2_reset_pkControlTools(outC_FiltDF2_pkControlTools *outC);
void FiltDF2_pkControlTools(kcg_real x, kcg_real b0, kcg_real b1, kcg_real b2, kcg_real a1, kcg_real a2,
                            outC_FiltDF2_pkControlTools *outC);

void IntegrGain_init_Regler(outC_IntegrGain_Regler *outC);
void IntegrGain_reset_Regler(outC_IntegrGain_Regler *outC);
/* The gain is applied while integrating, so out already contains it: with dt = 0.01, e = 2 and
   gain_positive = 0.5 add 0.01, and a later gain change leaves the sum collected so far as it is. */
void IntegrGain_Regler(kcg_real e, kcg_bool reset, kcg_real reset_value, kcg_real dt, kcg_real gain_positive,
                       kcg_real gain_other, kcg_real lower, kcg_real upper, outC_IntegrGain_Regler *outC);

typedef struct {
  kcg_real out;
  kcg_real d_part;
  kcg_real p_part;
  kcg_real i_part;
  outC_Derivative_linear differentiator;
  outC_IntegrFwd_linear integrator;
} outC_PIDControl_Regler;

void PIDControl_init_Regler(outC_PIDControl_Regler *outC);
void PIDControl_reset_Regler(outC_PIDControl_Regler *outC);
/* The limits bound the integral of e, before Ki. */
void PIDControl_Regler(kcg_real e, kcg_bool reset, kcg_real kp, kcg_real ki, kcg_real kd, kcg_real lower,
                       kcg_real upper, outC_PIDControl_Regler *outC);

/* The nested records are held by value, so a controller owns its whole state and two control loops
   need two records. */
typedef struct {
  kcg_real out;
  outC_Derivative_linear differentiator;
  outC_IntegrGain_Regler integrator;
} outC_PIDControlDir_Regler;
typedef outC_PIDControlDir_Regler outC_PIDControlDirLim_Regler;

void PIDControlDir_init_Regler(outC_PIDControlDir_Regler *outC);
void PIDControlDir_reset_Regler(outC_PIDControlDir_Regler *outC);
/* The limits bound the I part itself; its gain depends on the sign of e. */
void PIDControlDir_Regler(kcg_real e, kcg_bool reset, kcg_real kp, kcg_real ki_positive, kcg_real ki_other,
                          kcg_real kd, kcg_real lower, kcg_real upper, kcg_real i_reset_value,
                          outC_PIDControlDir_Regler *outC);

void PIDControlDirLim_init_Regler(outC_PIDControlDirLim_Regler *outC);
void PIDControlDirLim_reset_Regler(outC_PIDControlDirLim_Regler *outC);
/* As PIDControlDir_Regler, with the output clamped to the same limits. */
void PIDControlDirLim_Regler(kcg_real e, kcg_bool reset, kcg_real kp, kcg_real ki_positive, kcg_real ki_other,
                             kcg_real kd, kcg_real lower, kcg_real upper, kcg_real i_reset_value,
                             outC_PIDControlDirLim_Regler *outC);

CTL_EXTERN_C_END

#endif
