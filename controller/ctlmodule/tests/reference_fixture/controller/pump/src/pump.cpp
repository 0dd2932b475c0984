// The pump: its current limited by a helper, its start current set by its init.
#include "pump/pump.h"

namespace {
kcg_real Limit(kcg_real x) { return x > CRPumpMax ? CRPumpMax : x; }
}  // namespace

void opPump_init(outC_opPump *outC) { outC->current = CRPumpStart; }

void opPump(kcg_real demand, outC_opPump *outC) {
  outC->current = Limit(demand);
  outC->running = CXPumpFitted;
}
