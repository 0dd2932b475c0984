// Bucket current of the telescopic machine limited at its upper angle.
#include <cmath>

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "safety/pkSafety_WE_EH.h"

kcg_real opTeleBuckUpLimit_pkSafety_WE_EH(kcg_real bucket_angle_deg, kcg_real current) {
  if (!CXSWEEHCheckEnable) return current;
  // Without a bucket angle the bucket may be at its stop: limit as there.
  const bool at_top = !std::isfinite(bucket_angle_deg) ||
                      bucket_angle_deg >= RadToGrad_Trigonometrie(CRWEGeo_SW_Buck_parallel) + 65.0f;
  return at_top ? safety_limit_current(current, 300.0f) : current;
}
