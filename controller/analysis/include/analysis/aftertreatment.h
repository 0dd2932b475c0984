/* Exhaust after-treatment bookkeeping: the DEF consumption of a cycle as a whole number of
 * microlitres with the fraction carried to the next cycle, and the records of the last
 * regeneration of the particulate filter (mode, soot load and running time at its start and
 * end). The root keeps the carried values in retained memory and passes them back. */
#ifndef CTL_ANALYSIS_AFTERTREATMENT_H
#define CTL_ANALYSIS_AFTERTREATMENT_H

#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

/* Retained cells (D area, bank 2). */
#define AT_CELL_DEF_REMAINDER 123
#define AT_CELL_MODE_STAMP 212
#define AT_CELL_FINISHED_MODE 213
#define AT_CELL_START_SOOT 214
#define AT_CELL_END_SOOT 215
#define AT_CELL_END_TIME 216
#define AT_CELL_START_TIME 217

void opTB_DEF_Calc(kcg_real remainder, kcg_real rate, kcg_int unused, kcg_real *remainder_out, kcg_int *increment_out);

typedef struct {
  kcg_int mode_stamp;
  kcg_real start_time;
  kcg_real start_soot;
  kcg_real end_time;
  kcg_int finished_mode;
  kcg_real end_soot;
  kcg_bool init;
  kcg_bool any;
  outC_RisingEdge_digital end_edge;
  outC_RisingEdge_digital start_edge;
  outC_Counter_pwlinear_int running_ms;
  outC_RisingEdge_digital restart_edge;
} outC_opCalcRegInterval_pkMachineAnalysis;

void opCalcRegInterval_init_pkMachineAnalysis(outC_opCalcRegInterval_pkMachineAnalysis *outC);
void opCalcRegInterval_reset_pkMachineAnalysis(outC_opCalcRegInterval_pkMachineAnalysis *outC);
void opCalcRegInterval_pkMachineAnalysis(kcg_bool restart_request, kcg_bool active, kcg_bool inactive,
                                         kcg_real engine_speed, kcg_bool marker, kcg_int mode, kcg_real soot,
                                         kcg_int held_mode_stamp, kcg_real held_start_time, kcg_real held_start_soot,
                                         kcg_real held_end_time, kcg_int held_finished_mode, kcg_real held_end_soot,
                                         kcg_real hours_divisor, kcg_real minutes_divisor,
                                         outC_opCalcRegInterval_pkMachineAnalysis *outC);

CTL_EXTERN_C_END

#endif
