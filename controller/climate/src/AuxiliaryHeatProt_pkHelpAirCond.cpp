// Auxiliary-heat protection: while the auxiliary heater runs and the watched temperature is low,
// the latch asks for full heat until the temperature step reaches its maximum.
#include "climate/pkHelpAirCond.h"

extern "C" {

void AuxiliaryHeatProt_init_pkHelpAirCond(outC_AuxiliaryHeatProt_pkHelpAirCond *outC) {
  outC->latch = kcg_true;
  outC->heating = kcg_true;
  outC->heater_on = kcg_true;
  outC->init = kcg_true;
}

void AuxiliaryHeatProt_reset_pkHelpAirCond(outC_AuxiliaryHeatProt_pkHelpAirCond *outC) { outC->init = kcg_true; }

void AuxiliaryHeatProt_pkHelpAirCond(kcg_real temperature, kcg_bool heater_on, kcg_bool at_maximum, kcg_bool enabled,
                                     kcg_real threshold, outC_AuxiliaryHeatProt_pkHelpAirCond *outC) {
  outC->heater_on = heater_on;
  const bool low = temperature < threshold;
  const bool armed = heater_on && enabled;
  if (outC->init) {
    outC->init = kcg_false;
    outC->latch = kcg_false;
  } else {
    outC->latch = (outC->latch || (low && armed)) && !at_maximum && armed;
  }
  outC->heating = outC->latch && low;
}

}  // extern "C"
