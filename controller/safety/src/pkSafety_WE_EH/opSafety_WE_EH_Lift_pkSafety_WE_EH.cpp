// Lift currents limited by permitted direction; in basket operation to move-begin plus margin.
#include "ctl/parameters.h"
#include "safety/pkSafety_WE_EH.h"

void opSafety_WE_EH_Lift_init_pkSafety_WE_EH(outC_opSafety_WE_EH_Lift_pkSafety_WE_EH *outC) {
  outC->current_1 = 0.0f;
  outC->current_2 = 0.0f;
  outC->permission_1 = kcg_true;
  outC->permission_2 = kcg_true;
  opSafetyWEGeneral_init(&outC->general);
}

void opSafety_WE_EH_Lift_reset_pkSafety_WE_EH(outC_opSafety_WE_EH_Lift_pkSafety_WE_EH *outC) {
  opSafetyWEGeneral_reset(&outC->general);
}

void opSafety_WE_EH_Lift_pkSafety_WE_EH(kcg_real request, kcg_real current_1, kcg_real current_2,
                                        kcg_bool permit_1a, kcg_bool permit_1b, kcg_bool permit_2a,
                                        kcg_bool permit_2b, kcg_int basket_mode,
                                        outC_opSafety_WE_EH_Lift_pkSafety_WE_EH *outC) {
  // Each direction has two permissions and one is enough; the combined results stay in the record
  // next to the currents.
  outC->permission_1 = permit_1a || permit_1b;
  outC->permission_2 = permit_2a || permit_2b;
  const bool normal = basket_mode == 0;
  // Both branches must set both maxima, as they have no starting value.
  kcg_real max_1, max_2;
  if (normal) {
    max_1 = CREHLiftUpCurrMax;
    // Lowering with its second permission is not limited.
    max_2 = permit_2b ? 65535.0f : CREHLiftDnCurrMax;
  } else {
    // In basket operation permit_2b still counts towards permission_2 but no longer raises max_2:
    // with basket_mode 1 and permit_2b true, max_2 is move-begin plus margin, not 65535.
    max_1 = CREHLiftUpCurrMoveBegin + CRWBLiftUpCurrMaxDeltaMB;
    max_2 = CREHLiftDnCurrMoveBegin + CRWBLiftDnCurrMaxDeltaMB;
  }
  opSafetyWEGeneral(request, current_1, current_2, max_1, max_2, outC->permission_1, outC->permission_2, kcg_false,
                    normal ? 1000 : 500, 300.0f, &outC->general);
  // With the check disabled the incoming currents pass unchanged, although the limiter ran and
  // kept its state.
  outC->current_1 = CXSWEEHCheckEnable ? outC->general.current_1 : current_1;
  outC->current_2 = CXSWEEHCheckEnable ? outC->general.current_2 : current_2;
}
