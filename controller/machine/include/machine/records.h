// The machine functions' operator records as a root keeps them: one list, made ready by one
// Start(). The machine's root and the tests hold these, so that a new machine operator joins them
// all through this struct.
#pragma once

#include "machine/opDriverProfile.h"
#include "machine/opEngineAutoStopSM.h"
#include "machine/opRead2InertSensors_SharedFunc.h"
#include "machine/opServiceInterval.h"
#include "machine/pkDistance.h"
#include "machine/pkLEDDimmable.h"
#include "machine/pkSeatBeltSwPriv.h"
#include "machine/pkUnivMod.h"
#include "machine/privECU.h"

namespace ctl_machine {

struct Records {
  // the engine's message handlers
  outC_opFuelEconomyHandler_privECU engine_fuel;
  outC_opDM1Handler_privECU engine_dm1;
  outC_opTBHandlerHandler_privECU engine_shutdown;
  outC_opATDSCRServiceInfo2_privECU engine_scr;
  // the cab: universal module, inertial sensors, driver activity and the engine's automatic stop,
  // seat belt (called only while its switch is fitted), driver profiles, service interval, LED
  // lighting and distance
  outC_opUnivMod univ;
  outC_opRead2InertSensors_SharedFunc inertial;
  outC_opDetectDriverActivity activity;
  outC_opEngineAutoStopSM auto_stop;
  outC_SeatBeltSwPriv_pkSeatBeltSwPriv seat_belt;
  outC_opDriverProfile profiles;
  outC_opServiceInterval service;
  outC_opLEDDimmable led;
  outC_opDistance distance;
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_machine
