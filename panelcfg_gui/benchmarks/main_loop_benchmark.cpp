// How late the GTK main loop's 10 ms timer fires while the view's workers run programs (each a
// fixture that sleeps 300 ms) and hand their results to the loop, beside an idle loop. The workers
// block only themselves: the goal is a p99 no worse than twice the idle loop's.
//
// Beside the lateness each run counts the main thread's involuntary context switches (the loop was
// runnable but another task had its CPU), its CPU time and how long the machine's runnable tasks
// waited for a CPU (the kernel's CPU pressure): on a machine busy with other work the late ticks
// follow that wait, not the workers. A third run has the workers sleep 300 ms in
// place of a program, to tell the cost of starting programs from that of handing results over; a
// fourth has them sleep and hand nothing over.
// What the runs show: workers that hand nothing over leave the loop as idle; every hand-over
// wakes the loop between two ticks, and the loop then waits for the timer's remainder rounded up
// to a whole millisecond (the main loop polls in milliseconds), so a late tick after a hand-over
// stays under 1 ms; starting the programs adds nothing beyond that, and a burst of sixteen results
// costs what one does (the loop is awake for the rest of the burst).
// Run it with --benchmark_enable_random_interleaving=true so that a change in the machine's load
// hits the three alike; the p99 of one run rests on its few worst ticks: compare medians.
#include <benchmark/benchmark.h>
#include <glibmm.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "panelcfg_gui/panelcfg_view.h"
#include "panelcfg_gui/version_info.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kRunTime{5};

struct ThreadUsage {
  double involuntary_switches = 0;
  double cpu_ms = 0;
};

ThreadUsage MainThreadUsage() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return {static_cast<double>(usage.ru_nivcsw),
          (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3)};
}

// The machine's total time, in microseconds, during which some runnable task waited for a CPU
// (the kernel's CPU pressure account); 0 where the kernel does not keep it.
double CpuPressureUs() {
  std::ifstream in("/proc/pressure/cpu");
  std::string word;
  while (in >> word) {
    if (word.rfind("total=", 0) == 0) return std::strtod(word.c_str() + 6, nullptr);
  }
  return 0;
}

// Runs the loop for `duration` with a 10 ms timer; returns each tick's lateness in microseconds.
std::vector<double> Lateness(Glib::RefPtr<Glib::MainLoop> loop, std::chrono::milliseconds duration) {
  std::vector<double> late;
  auto expected = Clock::now() + std::chrono::milliseconds(10);
  const auto end = Clock::now() + duration;
  Glib::signal_timeout().connect(
      [&] {
        const auto now = Clock::now();
        late.push_back(std::max(0.0, std::chrono::duration<double, std::micro>(now - expected).count()));
        expected = now + std::chrono::milliseconds(10);
        if (now >= end) {
          loop->quit();
          return false;
        }
        return true;
      },
      10);
  loop->run();
  return late;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// The loop's lateness with `work` running on five threads until the run ends (none: idle).
void Measure(benchmark::State& state, const std::function<void()>& work) {
  for (auto _ : state) {
    auto loop = Glib::MainLoop::create();
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    // Five workers as the GUI starts them (the version worker and four camera pages), each
    // handing every answer to the loop.
    for (int w = 0; w < (work ? 5 : 0); ++w) {
      workers.emplace_back([&stop, &work] {
        while (!stop) work();
      });
    }
    const ThreadUsage before = MainThreadUsage();
    const double pressure_before = CpuPressureUs();
    const std::vector<double> late = Lateness(loop, kRunTime);
    const ThreadUsage after = MainThreadUsage();
    const double pressure_after = CpuPressureUs();
    stop = true;
    for (auto& t : workers) t.join();
    state.counters["p50_us"] = Percentile(late, 0.50);
    state.counters["p99_us"] = Percentile(late, 0.99);
    state.counters["ticks"] = static_cast<double>(late.size());
    state.counters["late_1ms"] =
        static_cast<double>(std::count_if(late.begin(), late.end(), [](double us) { return us > 1000; }));
    state.counters["invol_switches"] = after.involuntary_switches - before.involuntary_switches;
    state.counters["loop_cpu_ms"] = after.cpu_ms - before.cpu_ms;
    state.counters["cpu_wait_ms"] = (pressure_after - pressure_before) / 1e3;
  }
}

void BM_IdleLoop(benchmark::State& state) { Measure(state, nullptr); }

// Each worker runs program after program (a fixture that sleeps 300 ms).
void BM_LoopWithWorkers(benchmark::State& state) {
  Measure(state, [] {
    const std::string text = panelcfg::LinesText(panelcfg::ProgramLines({"sleep", "0.3"}));
    panelcfg::PostToView(std::weak_ptr<panelcfg::PanelcfgView>(), [text](panelcfg::PanelcfgView&) {});
  });
}

// The same hand-over without a program: each worker sleeps 300 ms itself.
void BM_LoopWithSleepingWorkers(benchmark::State& state) {
  Measure(state, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    panelcfg::PostToView(std::weak_ptr<panelcfg::PanelcfgView>(), [](panelcfg::PanelcfgView&) {});
  });
}

// Workers that hand over sixteen results at once every 300 ms, as the version worker does.
void BM_LoopWithBurstingWorkers(benchmark::State& state) {
  Measure(state, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 16; ++i) {
      panelcfg::PostToView(std::weak_ptr<panelcfg::PanelcfgView>(), [](panelcfg::PanelcfgView&) {});
    }
  });
}

// Workers that sleep 300 ms and hand nothing over: the loop is never woken by them.
void BM_LoopWithSilentWorkers(benchmark::State& state) {
  Measure(state, [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
}

}  // namespace

BENCHMARK(BM_IdleLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithWorkers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithSleepingWorkers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithSilentWorkers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithBurstingWorkers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
