// opEH over a recorded 10,000-cycle trace of the loader plant, once at its worst case (Z-bar,
// parallel execution, table damping with the linearisation, bucket-up automatic, look-ahead,
// filter order 6, smoothing window 21, impulse mode 3, the telescope's compensations) and once with
// every option off. One run each: the counters give the median and the largest cycle time (µs) and
// their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ctl/binding.h"
#include "ctl/parameters.h"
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

void Replay(benchmark::State& state, bool worst) {
  Setup& s = Shared();
  SetAll(we_testing::EhLoaderParameters());
  for (const auto& [name, value] : kWorst) Set(name, worst ? value : 0.0);
  Set("CXTeleEnable", worst);  // the telescope's compensations on top
  static outC_opEH op;
  std::vector<double> us(kCycles);
  for (auto _ : state) {
    opEH_init(&op);
    opEH_reset(&op);
    for (int n = 0; n < kCycles; ++n) {
      const auto start = std::chrono::steady_clock::now();
      opEH_step(&s.trace.inputs[n], &op);
      benchmark::DoNotOptimize(op.LiftUpCurr);
      us[n] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
  }
  std::sort(us.begin(), us.end());
  const double median = us[kCycles / 2];
  state.counters["median_us"] = median;
  state.counters["max_us"] = us.back();
  state.counters["max_over_median"] = us.back() / median;
  state.counters["p999_us"] = us[kCycles - kCycles / 1000];
  state.counters["median_share_of_15ms_pct"] = median / 15000.0 * 100.0;
}

void BM_opEH_Worst(benchmark::State& state) { Replay(state, true); }
void BM_opEH_Off(benchmark::State& state) { Replay(state, false); }
BENCHMARK(BM_opEH_Worst)->Iterations(1);
BENCHMARK(BM_opEH_Off)->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
