// Both sides of a function limited by their permitted directions.
#include "safety/pkSafety_WE_EH.h"

// The operators in side_1 and side_2 carry state from cycle to cycle, so this must run once before
// the first call.
void opSafetyWEGeneral_init(outC_opSafetyWEGeneral *outC) {
  outC->current_1 = 0.0f;
  outC->current_2 = 0.0f;
  DirectionDn_init_pkSWELib(&outC->side_1);
  DirectionUp_init_pkSWELib(&outC->side_2);
}

void opSafetyWEGeneral_reset(outC_opSafetyWEGeneral *outC) {
  DirectionDn_reset_pkSWELib(&outC->side_1);
  DirectionUp_reset_pkSWELib(&outC->side_2);
}

// Each direction operator must run before its current is cut, because it leaves the limit in its
// side's record. Side 1 takes the Dn operator and side 2 the Up one; request, force, ramp and
// reduced value are shared.
void opSafetyWEGeneral(kcg_real request, kcg_real current_1, kcg_real current_2, kcg_real maximum_1,
                       kcg_real maximum_2, kcg_bool permission_1, kcg_bool permission_2, kcg_bool force,
                       kcg_int ramp_ms, kcg_real reduced, outC_opSafetyWEGeneral *outC) {
  DirectionUp_pkSWELib(request, permission_2, maximum_2, force, ramp_ms, reduced, &outC->side_2);
  outC->current_2 = safety_limit_current(current_2, outC->side_2.limit);
  DirectionDn_pkSWELib(request, permission_1, maximum_1, force, ramp_ms, reduced, &outC->side_1);
  outC->current_1 = safety_limit_current(current_1, outC->side_1.limit);
}
