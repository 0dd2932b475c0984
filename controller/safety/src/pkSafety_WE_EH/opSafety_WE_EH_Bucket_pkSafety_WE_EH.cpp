// Bucket currents limited by permitted direction; in basket operation to move-begin plus margin.
#include "ctl/parameters.h"
#include "safety/pkSafety_WE_EH.h"

void opSafety_WE_EH_Bucket_init_pkSafety_WE_EH(outC_opSafety_WE_EH_Bucket_pkSafety_WE_EH *outC) {
  outC->current_1 = 0.0f;
  outC->current_2 = 0.0f;
  outC->permission_1 = kcg_true;
  opSafetyWEGeneral_init(&outC->general);
}

// Only the nested operator restarts; permission_1 and the currents keep their last values until
// the next cycle.
void opSafety_WE_EH_Bucket_reset_pkSafety_WE_EH(outC_opSafety_WE_EH_Bucket_pkSafety_WE_EH *outC) {
  opSafetyWEGeneral_reset(&outC->general);
}

void opSafety_WE_EH_Bucket_pkSafety_WE_EH(kcg_real request, kcg_real current_1, kcg_real current_2,
                                          kcg_bool permit_a, kcg_bool permit_2, kcg_bool permit_b,
                                          kcg_int basket_mode, outC_opSafety_WE_EH_Bucket_pkSafety_WE_EH *outC) {
  // Either permission is enough for side 1, while side 2 depends on permit_2 alone.
  outC->permission_1 = permit_a || permit_b;
  // Each basket_mode other than 0, a negative one included, takes the move-begin limits and 500 ms
  // in place of 1000.
  const bool normal = basket_mode == 0;
  const kcg_real max_1 = normal ? CREHBuckUpCurrMax : CREHBuckUpCurrMoveBegin + CRWBBuckUpCurrMaxDeltaMB;
  const kcg_real max_2 = normal ? CREHBuckDnCurrMax : CREHBuckDnCurrMoveBegin + CRWBBuckDnCurrMaxDeltaMB;
  opSafetyWEGeneral(request, current_1, current_2, max_1, max_2, outC->permission_1, permit_2, kcg_false,
                    normal ? 1000 : 500, 300.0f, &outC->general);
  // The limiter has already run even with the check switched off, so its state is up to date when
  // the parameter turns on.
  outC->current_1 = CXSWEEHCheckEnable ? outC->general.current_1 : current_1;
  outC->current_2 = CXSWEEHCheckEnable ? outC->general.current_2 : current_2;
}
