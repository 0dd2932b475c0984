// Lift-down filter: ramp times that grow with the lift position, so that lowering from high up
// starts and stops gently.
#include "working_equipment/EHFunctions.h"

#include "ctl/parameters.h"
#include "operators/numeric.h"
#include "operators/sensor_checks.h"

// Turns a lift-down request into a ramped output whose two ramp times are recomputed from the lift
// position on each call. The main function picks the times, runs Ramp1Time on the request and
// copies the ramp's output. The last two outputs are remembered, so the braking time can be frozen
// once the request backs off.
void LiftDnFilter_HLPos_init_EHFunctions(outC_LiftDnFilter_HLPos_EHFunctions *outC) {
  outC->out = 0.0f;
  outC->init = kcg_true;
  outC->previous_out = 0.0f;
  outC->held_lowering_ms = 0;
  outC->held_braking_ms = 0;
  Ramp1Time_init(&outC->ramp);
}

// Outputs and held times stay as they are; the flag makes the next call read both past outputs as
// 0 and refresh the held times.
void LiftDnFilter_HLPos_reset_EHFunctions(outC_LiftDnFilter_HLPos_EHFunctions *outC) {
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->ramp);
}

void LiftDnFilter_HLPos_EHFunctions(kcg_real x, kcg_real position, kcg_int ramp_reset, kcg_int fast_braking,
                                    kcg_real telescope, outC_LiftDnFilter_HLPos_EHFunctions *outC) {
  const bool first = outC->init != 0;
  const kcg_real braking_limit = fast_braking != 0 ? 500.0f : CREHLiftDnRampBrkLiftMax;
  const kcg_int braking = ctl_trunc_to_int(ScaleAI_ValidatedFunctions(position, 25.0f, 80.0f, 15.0f, braking_limit));
  const kcg_real o = first ? 0.0f : outC->out;
  // This is the output of two calls ago, because previous_out is overwritten with last call's
  // output only below.
  const kcg_real p = first ? 0.0f : outC->previous_out;
  outC->previous_out = o;
  // The braking time follows the position only while the request is at or below that older output.
  // With -40 there, a request of -60 refreshes it, while -10 keeps the held time, so the ramp does
  // not change as the arm sinks.
  if (first || x <= p) outC->held_braking_ms = braking;

  const kcg_real lowering_limit =
      CXTeleEnable ? ScaleAI_ValidatedFunctions(telescope, 12.5f, 60.0f, 1000.0f, CREHLiftDnRampLiftMax)
                   : CREHLiftDnRampLiftMax;
  const kcg_int lowering = ctl_trunc_to_int(
      ScaleAI_ValidatedFunctions(position, CREHLiftDnRampBegCylLen, 100.0f, 15.0f, lowering_limit));
  kcg_int away = 15;
  if (x < CREHLiftDnRampActiveJoy) {
    outC->held_lowering_ms = lowering;
    away = lowering;
  } else if (first) {
    outC->held_lowering_ms = lowering;
  }
  if (ramp_reset != 0) Ramp1Time_reset(&outC->ramp);
  outC->init = kcg_false;
  // An upward request gets the short time of 15 instead of the held braking time.
  Ramp1Time(x, away, x > 0.0f ? 15 : outC->held_braking_ms, 100.0f, &outC->ramp);
  outC->out = outC->ramp.out;
}
