// Load-moment filter: smoother at travel speed, where the machine's pitching shakes the pressures.
#include <cmath>

#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "working_equipment/pkSIWEFunctionsTele.h"

void TeleLMFilt_init_pkSIWEFunctions(outC_TeleLMFilt_pkSIWEFunctions *outC) {
  outC->out = 0.0f;
  for (kcg_bool &flag : outC->chain_init) flag = kcg_true;
  for (kcg_real &s : outC->states) s = 0.0f;
}

void TeleLMFilt_reset_pkSIWEFunctions(outC_TeleLMFilt_pkSIWEFunctions *outC) {
  for (kcg_bool &flag : outC->chain_init) flag = kcg_true;
}

void TeleLMFilt_pkSIWEFunctions(kcg_real load_moment, kcg_real travel_speed, outC_TeleLMFilt_pkSIWEFunctions *outC) {
  // A value that is not a number is passed on as it is (the limits take it as a sensing fault);
  // it must not enter the stages, or the filter would stay unusable after the sensor recovers.
  if (!std::isfinite(load_moment)) {
    outC->out = load_moment;
    return;
  }
  const kcg_real alpha = ctl_clamp_real(ScaleAI_ValidatedFunctions(travel_speed, DRWETele_LMFiltMachSpdMin,
                                                             DRWETele_LMFiltMachSpdMax, DRWETele_LMFiltAlphaMin,
                                                             DRWETele_LMFiltAlphaMax),
                                  0.0f, 1.0f);
  outC->out = we_ptn_run(outC->chain_init, outC->states, DDWETele_LMFiltSize, load_moment, alpha);
}
