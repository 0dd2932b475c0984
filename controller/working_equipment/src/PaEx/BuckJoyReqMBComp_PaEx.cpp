// Move-begin compensation of the bucket request: a jump to the set request at 1 %.
#include "working_equipment/PaEx.h"

#include "ctl/parameters.h"

kcg_real BuckJoyReqMBComp_PaEx(kcg_real request, kcg_bool enable) {
  if (!enable) return request;
  static const kcg_real kIn[7] = {-100.0f, -15.0f, -1.0f, 0.0f, 1.0f, 15.0f, 100.0f};
  const kcg_real out[7] = {-100.0f, -15.0f, -1.0f, 0.0f, DREHPaExBuckJoyReqMBcomp, 15.0f, 100.0f};
  return we_breakpoints(ctl_clamp_real(request, -100.0f, 100.0f), kIn, out, 7);
}
