// Reduction of a lower-pressure function by how far the highest load pressure lies above its own.
#include <cmath>

#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "working_equipment/pkWETele.h"

kcg_real FD_CalcDeltaPRed_pkWETele(kcg_real delta_p, kcg_real limit) {
  if (!(delta_p > 0.0f)) return 100.0f;
  const kcg_real full = DRWETeleFD_DeltaPmax > 0.0f ? std::sqrt(DRWETeleFD_DeltaPmax) : 0.0f;
  return ScaleAI_ValidatedFunctions(std::sqrt(delta_p), 0.0f, full, 100.0f, limit);
}
