// camera_set_brightness on the engine's thread while camhub stalls every call of an uncached
// camera, beside the same setter with camhub idle; and a fully cached camera over 10 s of the
// program's clock: the commands it sends and the cost of a pass beside a bare walk of its
// 78 elements.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "camclient/camera_interface.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "scripted_hub.h"
#include "vemtic_test/temp_root.h"

namespace {

using camclient::CacheContainer;
using camclient::CameraInterface;
using camclient::CamhubClient;
using camclient::test::ScriptedHub;

bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool Cached(CacheContainer* c) {
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  return c->cache.completelyCached();
}

void Percentiles(benchmark::State& state, std::vector<double>& ns) {
  if (ns.empty()) return;
  std::sort(ns.begin(), ns.end());
  state.counters["p50_us"] = ns[ns.size() / 2] / 1000.0;
  state.counters["p99_us"] = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)] / 1000.0;
}

// arg 0: camhub idle, the camera cached; arg 1: camhub stalls every element call of the
// uncached camera, so every pass is a chain of 250 ms commands.
void BM_SetBrightness(benchmark::State& state) {
  vemtic::log::SetLevel(vemtic::log::Severity::error);
  vemtic::test::TempRoot root;
  vemtic::settings::SetPort(53158, vemtic::test::FreeTcpPort());
  ScriptedHub hub;
  CamhubClient client(hub.port());
  CameraInterface api(client);
  api.camera_select("cam0");
  if (!WaitUntil([&] { return Cached(client.selected()); })) state.SkipWithError("camera never cached");
  if (state.range(0) == 1) {
    hub.stall = true;
    std::lock_guard<std::mutex> guard(client.selected()->cache_mutex);
    client.selected()->cache.clearCached();
  }
  std::vector<double> ns;
  uint32_t v = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(api.camera_set_brightness(++v % 100));
    ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    // The engine's thread calls now and then, not in a tight loop.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  Percentiles(state, ns);
  hub.stall = false;
}
BENCHMARK(BM_SetBrightness)->Arg(0)->Arg(1)->Iterations(3000)->UseRealTime();

// A fully cached camera: 200 passes of 50 ms and ten monitor periods on the program's clock.
void BM_CachedCameraTenSeconds(benchmark::State& state) {
  vemtic::log::SetLevel(vemtic::log::Severity::error);
  vemtic::test::TempRoot root;
  vemtic::settings::SetPort(53158, vemtic::test::FreeTcpPort());
  ScriptedHub hub;
  CamhubClient client(hub.port());
  client.selectCamera("cam0");
  CacheContainer* c = client.selected();
  if (!WaitUntil([&] { return Cached(c); })) state.SkipWithError("camera never cached");
  for (auto _ : state) {
    vemtic::ManualClock clock(vemtic::MonotonicNs());
    vemtic::ScopedClock scoped(clock);
    hub.polls = 0;
    hub.element_calls = 0;
    for (int step = 0; step < 200; ++step) {
      const uint64_t before = c->passes();
      clock.AdvanceMs(50);
      WaitUntil([&] { return c->passes() > before; });
    }
    state.counters["element_rpcs"] = hub.element_calls.load();
    state.counters["polls"] = hub.polls.load();
  }
}
BENCHMARK(BM_CachedCameraTenSeconds)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pass over the fully cached camera on this thread, beside a bare walk of the 78 elements.
void BM_CachedPass(benchmark::State& state) {
  vemtic::log::SetLevel(vemtic::log::Severity::error);
  vemtic::test::TempRoot root;
  vemtic::settings::SetPort(53158, vemtic::test::FreeTcpPort());
  ScriptedHub hub;
  CamhubClient client(hub.port());
  client.selectCamera("cam0");
  CacheContainer* c = client.selected();
  if (!WaitUntil([&] { return Cached(c); })) state.SkipWithError("camera never cached");
  for (auto _ : state) c->runPass();
}
BENCHMARK(BM_CachedPass);

void BM_BareWalk(benchmark::State& state) {
  camclient::QTXCamera2Cache cache("cam0");
  std::mutex lock;
  for (auto _ : state) {
    std::lock_guard<std::mutex> guard(lock);
    int dirty = 0;
    for (auto* e : cache.bool_elements) dirty += e->Dirty() + !e->is_cached;
    for (auto* e : cache.num_elements) dirty += e->Dirty() + !e->is_cached;
    for (auto* e : cache.string_elements) dirty += e->Dirty() + !e->is_cached;
    for (auto* e : cache.flag_elements) dirty += e->Dirty() + !e->is_cached;
    benchmark::DoNotOptimize(dirty);
  }
}
BENCHMARK(BM_BareWalk);

}  // namespace

BENCHMARK_MAIN();
