// Load-moment limits of the lift arm: the lifting and lowering speeds from the load moment, the
// high-position bound, and the lift request limited (or scaled) to them.
#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "tele_lm_common.h"

// Limits the lift request to a lifting and a lowering speed derived from the load moment. Each
// speed passes through its own ramp before it becomes a limit, and the request is then mapped or
// clipped to the pair. The high-position bound has to be worked out before the lowering speed,
// which takes it as its upper end. Ramps, edges and the lowering latch persist between cycles, so
// the function must run cyclically.
void LMRSLift_init_pkWETele(outC_LMRSLift_pkWETele *outC) {
  outC->limited_request = outC->dn_limit = outC->up_limit = 0.0f;
  outC->dn_speed = outC->high_bound = outC->up_speed = outC->dn_speed_min = 0.0f;
  outC->init = kcg_true;
  outC->lowering_latch = kcg_true;
  RampSimple0Sym_init_ValidatedFunctions(&outC->dn_ramp);
  OffDelay_init(&outC->brake_hold);
  FallingEdge_init_digital(&outC->switch_edge);
  FallingEdge_init_digital(&outC->angle_edge);
  LMRSCalcMaxSpdLiftDn_init_pkWETele(&outC->dn);
  HPSRLift_init_pkWETele(&outC->hpsr);
  RampSimple0Sym_init_ValidatedFunctions(&outC->up_ramp);
  LMRSCalcMaxSpd_init_pkWETele(&outC->up);
}

void LMRSLift_reset_pkWETele(outC_LMRSLift_pkWETele *outC) {
  outC->init = kcg_true;
  RampSimple0Sym_reset_ValidatedFunctions(&outC->dn_ramp);
  OffDelay_reset(&outC->brake_hold);
  FallingEdge_reset_digital(&outC->switch_edge);
  FallingEdge_reset_digital(&outC->angle_edge);
  LMRSCalcMaxSpdLiftDn_reset_pkWETele(&outC->dn);
  HPSRLift_reset_pkWETele(&outC->hpsr);
  RampSimple0Sym_reset_ValidatedFunctions(&outC->up_ramp);
  LMRSCalcMaxSpd_reset_pkWETele(&outC->up);
}

void LMRSLift_pkWETele(kcg_real lift_request, kcg_real boom_angle, kcg_real load_moment, kcg_int error,
                       kcg_bool indicator, kcg_bool deactivated, outC_LMRSLift_pkWETele *outC) {
  const kcg_real margin = TeleMargin(load_moment);
  const kcg_bool high = boom_angle > 35.0f;
  const kcg_real gamma_max = RadToGrad_Trigonometrie(CRWEGeo_gammaMax);

  LMRSCalcMaxSpd_pkWETele(error, margin, DRWETeleVXRR_LMPcLiftUpBeg, indicator, &outC->up);
  outC->up_speed = outC->up.out;
  // A falling lifting limit acts at once.
  RampSimple0Sym_ValidatedFunctions(deactivated || indicator || high ? 100.0f : outC->up_speed,
                                    DDWETeleVXRR_LMRMLiftRmpAcc, 0, 100.0f, &outC->up_ramp);
  outC->up_limit = outC->up_ramp.out;

  HPSRLift_pkWETele(boom_angle, load_moment, error, lift_request, indicator, &outC->hpsr);
  outC->high_bound = outC->hpsr.out;

  // The scale moves from its begin to its maximum parameter between 45 degrees and 10 degrees
  // below the largest angle. With a largest angle of 75, an angle of 55 lies halfway between 45
  // and 65 and gives the mean of the two; the indicator selects another pair of parameters.
  const kcg_real scale =
      indicator ? ScaleAI_ValidatedFunctions(boom_angle, 45.0f, gamma_max - 10.0f, DRWET_VXRR_LMPrcLiftBegTI,
                                             DRWET_VXRR_LMPrcLiftBegMaxTI)
                : ScaleAI_ValidatedFunctions(boom_angle, 45.0f, gamma_max - 10.0f, DRWETeleVXRR_LMPrcLiftBeg,
                                             DRWETeleVXRR_LMPrcLiftBegMax);
  LMRSCalcMaxSpdLiftDn_pkWETele(error, margin, scale, indicator, outC->high_bound, &outC->dn);
  outC->dn_speed = outC->dn.out;
  // Keeps a minimum lowering speed for the low boom; dn_speed itself stays without it for the high
  // boom.
  outC->dn_speed_min = outC->dn_speed < DRWETeleVXRR_LMRMLiftPrcMin ? DRWETeleVXRR_LMRMLiftPrcMin : outC->dn_speed;

  // Lowering through 35 degrees: the lowering limit recovers three times slower until the
  // operator lets the lever back above -10 %.
  FallingEdge_digital(high, &outC->angle_edge);
  // An angle edge in the first cycle is ignored, so the latch starts cleared.
  if (outC->init) {
    outC->lowering_latch = kcg_false;
  } else {
    // The edge lasts one cycle, so the latch remembers it for as long as the request stays at -10
    // or below.
    outC->lowering_latch = (outC->lowering_latch && lift_request <= -10.0f) || outC->angle_edge.out;
  }
  outC->init = kcg_false;

  // Deactivation fixes the target at 50. Otherwise the minimum speed applies only at 35 degrees or
  // less; above that the speed may fall to a stop.
  const kcg_real target = deactivated ? 50.0f : (high ? outC->dn_speed : outC->dn_speed_min);
  const kcg_int acceleration =
      outC->lowering_latch ? 3 * DDWETeleVXRR_LMRMLiftRmpAcc : DDWETeleVXRR_LMRMLiftRmpAcc;
  // Releasing the indicator switch brakes the lowering limit over a second instead of at once.
  FallingEdge_digital(indicator, &outC->switch_edge);
  // The edge is stretched to 1000, so the braking time stays in force while the limit comes down.
  OffDelay(outC->switch_edge.out, 1000, &outC->brake_hold);
  RampSimple0Sym_ValidatedFunctions(target, acceleration, outC->brake_hold.out ? 1000 : 0, 100.0f, &outC->dn_ramp);
  outC->dn_limit = outC->dn_ramp.out;

  const kcg_real dn = outC->dn_limit, up = outC->up_limit;
  if (DXWETele_VXRR_PcLimJoyMaxPos) {
    const kcg_real xs[5] = {-100.0f, -10.0f, 0.0f, 10.0f, 100.0f};
    // Requests within 10 % of zero pass unchanged while the limits are at least 10, and the rest
    // is compressed: with dn = 40 a request of -55 lies midway between the points -10 and -100 and
    // gives -25. With dn = 5 both lower points become -5, so the curve never exceeds the limit.
    const kcg_real ys[5] = {-dn, -dn > -10.0f ? -dn : -10.0f, 0.0f, up < 10.0f ? up : 10.0f, up};
    outC->limited_request = we_breakpoints(ctl_clamp_real(lift_request, -100.0f, 100.0f), xs, ys, 5);
  } else {
    // Clips instead of scaling: with dn = 40 a request of -55 gives -40, and one of -30 stays -30.
    outC->limited_request = ctl_clamp_real(lift_request, -dn, up);
  }
}
