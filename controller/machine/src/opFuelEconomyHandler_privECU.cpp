// Fuel rate of the engine's fuel economy group: 0.05 L/h per bit.
#include "ctl/parameters.h"
#include "machine/privECU.h"
#include "reception.h"

extern "C" {

// Supervises the reception of the fuel rate and scales the raw value in each cycle. Init presets
// the timeout, so nothing counts as received before the first evaluation.
void opFuelEconomyHandler_init_privECU(outC_opFuelEconomyHandler_privECU *outC) {
  outC->fuel_rate = 0.0f;
  outC->timeout = kcg_true;
  outC->init = kcg_true;
  outC->last_reception = 0;
}

void opFuelEconomyHandler_reset_privECU(outC_opFuelEconomyHandler_privECU *outC) { outC->init = kcg_true; }

void opFuelEconomyHandler_privECU(kcg_int fuel_rate, kcg_int now_ms, kcg_bool received,
                                  outC_opFuelEconomyHandler_privECU *outC) {
  outC->timeout = machine::TimedOut(CXTimeoutCheckFuelEcon, CDDelayTimeoutFuelEcon, now_ms, received,
                                    &outC->init, &outC->last_reception);
  // Forcing works on the raw value before scaling: 200 gives 10 L/h. A timeout does not change the
  // rate.
  outC->fuel_rate = static_cast<kcg_real>(machine::Forced(MDFrcFuelEcon, fuel_rate)) * 0.05f;
}

}  // extern "C"
