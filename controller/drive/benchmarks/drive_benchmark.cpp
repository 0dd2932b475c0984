// The travel drive's operators for one 15 ms cycle on their plants (the 2+1 drive, and the
// hydraulic motor, pump and drive range on the hydrostatic plant) beside an empty cycle. The
// module's benchmark build measures them in the machine's root instead.
#include "ctl_host/package_benchmark.h"
#include "drive_benchmark_root.h"

namespace {

void BM_DriveCycle(benchmark::State& state) {
  ctl_bench::MeasurePackageRoot(state, ctl_bench::DriveRootReset, ctl_bench::DriveRootCycle);
}
void BM_HydroCycle(benchmark::State& state) {
  ctl_bench::MeasurePackageRoot(state, ctl_bench::HydroRootReset, ctl_bench::HydroRootCycle);
}
BENCHMARK(BM_DriveCycle)->Name("TwoPlusOneDrivePerCycle");
BENCHMARK(BM_HydroCycle)->Name("HydrostaticDrivePerCycle");
BENCHMARK(ctl_bench::MeasureEmptyCycle)->Name("EmptyCycle");

}  // namespace

BENCHMARK_MAIN();
