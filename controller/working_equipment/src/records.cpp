/*
 * Starts the state records of the working-equipment operators by handing each one, with its own
 * init and reset function, to the shared start helpers. Nothing passes between the records here;
 * data flows between them only later, when a root runs the operators on them cycle by cycle. A
 * root therefore calls this before its first cycle, as the benchmark's reset does, and sets the
 * operators' inputs itself, because only state is covered.
 */
#include "working_equipment/records.h"

#include "operators/start.h"

namespace ctl_working_equipment {

// A record added to Records is started here only through a line of its own, with the init and
// reset functions of the same operator.
void Start(Records& r) {
  using ctl::StartEach;
  using ctl::StartRecord;
  StartRecord(&r.common, opWE_CommonFunctions_init, opWE_CommonFunctions_reset);
  StartRecord(&r.switched, opAH_init, opAH_reset);
  StartRecord(&r.alternative, JSRR_init_pkSIWE, JSRR_reset_pkSIWE);
  // An array with one state per joystick axis goes to StartEach, so no axis shares error-handling
  // state with another.
  StartEach(r.handler, JoystickErrorHandler_init_pkSIWEFunctions, JoystickErrorHandler_reset_pkSIWEFunctions);
  StartRecord(&r.main_axes, SRCErrorHandler_init_pkSIWEFunctions, SRCErrorHandler_reset_pkSIWEFunctions);
  StartRecord(&r.aux_map, AddEquipMap_init_pkSIWEFunctions, AddEquipMap_reset_pkSIWEFunctions);
  StartRecord(&r.fix_preselect, JSFixPreSelect_init_pkSIWEFunctions, JSFixPreSelect_reset_pkSIWEFunctions);
  StartEach(r.fix_circuit, JSFixActivation_init_pkSIWEFunctions, JSFixActivation_reset_pkSIWEFunctions);
  StartRecord(&r.fix_memory, JSFixKGMem_init_pkSIWEFunctions, JSFixKGMem_reset_pkSIWEFunctions);
  StartRecord(&r.equip_change, EquipChange_init_pkSafetyWEAutoFunction, EquipChange_reset_pkSafetyWEAutoFunction);
  StartRecord(&r.save_positions, SavePositionsEquipDisp_init_pkSafetyWEAutoFunction,
              SavePositionsEquipDisp_reset_pkSafetyWEAutoFunction);
  StartRecord(&r.lm_filter, TeleLMFilt_init_pkSIWEFunctions, TeleLMFilt_reset_pkSIWEFunctions);
  StartRecord(&r.lm_deactivation, TeleLLMCDeactivated_init_pkSIWEFunctions, TeleLLMCDeactivated_reset_pkSIWEFunctions);
  StartRecord(&r.tele, opWETele_init, opWETele_reset);
  StartRecord(&r.tele_length, TeleLength_init_pkSIWEFunctions, TeleLength_reset_pkSIWEFunctions);
  StartRecord(&r.tele_retraction, TeleDnAuto_init_pkSafetyWEAutoFunction, TeleDnAuto_reset_pkSafetyWEAutoFunction);
  StartRecord(&r.lms_link, VXRConnection_init, VXRConnection_reset);
  StartRecord(&r.circuits, opAddEquipment_init, opAddEquipment_reset);
  StartRecord(&r.angle_sensors, AngleSensorsWE_init_pkSIWE, AngleSensorsWE_reset_pkSIWE);
  StartRecord(&r.geo, opWE_Geo_init, opWE_Geo_reset);
  StartRecord(&r.load_torque, LoadTorque_init_geoTele, LoadTorque_reset_geoTele);
  StartRecord(&r.eh, opEH_init, opEH_reset);
}

}  // namespace ctl_working_equipment
