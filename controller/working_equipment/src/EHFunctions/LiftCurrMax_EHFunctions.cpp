// Maximum lift currents by engine speed, speed percentage and working-basket mode.
#include "working_equipment/EHFunctions.h"

#include "ctl/parameters.h"
#include "operators/sensor_checks.h"

// Builds the up maximum in steps, each working on the result of the one before: the parameter, the
// engine-speed reduction, the speed percentage and, in basket mode, a cap. The down maximum
// depends on the basket mode but on neither speed input.
void LiftCurrMax_init_EHFunctions(outC_LiftCurrMax_EHFunctions *outC) {
  outC->up_max = outC->down_max = outC->up_speed_limited = outC->up_scaled = 0.0f;
}

void LiftCurrMax_reset_EHFunctions(outC_LiftCurrMax_EHFunctions *) {}

void LiftCurrMax_EHFunctions(kcg_real engine_speed, kcg_int basket_mode, kcg_real speed_percent,
                             outC_LiftCurrMax_EHFunctions *outC) {
  outC->up_speed_limited = CREHLiftUpCurrMax;
  if (CXEHLiftCurrReduceEngSpd && engine_speed > 500.0f) {
    // The full reduction applies at CREHLiftCurrRedEngSpdEnd and none at CREHLiftCurrRedEngSpdBeg.
    outC->up_speed_limited = ScaleAI_ValidatedFunctions(engine_speed, CREHLiftCurrRedEngSpdEnd,
                                                        CREHLiftCurrRedEngSpdBeg,
                                                        CREHLiftUpCurrMax - CREHLiftCurrReduceEngSpd, CREHLiftUpCurrMax);
  }
  const kcg_real limited = outC->up_speed_limited;
  // A percentage: beyond 100 the full current, below 0 (or not a number) the move-begin current.
  const kcg_real percent = speed_percent > 100.0f ? 100.0f : (speed_percent >= 0.0f ? speed_percent : 0.0f);
  // The percentage acts on the range above the move-begin current: with limited 700, move begin
  // 300 and 25 percent the result is 700 - 400 x 0.75 = 400.
  outC->up_scaled = limited - (limited - CREHLiftUpCurrMoveBegin) * (1.0f - percent / 100.0f);
  if (basket_mode == 0) {
    outC->up_max = outC->up_scaled;
    outC->down_max = CREHLiftDnCurrMax;
  } else {
    // The up cap can only lower the scaled value, whereas the down value replaces
    // CREHLiftDnCurrMax outright.
    const kcg_real basket_up = CREHLiftUpCurrMoveBegin + CRWBLiftUpCurrMaxDeltaMB;
    outC->up_max = outC->up_scaled < basket_up ? outC->up_scaled : basket_up;
    outC->down_max = CREHLiftDnCurrMoveBegin + CRWBLiftDnCurrMaxDeltaMB;
  }
}
