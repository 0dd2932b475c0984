// Duration of the current period of a condition, in seconds; kept while the condition is false.
#include "machine_data/privMachineData.h"

extern "C" {

void opHelpTimer_init_privMachineData(outC_opHelpTimer_privMachineData *outC) {
  outC->duration = 0.0f;
  RisingEdge_init_digital(&outC->start);
  Counter_init_pwlinear_real(&outC->counter);
}

void opHelpTimer_reset_privMachineData(outC_opHelpTimer_privMachineData *outC) {
  outC->duration = 0.0f;
  RisingEdge_reset_digital(&outC->start);
  Counter_reset_pwlinear_real(&outC->counter);
}

void opHelpTimer_privMachineData(kcg_bool in, outC_opHelpTimer_privMachineData *outC) {
  RisingEdge_digital(in, &outC->start);
  if (!in) return;
  Counter_pwlinear_real(GetCycleTime(), outC->start.out, &outC->counter);
  outC->duration = outC->counter.count;
}

}  // extern "C"
