// Update on every pass of a task's loop must cost next to nothing while no heartbeat is due.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <new>

#include "heartbeat/heartbeat_client.h"

namespace {

// Per thread: ZeroMQ's own I/O thread allocates while it tries to reach the monitor.
thread_local size_t g_allocations = 0;

}  // namespace

// Counts the allocations of each thread; the memory itself comes from malloc as usual.
void* operator new(size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size)) return p;
  throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

static void BM_UpdateNotDue(benchmark::State& state) {
  HeartbeatClient client("Mainloop", SystemMonitor::LegacyVemticApp, std::chrono::hours(1), 62100);
  client.Update();  // the first one is due at once
  size_t before = g_allocations;
  for (int i = 0; i < 100000; ++i) benchmark::DoNotOptimize(client.Update());
  size_t allocations = g_allocations - before;
  if (allocations != 0) state.SkipWithError("Update allocated while no heartbeat was due");
  for (auto _ : state) benchmark::DoNotOptimize(client.Update());
  state.counters["allocations_per_100k"] = static_cast<double>(allocations);
}
BENCHMARK(BM_UpdateNotDue);

BENCHMARK_MAIN();
