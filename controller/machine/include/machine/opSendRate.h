/* Send pulses for the root's cyclic CAN transmissions: an enabled sender pulses once every
 * period / cycle time cycles (every cycle for a period shorter than two cycles). */
#ifndef CTL_MACHINE_OPSENDRATE_H
#define CTL_MACHINE_OPSENDRATE_H

#include "operators/kcg_types.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

typedef struct {
  kcg_bool send;
  kcg_bool init;
  outC_Counter_pwlinear_int cycles;
} outC_opSendRate;

void opSendRate_init(outC_opSendRate *outC);
void opSendRate_reset(outC_opSendRate *outC);
void opSendRate(kcg_bool enable, kcg_int period, outC_opSendRate *outC);

CTL_EXTERN_C_END

#endif
