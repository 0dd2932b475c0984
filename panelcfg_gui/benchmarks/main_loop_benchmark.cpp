// How late the GTK main loop's 10 ms timer fires while the view's workers run programs (each a
// fixture that sleeps 300 ms) and hand their results to the loop, beside an idle loop. The workers
// block only themselves: the goal is a p99 no worse than twice the idle loop's.
//
// Every run takes one of two timers (the benchmark's argument "kernel_timer"): 0 is the loop's own
// timeout, 1 the same 10 ms timer kept by a timerfd in the loop's poll set. GLib waits for its
// timeouts in whole milliseconds, rounded up from the moment the loop last woke: every hand-over
// wakes the loop between two ticks, and the next tick then comes up to 1 ms past its time although
// the loop is free. The timerfd wakes the loop at the tick's exact time, so its lateness is what
// the loop itself takes to serve an event that is due (as it serves the display server's input).
//
// Beside the lateness each run counts the main thread's involuntary context switches (the loop was
// runnable but another task had its CPU), the share of the worst ticks' lateness that the main
// thread spent waiting for a CPU (tail_cpu_wait_share), its CPU time and how long the machine's runnable tasks
// waited for a CPU (the kernel's CPU pressure): on a machine busy with other work the late ticks
// follow that wait, not the workers. A third run has the workers sleep 300 ms in
// place of a program, to tell the cost of starting programs from that of handing results over; a
// fourth has them sleep and hand nothing over; a fifth hands over bursts of sixteen results.
// What the runs show: workers that hand nothing over leave the loop as idle; with the loop's own
// timeout a late tick after a hand-over stays under 1 ms (the rounding above); starting the
// programs adds nothing beyond that, and a burst of sixteen results costs what one does (the loop
// is awake for the rest of the burst).
// BM_IdleAndWorkersInTurn measures idle and workers in one run, a second of each in turn, so
// that the machine's other work weighs on both alike, with the workers as the view's background
// jobs (below the loop's priority) or as plain threads; the separate runs are better run with
// --benchmark_enable_random_interleaving=true and repetitions: the p99 of one run rests on its
// few worst ticks, compare medians.
#include <benchmark/benchmark.h>
#include <glibmm.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "panelcfg_gui/background_jobs.h"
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

// The calling thread's time in microseconds spent runnable on a run queue without a CPU (the
// second field of the kernel's schedstat); -1 where the kernel does not keep it.
double RunQueueWaitUs() {
  std::ifstream in("/proc/thread-self/schedstat");
  double run_ns = 0, wait_ns = -1;
  if (!(in >> run_ns >> wait_ns)) return -1;
  return wait_ns / 1e3;
}

// One 10 ms tick after another: each tick's lateness in microseconds, the next one due 10 ms after
// this one fired (as a GLib timeout re-arms itself); the loop quits at the first tick past the end.
// Beside each lateness: how long the loop's thread waited for a CPU since the tick before.
class Ticks {
 public:
  Ticks(Glib::RefPtr<Glib::MainLoop> loop, std::chrono::milliseconds duration)
      : loop_(std::move(loop)), end_(Clock::now() + duration), wait_before_(RunQueueWaitUs()) {}

  Clock::time_point next() const { return expected_; }

  // Records the tick that fires now; false once the run is over.
  bool fire() {
    const auto now = Clock::now();
    late_.push_back(std::max(0.0, std::chrono::duration<double, std::micro>(now - expected_).count()));
    const double wait = RunQueueWaitUs();
    waited_.push_back(wait >= 0 && wait_before_ >= 0 ? wait - wait_before_ : 0);
    wait_before_ = wait;
    expected_ = now + kPeriod;
    if (now < end_) return true;
    loop_->quit();
    return false;
  }

  // Each tick's lateness and the loop thread's wait for a CPU since the tick before.
  struct Record {
    std::vector<double> late, waited;
  };
  Record run() {
    loop_->run();
    return {late_, waited_};
  }

  static constexpr std::chrono::milliseconds kPeriod{10};

 private:
  Glib::RefPtr<Glib::MainLoop> loop_;
  Clock::time_point end_;
  Clock::time_point expected_ = Clock::now() + kPeriod;
  double wait_before_;
  std::vector<double> late_;
  std::vector<double> waited_;
};

// The loop's own 10 ms timeout. GLib waits for a timeout in whole milliseconds, rounded up from
// the time the loop last woke: a wake-up between two ticks moves the tick up to 1 ms past its due
// time even when the loop is free at that time.
Ticks::Record GLibTimerLateness(Glib::RefPtr<Glib::MainLoop> loop, std::chrono::milliseconds duration) {
  Ticks ticks(std::move(loop), duration);
  Glib::signal_timeout().connect([&ticks] { return ticks.fire(); }, Ticks::kPeriod.count());
  return ticks.run();
}

// The same 10 ms timer kept by the kernel: a timerfd armed at the tick's exact time sits in the
// loop's poll set beside the hand-overs, so the tick's lateness is how long the loop takes to serve
// an event that is due, without the millisecond rounding of the loop's own timeouts.
Ticks::Record KernelTimerLateness(Glib::RefPtr<Glib::MainLoop> loop, std::chrono::milliseconds duration) {
  const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) return {};
  Ticks ticks(std::move(loop), duration);
  // steady_clock reads CLOCK_MONOTONIC, so its time points arm the timer as they stand.
  const auto arm = [fd](Clock::time_point at) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
  };
  arm(ticks.next());
  Glib::signal_io().connect(
      [&](Glib::IOCondition) {
        std::uint64_t expirations = 0;
        if (::read(fd, &expirations, sizeof expirations) < 0) return true;
        if (!ticks.fire()) return false;
        arm(ticks.next());
        return true;
      },
      fd, Glib::IO_IN);
  Ticks::Record record = ticks.run();
  ::close(fd);
  return record;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Five workers as the GUI starts them (the version worker and four camera pages), the view's own
// background jobs, each doing `work` (a program and the hand-over of its answer) again and again
// until they are stopped. `plain`: plain threads at the loop's own priority instead, for comparison.
class Workers {
 public:
  explicit Workers(const std::function<void()>& work, bool plain = false) {
    for (int w = 0; w < (work ? 5 : 0); ++w) {
      if (plain) {
        threads_.emplace_back([this, work] {
          while (!stop_) work();
        });
      } else {
        // Fewer workers than asked for would measure a lighter load under the same name.
        const bool started = jobs_.Start([work](const panelcfg::BackgroundJobs::Stop& stop) {
          while (!stop.requested()) work();
        });
        if (!started) throw std::runtime_error("a worker did not start");
      }
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  panelcfg::BackgroundJobs jobs_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

using Probe = Ticks::Record (*)(Glib::RefPtr<Glib::MainLoop>, std::chrono::milliseconds);

Probe ProbeOf(const benchmark::State& state) {
  return state.range(0) == 0 ? GLibTimerLateness : KernelTimerLateness;
}

// Of the lateness of the ticks at or above the p99, the share the loop's thread spent waiting
// for a CPU (the rest: the loop serving other events, and the timer's own wake-up).
double CpuWaitShareOfTail(const Ticks::Record& record) {
  const double p99 = Percentile(record.late, 0.99);
  double late = 0, waited = 0;
  for (std::size_t i = 0; i < record.late.size() && i < record.waited.size(); ++i) {
    if (record.late[i] < p99) continue;
    late += record.late[i];
    waited += std::min(record.waited[i], record.late[i]);
  }
  return late > 0 ? waited / late : 0;
}

void Percentiles(benchmark::State& state, const Ticks::Record& record, const std::string& prefix = "") {
  const std::vector<double>& late = record.late;
  state.counters[prefix + "p50_us"] = Percentile(late, 0.50);
  state.counters[prefix + "p99_us"] = Percentile(late, 0.99);
  state.counters[prefix + "tail_cpu_wait_share"] = CpuWaitShareOfTail(record);
  state.counters[prefix + "ticks"] = static_cast<double>(late.size());
  state.counters[prefix + "late_1ms"] =
      static_cast<double>(std::count_if(late.begin(), late.end(), [](double us) { return us > 1000; }));
}

// The loop's lateness with `work` running on five threads until the run ends (none: idle); the
// benchmark's argument picks the timer: 0 the loop's own timeout, 1 the kernel's timerfd.
void Measure(benchmark::State& state, const std::function<void()>& work) {
  for (auto _ : state) {
    Ticks::Record late;
    ThreadUsage before;
    ThreadUsage after;
    double pressure_before = 0;
    double pressure_after = 0;
    {
      Workers workers(work);
      before = MainThreadUsage();
      pressure_before = CpuPressureUs();
      late = ProbeOf(state)(Glib::MainLoop::create(), kRunTime);
      after = MainThreadUsage();
      pressure_after = CpuPressureUs();
    }
    Percentiles(state, late);
    state.counters["invol_switches"] = after.involuntary_switches - before.involuntary_switches;
    state.counters["loop_cpu_ms"] = after.cpu_ms - before.cpu_ms;
    state.counters["cpu_wait_ms"] = (pressure_after - pressure_before) / 1e3;
  }
}

// Each worker runs program after program (a fixture that sleeps 300 ms) and hands its answer over.
void RunProgramAndHandOver() {
  const std::string text = panelcfg::LinesText(panelcfg::ProgramLines({"sleep", "0.3"}));
  panelcfg::PostToView(std::weak_ptr<panelcfg::PanelcfgView>(), [text](panelcfg::PanelcfgView&) {});
}

// The idle loop and the loop with workers in one run, one second of each in turn for 30 s each:
// on a machine shared with other work, a change in its load hits both alike, where separate runs
// of a few seconds each catch it in one and not the other. Between two phases the workers are
// joined and the answers they handed over are served, so an idle phase sees no hand-over.
void BM_IdleAndWorkersInTurn(benchmark::State& state) {
  constexpr int kRounds = 30;
  constexpr std::chrono::seconds kPhase{1};
  for (auto _ : state) {
    Ticks::Record idle;
    Ticks::Record busy;
    for (int round = 0; round < kRounds; ++round) {
      for (Ticks::Record* phase : {&idle, &busy}) {
        Ticks::Record late;
        {
          Workers workers(phase == &busy ? std::function<void()>(RunProgramAndHandOver) : nullptr,
                          state.range(1) == 0);
          late = ProbeOf(state)(Glib::MainLoop::create(), kPhase);
        }
        while (Glib::MainContext::get_default()->iteration(false)) {
        }
        phase->late.insert(phase->late.end(), late.late.begin(), late.late.end());
        phase->waited.insert(phase->waited.end(), late.waited.begin(), late.waited.end());
      }
    }
    Percentiles(state, idle, "idle_");
    Percentiles(state, busy, "workers_");
    state.counters["p99_ratio"] = Percentile(busy.late, 0.99) / std::max(1.0, Percentile(idle.late, 0.99));
  }
}

void BM_IdleLoop(benchmark::State& state) { Measure(state, nullptr); }

void BM_LoopWithWorkers(benchmark::State& state) { Measure(state, RunProgramAndHandOver); }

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

BENCHMARK(BM_IdleLoop)->ArgName("kernel_timer")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithWorkers)->ArgName("kernel_timer")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithSleepingWorkers)->ArgName("kernel_timer")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithSilentWorkers)->ArgName("kernel_timer")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithBurstingWorkers)->ArgName("kernel_timer")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
// The second argument: 1 the workers are the view's background jobs, 0 plain threads.
BENCHMARK(BM_IdleAndWorkersInTurn)
    ->ArgNames({"kernel_timer", "jobs"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
