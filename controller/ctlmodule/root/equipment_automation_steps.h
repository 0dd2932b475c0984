// The main root's steps for the working equipment's joystick fixing, automatic functions,
// telescope length, load-moment system link and telescope safety, in the order the cycle calls them.
#pragma once

#include "main_root.h"

namespace ctl_root {

using RootContext = outC_QTXIntegration_Toplevel;

// Input phase, after the raw image is read: the load-moment system's command and whether it counts.
void LoadMomentSystemLink(RootContext& c);

// Working equipment, after the joysticks and the auxiliary axes' mapping: the fixing of the mapped
// circuits' requests.
void JoystickFixing(RootContext& c);

// Before the kinematics: the telescope length the boom's geometry uses.
void TelescopeLength(RootContext& c);

// After the kinematics, before the telescope operator and opEH: the equipment change, the position
// saving with the ride-control mode, and the telescope's automatic retraction.
void AutomaticFunctions(RootContext& c);

// After the basket and current safety: the telescope's limits on the currents that leave and the
// output checks; its bypass valve.
void TelescopeSafety(RootContext& c);

// Outputs: the switched outputs through the ride-control safety's distribution and the one
// ride-control valve; the equipment change's and the telescope safety's outputs.
void StoreEquipmentAutomationOutputs(RootContext& c);

}  // namespace ctl_root
