// Bucket request band of the telescopic machine: the request may leave the driver's request only
// within a band that opens with it.
#include "working_equipment/EHFunctions_opEH.h"

kcg_real TeleFD_BuckLim_EHFunctions(kcg_real reference, kcg_real request, kcg_real down_limit, kcg_real up_limit) {
  const kcg_real up_x[3] = {0.0f, 10.0f, 100.0f};
  const kcg_real up_y[3] = {0.0f, 10.0f, up_limit};
  const kcg_real dn_x[3] = {-100.0f, -10.0f, 0.0f};
  const kcg_real dn_y[3] = {-down_limit, -10.0f, 0.0f};
  const kcg_real upper = we_breakpoints(ctl_clamp_real(reference, 0.0f, 100.0f), up_x, up_y, 3);
  const kcg_real lower = we_breakpoints(ctl_clamp_real(reference, -100.0f, 0.0f), dn_x, dn_y, 3);
  if (request >= upper) return upper;
  return request > lower ? request : lower;
}
