/* Safety layer of the electro-hydraulic working equipment: the current limits of lift and bucket
 * by permitted direction and basket mode, the telescope's bypass valve, bucket-up and
 * load-moment limits, and the evaluation of output states (0 and 103 good). */
#ifndef CTL_SAFETY_PKSAFETY_WE_EH_H
#define CTL_SAFETY_PKSAFETY_WE_EH_H

#include "operators/signal_shaping.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

/* x limited to 0 ... limit: at or above the limit the limit, at or below 0 (or not a number) 0. */
kcg_real safety_limit_current(kcg_real current, kcg_real limit);

/* ---- one side's limit: ramped down to the reduced limit when its direction is withdrawn ---- */

typedef struct {
  kcg_real limit;
  outC_RampSimple_ValidatedFunctions ramp;
  outC_TON_ValidatedFunctions blocked;
} outC_DirectionUp_pkSWELib;
typedef outC_DirectionUp_pkSWELib outC_DirectionDn_pkSWELib;
void DirectionUp_init_pkSWELib(outC_DirectionUp_pkSWELib *outC);
void DirectionUp_reset_pkSWELib(outC_DirectionUp_pkSWELib *outC);
void DirectionDn_init_pkSWELib(outC_DirectionDn_pkSWELib *outC);
void DirectionDn_reset_pkSWELib(outC_DirectionDn_pkSWELib *outC);
/* Side 1: blocked while not permitted with request <= 0. A request that is not a number with the
 * permission withdrawn blocks at once. */
void DirectionDn_pkSWELib(kcg_real request, kcg_bool permission, kcg_real maximum, kcg_bool force, kcg_int ramp_ms,
                          kcg_real reduced, outC_DirectionDn_pkSWELib *outC);
/* Side 2: blocked while not permitted with request >= 0. */
void DirectionUp_pkSWELib(kcg_real request, kcg_bool permission, kcg_real maximum, kcg_bool force, kcg_int ramp_ms,
                          kcg_real reduced, outC_DirectionUp_pkSWELib *outC);

typedef struct {
  kcg_real current_1;
  kcg_real current_2;
  outC_DirectionDn_pkSWELib side_1;
  outC_DirectionUp_pkSWELib side_2;
} outC_opSafetyWEGeneral;
void opSafetyWEGeneral_init(outC_opSafetyWEGeneral *outC);
void opSafetyWEGeneral_reset(outC_opSafetyWEGeneral *outC);
void opSafetyWEGeneral(kcg_real request, kcg_real current_1, kcg_real current_2, kcg_real maximum_1,
                       kcg_real maximum_2, kcg_bool permission_1, kcg_bool permission_2, kcg_bool force,
                       kcg_int ramp_ms, kcg_real reduced, outC_opSafetyWEGeneral *outC);

typedef struct {
  kcg_real current_1;
  kcg_real current_2;
  kcg_bool permission_1;
  outC_opSafetyWEGeneral general;
} outC_opSafety_WE_EH_Bucket_pkSafety_WE_EH;
void opSafety_WE_EH_Bucket_init_pkSafety_WE_EH(outC_opSafety_WE_EH_Bucket_pkSafety_WE_EH *outC);
void opSafety_WE_EH_Bucket_reset_pkSafety_WE_EH(outC_opSafety_WE_EH_Bucket_pkSafety_WE_EH *outC);
void opSafety_WE_EH_Bucket_pkSafety_WE_EH(kcg_real request, kcg_real current_1, kcg_real current_2,
                                          kcg_bool permit_a, kcg_bool permit_2, kcg_bool permit_b,
                                          kcg_int basket_mode, outC_opSafety_WE_EH_Bucket_pkSafety_WE_EH *outC);

typedef struct {
  kcg_real current_1;
  kcg_real current_2;
  kcg_bool permission_1;
  kcg_bool permission_2;
  outC_opSafetyWEGeneral general;
} outC_opSafety_WE_EH_Lift_pkSafety_WE_EH;
void opSafety_WE_EH_Lift_init_pkSafety_WE_EH(outC_opSafety_WE_EH_Lift_pkSafety_WE_EH *outC);
void opSafety_WE_EH_Lift_reset_pkSafety_WE_EH(outC_opSafety_WE_EH_Lift_pkSafety_WE_EH *outC);
void opSafety_WE_EH_Lift_pkSafety_WE_EH(kcg_real request, kcg_real current_1, kcg_real current_2,
                                        kcg_bool permit_1a, kcg_bool permit_1b, kcg_bool permit_2a,
                                        kcg_bool permit_2b, kcg_int basket_mode,
                                        outC_opSafety_WE_EH_Lift_pkSafety_WE_EH *outC);

/* ---- telescope ---- */

typedef struct {
  kcg_bool valve_on;
  kcg_bool init;
  kcg_bool previous;
  outC_TOFF_ValidatedFunctions hold;
  outC_FallingEdge_digital falling;
} outC_opTele_PBPValve_pkSafety_WE_EH;
void opTele_PBPValve_init_pkSafety_WE_EH(outC_opTele_PBPValve_pkSafety_WE_EH *outC);
void opTele_PBPValve_reset_pkSafety_WE_EH(outC_opTele_PBPValve_pkSafety_WE_EH *outC);
void opTele_PBPValve_pkSafety_WE_EH(kcg_bool default_on, kcg_real lift_request, kcg_int status, kcg_bool block_1,
                                    kcg_bool block_2, kcg_bool request_1, kcg_bool request_2, kcg_bool request_3,
                                    kcg_bool request_4, outC_opTele_PBPValve_pkSafety_WE_EH *outC);

/* A bucket angle that is not a number applies the limit. */
kcg_real opTeleBuckUpLimit_pkSafety_WE_EH(kcg_real bucket_angle_deg, kcg_real current);

typedef struct {
  kcg_real current_1;
  kcg_real current_2;
  outC_TON_ValidatedFunctions timer_1;
  outC_TON_ValidatedFunctions timer_2;
} outC_opTeleLLMC_Lift_pkSafety_WE_EH;
void opTeleLLMC_Lift_init_pkSafety_WE_EH(outC_opTeleLLMC_Lift_pkSafety_WE_EH *outC);
void opTeleLLMC_Lift_reset_pkSafety_WE_EH(outC_opTeleLLMC_Lift_pkSafety_WE_EH *outC);
void opTeleLLMC_Lift_pkSafety_WE_EH(kcg_real current_1, kcg_real current_2, kcg_bool limit_1, kcg_bool limit_2,
                                    outC_opTeleLLMC_Lift_pkSafety_WE_EH *outC);

/* ---- output states ---- */

kcg_bool opSafety_WE_EH_OutputError_pkSafety_WE_EH(kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5,
                                                   kcg_int s6);
kcg_bool opEqOKorBlw_pkSafety_WE_AddEq(kcg_int state);
void opSafety_WE_AH_main_pkSafety_WE_AH(kcg_bool in1, kcg_bool in2, kcg_bool in3, kcg_bool in4, kcg_bool in5,
                                        kcg_bool in6, kcg_bool *out1, kcg_bool *out2, kcg_bool *out3,
                                        kcg_bool *out4, kcg_bool *out5, kcg_bool *out6, kcg_bool *out7);

CTL_EXTERN_C_END

#endif
