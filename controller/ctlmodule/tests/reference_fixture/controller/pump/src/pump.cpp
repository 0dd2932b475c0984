// The pump: its current limited by a helper and ramped by a function operator, its start current
// set by its init.
#include "pump/pump.h"

namespace {
kcg_real Limit(kcg_real x) { return x > CRPumpMax ? CRPumpMax : x; }
}  // namespace

// Declarations a macro writes stand before the function operator without a semicolon.
#define PUMP_STEPS(N) \
  void opPumpSteps##N##_pkPump(void) {}
PUMP_STEPS(1)
PUMP_STEPS(2)
#undef PUMP_STEPS

kcg_real opPumpRamp_pkPump(kcg_real x) { return x * CRPumpRamp; }

void opPump_init(outC_opPump *outC) { outC->current = CRPumpStart; }

void opPump(kcg_real demand, outC_opPump *outC) {
  outC->current = opPumpRamp_pkPump(Limit(demand));
  outC->running = CXPumpFitted;
}
