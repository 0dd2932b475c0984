// Load-pressure correction of the lift-up move-begin current of the telescopic machine.
#include "working_equipment/EHFunctions.h"

#include "ctl/parameters.h"

// Filters the load pressure in three stages, looks up a correction by engine speed and filtered
// pressure, and adds it, scaled by a factor, to the move-begin current.
void TeleLiftUpMBPress_init_EHFunctions(outC_TeleLiftUpMBPress_EHFunctions *outC) {
  outC->corrected = 0.0f;
  outC->correction = 0.0f;
  outC->init = kcg_true;
  for (kcg_real &s : outC->stages) s = 0.0f;
  LUT_3D_init_QTX_Lib(&outC->lut);
}

void TeleLiftUpMBPress_reset_EHFunctions(outC_TeleLiftUpMBPress_EHFunctions *outC) { outC->init = kcg_true; }

void TeleLiftUpMBPress_EHFunctions(kcg_real move_begin, kcg_real pressure, kcg_real engine_speed, kcg_bool force,
                                   outC_TeleLiftUpMBPress_EHFunctions *outC) {
  const kcg_real filtered = we_stages(&outC->init, outC->stages, 3, pressure, DRWETeleBuckUpMBCorPrsF);
  LUT_3D_QTX_Lib(TELE_LIFT_UP_MB_PRESS_TABLE, engine_speed, filtered, &outC->lut);
  outC->correction = DRWETeleBuckUpMBCorFact * outC->lut.y;
  // Force replaces the sum with 500, but the filter and table above have still run, so the
  // correction is current when force ends. With 400, a factor of 0.5 and a table value of -20, the
  // result is 390.
  outC->corrected = force ? 500.0f : move_begin + outC->correction;
}
