// The additional equipment and the operator's working-equipment functions (the benchmark build's
// root part, every instance the machine's root runs) beside an empty cycle, one 15 ms main cycle
// per iteration on the host run-time with its call log off: time as a fraction of the period and
// heap allocations per cycle.
#include <benchmark/benchmark.h>

#include <chrono>

#include "add_equipment_benchmark_root.h"
#include "ctl/binding.h"
#include "ctl/parameters.h"
#include "ctl_host/counting_new.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/machine_data.h"
#include "ctl_host/temp_dir.h"

namespace {

constexpr double kPeriodSeconds = 0.015;

void EmptyCycle() { benchmark::ClobberMemory(); }

template <void (*kCycle)()>
void BM_Cycle(benchmark::State& state) {
  ctl_host::TempDir dir;
  ctl_host::HostRuntime rt(ctl_host::HostRuntime::Options{dir.path()});
  rt.Bind(sc_app_init);
  rt.SetRecording(false);
  rt.Messages().Bound(256);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(rt);
  // A machine with every circuit, the bucket return and ride control.
  CXContrlCirc3Enable = CXContrlCirc4Enable = CXContrlCirc5Enable = CXWEBuckRetCC3Enable = 1;
  CXWERideControlEnable = CXWERideControlAlwaysON = 1;
  CXRetToCarry_AngleSens = CXLiftOffEnable = 1;
  CRWEValveCurrMin = 200;
  CRWEValveCurrMinOpp = 100;
  CRCC3aCurrMoveBegin = CRCC3bCurrMoveBegin = CRCC4aCurrMoveBegin = CRCC4bCurrMoveBegin = 500;
  CRCC3aCurrMaxFast = CRCC3bCurrMaxFast = CRCC4aCurrMaxFast = CRCC4bCurrMaxFast = 1000;
  CRCC3aCurrMaxSlow = CRCC3bCurrMaxSlow = CRCC4aCurrMaxSlow = CRCC4bCurrMaxSlow = 800;
  CDCC3JoyRampTmAcc = CDCC4JoyRampTmAcc = 1000;
  CDCC3JoyRampTmBrk = CDCC4JoyRampTmBrk = 500;
  CRCC3BuckRetCC3TmMax = 4000;
  CRCC3BuckRetCC3JoyMax = 80;
  CRCC3BuckRetCC3JoyMin = 40;
  CRWERideCtrlSpdForwOn = CRWERideCtrlSpdBackwOn = 10;
  CRWERideCtrlSpdForwOff = CRWERideCtrlSpdBackwOff = 5;
  ctl_bench::AddEquipmentRootReset();
  // Two minutes of machine time first, so that every operator has been through its states.
  for (int i = 0; i < 8000; ++i) kCycle();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) kCycle();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["period_fraction"] = elapsed.count() / static_cast<double>(state.iterations()) / kPeriodSeconds;
  constexpr int kCounted = 1000;
  const uint64_t before = ctl_host::Allocations();
  for (int i = 0; i < kCounted; ++i) kCycle();
  state.counters["allocations_per_cycle"] = static_cast<double>(ctl_host::Allocations() - before) / kCounted;
}
BENCHMARK_TEMPLATE(BM_Cycle, EmptyCycle)->Name("EmptyCycle");
BENCHMARK_TEMPLATE(BM_Cycle, ctl_bench::AddEquipmentRootCycle)->Name("AddEquipmentRootCycle");

}  // namespace

BENCHMARK_MAIN();
