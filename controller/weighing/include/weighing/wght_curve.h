/* The weighing curves and the payload regression of the event task: a curve relates the load
 * signal along the lift to one calibration payload; a curve set is eight of them, the last one
 * usually the set's lift-speed correction. */
#ifndef CTL_WEIGHING_WGHT_CURVE_H
#define CTL_WEIGHING_WGHT_CURVE_H

#include <stdint.h>

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

#define WGHT_CURVES 8
/* The payload value that marks a set's lift-speed correction curve (this value or more). */
#define WGHT_SPEED_CURVE_VALUE 2000000

typedef struct {
  kcg_int identifier; /* curve-set (equipment) id, 0 = free slot */
  kcg_int weight;     /* payload of the calibration lift, kg; 2,000,000 or more: the speed correction */
  kcg_real coefficient_0, coefficient_1, coefficient_2; /* c0·x² + c1·x + c2 over the lift position */
} kcg_tag_tWGHTCurve_WGHTCalc;

typedef struct {
  kcg_real c0, c1, c2;
} _poly_params_t;

/* The three check lifts of the speed correction. */
typedef struct {
  kcg_real speed[3];
  kcg_real payload[3];
  kcg_int count;
} _wght_speed_cmp_t;

/* The calibration in progress: slots 0 to 6 for weighing curves, slot 7 for the speed correction. */
typedef struct {
  kcg_tag_tWGHTCurve_WGHTCalc slots[WGHT_CURVES];
  _wght_speed_cmp_t speed_points;
  kcg_int calibrated;
} outC_opWghtCalcPayload_WGHTCalc;

void opWghtCalcPayload_reset_WGHTCalc(outC_opWghtCalcPayload_WGHTCalc *outC);
void opWghtCalcPayload_init_WGHTCalc(outC_opWghtCalcPayload_WGHTCalc *outC);
/* One activation: mode below 10 weighs, 10 to 199 records curve slot mode % 10, 200 to 202 a
 * speed point, 300 completes the calibration into curves_out (may be null), 400 abandons it. */
void opWghtCalcPayload_WGHTCalc(kcg_int unused_1, kcg_int unused_2, kcg_int id, kcg_int calibration_payload,
                                kcg_int mode, const kcg_tag_tWGHTCurve_WGHTCalc curves_in[WGHT_CURVES],
                                kcg_int *payload, kcg_real *speed_spread, kcg_real *mean_lift_speed,
                                kcg_real *load_minimum, kcg_real *load_maximum, kcg_bool *done,
                                kcg_tag_tWGHTCurve_WGHTCalc *curves_out, kcg_int *status,
                                outC_opWghtCalcPayload_WGHTCalc *outC);

/* Result codes. */
#define WGHT_OK 0
#define WGHT_NO_STATE 0x0AFFE999
/* The event task came while the main task was inside its history step: nothing evaluated. */
#define WGHT_HISTORY_BUSY 0x0AFFE998
#define WGHT_BAD_SLOT 0x0AFFE100
#define WGHT_FEW_CURVES 0x0AFFE001
#define WGHT_NO_SAMPLES 0x0AFFE005
#define WGHT_LINE_DEGENERATE 0x0DEBB003
#define WGHT_PARABOLA_COLUMN_0 0x0DEBB005
#define WGHT_PARABOLA_COLUMN_1 0x0DEBB001
#define WGHT_PARABOLA_COLUMN_2 0x0DEBB002
#define WGHT_FEW_CURVES_LOADED 0x0DEBB001
#define WGHT_NEGATIVE_CONSTANT 0x0DEBB500
#define WGHT_SPEED_POINTS_INCOMPLETE 0x0DEBB080
#define WGHT_SPEED_POINTS_EQUAL 0x0DEBB180
#define WGHT_NO_CURVES_OUT 0x0DEBB090

int32_t PolynomRegLin(const kcg_real *x, const kcg_real *y, int32_t n, _poly_params_t *out);
int32_t PolynomRegSQ(const kcg_real *x, const kcg_real *y, int32_t n, _poly_params_t *out);
int32_t cal_calc_lift_speed_cmp(kcg_int id, const _wght_speed_cmp_t *points, kcg_tag_tWGHTCurve_WGHTCalc *out);

CTL_EXTERN_C_END

#endif
