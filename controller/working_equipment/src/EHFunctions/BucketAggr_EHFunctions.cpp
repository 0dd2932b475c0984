// Bucket aggressiveness: the compensated bucket request on the Z-bar and the fourth kinematics
// family with sound sensors, and the bucket valve's current maxima.
#include "ctl/parameters.h"
#include "working_equipment/EHFunctions_opEH.h"

// Chooses each cycle between two ways of applying the aggressiveness factors. With compensation
// active they shape the request and the current maxima stay at their parameters; otherwise the
// request passes unchanged and BucketCurrMax_EHFunctions puts the factors into the maxima. A
// nonzero curr_lim_mode then caps the maxima of either way.
void BucketAggr_init_EHFunctions(outC_BucketAggr_EHFunctions *outC) {
  outC->request = outC->up_max = outC->down_max = outC->angle_per_percent = 0.0f;
  BucketAggrComp_init_EHFunctions(&outC->comp);
  outC->active = kcg_true;
}

void BucketAggr_reset_EHFunctions(outC_BucketAggr_EHFunctions *outC) { BucketAggrComp_reset_EHFunctions(&outC->comp); }

void BucketAggr_EHFunctions(kcg_real request, kcg_real factor_down, kcg_real factor_up, kcg_real cyl_percent,
                            kcg_real bucket_angle_deg, kcg_real gamma_deg, kcg_real engine_speed, kcg_int sensor_state,
                            kcg_int curr_lim_mode, outC_BucketAggr_EHFunctions *outC) {
  outC->active = (CDWEGeo_KinematicsType == 1 || CDWEGeo_KinematicsType == 4) && CXEHBucketAggrCompEna &&
                 sensor_state == 0;
  if (outC->active) {
    // The down factor comes first in this function's parameters but second in both callees, so the
    // order is swapped here and in the other branch.
    BucketAggrComp_EHFunctions(factor_up, factor_down, cyl_percent, gamma_deg, bucket_angle_deg, request, &outC->comp);
    outC->request = outC->comp.request;
    outC->angle_per_percent = outC->comp.angle_per_percent;
    outC->up_max = CREHBuckUpCurrMax;
    outC->down_max = CREHBuckDnCurrMax;
  } else {
    BucketCurrMax_EHFunctions(factor_up, factor_down, engine_speed, &outC->up_max, &outC->down_max);
    outC->request = request;
    // The compensation did not run, so its record still holds an older angle.
    outC->angle_per_percent = 0.0f;
  }
  if (curr_lim_mode != 0) {
    // The caps lie a delta above the current at which movement begins, and a maximum already below
    // its cap stays.
    const kcg_real up_cap = CREHBuckUpCurrMoveBegin + CRWBBuckUpCurrMaxDeltaMB;
    const kcg_real dn_cap = CREHBuckDnCurrMoveBegin + CRWBBuckDnCurrMaxDeltaMB;
    if (outC->up_max > up_cap) outC->up_max = up_cap;
    if (outC->down_max > dn_cap) outC->down_max = dn_cap;
  }
}
