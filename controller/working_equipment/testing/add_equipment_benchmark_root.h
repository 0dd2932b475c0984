// The additional circuits' benchmark root (add_equipment_benchmark_root.cpp): the package's own
// benchmark; the module's root runs them itself.
#pragma once

namespace ctl_bench {

// The additional circuits and the operator's working-equipment functions.
void AddEquipmentRootCycle();
void AddEquipmentRootReset();

}  // namespace ctl_bench
