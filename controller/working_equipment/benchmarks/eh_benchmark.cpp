// opEH over a recorded 10,000-cycle trace of the loader plant, once at its worst case (Z-bar,
// parallel execution, table damping with the linearisation, bucket-up automatic, look-ahead,
// filter order 6, smoothing window 21, impulse mode 3, the telescope's compensations) and once with
// every option off. A cycle's cost is what the operator itself spends on it: the trace is replayed
// from a fresh operator several times over, and since a shared machine's preemptions and interrupts
// land on random cycles while the replays repeat cycle for cycle, a cycle's cost is its smallest
// time over the replays (wall time, and the thread's processor time beside it). The counters give
// the median and the largest cycle cost (µs), their ratio, the 99.9th percentile, the largest single
// measurement as it came, and the heap allocations per cycle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "ctl/binding.h"
#include "ctl/parameters.h"
#include "ctl_host/counting_new.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/machine_data.h"
#include "ctl_host/temp_dir.h"
#include "eh_loader.h"
#include "we_geo_plant.h"
#include "working_equipment/opEH.h"
#include "working_equipment/opWE_Geo.h"
#include "working_equipment/pkSIWE.h"

namespace {

constexpr int kCycles = 10000;
constexpr int kReplays = 9;

void Set(const std::string& name, double value) {
  const ctl::ParameterInfo* info = ctl::Parameters();
  for (int i = 0; i < ctl::kParameterCount; ++i, ++info) {
    if (name != info->name) continue;
    if (info->kind == 'R') *static_cast<float*>(info->global) = static_cast<float>(value);
    if (info->kind == 'D') *static_cast<int32_t*>(info->global) = static_cast<int32_t>(value);
    if (info->kind == 'B') *static_cast<uint8_t*>(info->global) = value != 0;
    return;
  }
}

void SetAll(const we_testing::Values& values) {
  for (const auto& [name, value] : values) Set(name, value);
}

const we_testing::Values kWorst = {
    {"MXEHParallelExecution", 1}, {"CXEHParallelExecution", 1}, {"CXEHEndPosDamping", 1},
    {"CXEHEPDBucketTable", 1}, {"CDEHEPDBucketTableID", 4500}, {"CXEHEPDCompNonLinSpdBucket", 1},
    {"CXEHEPDBuckUpAutoEnable", 1}, {"CREHEPDBuckDn_FreqLookF", 80}, {"CXEHJoyReqFiltLookF", 1},
    {"CDEHJoyReqFiltLookFSize", 6}, {"DDEHPaExCylLenPTxSize", 6}, {"DDEHPaExSWDiffPTxSize", 6},
    {"CDEHPTxFiltLift", 6}, {"CDEHPTxFiltBuck", 6}, {"CDEHGolayWindowSize_dy", 21},
    {"DDEHBucketImpulsAutomatic", 3}, {"DREHBuckImpTmHighMin", 100}, {"DREHBuckImpTmLowMin", 60},
    {"DREHBuckImpTmLowMax", 120}, {"CXEHBucketAggrCompEna", 1}, {"DXWETeleBuckUpMBPrsCorr", 1},
    {"CREHEPDBuckCylUpL_D", 2}, {"CREHEPDBuckCylUpLred", 10}, {"CREHEPDBuckCylUpJMin", 20},
    {"CREHEPDBuckCylDnL_D", 2}, {"CREHEPDBuckCylDnLred", 10}, {"CREHEPDBuckCylDnJMin", 20}};

// The trace: the loader's inputs to opEH over dig, lift, lower and shake cycles of 25 s.
struct Trace {
  std::vector<inC_opEH> inputs;
};

Trace Record() {
  Trace t;
  we_testing::GeoPlant plant;
  plant.lift.position = 5;
  plant.bucket.position = 80;
  static we_testing::EhLoopParts parts;
  parts.Start();
  plant.omega_1 = 1.0f;
  plant.omega_2 = 3.6f;
  Set("CREHAdjOmega1", plant.omega_1);
  Set("CREHAdjOmega2", plant.omega_2);
  for (int n = 0; n < kCycles; ++n) {
    const int phase = n % 1667;  // 25 s
    inC_opEH in{};
    in.EngSpd = 1800;
    in.BuckAggrFactUp = in.BuckAggrFactDn = 1.0f;
    in.LiftSpeedPercent = 100;
    in.EPDModeBuckUpIn = in.EPDModeBuckDnIn = in.EPDModeLiftUpIn = 2;
    in.LiftJoyReq = phase < 300 ? 30.0f : phase < 700 ? 100.0f : phase < 1100 ? -80.0f : 0.0f;
    in.BuckJoyReq = phase < 150 ? -60.0f : phase < 300 ? 100.0f : phase > 1300 ? 75.0f : 0.0f;
    in.BuckImpEnable = phase > 1300;
    in.LiftAutoReq1 = phase > 500 && phase < 700;
    in.TravelSpd = phase > 1100 && phase < 1300 ? 9.0f : 0.0f;
    in.RCEnable = kcg_true;
    in.RCMode = 2;
    in.TeleCompEnable = kcg_true;
    we_testing::EhLoopSense(plant, parts, in);
    t.inputs.push_back(in);
    we_testing::EhLoopAct(plant, parts, in, 0.015f);
  }
  return t;
}

struct Setup {
  ctl_host::TempDir dir;
  ctl_host::HostRuntime rt{ctl_host::HostRuntime::Options{dir.path()}};
  Trace trace;
  Setup() {
    rt.Bind(sc_app_init);
    rt.SetRecording(false);
    ctl_host::MachineData data;
    data.AddTrigonometry();
    data.Parse(we_testing::EhSpeedTables());
    data.Parse("table 4500\naxis 0 20\nvalues 0 100\n");
    data.Install(rt);
    SetAll(we_testing::EhLoaderParameters());
    SetAll(kWorst);
    trace = Record();
  }
};

Setup& Shared() {
  static Setup s;
  return s;
}

double ThreadMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1e6 * static_cast<double>(t.tv_sec) + 1e-3 * static_cast<double>(t.tv_nsec);
}

// A cycle's cost over the replays so far: its smallest wall and processor time (µs).
struct Costs {
  std::vector<double> wall = std::vector<double>(kCycles, std::numeric_limits<double>::infinity());
  std::vector<double> cpu = wall;
  double raw_max_wall = 0;
  uint64_t allocations = 0;
};

// One replay of the whole trace from a fresh operator.
void ReplayOnce(const Trace& trace, Costs* costs) {
  static outC_opEH op;
  opEH_init(&op);
  opEH_reset(&op);
  const uint64_t allocations = ctl_host::Allocations();
  for (int n = 0; n < kCycles; ++n) {
    const double cpu = ThreadMicroseconds();
    const auto start = std::chrono::steady_clock::now();
    opEH_step(&trace.inputs[n], &op);
    benchmark::DoNotOptimize(op.LiftUpCurr);
    const double wall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    costs->cpu[n] = std::min(costs->cpu[n], ThreadMicroseconds() - cpu);
    costs->wall[n] = std::min(costs->wall[n], wall);
    costs->raw_max_wall = std::max(costs->raw_max_wall, wall);
  }
  costs->allocations += ctl_host::Allocations() - allocations;
}

// The median and the largest cost with their ratio, the cycle it falls on, and the 99.9th percentile.
void Report(benchmark::State& state, const std::string& clock, std::vector<double> cost) {
  state.counters[clock + "max_cycle"] = static_cast<double>(std::max_element(cost.begin(), cost.end()) - cost.begin());
  std::sort(cost.begin(), cost.end());
  const double median = cost[kCycles / 2];
  state.counters[clock + "median_us"] = median;
  state.counters[clock + "max_us"] = cost.back();
  state.counters[clock + "max_over_median"] = cost.back() / median;
  state.counters[clock + "p999_us"] = cost[kCycles - kCycles / 1000];
  state.counters[clock + "median_share_of_15ms_pct"] = median / 15000.0 * 100.0;
}

void Replay(benchmark::State& state, bool worst) {
  Setup& s = Shared();
  SetAll(we_testing::EhLoaderParameters());
  for (const auto& [name, value] : kWorst) Set(name, worst ? value : 0.0);
  Set("CXTeleEnable", worst);  // the telescope's compensations on top
  Costs costs;
  for (auto _ : state) ReplayOnce(s.trace, &costs);
  Report(state, "", costs.wall);
  Report(state, "cpu_", costs.cpu);
  state.counters["max_single_us"] = costs.raw_max_wall;
  state.counters["allocations_per_cycle"] =
      static_cast<double>(costs.allocations) / (static_cast<double>(kCycles) * static_cast<double>(state.iterations()));
}

void BM_opEH_Worst(benchmark::State& state) { Replay(state, true); }
void BM_opEH_Off(benchmark::State& state) { Replay(state, false); }
BENCHMARK(BM_opEH_Worst)->Iterations(kReplays);
BENCHMARK(BM_opEH_Off)->Iterations(kReplays);

}  // namespace
BENCHMARK_MAIN();
