// Mode request arbitration: the first set request flag wins; heat demand and the door override
// force the mode sent to the unit.
#include "climate/pkHelpAirCond.h"

extern "C" {

void HandleMode_init_pkHelpAirCond(outC_HandleMode_pkHelpAirCond *outC) {
  outC->mode_request = 0;
  outC->previous_mode = 0;
  outC->forced_mode = 0;
  outC->init = kcg_true;
  outC->last_current = 0;
}

void HandleMode_reset_pkHelpAirCond(outC_HandleMode_pkHelpAirCond *outC) { outC->init = kcg_true; }

void HandleMode_pkHelpAirCond(kcg_int current_mode, kcg_int previous_mode, const kcg_bool b[12],
                              outC_HandleMode_pkHelpAirCond *outC) {
  static const kcg_int kModes[10] = {0, 1, 2, 3, 7, 4, 8, 5, 9, 126};
  kcg_int request = current_mode;
  for (int i = 0; i < 10; ++i) {
    if (b[i]) {
      request = kModes[i];
      break;
    }
  }
  outC->mode_request = request;
  outC->forced_mode = b[10] ? 2 : (b[11] ? 0 : request);
  const kcg_int reference = outC->init ? current_mode : outC->last_current;
  outC->init = kcg_false;
  outC->previous_mode = current_mode != reference ? reference : previous_mode;
  outC->last_current = current_mode;
}

}  // extern "C"
