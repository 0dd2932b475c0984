// Pressure-difference flow reduction: when lift, bucket and telescope move together the function
// with the lowest load pressure would take the pump flow; it is throttled by how far the others are
// requested and how far its pressure lies below theirs. Also the limit of the control circuits, a
// bucket limit at high bucket pressure and the lift-down limit while the telescope retracts.
#include <cmath>

#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "working_equipment/pkWETele.h"

namespace {

// One filter stage: from its input while the block starts, else from its stored value.
kcg_real Stage(kcg_bool first, kcg_real *s, kcg_real x, kcg_real k) {
  const kcg_real y = x * (1.0f - k) + k * (first ? x : *s);
  *s = y;
  return y;
}

kcg_real Filter3(kcg_bool first, kcg_real *s12, kcg_real *s3, kcg_real x, kcg_real k) {
  return Stage(first, s3, Stage(first, &s12[1], Stage(first, &s12[0], x, k), k), k);
}

kcg_real Coefficient(kcg_real k) {
  k = ctl_clamp_real(k, 0.0f, 1.0f);
  return k == k ? k : 0.0f;
}

// The request the function sees from the functions above it by its higher-pressure count.
kcg_real OtherRequest(kcg_int count, const outC_FD_PressRelation_pkWETele *r) {
  if (count == 0) return 0.0f;
  if (count == 1) return r->leading;
  return r->leading > r->second ? r->leading : r->second;
}

kcg_real BySpeed(kcg_real engine_speed, kcg_real at_900, kcg_real at_2500) {
  return ScaleAI_ValidatedFunctions(engine_speed, 900.0f, 2500.0f, at_900, at_2500);
}

}  // namespace

void FD_DeltaP_init_pkWETele(outC_FD_DeltaP_pkWETele *outC) {
  outC->tele_reduction = outC->tele_reduction_2 = outC->bucket_reduction = 0.0f;
  outC->bucket_limit = outC->lift_dn_limit = outC->cc_limit = 0.0f;
  outC->copy_7 = outC->copy_8 = outC->copy_9 = outC->copy_10 = 0.0f;
  outC->init = kcg_true;
  for (int i = 0; i < 2; ++i) {
    outC->lift_p[i] = outC->bucket_p[i] = outC->tele_red[i] = 0.0f;
    outC->bucket_red[i] = outC->limit_p[i] = outC->cc[i] = 0.0f;
  }
  outC->lift_p3 = outC->bucket_p3 = outC->limit_p3 = 0.0f;
  RampSimple_init_ValidatedFunctions(&outC->lift_dn_ramp);
  RampSimple_init_ValidatedFunctions(&outC->bucket_limit_ramp);
  FD_PressRelation_init_pkWETele(&outC->relation);
}

void FD_DeltaP_reset_pkWETele(outC_FD_DeltaP_pkWETele *outC) {
  outC->init = kcg_true;
  RampSimple_reset_ValidatedFunctions(&outC->lift_dn_ramp);
  RampSimple_reset_ValidatedFunctions(&outC->bucket_limit_ramp);
  FD_PressRelation_reset_pkWETele(&outC->relation);
}

void FD_DeltaP_pkWETele(kcg_real lift_request, kcg_real tele_request, kcg_real bucket_request, kcg_real,
                        kcg_real, kcg_real p_lift_up, kcg_real p_lift_dn, kcg_real p_bucket_up,
                        kcg_real p_bucket_dn, kcg_int, kcg_real engine_speed, kcg_real boom_angle,
                        outC_FD_DeltaP_pkWETele *outC) {
  const kcg_real alpha = Coefficient(DRWETeleFD_RedFiltAlpha);
  const kcg_real beta = Coefficient(DRWETeleFD_PrsFiltAlpha);
  const kcg_bool first = outC->init;

  // Control circuits 3 and 4: limited by the largest deflection of the three functions.
  kcg_real m = std::fabs(lift_request);
  if (std::fabs(tele_request) > m) m = std::fabs(tele_request);
  if (std::fabs(bucket_request) > m) m = std::fabs(bucket_request);
  const kcg_real s_cc = BySpeed(engine_speed, DRWETeleFD_CC34PcMaxULL, DRWETeleFD_CC34PcMaxOLL);
  // The curve's parabola meets 100 only up to rounding: a limit above 100 would be no limit at all.
  outC->cc_limit =
      Filter3(first, outC->cc, &outC->cc_limit, ctl_clamp_real(FD_LimitCurve_pkWETele(m, s_cc), 0.0f, 100.0f), alpha);

  // Load pressures of the side that moves; a function at rest has none.
  const kcg_real lift_raw =
      std::fabs(lift_request) < 1.0f ? 0.0f : (lift_request >= 0.0f ? p_lift_up : p_lift_dn);
  const kcg_real p_lift = Filter3(first, outC->lift_p, &outC->lift_p3, lift_raw, beta);
  const kcg_real bucket_raw =
      std::fabs(bucket_request) < 1.0f ? 0.0f : (bucket_request >= 0.0f ? p_bucket_up : p_bucket_dn);
  const kcg_real p_bucket = Filter3(first, outC->bucket_p, &outC->bucket_p3, bucket_raw, beta);
  const kcg_real p_tele = std::fabs(tele_request) < 1.0f ? 0.0f : FD_PressTele_pkWETele(tele_request, boom_angle);

  FD_PressRelation_pkWETele(p_lift, p_bucket, p_tele, lift_request, bucket_request, tele_request, &outC->relation);
  const outC_FD_PressRelation_pkWETele *rel = &outC->relation;

  // Bucket.
  const kcg_real s_bucket = BySpeed(engine_speed, DRWETeleFD_BuckUpPcMaxULL, DRWETeleFD_BuckUpPcMaxOLL);
  const kcg_real r_bucket = ctl_clamp_real(
      FD_CalcDeltaPRed_pkWETele(rel->delta_bucket,
                                FD_LimitCurve_pkWETele(OtherRequest(rel->count_bucket, rel), s_bucket)),
      0.0f, 100.0f);
  outC->bucket_reduction = Filter3(first, outC->bucket_red, &outC->bucket_reduction, r_bucket, alpha);

  // Bucket limit at high bucket pressure; a falling limit acts at once.
  const kcg_real p_high = Filter3(first, outC->limit_p, &outC->limit_p3, p_bucket_up, 0.5f);
  const kcg_real m_high = ScaleAI_ValidatedFunctions(p_high, 25.0f, 150.0f, 100.0f, DRWETeleBuckDnJoyMaxHiPrs);
  RampSimple_ValidatedFunctions(ctl_clamp_real(outC->bucket_reduction, 0.0f, m_high),
                                bucket_request < 0.0f ? DDWETeleBuckPcMaxRmpTm : 2000, 0, 100.0f,
                                &outC->bucket_limit_ramp);
  outC->bucket_limit = outC->bucket_limit_ramp.out;

  // Telescope: its chain ends the start-up block before its last stage.
  const kcg_real s_tele = BySpeed(engine_speed, DRWETeleFD_TeleUpPcMaxULL, DRWETeleFD_TeleUpPcMaxOLL);
  const kcg_real r_tele = ctl_clamp_real(
      FD_CalcDeltaPRed_pkWETele(rel->delta_tele, FD_LimitCurve_pkWETele(OtherRequest(rel->count_tele, rel), s_tele)),
      0.0f, 100.0f);
  const kcg_real t2 = Stage(first, &outC->tele_red[1], Stage(first, &outC->tele_red[0], r_tele, alpha), alpha);
  outC->init = kcg_false;
  outC->tele_reduction = Stage(kcg_false, &outC->tele_reduction, t2, alpha);
  outC->tele_reduction_2 = outC->tele_reduction;

  // Lowering the arm while the telescope retracts.
  const kcg_real s_dn = BySpeed(engine_speed, DRWETeleFD_LiftDnPcMaxULL, DRWETeleFD_LiftDnPcMaxOLL);
  RampSimple_ValidatedFunctions(ScaleAI_ValidatedFunctions(-tele_request, 10.0f, 100.0f, 100.0f, s_dn),
                                DDWETeleLiftPcMaxRmpTm, DDWETeleLiftPcMaxRmpTm, 100.0f, &outC->lift_dn_ramp);
  outC->lift_dn_limit = outC->lift_dn_ramp.out;

  outC->copy_7 = outC->tele_reduction;
  outC->copy_8 = outC->bucket_reduction;
  outC->copy_9 = outC->bucket_limit;
  outC->copy_10 = outC->cc_limit;
}
