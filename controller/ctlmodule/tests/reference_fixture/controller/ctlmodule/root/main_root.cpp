// The root's phase that runs the pump: the demand comes from a parameter the root reads itself.
#include "main_root.h"

namespace ctl_root {
using Context = outC_QTXIntegration_Toplevel;

void Pumping(Context& c) {
  opPump(CRDemand, &c.pump);
  c.cycle = c.cycle + 1;
}
}  // namespace ctl_root
