/* Sensor scaling, range checks and difference checks of the operator library.
 *
 * Raw analogue values (a current in uA, a voltage in mV) are scaled to
 * physical ones, turned into a switch with hysteresis, checked against their
 * electrical range, and two values that should agree are compared. Every
 * message here is an application sensor error: it comes once when its delayed
 * condition becomes true and goes once when it becomes false, carrying the
 * measured value and the limit it crossed. */
#ifndef CTL_OPERATORS_SENSOR_CHECKS_H
#define CTL_OPERATORS_SENSOR_CHECKS_H

#include "operators/kcg_types.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

/* Linear scaling of x from [x1, x2] to [y1, y2]; x is clamped to [x1, x2]
 * first. Both give y1 when x1 = x2. */
kcg_real ScaleAI_ValidatedFunctions(kcg_real x, kcg_real x1, kcg_real x2, kcg_real y1, kcg_real y2);
/* The same line without clamping. */
kcg_real ScaleAIExtrapol_ValidatedFunctions(kcg_real x, kcg_real x1, kcg_real x2, kcg_real y1, kcg_real y2);

typedef struct {
  kcg_bool out;
  kcg_bool init;
} outC_ScaleDIThresh_ValidatedFunctions;
void ScaleDIThresh_init_ValidatedFunctions(outC_ScaleDIThresh_ValidatedFunctions *outC);
void ScaleDIThresh_reset_ValidatedFunctions(outC_ScaleDIThresh_ValidatedFunctions *outC);
/* On above on_threshold, off below off_threshold; false in the first cycle. */
void ScaleDIThresh_ValidatedFunctions(kcg_real x, kcg_real off_threshold, kcg_real on_threshold,
                                      outC_ScaleDIThresh_ValidatedFunctions *outC);

typedef struct {
  kcg_real value;
  kcg_bool fault;
  kcg_bool above_upper;
  kcg_bool below_lower;
  kcg_bool at_break;
  outC_msg_put_QTX_Lib upper_message;
  outC_TON_ValidatedFunctions upper_timer;
  outC_msg_put_QTX_Lib lower_message;
  outC_TON_ValidatedFunctions lower_timer;
  outC_msg_put_QTX_Lib break_message;
  outC_TON_ValidatedFunctions break_timer;
} outC_SensCheckRange_ValidatedFunctions;
void SensCheckRange_init_ValidatedFunctions(outC_SensCheckRange_ValidatedFunctions *outC);
void SensCheckRange_reset_ValidatedFunctions(outC_SensCheckRange_ValidatedFunctions *outC);
/* fault is immediate; each region's message waits for its own delay. The break
 * region lies at or below the break limit, the lower region strictly between
 * the break and the lower limit (when the break check is on). */
void SensCheckRange_ValidatedFunctions(kcg_real x, kcg_bool enable, kcg_bool check_upper, kcg_bool check_lower,
                                       kcg_bool check_break, kcg_real upper_limit, kcg_real lower_limit,
                                       kcg_real break_limit, kcg_int upper_code, kcg_int lower_code,
                                       kcg_int break_code, kcg_int upper_delay, kcg_int lower_delay,
                                       kcg_int break_delay, outC_SensCheckRange_ValidatedFunctions *outC);

typedef struct {
  kcg_bool level_1;
  kcg_bool level_2;
  kcg_real difference;
  outC_msg_put_QTX_Lib level_1_message;
  outC_TON_ValidatedFunctions level_1_timer;
  outC_msg_put_QTX_Lib level_2_message;
  outC_TON_ValidatedFunctions level_2_timer;
} outC_DiffCheck_ValidatedFunctionsPriv;
void DiffCheck_init_ValidatedFunctionsPriv(outC_DiffCheck_ValidatedFunctionsPriv *outC);
void DiffCheck_reset_ValidatedFunctionsPriv(outC_DiffCheck_ValidatedFunctionsPriv *outC);
/* |a - b| against two limits; a raised level-2 message stops and clears the
 * level-1 message. */
void DiffCheck_ValidatedFunctionsPriv(kcg_real a, kcg_real b, kcg_bool level_1_enable, kcg_real level_1_limit,
                                      kcg_int level_1_delay, kcg_int level_1_code,
                                      kcg_bool level_1_message_enable, kcg_bool level_2_enable,
                                      kcg_real level_2_limit, kcg_int level_2_code, kcg_int level_2_delay,
                                      kcg_bool level_2_message_enable,
                                      outC_DiffCheck_ValidatedFunctionsPriv *outC);

typedef struct {
  kcg_bool level_1;
  kcg_bool level_2;
  kcg_real difference;
  outC_msg_put_QTX_Lib level_2_message;
  outC_msg_put_QTX_Lib level_1_message;
  outC_TON_ValidatedFunctions level_1_timer;
  outC_TON_ValidatedFunctions level_2_timer;
} outC_DiffCheckVarDiff_ValidatedFunctionsPriv;
void DiffCheckVarDiff_init_ValidatedFunctionsPriv(outC_DiffCheckVarDiff_ValidatedFunctionsPriv *outC);
void DiffCheckVarDiff_reset_ValidatedFunctionsPriv(outC_DiffCheckVarDiff_ValidatedFunctionsPriv *outC);
/* As DiffCheck, with each level's allowed difference following the mean of a
 * and b: the centre value at 0, the end value from 80 % of the range outward,
 * linear in between. */
void DiffCheckVarDiff_ValidatedFunctionsPriv(
    kcg_real a, kcg_real b, kcg_real range_minimum, kcg_real range_maximum, kcg_bool level_1_enable,
    kcg_real level_1_centre, kcg_real level_1_ends, kcg_int level_1_delay, kcg_int level_1_code,
    kcg_bool level_1_message_enable, kcg_bool level_2_enable, kcg_real level_2_centre, kcg_real level_2_ends,
    kcg_int level_2_code, kcg_int level_2_delay, kcg_bool level_2_message_enable,
    outC_DiffCheckVarDiff_ValidatedFunctionsPriv *outC);

CTL_EXTERN_C_END

#endif
