// The main task's estimation and the event task's regression on two threads, as the two tasks
// preempt each other on the controller: the history is frozen whole, the curve set is published
// whole. Built once more with ThreadSanitizer (ctl_weighing_tsan_test).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform_stand_in.h"
#include "weighing_fixture.h"

namespace {

using weighing_test::CurveSet;
using weighing_test::Machine;

TEST(WeighingTasks, EstimationAndRegressionOnTwoThreads) {
  ctl_test::SetReportedCycleTimeMs(15);
  auto state = std::make_unique<_wght_estimation_t>();
  opWghtCalcEstimation_init_WGHTCalc(state.get());
  Machine m;
  // Two sets of the same machine: whichever the main task holds, the estimate is the same.
  const auto set_a = CurveSet(m, 3, {0, 2000});
  const auto set_b = CurveSet(m, 3, {0, 1000, 2000, 4000});
  constexpr double kPayload = 1500.0;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong_estimates{0}, estimates{0}, main_cycles{0};

  std::thread main_task([&] {
    for (int cycle = 0; !stop.load(std::memory_order_relaxed) || cycle < 2000; ++cycle) {
      const double x = 20.0 + (cycle % 280) * 0.15;
      opWghtCalcEstimation_WGHTCalc(cycle % 280 == 0, 1 + cycle % 3, 20, state.get(),
                                    static_cast<float>(m.Load(kPayload, x)), static_cast<float>(x), 0.0f, 0.0f, 0.0f,
                                    0.0f);
      if (state->averaged != 0) {
        estimates.fetch_add(1, std::memory_order_relaxed);
        if (state->payload != 1500) wrong_estimates.fetch_add(1, std::memory_order_relaxed);
      }
      main_cycles.fetch_add(1, std::memory_order_relaxed);
      const kcg_int status = state->status;
      EXPECT_TRUE(status == 0 || status == -1 || status == static_cast<kcg_int>(0x0DEBB001)) << status;
    }
  });

  outC_opWghtCalcPayload_WGHTCalc ctx;
  opWghtCalcPayload_init_WGHTCalc(&ctx);
  int done = 0;
  // Until both sides have had their share, whenever the main thread gets to run (bounded in time).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int activation = 0; (activation < 400 || done < 20 || main_cycles.load() < 2000) &&
                           std::chrono::steady_clock::now() < deadline;
       ++activation) {
    kcg_int payload = 0, status = 0;
    kcg_real spread = 0, mean = 0, lo = 0, hi = 0;
    kcg_bool ok = kcg_false;
    kcg_tag_tWGHTCurve_WGHTCalc out[WGHT_CURVES];
    const auto& set = activation % 2 == 0 ? set_a : set_b;
    opWghtCalcPayload_WGHTCalc(0, 0, 3, 0, 0, set.data(), &payload, &spread, &mean, &lo, &hi, &ok, out, &status, &ctx);
    if (ok) {
      ++done;
      EXPECT_EQ(status, 0);
    } else {
      // A history released just before holds too few samples for a line; an activation that came
      // while the main thread was inside its history step leaves the history and evaluates nothing.
      EXPECT_TRUE(status == static_cast<kcg_int>(0x0DEBB003) || status == WGHT_HISTORY_BUSY) << status;
    }
    std::this_thread::yield();
  }
  stop.store(true);
  main_task.join();
  EXPECT_GT(done, 0);
  EXPECT_GT(estimates.load(), 0);
  EXPECT_EQ(wrong_estimates.load(), 0);
  pGlobWghtCalc = nullptr;
}

}  // namespace
