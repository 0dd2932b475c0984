// SetUserData over loopback (one client, a changed value each call, so each call rewrites
// user_data.json), latency p50/p99, beside its parts measured on their own: writing the same
// bytes beside the file with fsync and rename, and a RequestUserData round trip. One run each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "display_std_lib/logging.h"
#include "latency_report.h"
#include "panelcfg/config_file.h"
#include "panelcfg_test/panelcfg_fixture.h"

namespace {

namespace dci = DisplayConfigInterface;
constexpr int kCalls = 2000;

void Measure(benchmark::State& state, const std::function<bool(int)>& call) {
  std::vector<double> latencies;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const bool ok = call(i);
      const auto end = std::chrono::steady_clock::now();
      if (ok) latencies.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
  }
  panelcfg::test::ReportLatencies(state, latencies);
}

void BM_SetUserData(benchmark::State& state) {
  vemtic::log::SetLevel(vemtic::log::Severity::error);
  panelcfg::test::ServiceFixture fixture;
  auto stub = fixture.NewStub();
  Measure(state, [&](int i) {
    dci::UserData request;
    request.add_user_data(i + 1);
    dci::OperationResult reply;
    return stub->SetUserData(panelcfg::test::CallContext().get(), request, &reply).ok();
  });
}

void BM_WriteFsyncRename(benchmark::State& state) {
  vemtic::log::SetLevel(vemtic::log::Severity::error);
  panelcfg::test::ServiceFixture fixture;  // the same folder and file system
  const std::string path = fixture.root.Prepare("/etc/korvalde/user_data.json");
  const std::string text = vemtic::test::ReadFile(path);
  Measure(state, [&](int) { return panelcfg::ReplaceFile(path, text); });
}

void BM_RequestUserData(benchmark::State& state) {
  vemtic::log::SetLevel(vemtic::log::Severity::error);
  panelcfg::test::ServiceFixture fixture;
  auto stub = fixture.NewStub();
  Measure(state, [&](int) {
    dci::UserData reply;
    return stub->RequestUserData(panelcfg::test::CallContext().get(), dci::EmptyMsg(), &reply).ok();
  });
}

BENCHMARK(BM_WriteFsyncRename)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestUserData)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetUserData)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
