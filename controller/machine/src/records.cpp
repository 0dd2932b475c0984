/*
 * Pairs each operator record held in Records with the init and reset functions of that operator
 * and passes the three to StartRecord, one call per record.
 */
#include "machine/records.h"

#include "operators/start.h"

namespace ctl_machine {

// Nothing here walks over the members of Records, so a new record needs a line of its own. The two
// functions in a line must belong to the operator whose record is passed, because they work on
// that record's layout.
void Start(Records& r) {
  using ctl::StartRecord;
  StartRecord(&r.engine_fuel, opFuelEconomyHandler_init_privECU, opFuelEconomyHandler_reset_privECU);
  StartRecord(&r.engine_dm1, opDM1Handler_init_privECU, opDM1Handler_reset_privECU);
  StartRecord(&r.engine_shutdown, opTBHandlerHandler_init_privECU, opTBHandlerHandler_reset_privECU);
  StartRecord(&r.engine_scr, opATDSCRServiceInfo2_init_privECU, opATDSCRServiceInfo2_reset_privECU);
  StartRecord(&r.univ, opUnivMod_init, opUnivMod_reset);
  StartRecord(&r.inertial, opRead2InertSensors_init_SharedFunc, opRead2InertSensors_reset_SharedFunc);
  StartRecord(&r.activity, opDetectDriverActivity_init, opDetectDriverActivity_reset);
  StartRecord(&r.auto_stop, opEngineAutoStopSM_init, opEngineAutoStopSM_reset);
  StartRecord(&r.seat_belt, SeatBeltSwPriv_init_pkSeatBeltSwPriv, SeatBeltSwPriv_reset_pkSeatBeltSwPriv);
  StartRecord(&r.profiles, opDriverProfile_init, opDriverProfile_reset);
  StartRecord(&r.service, opServiceInterval_init, opServiceInterval_reset);
  StartRecord(&r.led, opLEDDimmable_init, opLEDDimmable_reset);
  StartRecord(&r.distance, opDistance_init, opDistance_reset);
}

}  // namespace ctl_machine
