// Orders the three load pressures: which functions lie below which, the requests of the higher
// ones and the differences to the highest pressure.
#include <cmath>

#include "working_equipment/pkWETele.h"

// Compares the three load pressures and derives each function's rank, the requests of the two
// leading functions and two pressure gaps. The ranks come first, since the choice of the leading
// and second request reads them. Results depend only on the arguments of the same call.
void FD_PressRelation_init_pkWETele(outC_FD_PressRelation_pkWETele *outC) {
  outC->count_lift = 0;
  outC->count_bucket = 0;
  outC->count_tele = 0;
  outC->leading = 0.0f;
  outC->second = 0.0f;
  outC->delta_tele = 0.0f;
  outC->delta_bucket = 0.0f;
  outC->p_bucket = 0.0f;
  outC->p_lift = 0.0f;
  outC->p_tele = 0.0f;
  outC->delta_tele_copy = 0.0f;
  outC->delta_bucket_copy = 0.0f;
}

// Nothing to restart, as each cycle writes every field anew.
void FD_PressRelation_reset_pkWETele(outC_FD_PressRelation_pkWETele *) {}

void FD_PressRelation_pkWETele(kcg_real p_lift, kcg_real p_bucket, kcg_real p_tele, kcg_real r_lift,
                               kcg_real r_bucket, kcg_real r_tele, outC_FD_PressRelation_pkWETele *outC) {
  kcg_real pmax = p_bucket;
  if (p_tele > pmax) pmax = p_tele;
  if (p_lift > pmax) pmax = p_lift;
  outC->p_lift = p_lift;
  outC->p_bucket = p_bucket;
  outC->p_tele = p_tele;
  outC->delta_tele = pmax - p_tele;
  outC->delta_bucket = pmax - p_bucket;
  outC->delta_tele_copy = outC->delta_tele;
  outC->delta_bucket_copy = outC->delta_bucket;
  // Counts the functions with a strictly higher pressure: lift 80, bucket 50 and telescope 20 give
  // 0, 1 and 2, so the leading request is the lift's and the second the bucket's.
  outC->count_lift = (p_bucket > p_lift) + (p_tele > p_lift);
  outC->count_bucket = (p_lift > p_bucket) + (p_tele > p_bucket);
  outC->count_tele = (p_lift > p_tele) + (p_bucket > p_tele);
  const kcg_real lift = std::fabs(r_lift), bucket = std::fabs(r_bucket), tele = std::fabs(r_tele);
  // Several functions share count 0 when their pressures are equal; the telescope then goes before
  // the bucket, and the bucket before the lift.
  outC->leading = outC->count_tele == 0 ? tele : (outC->count_bucket == 0 ? bucket : lift);
  outC->second = outC->count_tele == 1 ? tele : (outC->count_bucket == 1 ? bucket : lift);
}
