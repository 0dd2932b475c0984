// Service brake valves: the larger brake request over the pressure curve, the pressure request
// over each valve's three-point characteristic.
#include "safety/pkSBrkVlv.h"

#include <cmath>

#include "ctl/parameters.h"
#include "working_equipment/we_common.h"

void opSBrkVlv_init_pkSBrkVlv(outC_opSBrkVlv_pkSBrkVlv *outC) {
  outC->BrakeVlvEnable = kcg_true;
  outC->BrakeVlvEnable2 = kcg_true;
  outC->BrakeVlv1Curr = 0.0f;
  outC->BrakeVlv2Curr = 0.0f;
  outC->BrakeVlvForce = kcg_true;
  outC->BrakePressReq = 0.0f;
  RisingHysteresis_init_pwlinear_real(&outC->hysteresis);
}

void opSBrkVlv_reset_pkSBrkVlv(outC_opSBrkVlv_pkSBrkVlv *outC) {
  RisingHysteresis_reset_pwlinear_real(&outC->hysteresis);
}

namespace {

kcg_real ValveCurrent(kcg_real pressure, kcg_real i_min, kcg_real i_move_begin, kcg_real i_max) {
  const kcg_real xs[3] = {0.0f, CRBBWCrvY3, CRBBWBrakeVlvPmax};
  const kcg_real ys[3] = {i_min, i_move_begin, i_max};
  const kcg_real current = we_breakpoints(pressure, xs, ys, 3);
  // A characteristic that does not give a number leaves the valve at its minimum current.
  return std::isfinite(current) ? current : (std::isfinite(i_min) ? i_min : 0.0f);
}

}  // namespace

void opSBrkVlv_pkSBrkVlv(kcg_bool /*unused_1*/, kcg_real request, kcg_real /*unused_3*/, kcg_int /*unused_4*/,
                         kcg_real second_request, outC_opSBrkVlv_pkSBrkVlv *outC) {
  outC->BrakeVlvForce = CXBBWForceBrakeVlv;
  // A failed request gives way to the other one; with both failed the brake is not requested.
  if (!std::isfinite(request)) request = std::isfinite(second_request) ? second_request : 0.0f;
  if (!std::isfinite(second_request)) second_request = request;
  const kcg_real v = request > second_request ? request : second_request;
  RisingHysteresis_pwlinear_real(20.0f, v, 10.0f, kcg_false, &outC->hysteresis);
  outC->BrakeVlvEnable = outC->hysteresis.out || CXBBWEnableValves;
  outC->BrakeVlvEnable2 = outC->BrakeVlvEnable;
  const kcg_real xs[7] = {0.0f, 50.0f, CRBBWCrvX3, 60.0f, 65.0f, 70.0f, 100.0f};
  const kcg_real ys[7] = {0.0f, 0.0f, CRBBWCrvY3, CRBBWCrvY4, CRBBWCrvY5, CRBBWCrvY6, CRBBWCrvY7};
  outC->BrakePressReq = we_breakpoints(ctl_clamp_real(v, 0.0f, 100.0f), xs, ys, 7);
  outC->BrakeVlv1Curr =
      ValveCurrent(outC->BrakePressReq, CRBBWBrakeVlv1Imin, CRBBWBrakeVlv1ImoveBeg, CRBBWBrakeVlv1Imax);
  outC->BrakeVlv2Curr =
      ValveCurrent(outC->BrakePressReq, CRBBWBrakeVlv2Imin, CRBBWBrakeVlv2ImoveBeg, CRBBWBrakeVlv2Imax);
}
