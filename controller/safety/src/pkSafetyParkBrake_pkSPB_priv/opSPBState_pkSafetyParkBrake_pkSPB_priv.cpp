// Park brake state shown to the driver: fault, closed, lock selected, open.
#include "safety/pkSafetyParkBrake.h"

kcg_int opSPBState_pkSafetyParkBrake_pkSPB_priv(kcg_bool a, kcg_bool b, kcg_bool c, kcg_bool d, kcg_bool e) {
  if (d) return 100;
  if (a || (e && c && !b)) return 20;
  if (b) return 10;
  return 0;
}
