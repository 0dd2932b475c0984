// The dash pattern of the lines that follow, from an array variable of dash lengths.
#include <vector>

#include "vemtic_engine/PS.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/psd.h"

errorcode_t PsByteCodeInterpreter::psd_setdash() {
  const int32_t variable = stk[stkpnt - 2].v.i;
  const int32_t offset = stk[stkpnt - 1].v.i;  // the value word as it stands, also for a Real
  stkpnt -= 2;
  std::vector<double> lengths;
  {
    PsVariableTableHold hold(container_, -1);
    CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
    const uint32_t n = TargetRuntime::ArrayLength(variable, vars);
    lengths.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      lengths.push_back(TargetRuntime::GetArrayElement(variable, static_cast<int32_t>(i), vars).GetReal());
    }
  }
  if (PS* backend = container_ ? container_->GetActiveBackend() : nullptr) backend->setdash(lengths, offset);
  return 0;
}
