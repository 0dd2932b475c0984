// The telescopic boom operator: load-moment limits of the lift, pressure-difference reductions,
// the telescope request through its ramp, automatic retraction and load-moment limit, and the
// telescope valve.
#include "working_equipment/pkWETele.h"

#include <cmath>

#include "ctl/parameters.h"
#include "operators/numeric.h"

// Turns the telescope request into two valve currents and yields limits for lift, bucket and
// control circuits on the way. A load moment that is not finite is first replaced by 100 with a
// sensing fault, so the limits never calculate with it. Lift limits, pressure reductions, request
// ramp, automatic retraction, telescope limit and valve then run in this order, because later
// steps read results of earlier ones. The final telescope request is stored and feeds the pressure
// reductions one cycle later.
void TeleLoadMomentSound_pkWETele(kcg_real load_moment, kcg_int error, kcg_real *sound_load_moment,
                                  kcg_int *sound_error) {
  if (std::isfinite(load_moment)) {
    *sound_load_moment = load_moment;
    *sound_error = error;
  } else {
    *sound_load_moment = 100.0f;
    *sound_error = TELE_LM_SENSING_FAULT;
  }
}

void opWETele_init(outC_opWETele *outC) {
  outC->curr_up = outC->curr_dn = 0.0f;
  outC->limited_lift_request = outC->lift_up_limit = outC->lift_dn_limit = 0.0f;
  outC->bucket_reduction = outC->bucket_dn_limit = outC->cc_limit = 0.0f;
  outC->init = kcg_true;
  outC->previous_tele_request = 0.0f;
  ValveControl_init_pkValveControl(&outC->valve);
  LMRSTele_init_pkWETele(&outC->tele_limit);
  TeleDnAuto_init_pkWETele(&outC->retraction);
  RampSimple0Sym_init_ValidatedFunctions(&outC->request_ramp);
  FD_DeltaP_init_pkWETele(&outC->delta_p);
  LMRSLift_init_pkWETele(&outC->lift_limit);
  outC->fd_enable = kcg_true;
  outC->lm_enable[0] = outC->lm_enable[1] = kcg_true;
  for (int i = 0; i < 4; ++i) {
    outC->pressure_last[i] = 0.0f;
    outC->pressure_faulty[i] = kcg_false;
  }
}

void opWETele_reset(outC_opWETele *outC) {
  // The currents, limits and last valid pressures survive a reset, so a faulty sensor still has a
  // value to fall back on in the next cycle.
  outC->init = kcg_true;
  ValveControl_reset_pkValveControl(&outC->valve);
  LMRSTele_reset_pkWETele(&outC->tele_limit);
  TeleDnAuto_reset_pkWETele(&outC->retraction);
  RampSimple0Sym_reset_ValidatedFunctions(&outC->request_ramp);
  FD_DeltaP_reset_pkWETele(&outC->delta_p);
  LMRSLift_reset_pkWETele(&outC->lift_limit);
}

void opWETele(kcg_real tele_request, kcg_int, kcg_bool, kcg_int lm_error, kcg_real, kcg_real load_moment,
              kcg_real lift_request, kcg_real boom_angle, kcg_bool indicator, kcg_bool lm_deactivated,
              kcg_real engine_speed, kcg_real previous_lift_request, kcg_real previous_bucket_request,
              kcg_real p_bucket_dn, kcg_real p_bucket_up, kcg_real p_lift_dn, kcg_real p_lift_up,
              kcg_bool auto_retract, outC_opWETele *outC) {
  // A pressure that is not a number keeps the last one that was, and its sensor is flagged.
  kcg_real pressure[4] = {p_bucket_dn, p_bucket_up, p_lift_dn, p_lift_up};
  // Must come before the pressure reductions, which read the corrected array and not the
  // arguments.
  for (int i = 0; i < 4; ++i) outC->pressure_faulty[i] = ctl_guard_reading(&pressure[i], &outC->pressure_last[i]);
  outC->fd_enable = DXWETeleFD_Enable;
  // Both flags get the same value, so the telescope branch below reads lift limits that were
  // refreshed in this same cycle.
  outC->lm_enable[0] = outC->lm_enable[1] = !CXWETeleLMMCDisable;
  kcg_real lm = 0.0f;
  kcg_int error = 0;
  TeleLoadMomentSound_pkWETele(load_moment, lm_error, &lm, &error);

  // The embedded operators of a switched-off function keep their state and resume from it.
  kcg_real l1 = 100.0f;
  if (outC->lm_enable[0]) {
    LMRSLift_pkWETele(lift_request, boom_angle, lm, error, indicator, lm_deactivated, &outC->lift_limit);
    l1 = outC->lift_limit.dn_limit;
  }

  // 100 means no reduction, which is what a switched-off function contributes.
  kcg_real f1 = 100.0f, f2 = 100.0f, f5 = 100.0f;
  if (outC->fd_enable) {
    // The reductions limit the telescope request and also depend on it. Using the request of the
    // last cycle breaks this loop, and 0 stands in for it in the first one. The array holds the
    // pressures in argument order, bucket down to lift up, so the indices run backwards here.
    FD_DeltaP_pkWETele(previous_lift_request, outC->init ? 0.0f : outC->previous_tele_request,
                       previous_bucket_request, 0.0f, 0.0f, pressure[3], pressure[2], pressure[1], pressure[0], lm_error,
                       engine_speed, boom_angle, &outC->delta_p);
    f1 = outC->delta_p.tele_reduction;
    f2 = outC->delta_p.tele_reduction_2;
    f5 = outC->delta_p.lift_dn_limit;
    outC->bucket_reduction = outC->delta_p.bucket_reduction;
    outC->bucket_dn_limit = outC->delta_p.bucket_limit;
    outC->cc_limit = outC->delta_p.cc_limit;
  } else {
    outC->bucket_reduction = outC->bucket_dn_limit = outC->cc_limit = 100.0f;
  }
  // Cleared only after the reductions have used it, and also while they are switched off, so that
  // switching them on later starts from the stored request.
  outC->init = kcg_false;
  // The lower of the load-moment and the retraction limit applies: 40 and 70 give 40.
  outC->lift_dn_limit = l1 <= f5 ? l1 : f5;

  RampSimple0Sym_ValidatedFunctions(tele_request, DDWETeleJoyRmpTmAcc, DDWETeleJoyRmpTmBrk, 100.0f,
                                    &outC->request_ramp);
  // Takes the ramped joystick request, and its output in turn is what the load-moment limit works
  // on.
  TeleDnAuto_pkWETele(outC->request_ramp.out, auto_retract, indicator, &outC->retraction);
  kcg_real mu = 0.0f, md = 0.0f;
  MBTeleValve_pkWETele(engine_speed, boom_angle, previous_lift_request, &mu, &md);

  kcg_real request = tele_request;
  if (outC->lm_enable[1]) {
    LMRSTele_pkWETele(outC->retraction.out, lm, error, lm_deactivated, f1, f2, &outC->tele_limit);
    outC->limited_lift_request = outC->lift_limit.limited_request;
    outC->lift_up_limit = outC->lift_limit.up_limit;
    request = outC->tele_limit.limited_request;
  } else {
    outC->limited_lift_request = lift_request;
    outC->lift_up_limit = 100.0f;
  }
  // Stored after limiting, so the next cycle judges the telescope by what the valve was asked for
  // and not by the lever.
  outC->previous_tele_request = request;

  // Both boost flags are false, so the zero boost times and currents have no effect. The rising
  // and high-request coefficients are 0, which leaves DRWETeleVlv_AlphaLowDn for falling requests
  // with a mean below 10 %, in both directions.
  ValveControl_pkValveControl(request, kcg_false, kcg_false, 3, 0, 0, 0, 0, 0.0f, DRWETeleVlv_AlphaLowDn, 0.0f,
                              DRWETeleVlv_AlphaLowDn, 0.0f, 0.0f, 0.0f, CRWEValveCurrMin, mu, CRWETeleUpCurrMax,
                              CRWEValveCurrMin, md, CRWETeleDnCurrMax, CRWEValveCurrMinOpp, CRWEValveCurrMinOpp, 0.0f,
                              0.0f, 0.0f, 0.0f, &outC->valve);
  outC->curr_up = outC->valve.CurrUp;
  outC->curr_dn = outC->valve.CurrDn;
}
