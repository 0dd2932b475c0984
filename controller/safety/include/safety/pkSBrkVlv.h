/* The electrically actuated service brake: brake request to pressure request and the currents of
 * its two proportional valves. */
#ifndef CTL_SAFETY_PKSBRKVLV_H
#define CTL_SAFETY_PKSBRKVLV_H

#include "operators/signal_shaping.h"

CTL_EXTERN_C_BEGIN

typedef struct {
  kcg_bool BrakeVlvEnable;
  kcg_bool BrakeVlvEnable2;
  kcg_real BrakeVlv1Curr;
  kcg_real BrakeVlv2Curr;
  kcg_bool BrakeVlvForce;
  kcg_real BrakePressReq;
  outC_RisingHysteresis_pwlinear_real hysteresis;
} outC_opSBrkVlv_pkSBrkVlv;
void opSBrkVlv_init_pkSBrkVlv(outC_opSBrkVlv_pkSBrkVlv *outC);
void opSBrkVlv_reset_pkSBrkVlv(outC_opSBrkVlv_pkSBrkVlv *outC);
/* Inputs 1, 3 and 4 are not used; the root passes false, 0.0 and 0. */
void opSBrkVlv_pkSBrkVlv(kcg_bool unused_1, kcg_real request, kcg_real unused_3, kcg_int unused_4,
                         kcg_real second_request, outC_opSBrkVlv_pkSBrkVlv *outC);

CTL_EXTERN_C_END

#endif
