// Characteristic of one CAN joystick axis: raw value to request in percent.
#include "ctl/parameters.h"
#include "working_equipment/pkSIWE.h"

// Limits the raw value to -1000..1000 and converts it through the breakpoint table chosen by
// CXWEJoystick_Spohn.
kcg_real JSRRDB_pkSIWEFunctions(kcg_real raw) {
  const kcg_real x = ctl_clamp_real(raw, -1000.0f, 1000.0f);
  if (CXWEJoystick_Spohn) {
    static const kcg_real kRaw[5] = {-1000.0f, -850.0f, 0.0f, 850.0f, 1000.0f};
    static const kcg_real kPercent[5] = {-120.0f, -100.0f, 0.0f, 100.0f, 120.0f};
    return we_breakpoints(x, kRaw, kPercent, 5);
  }
  // Flat at 100 between 790 and 890, so a raw value of 850 gives 100 percent with either table.
  static const kcg_real kRaw[7] = {-1000.0f, -890.0f, -790.0f, 0.0f, 790.0f, 890.0f, 1000.0f};
  static const kcg_real kPercent[7] = {-120.0f, -100.0f, -100.0f, 0.0f, 100.0f, 100.0f, 120.0f};
  return we_breakpoints(x, kRaw, kPercent, 7);
}
