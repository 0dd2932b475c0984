// Bucket cylinder overload value: the pressure in percent of 230 bar, capped at 150 % and, near the
// cylinder's upper end, at 100 %.
#include "operators/math_functions.h"
#include "working_equipment/EHFunctions_opEH.h"

namespace {
constexpr kcg_real kNominalBar = 230.0f;
constexpr kcg_real kUpperEndOn = 96.0f, kUpperEndOff = 94.0f;
constexpr kcg_int kLimit = 150, kLimitAtEnd = 100;
}  // namespace

void BuckCylOverload_init_EHFunctions(outC_BuckCylOverload_EHFunctions *outC) {
  outC->out = 0;
  RisingHysteresis_init_pwlinear_real(&outC->position);
}

void BuckCylOverload_reset_EHFunctions(outC_BuckCylOverload_EHFunctions *outC) {
  RisingHysteresis_reset_pwlinear_real(&outC->position);
}

void BuckCylOverload_EHFunctions(kcg_real pressure_bar, kcg_real cyl_percent, outC_BuckCylOverload_EHFunctions *outC) {
  const kcg_int v = RoundCeil_math(pressure_bar / kNominalBar * 100.0f);
  RisingHysteresis_pwlinear_real(kUpperEndOn, cyl_percent, kUpperEndOff, kcg_false, &outC->position);
  const kcg_int limit = outC->position.out ? kLimitAtEnd : kLimit;
  outC->out = v >= limit ? limit : (v > 0 ? v : 0);
}
