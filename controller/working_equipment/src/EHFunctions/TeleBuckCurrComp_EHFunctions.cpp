// Bucket currents of the telescopic machine: move-begin currents by engine speed, the pressure
// correction of bucket up, and the hysteresis compensation of both sides.
#include "ctl/parameters.h"
#include "working_equipment/EHFunctions_opEH.h"
#include "working_equipment/pkValveControl.h"

// Computes the move-begin and maximum currents for both bucket directions. Each side starts from a
// move-begin current that depends on engine speed and sends it through its own hysteresis curve,
// which delivers the final pair. Only the up side can have a pressure correction in between, and
// this must run before its curve because the curve works on the corrected current.
void TeleBuckCurrComp_init_EHFunctions(outC_TeleBuckCurrComp_EHFunctions *outC) {
  outC->up_move_begin = outC->up_max = outC->dn_move_begin = outC->dn_max = 0.0f;
  HystCompCurve_init_EHFunctions(&outC->up_hysteresis);
  TeleBuckUpMBPress_init_EHFunctions(&outC->pressure);
  HystCompCurve_init_EHFunctions(&outC->dn_hysteresis);
  outC->pressure_enable = kcg_true;
}

// The output currents are left alone and are replaced by the next call.
void TeleBuckCurrComp_reset_EHFunctions(outC_TeleBuckCurrComp_EHFunctions *outC) {
  HystCompCurve_reset_EHFunctions(&outC->up_hysteresis);
  TeleBuckUpMBPress_reset_EHFunctions(&outC->pressure);
  HystCompCurve_reset_EHFunctions(&outC->dn_hysteresis);
}

void TeleBuckCurrComp_EHFunctions(kcg_real request, kcg_real lift_valve_percent, kcg_real engine_speed,
                                  kcg_real up_max, kcg_real down_max, kcg_real pressure, kcg_bool enable,
                                  outC_TeleBuckCurrComp_EHFunctions *outC) {
  // The parameter is read again each cycle, so the true set by init lasts only until the first
  // call.
  outC->pressure_enable = DXWETeleBuckUpMBPrsCorr;
  const kcg_real dn_base = MoveBeginEngSpdComp3P_pkValveControl(engine_speed, 900.0f, 1500.0f, 2500.0f,
                                                                CREHBuckDnCurrMoveBegin, -20.0f, -40.0f);
  // The request is negated so that bucket down reaches the curve as a positive value, as bucket up
  // does in its own call.
  HystCompCurve_EHFunctions(-request, DRWE_HCBuckJoyMaxOffset, DRWE_HCBuckCurrOffset, dn_base, down_max, engine_speed,
                            &outC->dn_hysteresis);
  outC->dn_move_begin = outC->dn_hysteresis.first;
  outC->dn_max = outC->dn_hysteresis.second;
  kcg_real up_base = MoveBeginEngSpdComp3P_pkValveControl(engine_speed, 900.0f, 1500.0f, 2500.0f,
                                                          CREHBuckUpCurrMoveBegin, -75.0f, -125.0f);
  // While the correction is off, its pressure filter is not run either and keeps its old stages.
  if (outC->pressure_enable) {
    // Despite its name, enable does not switch the correction on: it arrives as the hold argument,
    // which replaces the corrected current with the fixed lifting current.
    TeleBuckUpMBPress_EHFunctions(up_base, pressure, engine_speed, lift_valve_percent, enable, &outC->pressure);
    up_base = outC->pressure.corrected;
  }
  HystCompCurve_EHFunctions(request, DRWE_HCBuckJoyMaxOffset, DRWE_HCBuckCurrOffset, up_base, up_max, engine_speed,
                            &outC->up_hysteresis);
  outC->up_move_begin = outC->up_hysteresis.first;
  // This is the maximum after the curve, not the up_max argument that was passed in.
  outC->up_max = outC->up_hysteresis.second;
}
