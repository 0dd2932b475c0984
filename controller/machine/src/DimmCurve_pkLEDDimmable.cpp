// The four look-up curves of the dimmable lights: groups 1 and 3 read table 4200, groups 2 and 4
// the table of the dimming level, each at the signed curve input (groups 3 and 4 negated); faster
// travel moves the duty cycles toward full brightness.
#include "ctl/parameters.h"
#include "machine/pkLEDDimmable.h"
#include "operators/sensor_checks.h"
#include "operators/signal_shaping.h"

namespace {

kcg_int LevelTable(kcg_int level) {
  switch (level) {
    case 2: return 4202;
    case 3: return 4203;
    default: return 4201;  // levels 0 and 1 and anything the memory may hold
  }
}

}  // namespace

extern "C" {

void DimmCurve_init_pkLEDDimmable(outC_DimmCurve_pkLEDDimmable *outC) {
  for (int i = 0; i < LED_CURVE_GROUPS; ++i) {
    outC->duty[i] = 0.0f;
    LUT_3D_init_QTX_Lib(&outC->lut[i]);
  }
}

void DimmCurve_reset_pkLEDDimmable(outC_DimmCurve_pkLEDDimmable *outC) {
  for (int i = 0; i < LED_CURVE_GROUPS; ++i) LUT_3D_reset_QTX_Lib(&outC->lut[i]);
}

kcg_real DimVelocityReduce_pkLEDDimmable(kcg_real duty, kcg_real factor) {
  return duty * (1.0f - factor) + factor * 10000.0f;
}

void DimmCurve_pkLEDDimmable(kcg_real angle_percent, kcg_real curve_input, kcg_real speed_kmh, kcg_int level,
                             outC_DimmCurve_pkLEDDimmable *outC) {
  const kcg_int level_table = LevelTable(level);
  const kcg_int table[LED_CURVE_GROUPS] = {LED_TABLE_GROUPS_1_3, level_table, LED_TABLE_GROUPS_1_3, level_table};
  const kcg_real y[LED_CURVE_GROUPS] = {curve_input, curve_input, -curve_input, -curve_input};
  const kcg_real factor =
      ScaleAI_ValidatedFunctions(speed_kmh, CRLEDDimVelRedBeg, CRLEDDimVelRedEnd, 0.0f, CRLEDDimVelRedFactor);
  for (int i = 0; i < LED_CURVE_GROUPS; ++i) {
    LUT_3D_QTX_Lib(table[i], angle_percent, y[i], &outC->lut[i]);
    const kcg_real percent = Limiter2_lut(outC->lut[i].y, 0.0f, 100.0f);
    outC->duty[i] = DimVelocityReduce_pkLEDDimmable(percent * 100.0f, factor);
  }
}

}  // extern "C"
