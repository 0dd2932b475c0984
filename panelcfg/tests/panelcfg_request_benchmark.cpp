// RequestUserConfig from 8 clients x 500 calls each on loopback, latency p50/p99, beside a
// handler that answers an empty reply on the same server set-up. One run each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "display_std_lib/logging.h"
#include "latency_report.h"
#include "panelcfg_test/panelcfg_fixture.h"

namespace {

namespace dci = DisplayConfigInterface;
constexpr int kClients = 8;
constexpr int kCalls = 500;

class EmptyUserConfig : public dci::DisplayConfigService::Service {
 public:
  grpc::Status RequestUserConfig(grpc::ServerContext*, const dci::EmptyMsg*, dci::UserConfig*) override {
    return grpc::Status::OK;
  }
};

void Measure(benchmark::State& state, const std::string& address) {
  std::vector<std::unique_ptr<dci::DisplayConfigService::Stub>> stubs;
  for (int i = 0; i < kClients; ++i) {
    grpc::ChannelArguments args;
    args.SetInt("grpc.channel_id", i);  // one connection per client
    stubs.push_back(dci::DisplayConfigService::NewStub(
        grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), args)));
    dci::UserConfig warm;
    stubs.back()->RequestUserConfig(panelcfg::test::CallContext().get(), dci::EmptyMsg(), &warm);
  }
  std::vector<double> latencies;
  for (auto _ : state) {
    std::vector<std::vector<double>> per_client(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        for (int i = 0; i < kCalls; ++i) {
          dci::UserConfig reply;
          const auto start = std::chrono::steady_clock::now();
          grpc::ClientContext context;
          context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
          const grpc::Status status = stubs[c]->RequestUserConfig(&context, dci::EmptyMsg(), &reply);
          const auto end = std::chrono::steady_clock::now();
          if (status.ok()) per_client[c].push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
      });
    }
    for (auto& t : clients) t.join();
    for (auto& l : per_client) latencies.insert(latencies.end(), l.begin(), l.end());
  }
  panelcfg::test::ReportLatencies(state, latencies);
}

void BM_RequestUserConfig_Panelcfg(benchmark::State& state) {
  vemtic::log::SetLevel(vemtic::log::Severity::error);
  panelcfg::test::ServiceFixture fixture;
  Measure(state, "127.0.0.1:" + std::to_string(fixture.port));
}

void BM_RequestUserConfig_EmptyHandler(benchmark::State& state) {
  vemtic::test::TempRoot root;
  EmptyUserConfig service;
  const uint16_t port = vemtic::test::FreeTcpPort();
  PanelcfgServiceHost host(service, "127.0.0.1:" + std::to_string(port));
  Measure(state, "127.0.0.1:" + std::to_string(port));
}

BENCHMARK(BM_RequestUserConfig_EmptyHandler)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestUserConfig_Panelcfg)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
