// How late the GTK main loop's 10 ms timer fires while the view's workers run programs (each a
// fixture that sleeps 300 ms) and hand their results to the loop, beside an idle loop. The workers
// block only themselves: the goal is a p99 no worse than twice the idle loop's.
#include <benchmark/benchmark.h>
#include <glibmm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "panelcfg_gui/panelcfg_view.h"
#include "panelcfg_gui/version_info.h"

namespace {

using Clock = std::chrono::steady_clock;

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

void Report(benchmark::State& state, const std::vector<double>& late) {
  state.counters["p50_us"] = Percentile(late, 0.50);
  state.counters["p99_us"] = Percentile(late, 0.99);
  state.counters["ticks"] = static_cast<double>(late.size());
}

void BM_IdleLoop(benchmark::State& state) {
  for (auto _ : state) {
    auto loop = Glib::MainLoop::create();
    Report(state, Lateness(loop, std::chrono::seconds(3)));
  }
}

void BM_LoopWithWorkers(benchmark::State& state) {
  for (auto _ : state) {
    auto loop = Glib::MainLoop::create();
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    // Five workers as the GUI starts them (the version worker and four camera pages), each
    // running program after program and handing every answer to the loop.
    for (int w = 0; w < 5; ++w) {
      workers.emplace_back([&stop] {
        while (!stop) {
          const std::string text = panelcfg::LinesText(panelcfg::ProgramLines({"sleep", "0.3"}));
          panelcfg::PostToView(std::weak_ptr<panelcfg::PanelcfgView>(), [text](panelcfg::PanelcfgView&) {});
        }
      });
    }
    Report(state, Lateness(loop, std::chrono::seconds(3)));
    stop = true;
    for (auto& t : workers) t.join();
  }
}

}  // namespace

BENCHMARK(BM_IdleLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithWorkers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
