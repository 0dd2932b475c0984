// Impulse generator: while enabled, the low value for the low duration, then the high value for
// the high duration, repeating.
#include "working_equipment/EHFunctions.h"

#include "platform/qtx_values.h"

// Chains two on-delay timers: the low timer's output selects the high value and starts the high
// timer, whose output is kept in phase. In the next cycle the set phase takes away the low timer's
// input, so the low value returns and the sequence starts over.
void ImpulsGenLowStart_init_EHFunctions(outC_ImpulsGenLowStart_EHFunctions *outC) {
  outC->out = 0.0f;
  outC->init = kcg_true;
  outC->phase = kcg_false;
  TON_init_ValidatedFunctions(&outC->high_timer);
  TON_init_ValidatedFunctions(&outC->low_timer);
}

void ImpulsGenLowStart_reset_EHFunctions(outC_ImpulsGenLowStart_EHFunctions *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->high_timer);
  TON_reset_ValidatedFunctions(&outC->low_timer);
}

void ImpulsGenLowStart_EHFunctions(kcg_real disabled_value, kcg_bool enable, kcg_real high_value, kcg_real low_value,
                                   kcg_int low_ms, kcg_int high_ms, outC_ImpulsGenLowStart_EHFunctions *outC) {
  const kcg_int cycle = ProcessCycleTime_QTX_Lib();
  // Reset leaves the phase field as it is, so init has to stand in for a cleared phase.
  const kcg_bool phase = outC->init ? kcg_false : outC->phase;
  outC->init = kcg_false;
  // The cycle in which phase stops this timer already puts out the low value, hence one cycle less
  // than low_ms.
  TON_ValidatedFunctions((enable != 0) != (phase != 0), low_ms - cycle, &outC->low_timer);
  if (!enable) {
    outC->out = disabled_value;
  } else {
    outC->out = outC->low_timer.out ? high_value : low_value;
  }
  TON_ValidatedFunctions(outC->low_timer.out, high_ms - cycle, &outC->high_timer);
  outC->phase = outC->high_timer.out;
}
