// Linearisation of the bucket speed over the request.
#include "working_equipment/EHFunctions.h"

// Raises the magnitude of requests between the fixed points 0, -100 and 100, with separate points
// for each direction: 11.48 becomes 22.22, and -10 becomes -22.22.
kcg_real CompNonLinSpdBucket_EHFunctions(kcg_real request) {
  static const kcg_real kRequest[11] = {-100.0f, -61.19f, -29.71f, -10.0f, -1.58f, 0.0f,
                                        3.34f,   11.48f,  22.49f,  52.09f, 100.0f};
  static const kcg_real kResult[11] = {-100.0f, -72.22f, -44.44f, -22.22f, -5.56f, 0.0f,
                                       5.56f,   22.22f,  44.44f,  72.22f,  100.0f};
  return we_breakpoints(ctl_clamp_real(request, -100.0f, 100.0f), kRequest, kResult, 11);
}
