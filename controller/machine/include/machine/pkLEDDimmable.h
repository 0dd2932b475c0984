/* Dimmable LED light groups: four groups follow the run-time's look-up curves over the lift-arm
 * angle at the dimming level the driver picks with four display buttons, a fifth (front lights)
 * follows a five-point curve; faster travel reduces the dimming. Duty cycles are in hundredths of
 * a percent (0 to 10,000), smoothed by three first-order stages and cut below 5 %. */
#ifndef CTL_MACHINE_PKLEDDIMMABLE_H
#define CTL_MACHINE_PKLEDDIMMABLE_H

#include "operators/display_editors.h"
#include "operators/kcg_types.h"
#include "operators/timers.h"
#include "platform/qtx_values.h"

CTL_EXTERN_C_BEGIN

enum {
  LED_CURVE_GROUPS = 4,
  LED_GROUPS = 5,
  LED_FILTER_STAGES = 3,
  LED_TABLE_GROUPS_1_3 = 4200,
  LED_KEY_LEVEL_0 = 7300, /* 7300 + level */
  LED_LEVELS = 4
};

typedef struct {
  kcg_real duty[LED_CURVE_GROUPS]; /* groups 1 to 4, speed-reduced */
  outC_LUT_3D_QTX_Lib lut[LED_CURVE_GROUPS];
} outC_DimmCurve_pkLEDDimmable;

typedef struct {
  kcg_real duty[LED_GROUPS]; /* groups 1 to 4, then the front group */
  kcg_int level;             /* dimming level to store */
  kcg_real curve_group3;     /* unfiltered */
  kcg_real curve_group1;
  kcg_real curve_front;
  kcg_bool filter_reset;
  kcg_real filter[LED_GROUPS][LED_FILTER_STAGES];
  outC_DispButton_Display level_button[LED_LEVELS]; /* keys 7300 .. 7303 */
  outC_DimmCurve_pkLEDDimmable curve;
  outC_RisingEdge_digital switch_on;
} outC_opLEDDimmable;

void opLEDDimmable_init(outC_opLEDDimmable *outC);
void opLEDDimmable_reset(outC_opLEDDimmable *outC);
void opLEDDimmable(kcg_bool lights_on, kcg_real curve_input, kcg_real lift_angle_deg, kcg_int lift_status,
                   kcg_real speed_kmh, kcg_int stored_level, kcg_int pressed_key, outC_opLEDDimmable *outC);

void DimmCurve_init_pkLEDDimmable(outC_DimmCurve_pkLEDDimmable *outC);
void DimmCurve_reset_pkLEDDimmable(outC_DimmCurve_pkLEDDimmable *outC);
void DimmCurve_pkLEDDimmable(kcg_real angle_percent, kcg_real curve_input, kcg_real speed_kmh, kcg_int level,
                             outC_DimmCurve_pkLEDDimmable *outC);
kcg_real DimVelocityReduce_pkLEDDimmable(kcg_real duty, kcg_real factor);
kcg_real DimmLiftFront_pkLEDDimmable(kcg_real angle_percent);
kcg_real EMVProtection_pkLEDDimmable(kcg_real duty);

CTL_EXTERN_C_END

#endif
