// Inverse valve characteristic of the additional circuits: the same curve as the lift and bucket.
#include "working_equipment/EHFunctions.h"
#include "working_equipment/pkAddEquipmentPriv.h"

kcg_real ValveCurveInvers_pkAddEquipmentPriv(kcg_real current, kcg_real curr_min, kcg_real curr_move_begin,
                                             kcg_real curr_max, kcg_real bend) {
  return ValveCurveInvers_EHFunctions(current, curr_min, curr_move_begin, curr_max, bend);
}
