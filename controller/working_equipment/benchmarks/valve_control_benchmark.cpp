// The valve output stage at filter orders 1 and 6 beside a naive stage that keeps all six filter
// chains of both sides running every cycle and picks the requested one. Each iteration is one
// 15 ms cycle of one valve on a moving joystick request, on the host run-time with its call log off.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "working_equipment/pkValveControl.h"

namespace {

struct Naive {
  outC_ValveControl_pkValveControl valve;
  kcg_bool flags[2][WE_PTN_ORDERS];
  kcg_real states[2][WE_PTN_STATES];
};

float Request(int n) {
  // Up and down strokes with pauses, so that latches, boosts and both coefficients are exercised.
  const int phase = n % 400;
  if (phase < 100) return static_cast<float>(phase);
  if (phase < 150) return 100.0f - static_cast<float>(phase - 100) * 2.0f;
  if (phase < 200) return 0.0f;
  if (phase < 300) return -static_cast<float>(phase - 200) * 0.8f;
  return 0.0f;
}

void Step(outC_ValveControl_pkValveControl* v, float r, int order) {
  ValveControl_pkValveControl(r, kcg_true, kcg_true, order, 60, 60, 0, 0, 0.5f, 0.8f, 0.5f, 0.8f, 0.6f, 0.6f, 0.2f,
                              200, 500, 1000, 200, 500, 1000, 100, 100, 900, 850, 5, 5, v);
}

void NaiveStep(Naive* n, float r, int order) {
  Step(&n->valve, r, order);
  // Every other chain of both sides runs as well, as a stage that filters all orders would.
  const kcg_real u = r > 0 ? r : 0, w = r < 0 ? -r : 0;
  for (int o = 1; o <= WE_PTN_ORDERS; ++o) {
    if (o == order) continue;
    benchmark::DoNotOptimize(we_ptn_run(n->flags[0], n->states[0], o, u, 0.6f));
    benchmark::DoNotOptimize(we_ptn_run(n->flags[1], n->states[1], o, w, 0.6f));
  }
}

template <bool kNaive>
void BM_ValveControl(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  ctl_host::TempDir dir;
  ctl_host::HostRuntime rt(ctl_host::HostRuntime::Options{dir.path()});
  rt.Bind(sc_app_init);
  rt.SetRecording(false);
  static Naive n;
  std::memset(&n, 0, sizeof n);
  ValveControl_init_pkValveControl(&n.valve);
  ValveControl_reset_pkValveControl(&n.valve);
  for (auto& side : n.flags)
    for (kcg_bool& f : side) f = kcg_true;
  int cycle = 0;
  for (auto _ : state) {
    const float r = Request(cycle++);
    if (kNaive) {
      NaiveStep(&n, r, order);
    } else {
      Step(&n.valve, r, order);
    }
    benchmark::DoNotOptimize(n.valve.CurrUp);
    benchmark::DoNotOptimize(n.valve.CurrDn);
  }
}
BENCHMARK_TEMPLATE(BM_ValveControl, false)->Arg(1)->Arg(6)->Name("ValveControl");
BENCHMARK_TEMPLATE(BM_ValveControl, true)->Arg(1)->Arg(6)->Name("ValveControlAllChains");

}  // namespace

BENCHMARK_MAIN();
