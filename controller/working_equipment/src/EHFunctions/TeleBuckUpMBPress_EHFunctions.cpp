// Load-pressure correction of the bucket-up move-begin current of the telescopic machine: applied
// while the lift stands, faded out to a fixed current as the lift valve opens.
#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "working_equipment/EHFunctions_opEH.h"

void TeleBuckUpMBPress_init_EHFunctions(outC_TeleBuckUpMBPress_EHFunctions *outC) {
  TeleLiftUpMBPress_init_EHFunctions(outC);
}

void TeleBuckUpMBPress_reset_EHFunctions(outC_TeleBuckUpMBPress_EHFunctions *outC) {
  TeleLiftUpMBPress_reset_EHFunctions(outC);
}

void TeleBuckUpMBPress_EHFunctions(kcg_real move_begin, kcg_real pressure, kcg_real engine_speed,
                                   kcg_real lift_valve_percent, kcg_bool hold,
                                   outC_TeleBuckUpMBPress_EHFunctions *outC) {
  const kcg_real filtered = we_stages(&outC->init, outC->stages, 3, pressure, DRWETeleBuckUpMBCorPrsF);
  LUT_3D_QTX_Lib(TELE_BUCK_UP_MB_PRESS_TABLE, engine_speed, filtered, &outC->lut);
  outC->correction = DRWETeleBuckUpMBCorFact * outC->lut.y;
  outC->corrected = hold ? TELE_BUCK_UP_MB_LIFTING
                         : ScaleAI_ValidatedFunctions(lift_valve_percent, 0.0f, 10.0f, move_begin + outC->correction,
                                                      TELE_BUCK_UP_MB_LIFTING);
}
