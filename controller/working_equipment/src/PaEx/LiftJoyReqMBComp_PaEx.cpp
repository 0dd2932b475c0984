// Move-begin compensation of the lift request: a dead band to 10 %, then a jump to 15 %.
#include "working_equipment/PaEx.h"

kcg_real LiftJoyReqMBComp_PaEx(kcg_real request, kcg_bool enable) {
  if (!enable) return request;
  static const kcg_real kIn[6] = {-100.0f, -15.0f, -10.0f, 10.0f, 15.0f, 100.0f};
  static const kcg_real kOut[6] = {-100.0f, -15.0f, 0.0f, 0.0f, 15.0f, 100.0f};
  return we_breakpoints(ctl_clamp_real(request, -100.0f, 100.0f), kIn, kOut, 6);
}
