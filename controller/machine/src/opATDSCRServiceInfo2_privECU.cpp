// Trip and total reductant fluid of the SCR service information 2 group.
#include <cstdint>

#include "ctl/parameters.h"
#include "machine/privECU.h"
#include "reception.h"

extern "C" {

void opATDSCRServiceInfo2_init_privECU(outC_opATDSCRServiceInfo2_privECU *outC) {
  outC->trip_fluid = 0.0f;
  outC->total_fluid = 0.0f;
  outC->timeout = kcg_true;
  outC->init = kcg_true;
  outC->last_reception = 0;
}

// Fluids, timeout and last reception keep their values; just the init flag is raised for the next
// cycle.
void opATDSCRServiceInfo2_reset_privECU(outC_opATDSCRServiceInfo2_privECU *outC) { outC->init = kcg_true; }

void opATDSCRServiceInfo2_privECU(kcg_int trip_fluid, kcg_int total_fluid, kcg_int now_ms, kcg_bool received,
                                  outC_opATDSCRServiceInfo2_privECU *outC) {
  outC->timeout = machine::TimedOut(CXTOutCheckSCRSrv2, CDDlyTimeoutSCRInfo2, now_ms, received, &outC->init,
                                    &outC->last_reception);
  // One count is 0.05, so a raw value of 200 gives 10.0.
  outC->trip_fluid = static_cast<kcg_real>(machine::Forced(MDFrcATDSrv2TripFluid, trip_fluid)) * 0.05f;
  // The limit at 0 comes after the forcing, so a forced negative value is caught too: -5 gives
  // 0.0, 120 gives 120.0.
  const kcg_int total = machine::Forced(MDFrcATDSrv2TotalFluid, total_fluid);
  outC->total_fluid = static_cast<kcg_real>(total < 0 ? 0 : total);
}

}  // extern "C"
