// Current stage of the additional circuits: the request goes straight into the characteristic, no
// smoothing and no start boost.
#include "working_equipment/pkAddEquipmentPriv.h"
#include "working_equipment/pkValveControl.h"

void ValveControlSimple_pkValveControl(kcg_real request, kcg_real curr_min_b, kcg_real curr_move_begin_b,
                                       kcg_real curr_max_b, kcg_real curr_min_a, kcg_real curr_move_begin_a,
                                       kcg_real curr_max_a, kcg_real curr_opp_b, kcg_real curr_opp_a,
                                       kcg_real *curr_b, kcg_real *curr_a) {
  *curr_a = request > 0.0f ? curr_opp_a
                           : ValveCurve_pkValveControl(-request, curr_min_a, curr_move_begin_a, curr_max_a, 0.0f);
  *curr_b = request < 0.0f ? curr_opp_b
                           : ValveCurve_pkValveControl(request, curr_min_b, curr_move_begin_b, curr_max_b, 0.0f);
}
