// The main root's steps that guard its inputs: the raw image's real readings and the joystick axes
// with their error handlers, in the order the cycle calls them.
#pragma once

#include "main_root.h"

namespace ctl_root {

// Input phase, right after the raw image is read: a measured reading that is not a number keeps
// the last reading that was one (0 before any) and counts as its sensor's fault for this cycle,
// which the sensor's range checks in the root report; a joystick axis that is not a number stands
// at 0 and reports a fault, which its error handler latches until the axis was back at neutral.
void GuardRawInputs(outC_QTXIntegration_Toplevel& c);

// Working equipment, first: the main joystick's lift, bucket and auxiliary axes through the
// four-axis error handler (their states from the raw image); the alternative joystick with its
// mini-joystick and their four axes through their own handlers; the joystick in use (the alternative
// one with CXJSEHUseJSAlt, its mini-joystick for the auxiliary axes with CXJSEHUseJSMini as well)
// gives the lift and bucket requests every later user gets and the auxiliary axes that the mapping
// hands to the telescope and the additional circuits.
void Joysticks(outC_QTXIntegration_Toplevel& c);

// Working equipment, after the joystick fixing: circuits 3, 4 and 5 through their own error handlers
// with the mapping's state for each, so that a circuit that was unassigned (or whose axis was at
// fault) stays at 0 until its request was back at neutral, also after a switch-over. The telescope
// follows the first auxiliary axis unchanged and is guarded with it.
void GuardAxisConsumers(outC_QTXIntegration_Toplevel& c);

}  // namespace ctl_root
