/* The travel pump's factor (per mille): the product of its partial limits with the reductions,
 * ramped, or a designated fixed value in some drive situations, with a transit ramp between the
 * two; the choice of the designation; and the two-phase ramp of the pump force-back factor. */
#ifndef CTL_DRIVE_PUMP_SUM_H
#define CTL_DRIVE_PUMP_SUM_H

#include "drive/drive_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"

/* Splits the pump factor into operators with C linkage: one picks a designated drive situation,
   one merges whole per-mille limits into the factor, and one moves a real-valued factor through
   two phases. Outputs and memory share one record owned by the caller, so a record must survive
   from cycle to cycle and serve a single instance. Where d1 to d3 of the designation feed the sum,
   the designation has to run first, or the sum works on the previous cycle's choice. */
CTL_EXTERN_C_BEGIN

typedef struct {
  /* Per mille as a whole number, so a product of two factors needs a division by 1000: 800 and 500
     combine to 800 * 500 / 1000 = 400. */
  kcg_int factor;
  kcg_bool transit;
  kcg_int normal;
  kcg_int reduced_product;
  kcg_int limited_product;
  kcg_int alternative;
  kcg_int factor_copy;
  kcg_int value_2;
  kcg_int value_3;
  kcg_int designated;
  kcg_bool previous_transit;
  kcg_bool init;
  kcg_bool reached;
  kcg_bool previous_none;
  kcg_bool previous_d1;
  kcg_bool previous_d3;
  kcg_int previous_selected;
  outC_Ramp1Time transit_ramp;
  outC_Ramp1Time normal_ramp;
  outC_RisingEdge_digital trigger_rises;
  outC_RisingEdge_digital transit_rises;
} outC_opPumpSumFac_privDrive_pkPump;

void opPumpSumFac_init_privDrive_pkPump(outC_opPumpSumFac_privDrive_pkPump *outC);
void opPumpSumFac_reset_privDrive_pkPump(outC_opPumpSumFac_privDrive_pkPump *outC);
/* The flags come in the order d2, d3, d1, not by number, and nine kcg_int values precede them. The
   compiler accepts swapped arguments of the same type, so check a call position by position. */
void opPumpSumFac_privDrive_pkPump(kcg_int blocking, kcg_int inch, kcg_int alternative, kcg_int reduction_a,
                                   kcg_int upper_limit, kcg_int factor_c, kcg_int value_2, kcg_int value_3,
                                   kcg_int reduction_b, kcg_bool force_1, kcg_bool force_2, kcg_bool disabled,
                                   kcg_bool d2, kcg_bool d3, kcg_bool d1, outC_opPumpSumFac_privDrive_pkPump *outC);

typedef struct {
  /* Only d1, d2 and d3 have a matching input in opPumpSumFac; d0 and d4 have none there. */
  kcg_bool d0, d1, d2, d3, d4;
  kcg_bool situation_a, situation_b, cancel, d2_condition;
  kcg_bool held_d3;
  kcg_bool d4_copy;
  kcg_bool previous_start;
  kcg_bool init;
  outC_RisingEdge_digital start_b;
  outC_FallingEdge_digital cancel_falls;
  outC_FallingEdge_digital d2_condition_falls;
} outC_opDesigRamp_privDrive_pkPump;

void opDesigRamp_init_privDrive_pkPump(outC_opDesigRamp_privDrive_pkPump *outC);
void opDesigRamp_reset_privDrive_pkPump(outC_opDesigRamp_privDrive_pkPump *outC);
void opDesigRamp_privDrive_pkPump(kcg_bool d0_enable, kcg_bool cancel, kcg_bool d4_start, kcg_bool d2_condition,
                                  kcg_bool situation_a, kcg_bool situation_b, kcg_bool d3_cancel, kcg_int value_a,
                                  kcg_int value_b, kcg_bool unused, outC_opDesigRamp_privDrive_pkPump *outC);

typedef struct {
  kcg_real factor;
  kcg_bool init;
  kcg_real phase_1_value;
  kcg_bool phase_2_latch;
  kcg_bool phase_1_latch;
  kcg_real phase_1_target;
  kcg_real phase_2_value;
  kcg_real phase_2_target;
  kcg_bool previous_enable;
  outC_Ramp1Time phase_1_ramp;
  outC_Ramp1Time phase_2_ramp;
  outC_RisingEdge_digital enable_rises;
  outC_RisingEdge_digital enable_rose;
  outC_FallingEdge_digital enable_falls;
  outC_FallingEdge_digital phase_1_ends;
} outC_opDRampCF;

void opDRampCF_init(outC_opDRampCF *outC);
void opDRampCF_reset(outC_opDRampCF *outC);
/* The real values are grouped by kind (both starts, then both targets), but the ramp settings by
   phase (up and down of phase 1, then of phase 2). */
void opDRampCF(kcg_bool enable, kcg_real start_1, kcg_real start_2, kcg_real target_1, kcg_real target_2,
               kcg_real rest, kcg_int up_1, kcg_int down_1, kcg_int up_2, kcg_int down_2, outC_opDRampCF *outC);

CTL_EXTERN_C_END

#endif
