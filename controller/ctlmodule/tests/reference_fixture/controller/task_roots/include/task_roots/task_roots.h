/*
 * Shares the slow task's counter through one global, which BuildTable reads.
 */
#pragma once
typedef struct {
  kcg_int count;
} outC_Slow;

typedef struct {
  outC_Slow slow;
} Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel_t;
extern Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel_t Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel;
