// The working equipment's operator records as a root keeps them: one list, made ready by one
// Start(). The machine's root and the tests hold these, so that a new working-equipment operator
// joins them all through this struct.
#pragma once

#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"
#include "working_equipment/geoTele.h"
#include "working_equipment/opEH.h"
#include "working_equipment/opWE_Geo.h"
#include "working_equipment/pkAddEquipmentPriv.h"
#include "working_equipment/pkLFD.h"
#include "working_equipment/pkReturnToCarry.h"
#include "working_equipment/pkSIWE.h"
#include "working_equipment/pkSIWEFunctionsTele.h"
#include "working_equipment/pkSafetyWEAutoFunction.h"
#include "working_equipment/pkWETele.h"

namespace ctl_working_equipment {

// The single-axis joystick error handlers a root runs: the alternative joystick's two axes, its
// mini-joystick's two and the additional circuits 3, 4 and 5.
constexpr int kAxisHandlers = 7;

struct Records {
  // the operator's switches, ride control and the switched outputs
  outC_opWE_CommonFunctions common;
  outC_opAH switched;
  // the joysticks: the alternative joystick with its mini-joystick, the single-axis error
  // handlers, the main joystick's four-axis handler and the auxiliary axes' mapping
  outC_JSRR_pkSIWE alternative;
  outC_JoystickErrorHandler_pkSIWEFunctions handler[kAxisHandlers];
  outC_SRCErrorHandler_pkSIWEFunctions main_axes;
  outC_AddEquipMap_pkSIWEFunctions aux_map;
  // joystick fixing: preselection, circuits 3, 4 and 5, the auxiliary axes' memory
  outC_JSFixPreSelect_pkSIWEFunctions fix_preselect;
  outC_JSFixActivation_pkSIWEFunctions fix_circuit[3];
  outC_JSFixKGMem_pkSIWEFunctions fix_memory;
  // equipment change and position saving
  outC_EquipChange_pkSafetyWEAutoFunction equip_change;
  outC_SavePositionsEquipDisp_pkSafetyWEAutoFunction save_positions;
  // the telescopic boom: load-moment filter and deactivation, the telescope operator, its length
  // estimate and automatic retraction, the load-moment system's link
  outC_TeleLMFilt_pkSIWEFunctions lm_filter;
  outC_TeleLLMCDeactivated_pkSIWEFunctions lm_deactivation;
  outC_opWETele tele;
  outC_TeleLength_pkSIWEFunctions tele_length;
  outC_TeleDnAuto_pkSafetyWEAutoFunction tele_retraction;
  outC_VXRConnection lms_link;
  // additional control circuits 3 to 5
  outC_opAddEquipment circuits;
  // angle sensors, geometry and load torque
  outC_AngleSensorsWE_pkSIWE angle_sensors;
  outC_opWE_Geo geo;
  outC_LoadTorque_geoTele load_torque;
  // the electro-hydraulic working equipment
  outC_opEH eh;
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_working_equipment
