// The working equipment's joystick fixing, automatic functions, telescope length, load-moment
// system link, main joystick guard and telescope safety functions: the records the main root keeps
// for them and the values it hands on from them.
#pragma once

#include "operators/display_editors.h"
#include "operators/kcg_types.h"
#include "persistence_map.h"
#include "safety/pkSafety_WE_EH.h"
#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"
#include "working_equipment/pkSIWEFunctionsTele.h"
#include "working_equipment/pkSafetyWEAutoFunction.h"

namespace ctl_root {

// The soft-key codes the cab display reports for the buttons of these functions.
enum EquipmentDisplayKey : kcg_int {
  kDispFixDirection1 = 7101,  // .. 7106: the six fixing directions (down, up of three axes)
  kDispEquipChangeNext = 7111,
  kDispEquipChangeBack = 7112,
  kDispSavePosition1 = 7121,  // .. 7125: the five save requests
  kDispBucketReturn = 7126,
  kDispRideMode1 = 7131,  // .. 7133: ride-control modes 1, 2 and 3 requested
  kDispEnter = 7140,
};

// The correction values the position saving writes, in the order of its identifier inputs.
constexpr kcg_int kSavePositionIds[SAVE_POSITION_IDS] = {2017, 2015, 2016, 1949, 1991, 1990, 1988, 1955};

// The equipment change's outputs as the root uses them: the operator's while it runs, its state-0
// outputs while the machine has no quick change.
typedef struct {
  kcg_bool out1, out2, out3, out4;
  kcg_int out5;
  kcg_bool out6;
  kcg_bool hold;
} RootEquipChangeOutputs;
RootEquipChangeOutputs EquipChangeIdle();

typedef struct {
  // the load-moment system link, in the input phase
  kcg_bool lms_started;  // cleared by reset: the second source counts as inactive in the root's first cycle
  kcg_int lms_status;
  kcg_int lms_alive;

  // joystick fixing
  outC_DispButton_Display fix_button[JS_FIX_DIRECTIONS];
  kcg_bool fix_direction[JS_FIX_DIRECTIONS];  // the button map's outputs
  kcg_bool fix_memory_button;                 // the button map's sixth output of the buttons as held
  kcg_bool fix_cancel;

  // equipment change
  outC_DispButton_Display change_next;
  outC_DispButton_Display change_back;
  RootEquipChangeOutputs change;

  // position saving, bucket-return setting and ride-control mode
  outC_DispButton_Display save_button[SAVE_POSITION_REQUESTS];
  outC_DispButton_Display ride_mode_button[3];
  outC_DispButton_Display bucket_return_button;
  kcg_bool save_permitted;

  // the telescope's automatic retraction before a return to carry
  outC_RisingEdge_digital carry_edge;
  kcg_bool retraction_active;  // what the telescope operator gets: false on other machines

  // the telescope's safety functions and the output checks
  kcg_int output_state[6];  // lift up, lift down, bucket up, bucket down, telescope, bypass valve
  kcg_bool output_fault;
  kcg_bool bypass_output_fault;
  kcg_bool ride_valve;       // the one ride-control valve
  kcg_bool switched_out[7];  // the switched outputs as the ride-control safety distributes them
} RootEquipmentAutomation;

void EquipmentAutomationReset(RootEquipmentAutomation& a);

}  // namespace ctl_root
