/* The universal I/O module: sixteen current inputs, each scaled by its own four parameters (with
 * a 4-20 mA default in the first cycle), two resistance inputs and two frequency inputs measured
 * from pulse counters over a window of 1 to 67 cycles. */
#ifndef CTL_MACHINE_PKUNIVMOD_H
#define CTL_MACHINE_PKUNIVMOD_H

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

enum {
  UNIVMOD_CURRENTS = 16,
  UNIVMOD_RESISTANCES = 2,
  UNIVMOD_FREQUENCIES = 2,
  UNIVMOD_SCALING = 4 * UNIVMOD_CURRENTS, /* minimum in, maximum in, minimum out, maximum out per input */
  UNIVMOD_WINDOW_CYCLES = 67
};

typedef struct {
  kcg_real value;
  kcg_real min_in, max_in, min_out, max_out; /* in effect */
  kcg_bool init;
} outC_opHandleUnivAnalog_pkUnivMod;
void opHandleUnivAnalog_init_pkUnivMod(outC_opHandleUnivAnalog_pkUnivMod *outC);
void opHandleUnivAnalog_reset_pkUnivMod(outC_opHandleUnivAnalog_pkUnivMod *outC);
void opHandleUnivAnalog_pkUnivMod(kcg_real raw, kcg_real min_in, kcg_real max_in, kcg_real min_out,
                                  kcg_real max_out, kcg_real default_min_in, kcg_real default_max_in,
                                  kcg_real default_min_out, kcg_real default_max_out,
                                  outC_opHandleUnivAnalog_pkUnivMod *outC);

typedef struct {
  kcg_real current[UNIVMOD_CURRENTS];
  kcg_real resistance[UNIVMOD_RESISTANCES];
  kcg_real frequency[UNIVMOD_FREQUENCIES]; /* Hz x factor */
  kcg_real scaling[UNIVMOD_SCALING];       /* in effect */
  kcg_int delayed[UNIVMOD_FREQUENCIES][UNIVMOD_WINDOW_CYCLES];
  kcg_bool delay_init[UNIVMOD_FREQUENCIES][UNIVMOD_WINDOW_CYCLES];
  outC_opHandleUnivAnalog_pkUnivMod channel[UNIVMOD_CURRENTS];
} outC_opUnivMod;
void opUnivMod_init(outC_opUnivMod *outC);
void opUnivMod_reset(outC_opUnivMod *outC);
/* Inputs in their order: raw currents (uA), raw resistances, pulse counters, and the scaling
 * parameters of the current inputs. */
void opUnivMod(const kcg_real current_raw[UNIVMOD_CURRENTS], const kcg_real resistance_raw[UNIVMOD_RESISTANCES],
               const kcg_int pulse_counter[UNIVMOD_FREQUENCIES], const kcg_real scaling[UNIVMOD_SCALING],
               outC_opUnivMod *outC);

CTL_EXTERN_C_END

#endif
