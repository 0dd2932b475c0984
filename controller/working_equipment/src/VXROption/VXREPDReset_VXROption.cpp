// End-position damping reset by the load-moment system: while it sends its reset command, every
// end-position damping mode reads as off.
#include "working_equipment/EHFunctions_opEH.h"

void VXREPDReset_VXROption(kcg_int command, kcg_bool valid, kcg_int mode_a, kcg_int mode_b, kcg_int mode_c,
                           kcg_int *out_a, kcg_int *out_b, kcg_int *out_c, kcg_bool *reset) {
  const kcg_bool active = command == VXR_CMD_EPD_RESET && valid;
  *reset = active;
  *out_a = active ? 0 : mode_a;
  *out_b = active ? 0 : mode_b;
  *out_c = active ? 0 : mode_c;
}
