/*
 * Pump state owned by the caller: opPump_init sets only current, opPump overwrites both fields.
 */
#pragma once
typedef struct {
  kcg_bool running;
  kcg_real current;  /* mA */
} outC_opPump;

void opPump_init(outC_opPump *outC);
void opPump(kcg_real demand, outC_opPump *outC);
