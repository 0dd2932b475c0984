// Off-delay of the climate package (the condenser fan's run-on): false in the first cycle after
// reset.
#include "ac_delays_pkHelpAirCond.h"
#include "climate/pkHelpAirCond.h"
#include "platform/qtx_values.h"

extern "C" {

void _ACOffDelay_init_pkHelpAirCond(outC__ACOffDelay_pkHelpAirCond *outC) { _ACOnDelay_init_pkHelpAirCond(outC); }

void _ACOffDelay_reset_pkHelpAirCond(outC__ACOffDelay_pkHelpAirCond *outC) { outC->init = kcg_true; }

void _ACOffDelay_pkHelpAirCond(kcg_bool in, kcg_int delay, outC__ACOffDelay_pkHelpAirCond *outC) {
  const kcg_int previous = outC->init ? 0 : outC->elapsed;
  outC->elapsed = in ? 0 : climate::GrowElapsed(previous, ProcessCycleTime_QTX_Lib(), delay);
  if (outC->init) {
    outC->init = kcg_false;
    outC->out = kcg_false;
  } else {
    outC->out = in || (outC->out && !(outC->elapsed > delay));
  }
}

}  // extern "C"
