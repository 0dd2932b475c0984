// Lift currents of the telescopic machine: move-begin currents by engine speed, the load-pressure
// correction of the up move-begin current and the hysteresis compensation of the up currents.
#include "working_equipment/EHFunctions.h"

#include "ctl/parameters.h"
#include "working_equipment/pkValveControl.h"

// Computes the lift's move-begin currents from engine speed, and the maximum current for lift up.
// The up current passes through an optional pressure correction and then through the hysteresis
// curve, so the curve sees the corrected value. The down current comes straight from the engine
// speed and has neither of these stages.
void TeleLiftCurrComp_init_EHFunctions(outC_TeleLiftCurrComp_EHFunctions *outC) {
  outC->up_move_begin = 0.0f;
  outC->up_max = 0.0f;
  outC->dn_move_begin = 0.0f;
  HystCompCurve_init_EHFunctions(&outC->hysteresis);
  TeleLiftUpMBPress_init_EHFunctions(&outC->pressure);
  outC->pressure_enable = kcg_true;
}

void TeleLiftCurrComp_reset_EHFunctions(outC_TeleLiftCurrComp_EHFunctions *outC) {
  HystCompCurve_reset_EHFunctions(&outC->hysteresis);
  TeleLiftUpMBPress_reset_EHFunctions(&outC->pressure);
}

void TeleLiftCurrComp_EHFunctions(kcg_real request, kcg_real engine_speed, kcg_real pressure, kcg_real up_max,
                                  kcg_bool force, outC_TeleLiftCurrComp_EHFunctions *outC) {
  // This is the same parameter that the bucket currents use, so one switch turns the correction on
  // or off for lift and bucket together.
  outC->pressure_enable = DXWETeleBuckUpMBPrsCorr;
  kcg_real up_mb = MoveBeginEngSpdComp3P_pkValveControl(engine_speed, 900.0f, 1500.0f, 2500.0f,
                                                        CREHLiftUpCurrMoveBegin, -155.0f, -190.0f);
  if (outC->pressure_enable) {
    // The force flag acts only in here; with the correction switched off it has no effect on the
    // current.
    TeleLiftUpMBPress_EHFunctions(up_mb, pressure, engine_speed, force, &outC->pressure);
    up_mb = outC->pressure.corrected;
  }
  HystCompCurve_EHFunctions(request, DRWE_HCLiftJoyMaxOffset, DRWE_HCLiftCurrOffset, up_mb, up_max, engine_speed,
                            &outC->hysteresis);
  outC->up_move_begin = outC->hysteresis.first;
  outC->up_max = outC->hysteresis.second;
  // Down is compensated between two speeds only, without the middle point at 1500 that the up side
  // has.
  outC->dn_move_begin = MoveBeginEngSpdComp2P_pkValveControl(engine_speed, 900.0f, 2500.0f, CREHLiftDnCurrMoveBegin,
                                                             -30.0f);
}
