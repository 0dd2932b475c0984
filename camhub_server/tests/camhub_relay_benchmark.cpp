// 1,000 NumCommand reads through camhub to a viewer that answers at once, beside the same
// reads sent to the viewer directly: the relay adds a second hop, and should cost no more
// than 2.5 times the direct call. One channel per viewer, as camhub keeps it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "camhub_server/camhub_server.h"
#include "camhub_test/fake_viewer.h"
#include "display_std_lib/logging.h"
#include "vemtic_test/temp_root.h"

namespace {

constexpr int kReads = 1000;

struct Setup {
  Setup() {
    vemtic::log::SetLevel(vemtic::log::Severity::warning);
    hub.addClient(viewer.port());
    camhub::test::CreateReadyFlag(0);
    port = vemtic::test::FreeTcpPort();
    host = std::make_unique<camhub::CamhubServiceHost>(&hub, port);
    via_camhub = CamhubService::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
    direct = QTXCamera2Service::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(viewer.port()), grpc::InsecureChannelCredentials()));
    viewer.SetNumValue(480);
  }
  vemtic::test::TempRoot root;
  camhub::test::FakeViewer viewer;
  camhub::Camhub hub;
  uint16_t port = 0;
  std::unique_ptr<camhub::CamhubServiceHost> host;
  std::unique_ptr<CamhubService::Stub> via_camhub;
  std::unique_ptr<QTXCamera2Service::Stub> direct;
};

Setup& World() {
  static Setup setup;
  return setup;
}

template <typename Stub>
double TimedRead(Stub& stub, Instruction_Numeric_Request& request, int magic, bool& ok) {
  request.set_magic(magic);
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(250));
  Instruction_Numeric_Response reply;
  const auto start = std::chrono::steady_clock::now();
  const grpc::Status status = stub.NumCommand(&context, request, &reply);
  const auto end = std::chrono::steady_clock::now();
  ok = ok && status.ok() && reply.value() == 480;
  return std::chrono::duration<double, std::micro>(end - start).count();
}

double Percentile(std::vector<double> us, int percent) {
  std::sort(us.begin(), us.end());
  return us[us.size() * static_cast<std::size_t>(percent) / 100];
}

// The direct and the relayed reads take turns, so that both see the same load of the machine.
void BM_NumReads_ViaCamhub_BesideDirect(benchmark::State& state) {
  Setup& world = World();
  Instruction_Numeric_Request request;
  request.set_instr_type(IMAGE_SIZE_Y);
  request.set_camera_index(0);
  std::vector<double> direct;
  std::vector<double> relayed;
  bool ok = true;
  for (int i = 0; i < 100; ++i) {  // connect and warm both channels
    TimedRead(*world.direct, request, i, ok);
    TimedRead(*world.via_camhub, request, i, ok);
  }
  for (auto _ : state) {
    direct.clear();
    relayed.clear();
    for (int i = 0; i < kReads; ++i) {
      direct.push_back(TimedRead(*world.direct, request, i, ok));
      relayed.push_back(TimedRead(*world.via_camhub, request, i, ok));
    }
  }
  if (!ok) {
    state.SkipWithError("a read failed");
    return;
  }
  const double d50 = Percentile(direct, 50);
  const double d99 = Percentile(direct, 99);
  const double r50 = Percentile(relayed, 50);
  const double r99 = Percentile(relayed, 99);
  state.counters["direct_p50_us"] = d50;
  state.counters["direct_p99_us"] = d99;
  state.counters["camhub_p50_us"] = r50;
  state.counters["camhub_p99_us"] = r99;
  state.counters["p50_ratio"] = r50 / d50;
  state.counters["p99_ratio"] = r99 / d99;
}

BENCHMARK(BM_NumReads_ViaCamhub_BesideDirect)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
