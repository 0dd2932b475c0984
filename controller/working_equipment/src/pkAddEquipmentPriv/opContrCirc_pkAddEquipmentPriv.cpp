// One of the additional circuits 4 and 5 (both on circuit 4's parameter set): ramp, optional limit,
// valve characteristic by speed factor, and the request the currents stand for.
#include "add_equipment_circuit.h"
#include "ctl/parameters.h"
#include "working_equipment/we_common.h"

// Turns one request into the two valve currents a and b of a circuit. In each call the request
// passes the ramp, whose braking time depends on the brake_hold timer, then an optional clamp,
// then the valve characteristic with maxima picked by the speed factors. The final currents are
// converted back into a request, so effective reports what is really commanded. Reset restarts
// only the ramp and the timer; the outputs keep their values until the next call overwrites them.
void opContrCirc_init_pkAddEquipmentPriv(outC_opContrCirc_pkAddEquipmentPriv *outC) {
  outC->curr_b = outC->curr_a = outC->effective = 0.0f;
  outC->limited = kcg_true;
  RampSimple0Sym_init_ValidatedFunctions(&outC->ramp);
  TOFF_init_ValidatedFunctions(&outC->brake_hold);
}

void opContrCirc_reset_pkAddEquipmentPriv(outC_opContrCirc_pkAddEquipmentPriv *outC) {
  RampSimple0Sym_reset_ValidatedFunctions(&outC->ramp);
  TOFF_reset_ValidatedFunctions(&outC->brake_hold);
}

void opContrCirc_pkAddEquipmentPriv(kcg_real request, kcg_bool off, kcg_real speed_factor_a, kcg_real speed_factor_b,
                                    kcg_bool limit_1, kcg_bool limit_2, kcg_bool block, kcg_real limit,
                                    outC_opContrCirc_pkAddEquipmentPriv *outC) {
  outC->limited = limit_1 && limit_2;
  const kcg_int braking = add_equipment::BrakingTime(outC->limited, CDCC4JoyRampTmBrk, &outC->brake_hold);
  RampSimple0Sym_ValidatedFunctions(request, CDCC4JoyRampTmAcc, braking, 100.0f, &outC->ramp);
  kcg_real r = outC->ramp.out;
  // The clamp works on a copy, so the ramp itself runs on unclamped: with a limit of 30 and the
  // ramp at 80, r is 30, and it returns to 80 at once when the limit ends.
  if (outC->limited && CXTeleEnable) r = ctl_clamp_real(r, -limit, limit);
  const kcg_real max_b = Lut1D2Point_ValidatedFunctions(speed_factor_b, 0.8f, 1.2f, CRCC4bCurrMaxSlow, CRCC4bCurrMaxFast);
  const kcg_real max_a = Lut1D2Point_ValidatedFunctions(speed_factor_a, 0.8f, 1.2f, CRCC4aCurrMaxSlow, CRCC4aCurrMaxFast);
  kcg_real b = 0.0f, a = 0.0f;
  ValveControlSimple_pkValveControl(r, CRWEValveCurrMin, CRCC4bCurrMoveBegin, max_b, CRWEValveCurrMin,
                                    CRCC4aCurrMoveBegin, max_a, CRWEValveCurrMinOpp, CRWEValveCurrMinOpp, &b, &a);
  // Zeroing comes after the ramp, which therefore keeps following the request while the circuit is
  // off or blocked, and before effective, which therefore sees the zeroed currents.
  if (off || block) a = b = 0.0f;
  outC->curr_a = a;
  outC->curr_b = b;
  outC->effective = add_equipment::EffectiveRequest(a, b, CRCC4aCurrMoveBegin, CRCC4aCurrMaxFast,
                                                    CRCC4bCurrMoveBegin, CRCC4bCurrMaxFast);
}
