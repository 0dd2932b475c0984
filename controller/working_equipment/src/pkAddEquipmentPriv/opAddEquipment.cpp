// The additional control circuits 3, 4 and 5. Circuit 3's ramp keeps running while the circuit is
// disabled, since it also feeds the bucket return; circuits 4 and 5 stand still while disabled.
#include "add_equipment_circuit.h"
#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "working_equipment/we_common.h"

// Turns the requests for the three circuits into pairs of valve currents. Circuit 3 is worked out
// here in stages, from ramp through optional return and limit to the current curve, while 4 and 5
// each go through their own opContrCirc instance. Array index 0 belongs to circuit 3, 1 to circuit
// 4 and 2 to circuit 5.
void opAddEquipment_init(outC_opAddEquipment *outC) {
  outC->cc3_curr_a = outC->cc3_curr_b = outC->cc4_curr_a = outC->cc4_curr_b = 0.0f;
  outC->cc5_curr_a = outC->cc5_curr_b = 0.0f;
  outC->cc3_limited = outC->cc4_limited = outC->cc5_limited = kcg_true;
  outC->return_travel = outC->cc3_effective = outC->cc4_effective = 0.0f;
  BuckRetCC3_init_pkAddEquipmentPriv(&outC->bucket_return);
  RampSimple0Sym_init_ValidatedFunctions(&outC->cc3_ramp);
  TOFF_init_ValidatedFunctions(&outC->cc3_brake_hold);
  opContrCirc_init_pkAddEquipmentPriv(&outC->cc5);
  opContrCirc_init_pkAddEquipmentPriv(&outC->cc4);
  outC->return_enable = kcg_true;
}

// Restarts the nested operators only; currents and flags keep their values until the next cycle.
void opAddEquipment_reset(outC_opAddEquipment *outC) {
  BuckRetCC3_reset_pkAddEquipmentPriv(&outC->bucket_return);
  RampSimple0Sym_reset_ValidatedFunctions(&outC->cc3_ramp);
  TOFF_reset_ValidatedFunctions(&outC->cc3_brake_hold);
  opContrCirc_reset_pkAddEquipmentPriv(&outC->cc5);
  opContrCirc_reset_pkAddEquipmentPriv(&outC->cc4);
}

void opAddEquipment(const inC_opAddEquipment *in, outC_opAddEquipment *outC) {
  outC->return_enable = CXWEBuckRetCC3Enable;
  outC->cc3_limited = in->limit_1[0] && in->limit_2[0];
  // Evaluated before the ramp, which needs this cycle's braking time.
  const kcg_int braking = add_equipment::BrakingTime(outC->cc3_limited, CDCC3JoyRampTmBrk, &outC->cc3_brake_hold);
  RampSimple0Sym_ValidatedFunctions(in->request[0], CDCC3JoyRampTmAcc, braking, 100.0f, &outC->cc3_ramp);

  kcg_real r = outC->cc3_ramp.out;
  if (outC->return_enable) {
    // The abort value is passed as 0, below the abort threshold, so here only releasing the
    // request ends a return.
    BuckRetCC3_pkAddEquipmentPriv(r, 0.0f, in->return_request, in->lift_request, in->bucket_request,
                                  in->engine_speed, in->length, in->angle_1, in->angle_2, &outC->bucket_return);
    r = outC->bucket_return.request;
    outC->return_travel = outC->bucket_return.travel;
  } else {
    outC->return_travel = 0.0f;
  }

  kcg_real a = 0.0f, b = 0.0f;
  if (CXContrlCirc3Enable) {
    // Applied after the return, so an automatic request is bounded as well.
    if (outC->cc3_limited && CXTeleEnable) r = ctl_clamp_real(r, -in->limit, in->limit);
    // A speed factor of 1.0 lies midway: with 500 as slow and 700 as fast maximum it gives 600.
    const kcg_real max_b =
        ScaleAI_ValidatedFunctions(in->speed_factor_b[0], 0.8f, 1.2f, CRCC3bCurrMaxSlow, CRCC3bCurrMaxFast);
    const kcg_real max_a =
        ScaleAI_ValidatedFunctions(in->speed_factor_a[0], 0.8f, 1.2f, CRCC3aCurrMaxSlow, CRCC3aCurrMaxFast);
    ValveControlSimple_pkValveControl(r, CRWEValveCurrMin, CRCC3bCurrMoveBegin, max_b, CRWEValveCurrMin,
                                      CRCC3aCurrMoveBegin, max_a, CRWEValveCurrMinOpp, CRWEValveCurrMinOpp, &b, &a);
  }
  // Overrides the calculated currents at the end, so a block or switch-off takes effect at once
  // instead of following the ramp.
  if (in->block || in->off[0] || !CXContrlCirc3Enable) a = b = 0.0f;
  outC->cc3_curr_a = a;
  outC->cc3_curr_b = b;
  // Calculated from the final currents, so a blocked circuit does not report the request it was
  // given.
  outC->cc3_effective = add_equipment::EffectiveRequest(a, b, CRCC3aCurrMoveBegin, CRCC3aCurrMaxFast,
                                                        CRCC3bCurrMoveBegin, CRCC3bCurrMaxFast);

  if (CXContrlCirc5Enable) {
    opContrCirc_pkAddEquipmentPriv(in->request[2], in->off[2], in->speed_factor_a[2], in->speed_factor_b[2],
                                   in->limit_1[2], in->limit_2[2], in->block, in->limit, &outC->cc5);
    outC->cc5_curr_a = outC->cc5.curr_a;
    outC->cc5_curr_b = outC->cc5.curr_b;
    outC->cc5_limited = outC->cc5.limited;
  } else {
    outC->cc5_curr_a = outC->cc5_curr_b = 0.0f;
    // A disabled circuit reports itself as not limited, replacing the true set by init.
    outC->cc5_limited = kcg_false;
  }
  if (CXContrlCirc4Enable) {
    opContrCirc_pkAddEquipmentPriv(in->request[1], in->off[1], in->speed_factor_a[1], in->speed_factor_b[1],
                                   in->limit_1[1], in->limit_2[1], in->block, in->limit, &outC->cc4);
    outC->cc4_curr_a = outC->cc4.curr_a;
    outC->cc4_curr_b = outC->cc4.curr_b;
    // Circuit 4 also hands on its effective request, which is not copied for circuit 5.
    outC->cc4_effective = outC->cc4.effective;
    outC->cc4_limited = outC->cc4.limited;
  } else {
    outC->cc4_curr_a = outC->cc4_curr_b = outC->cc4_effective = 0.0f;
    outC->cc4_limited = kcg_false;
  }
}
