// Reference ω of the P-kinematics adjustment: the lift-arm angles are captured when the adjustment
// starts, and once it has been held for 970 ms the model's ω at the two tilt-cylinder ends is
// written to the correction values.
#include "ctl/parameters.h"
#include "platform/qtx_values.h"
#include "working_equipment/geoF_P.h"

void CalcPKin_AdjustOmega12_init_geoF_P(outC_CalcPKin_AdjustOmega12_geoF_P *outC) {
  outC->omega_2021 = outC->omega_2022 = 0.0f;
  outC->init = kcg_true;
  outC->angle_1 = outC->angle_2 = 0.0f;
  OnDelay_init(&outC->hold_delay);
  CalcPKin_LKZ_Iteration2Fby_init_geoF_P_2(&outC->at_zero);
  CalcPKin_LKZ_Iteration2Fby_init_geoF_P_2(&outC->at_max);
}

void CalcPKin_AdjustOmega12_reset_geoF_P(outC_CalcPKin_AdjustOmega12_geoF_P *outC) {
  outC->init = kcg_true;
  OnDelay_reset(&outC->hold_delay);
  CalcPKin_LKZ_Iteration2Fby_reset_geoF_P_2(&outC->at_zero);
  CalcPKin_LKZ_Iteration2Fby_reset_geoF_P_2(&outC->at_max);
}

void CalcPKin_AdjustOmega12_geoF_P(kcg_bool hold, kcg_bool edge, kcg_real angle_1, kcg_real angle_2,
                                   outC_CalcPKin_AdjustOmega12_geoF_P *outC) {
  if (edge || outC->init) {
    outC->angle_1 = angle_1;
    outC->angle_2 = angle_2;
  }
  outC->init = kcg_false;
  OnDelay(hold, GEO_P_ADJUST_DELAY_MS, &outC->hold_delay);
  const kcg_bool write = outC->hold_delay.out;
  CalcPKin_LKZ_Iteration2Fby_geoF_P_2(outC->angle_2, CRWEGeo_ZZ0, &outC->at_zero);
  outC->omega_2021 = outC->at_zero.omega;
  CorrWrite_Real_QTX_Lib(GEO_OMEGA_ADJUST_CELL_1, outC->omega_2021, write);
  CalcPKin_LKZ_Iteration2Fby_geoF_P_2(outC->angle_1, CRWEGeo_ZZMAX, &outC->at_max);
  outC->omega_2022 = outC->at_max.omega;
  CorrWrite_Real_QTX_Lib(GEO_OMEGA_ADJUST_CELL_2, outC->omega_2022, write);
}
