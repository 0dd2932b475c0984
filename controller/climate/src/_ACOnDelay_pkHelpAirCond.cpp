// On-delay of the climate package: false in the first cycle after reset.
#include "ac_delays_pkHelpAirCond.h"
#include "climate/pkHelpAirCond.h"
#include "platform/qtx_values.h"

extern "C" {

void _ACOnDelay_init_pkHelpAirCond(outC__ACOnDelay_pkHelpAirCond *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  outC->elapsed = 0;
}

void _ACOnDelay_reset_pkHelpAirCond(outC__ACOnDelay_pkHelpAirCond *outC) { outC->init = kcg_true; }

void _ACOnDelay_pkHelpAirCond(kcg_bool in, kcg_int delay, outC__ACOnDelay_pkHelpAirCond *outC) {
  const kcg_int previous = outC->init ? 0 : outC->elapsed;
  // A single cycle with in false throws away the time collected so far.
  outC->elapsed = in ? climate::GrowElapsed(previous, ProcessCycleTime_QTX_Lib(), delay) : 0;
  if (outC->init) {
    outC->init = kcg_false;
    outC->out = kcg_false;
  } else {
    // Strictly greater: with a delay of 500 and 20 ms cycles, 25 cycles give 500 and out stays
    // false; the 26th gives 520 and sets it.
    outC->out = (outC->out || outC->elapsed > delay) && in;
  }
}

}  // extern "C"
