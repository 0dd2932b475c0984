// camhub from its start until all four cameras are online, and from SIGTERM until it has
// ended, over 20 runs: four fake viewers in a temporary root, pings on loopback answered at
// once. The bounds the service is built to: a camera goes online within one start pass plus
// one offline poll (1 s while the ready flag is missing), so about 1.3 s once the viewers are
// up; SIGTERM ends it within the 1 s main loop plus the rest of a start pass and of a monitor
// period, about 2 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera_basics/camera_configuration.h"
#include "camhub_process.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "vemtic_test/temp_root.h"

namespace {

using camhub::test::Process;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRuns = 20;

uint16_t DynamicPort() {
  uint16_t port = 0;
  while (port < 49152) port = vemtic::test::FreeTcpPort();
  return port;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

int OnlineCameras(const std::string& out) {
  std::set<int> online;
  for (int n = 0; n < 4; ++n) {
    if (out.find("Camera " + std::to_string(n) + ": CAMERA STATE ONLINE") != std::string::npos) online.insert(n);
  }
  return static_cast<int>(online.size());
}

void StartToOnlineAndSigtermToExit(benchmark::State& state) {
  vemtic::log::SetLevel(vemtic::log::Severity::warning);
  vemtic::test::TempRoot root;
  vemtic::test::TempDir out;
  {
    CameraConfiguration config;
    for (int n = 0; n < 4; ++n) {
      const std::string ip = "127.0.0.7" + std::to_string(n);
      config.setIP(n, ip);
      config.setKeepAlivePort(n, DynamicPort());
      vemtic::test::WriteFile(root.Prepare("/opt/korvalde/camhub/article_" + ip),
                              std::string("Article code is..........") + (n % 2 ? "90000011\n" : "90000021\n"));
    }
  }
  for (const char* name : {"qtx_camera2", "qtx_camera3"}) {
    fs::create_symlink(FAKE_VIEWER_PROGRAM, root.Prepare(std::string("/opt/korvalde/camhub/") + name));
  }
  const std::vector<std::string> env = {"VEMTIC_ROOT=" + root.path(), "VEMTIC_QUEUE_PREFIX=" + root.queue_prefix()};
  const std::string log = out / "camhub.out";
  std::vector<double> online_s;
  std::vector<double> exit_s;
  for (auto _ : state) {
    const uint16_t service = DynamicPort();
    const auto start = Clock::now();
    Process camhub({CAMHUB_PROGRAM, "--keep-alive", std::to_string(service), "--loglevel", "INFO"}, env, log);
    while (OnlineCameras(vemtic::test::ReadFile(log)) < 4 && Clock::now() - start < std::chrono::seconds(30)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto online = Clock::now();
    camhub.Signal(SIGTERM);
    const bool ended = camhub.Wait(std::chrono::seconds(30)).ended;
    const auto gone = Clock::now();
    if (OnlineCameras(vemtic::test::ReadFile(log)) < 4 || !ended) {
      state.SkipWithError("camhub did not bring all cameras online or did not end");
      break;
    }
    online_s.push_back(std::chrono::duration<double>(online - start).count());
    exit_s.push_back(std::chrono::duration<double>(gone - online).count());
    state.SetIterationTime(online_s.back());
    // The fake viewers end at camhub's SIGTERM and take their ready flags with them.
    for (int n = 0; n < 4; ++n) {
      const std::string flag = vemtic::settings::SystemPath("/tmp/qtx_camera_" + std::to_string(n) + "_is_ready");
      for (int i = 0; i < 500 && fs::exists(flag); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (online_s.empty()) return;
  state.counters["online_p50_s"] = Percentile(online_s, 0.50);
  state.counters["online_p99_s"] = Percentile(online_s, 0.99);
  state.counters["online_bound_s"] = 1.3;
  state.counters["exit_p50_s"] = Percentile(exit_s, 0.50);
  state.counters["exit_p99_s"] = Percentile(exit_s, 0.99);
  state.counters["exit_bound_s"] = 2.0;
}
BENCHMARK(StartToOnlineAndSigtermToExit)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
