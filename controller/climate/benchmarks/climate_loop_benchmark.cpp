// The climate control's cycle against the climate unit, keys pressed in turn; and the fan control's
// closed loop on the cooler plant: ten minutes of machine time (40,000 cycles
// of 15 ms) from a hot start, with the reversal selected at a 5-minute interval, on one host
// run-time; the host time of the whole loop and per cycle against the 15 ms period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "climate/opAirCond.h"
#include "climate/opFanControl.h"
#include "climate_unit_peer.h"
#include "cooler_plant.h"
#include "ctl/binding.h"
#include "ctl/parameters.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "fan_gain_set.h"

namespace {

// The rate counters, the 0.015 s plant step and rt->Wait(15) all assume a 15 ms cycle, so changing
// this number changes the simulated span (40,000 x 15 ms = 600 s) that the benchmark's name
// states.
constexpr int kCycles = 40000;

// Looks up each gain by name in the parameter table and writes it through the entry's global
// pointer. A name without a match is skipped silently, as is an entry whose kind is not R, D or B.
void SetGainSet() {
  for (const auto &v : climate_testing::kFanGainSet) {
    const ctl::ParameterInfo *info = ctl::Parameters();
    for (int i = 0; i < ctl::kParameterCount; ++i, ++info) {
      if (std::string(v.first) != info->name) continue;
      // The kind letter picks the type behind the untyped pointer, so it must agree with the cast:
      // a mismatch would write the wrong width or bit pattern.
      if (info->kind == 'R') *static_cast<ctl_param_REAL *>(info->global) = static_cast<float>(v.second);
      if (info->kind == 'D') *static_cast<ctl_param_DINT *>(info->global) = static_cast<int32_t>(v.second);
      if (info->kind == 'B') *static_cast<ctl_param_BOOL *>(info->global) = static_cast<uint8_t>(v.second);
    }
  }
}

// One benchmark iteration is a whole closed loop. The run-time and the gains are set up once and
// shared by the iterations, while plant and controller start afresh in each.
void BM_FanClosedLoopTenMinutes(benchmark::State &state) {
  ctl_host::TempDir dir;
  auto rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
  rt->Bind(sc_app_init);
  rt->SetRecording(false);
  rt->Program(114, [](const ctl_host::Call &) { return std::optional<int64_t>(15); });
  SetGainSet();
  double seconds = 0.0;
  float sink = 0.0f;
  for (auto _ : state) {
    using P = climate_testing::CoolerPlant;
    P plant;
    plant.SetTemperature(P::kChargeAir, 60);
    plant.SetTemperature(P::kCoolant, 100);
    plant.SetTemperature(P::kHydOil, 80);
    plant.SetTemperature(P::kHydOil2, 80);
    // Being static, the record outlives an iteration; clearing it before init and reset keeps one
    // loop's state out of the next.
    static outC_opFanControl fan;
    std::memset(&fan, 0, sizeof fan);
    opFanControl_init(&fan);
    opFanControl_reset(&fan);
    bool selected = false;
    int32_t interval = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kCycles; ++n) {
      // Selection and interval come from the previous cycle's outputs. The reversal key is down
      // for one cycle, n = 10, which is 150 ms into the loop.
      opFanControl(selected, interval, plant.Reading(P::kChargeAir), kcg_false, plant.Reading(P::kHydOil), kcg_false,
                   plant.Reading(P::kCoolant), kcg_false, 25.0f, kcg_false, plant.Reading(P::kHydOil2), kcg_false,
                   1500.0f, kcg_true, kcg_false, kcg_false, kcg_false, kcg_false, kcg_false, 0,
                   n == 10 ? FAN_KEY_REVERSAL : 0, &fan);
      selected = fan.reversal_selected;
      interval = fan.interval;
      // The plant moves after the controller, so this cycle's current shapes the temperatures read
      // in the next.
      plant.Step(0.015, fan.current, fan.reversing_valve != 0);
      rt->Wait(15);
    }
    // The span covers the plant model and the waits as well as the controller, but not the setup
    // above.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sink += fan.current;
  }
  benchmark::DoNotOptimize(sink);
  const double loops = static_cast<double>(state.iterations());
  state.counters["loop_ms"] = seconds / loops * 1000.0;
  // Share of the real-time period used per cycle: a loop of 60 ms gives 0.06 / 40000 / 0.015 =
  // 0.0001.
  state.counters["cycle_period_fraction"] = seconds / loops / kCycles / 0.015;
}
BENCHMARK(BM_FanClosedLoopTenMinutes)->Unit(benchmark::kMillisecond);


// Here one iteration is a single cycle, so controller, unit and cycle count carry on from one
// iteration to the next.
void BM_AirCondCycle(benchmark::State &state) {
  ctl_host::TempDir dir;
  auto rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
  rt->Bind(sc_app_init);
  rt->SetRecording(false);
  rt->Program(114, [](const ctl_host::Call &) { return std::optional<int64_t>(15); });
  rt->Messages().Bound(256);
  static outC_opAirCond air;
  std::memset(&air, 0, sizeof air);
  opAirCond_init(&air);
  opAirCond_reset(&air);
  climate_testing::ClimateUnitPeer unit;
  uint32_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // An alias of the record that is also the output: the arguments take last cycle's results.
    const outC_opAirCond &a = air;
    const bool press = n % 133 < 3;
    // The key changes every 133 cycles: n = 266 to 268 presses key 2, and all eleven take 1463
    // cycles, about 22 s.
    const uint32_t which = (n / 133) % 11;
    opAirCond(a.mode_request, a.previous_mode, a.ac_toggle, a.fan_step, a.temp_step, a.dist[0], a.dist[1],
              a.dist[2], a.toggle4, kcg_false, kcg_false, n % 900 < 400, kcg_false, kcg_true, kcg_false, kcg_false,
              kcg_false, kcg_false, kcg_false, 0.0f, unit.FanSpeed(), 5.0f, 0.0f, 0.0f, 10.0f, unit.Flap(0),
              unit.Flap(1), unit.Flap(2), 0.0f, unit.Flap(0), unit.Mode(), press && which == 0, press && which == 1,
              press && which == 2, press && which == 3, press && which == 4, press && which == 5,
              press && which == 6, press && which == 7, press && which == 8, press && which == 9,
              press && which == 10, kcg_true, 5.0f, kcg_false, 0, n % 20000 == 10000, kcg_true, kcg_false, kcg_false,
              10.0f, kcg_false, 0.0f, -10.0f, 10.0f, 40.0f, &air);
    unit.Step(15, air.forced_mode, air.fan_speed_set, air.dist_set);
    rt->Wait(15);
    ++n;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["period_fraction"] = seconds / static_cast<double>(state.iterations()) / 0.015;
}
BENCHMARK(BM_AirCondCycle);

}  // namespace

BENCHMARK_MAIN();
