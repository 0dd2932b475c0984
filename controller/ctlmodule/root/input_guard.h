// The raw image's real inputs as the root hands them on: a reading that is not a number (NaN or
// infinite, as a broken wire, a dead sensor or a garbled value gives it) never reaches an operator.
#pragma once

#include <cmath>
#include <cstdint>

#include "operators/kcg_types.h"
#include "operators/numeric.h"
#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"
#include "working_equipment/pkSIWE.h"
#include "working_equipment/records.h"

namespace ctl_root {

// The measured real inputs the root reads, in the order of their bits.
enum GuardedInput : int {
  kInLiftPiston,
  kInLiftRod,
  kInTilt1,
  kInTilt2,
  kInTeleLength,
  kInCompPiston,
  kInCompRod,
  kInEngineSpeed,
  kInTravelSpeed,
  kInSupplyVoltage,
  kInBrakeRequest,
  kInFuelLevel,
  kInDrivePressure,
  kInChargeAirTemp,
  kInHydraulicOilTemp,
  kInCoolantTemp,
  kInOutsideTemp,
  kInDriveHighPressure,
  kInMotorSpeed,
  kInEngineHighPressure,
  kInAnalog0,  // .. the eleven analog values of the service access
  kGuardedInputs = kInAnalog0 + 11
};
static_assert(kGuardedInputs <= 32, "one fault bit a guarded input");

// The joystick axes among the real inputs: the main joystick's lift and bucket, the auxiliary axes.
enum GuardedAxis : int { kAxisLift, kAxisBucket, kAxisAux1, kAxisAux2, kGuardedAxes };

// The status code a joystick axis reports while its value is not a number: a fault.
constexpr kcg_int kAxisFaultState = 101;

typedef struct {
  kcg_real last[kGuardedInputs];  // the last reading of each measured input that was a number
  uint32_t faulty;                // by GuardedInput: this cycle's reading was not a number
  kcg_bool axis_faulty[kGuardedAxes];
} RootInputGuard;

void InputGuardReset(RootInputGuard& g);

// A reading that is a number is passed on and kept; one that is not gives the kept one instead and
// reports true (the operators' one rule, which stand-alone operators apply to their own readings).
inline bool GuardReading(kcg_real* value, kcg_real* last) { return ctl_guard_reading(value, last) != 0; }

// The single-axis error handlers: the alternative joystick's two axes and its mini-joystick's two,
// each with the status the alternative joystick gives it; circuits 3, 4 and 5 as the auxiliary
// axes' mapping hands them on, each with the mapping's state for it. (The main joystick's lift,
// bucket and auxiliary axes go through the four-axis handler.)
enum AxisHandler : int {
  kHandlerAltX,
  kHandlerAltY,
  kHandlerMini1,
  kHandlerMini2,
  kHandlerCircuit3,
  kHandlerCircuit4,
  kHandlerCircuit5,
  kAxisHandlers
};

static_assert(kAxisHandlers == ctl_working_equipment::kAxisHandlers, "one record a single-axis handler");

inline bool InputFaulty(const RootInputGuard& g, GuardedInput i) { return ((g.faulty >> i) & 1u) != 0; }

// An axis's state with its reading: the state the joystick reports, or a fault while its value was
// not a number and the joystick itself reported none.
inline kcg_int AxisState(const RootInputGuard& g, GuardedAxis axis, kcg_int reported) {
  return reported == 0 && g.axis_faulty[axis] ? kAxisFaultState : reported;
}

}  // namespace ctl_root
