// Send pulses counted in cycles: the count restarts at 1 after every pulse and while disabled.
#include "machine/opSendRate.h"

extern "C" {

void opSendRate_init(outC_opSendRate *outC) {
  outC->send = kcg_true;
  outC->init = kcg_true;
  Counter_init_pwlinear_int(&outC->cycles);
}

void opSendRate_reset(outC_opSendRate *outC) {
  outC->init = kcg_true;
  Counter_reset_pwlinear_int(&outC->cycles);
}

void opSendRate(kcg_bool enable, kcg_int period, outC_opSendRate *outC) {
  const bool previous = !outC->init && outC->send;
  outC->init = kcg_false;
  Counter_pwlinear_int(1, !enable || previous, &outC->cycles);
  const kcg_int cycles_per_period = period / GetCycleTimeMs();
  outC->send = enable && outC->cycles.count >= cycles_per_period;
}

}  // extern "C"
