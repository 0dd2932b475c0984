// The telescopic boom's operators per cycle on the fixture speed tables: the telescope operator with
// both the pressure-difference function and the load-moment control, the order-6 load-moment filter
// and the load-moment system's link, beside the telescope operator with both functions off. The
// counter period_fraction is the time per cycle as a fraction of the 15 ms period.
#include <benchmark/benchmark.h>

#include <chrono>

#include "ctl/binding.h"
#include "ctl/parameters.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/machine_data.h"
#include "ctl_host/temp_dir.h"
#include "working_equipment/pkSIWEFunctionsTele.h"
#include "working_equipment/pkWETele.h"

namespace {

// Starts at -amplitude, crosses zero after a quarter period and peaks at half: with period 1300
// and amplitude 45, n = 325 gives 0 and n = 650 gives 45.
float Triangle(int n, int period, float amplitude) {
  const float x = static_cast<float>(n % period) / static_cast<float>(period);
  return amplitude * (x < 0.5f ? 4.0f * x - 1.0f : 3.0f - 4.0f * x);
}

// Writes process-wide settings. The switches that depend on the argument are assigned in both
// cases, so neither variant inherits them from the one that ran before.
void Parameters(bool on) {
  DXWETeleFD_Enable = on;
  CXWETeleLMMCDisable = !on;
  DDWETele_LMFiltSize = on ? 6 : 0;
  DDWETeleVXRR_LiftTableID = 5410;
  DDWETeleHPSR_TableID = 5420;
  DRWETeleVXRR_LMPcLiftUpBeg = DRWETeleVXRR_LMPrcLiftBeg = DRWETeleVXRR_LMPrcTeleBeg = 10;
  DRWETeleVXRR_LMPrcLiftBegMax = 15;
  DRWETeleVXRR_LMPrcLiftD = DRWETeleVXRR_LMPrcTeleD = 5;
  DRWETeleHPSR_GammaJoyMax = 20;
  CRWEGeo_gammaMax = 1.05f;
  DRWETeleFD_DeltaPmax = 100;
  DRWETeleFD_RedFiltAlpha = DRWETeleFD_PrsFiltAlpha = 0.5f;
  DDWETeleJoyRmpTmAcc = 300;
  DDWETeleLiftPcMaxRmpTm = 450;
  DRWETele_LMFiltAlphaMin = 0.5f;
  DRWETele_LMFiltAlphaMax = 0.9f;
  DRWETele_LMFiltMachSpdMax = 20;
  CRWEValveCurrMin = 200;
  CRWETeleUpCurrMoveBeg = 560;
  CRWETeleDnCurrMoveBeg = 540;
  CRWETeleUpCurrMax = CRWETeleDnCurrMax = 1000;
}

void BM_opWETele(benchmark::State& state) {
  const bool on = state.range(0) != 0;
  ctl_host::TempDir dir;
  ctl_host::HostRuntime rt(ctl_host::HostRuntime::Options{dir.path()});
  rt.Bind(sc_app_init);
  rt.SetRecording(false);
  ctl_host::MachineData data;
  data.ParseFile(WE_TABLES "/tele.txt");
  data.Install(rt);
  Parameters(on);
  static outC_opWETele op;
  static outC_TeleLMFilt_pkSIWEFunctions filter;
  static outC_VXRConnection link;
  opWETele_init(&op);
  opWETele_reset(&op);
  TeleLMFilt_init_pkSIWEFunctions(&filter);
  VXRConnection_init(&link);
  VXRConnection_reset(&link);
  int n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The load moment sweeps from 15 to 105, while the lift request runs over its full range in
    // both directions.
    const float lm = 60.0f + Triangle(n, 1300, 45.0f), lift = Triangle(n, 500, 100.0f);
    kcg_int error = 0;
    // With the functions off, the raw load moment goes straight to the operator with no error, so
    // neither the link nor the filter adds to the time.
    kcg_real filtered = lm;
    if (on) {
      // Feeding back the counter value the link expected after the previous cycle keeps the
      // counter in step. The link counts as present only from the second cycle.
      VXRConnection(kcg_false, 0, n > 0, 0, link.expected, kcg_false, &link);
      TeleLMFilt_pkSIWEFunctions(lm, 10.0f, &filter);
      filtered = filter.out;
      // Error 101 is passed on until the link reports the load moment as active.
      error = link.lm_active ? 0 : 101;
    }
    // The added offsets and differing periods keep the signals from moving together, so the
    // operator meets changing combinations of requests, angles and pressures.
    opWETele(Triangle(n + 120, 800, 100.0f), 0, kcg_false, error, filtered, filtered, lift,
             25.0f + Triangle(n, 900, 25.0f), n % 800 < 60, kcg_false, 900.0f + static_cast<float>(n % 1600), lift,
             Triangle(n + 40, 300, 100.0f), 60, 120.0f + Triangle(n, 260, 60.0f), 40, 150.0f + Triangle(n, 410, 80.0f),
             n % 1500 < 100, &op);
    benchmark::DoNotOptimize(op.curr_up);
    ++n;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // A fraction and not a percentage: 15 microseconds per cycle gives 0.001.
  state.counters["period_fraction"] = elapsed.count() / static_cast<double>(state.iterations()) / 0.015;
}
BENCHMARK(BM_opWETele)->Arg(1)->Arg(0);

}  // namespace
BENCHMARK_MAIN();
