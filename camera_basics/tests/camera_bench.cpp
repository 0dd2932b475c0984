// Camera control costs, each beside its reference:
// - 1,000 forced sets of two alternating values through the camera client, the fake camera
//   answering at once, beside the same frames on a plain blocking socket (goal: within 2x);
// - 1,000 cached IMAGE_QUALITY reads through the viewer's command service over gRPC, beside a
//   service whose handler does nothing (goal: within 1.2x; no camera exchange).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "camera_basics/qtx_camera3_server.h"
#include "display_std_lib/logging.h"
#include "fake_camera/fake_camera.h"

namespace {

// Shared by all four benchmarks so their times can be compared. With 1,000 calls in an iteration,
// the milliseconds reported for it read as microseconds per call.
constexpr int kCalls = 1000;

void ForcedSetsThroughTheClient(benchmark::State& state) {
  // Successful sets are logged as info; raising the level keeps that output out of the measured
  // time.
  vemtic::log::SetLevel(vemtic::log::Severity::warning);
  fakecam::FakeCamera camera("127.0.0.71");
  QTXCamera3 client(camera.address(), camera.port());
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      // i & 1 alternates between 50 and 51, so the value changes with every call, and force sends
      // it whatever the cache holds.
      if (!client.setImageQuality(50 + (i & 1), true)) state.SkipWithError("set failed");
    }
  }
  // Shows whether the client kept its connection: a number that grows with the calls would mean
  // the time includes reconnecting.
  state.counters["connections"] = camera.Connects();
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(ForcedSetsThroughTheClient)->Unit(benchmark::kMillisecond);

void SameFramesOnAPlainSocket(benchmark::State& state) {
  fakecam::FakeCamera camera("127.0.0.71");
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  // Small frames must leave at once. With Nagle's algorithm active the kernel could hold them
  // back, and the reference would look slower than it is.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(camera.port());
  inet_pton(AF_INET, camera.address().c_str(), &addr.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) state.SkipWithError("connect");
  // The same two values as in the client benchmark. The escape \x1B ends before the M because M is
  // no hexadecimal digit; a letter from A to F in that place would be swallowed by it.
  const std::string frames[2] = {"\x1BMSJPEG_QUALITY\t50\r", "\x1BMSJPEG_QUALITY\t51\r"};
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      const std::string& frame = frames[i & 1];
      send(fd, frame.data(), frame.size(), 0);
      std::string line;
      // Starts as something other than a carriage return so that the loop begins. It reads byte by
      // byte up to and including the carriage return, and also ends when recv delivers nothing or
      // fails.
      char c = 0;
      while (c != '\r' && recv(fd, &c, 1, 0) == 1) line += c;
      // The line is not used further, so this keeps the compiler from dropping the work on it.
      benchmark::DoNotOptimize(line);
    }
  }
  close(fd);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(SameFramesOnAPlainSocket)->Unit(benchmark::kMillisecond);

// A service that answers every numeric command with nothing.
class EmptyService final : public QTXCamera2Service::Service {
  grpc::Status NumCommand(grpc::ServerContext*, const Instruction_Numeric_Request*,
                          Instruction_Numeric_Response*) override {
    // The reply stays at its defaults, so what is measured is the cost of gRPC alone.
    return grpc::Status::OK;
  }
};

// Both gRPC benchmarks run through this function, so server, channel and request are the same and
// only the handler differs. The service stays the caller's property and must outlive the server;
// camera may be null.
void Reads(benchmark::State& state, grpc::Service* service, fakecam::FakeCamera* camera) {
  grpc::ServerBuilder builder;
  int port = 0;
  // Port 0 lets the system choose a free port. The number is written to port when BuildAndStart
  // runs, so it may not be used before that.
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.RegisterService(service);
  auto server = builder.BuildAndStart();
  auto stub = QTXCamera2Service::NewStub(
      grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
  Instruction_Numeric_Request request;
  request.set_instr_type(IMAGE_QUALITY);
  Instruction_Numeric_Response reply;
  // The camera has already answered the read that filled the cache. Taking the count here leaves
  // that exchange out of the difference below.
  const int exchanges = camera ? camera->Exchanges() : 0;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      // gRPC allows a client context for one call only, so each call gets a new one.
      grpc::ClientContext context;
      if (!stub->NumCommand(&context, request, &reply).ok()) state.SkipWithError("call failed");
    }
  }
  // Should come out as 0: a cached read may not reach the camera.
  if (camera) state.counters["camera_exchanges"] = camera->Exchanges() - exchanges;
  state.SetItemsProcessed(state.iterations() * kCalls);
  server->Shutdown();
}

void CachedQualityReadsOverGrpc(benchmark::State& state) {
  vemtic::log::SetLevel(vemtic::log::Severity::warning);
  fakecam::FakeCamera camera("127.0.0.71");
  QTXCamera3 client(camera.address(), camera.port());
  int quality = 0;
  // Fills the cache before the measurement. Without it the first call would have to go to the
  // camera.
  client.getImageQuality(quality, true);
  UDPPipeline pipeline(53260, 1280, 960, true, false);
  QTXCamera3Server service(client, pipeline, false);
  Reads(state, &service, &camera);
}
BENCHMARK(CachedQualityReadsOverGrpc)->Unit(benchmark::kMillisecond);

void EmptyHandlerOverGrpc(benchmark::State& state) {
  EmptyService service;
  // Null for the camera: there is none here, and the counter of exchanges is left out.
  Reads(state, &service, nullptr);
}
BENCHMARK(EmptyHandlerOverGrpc)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
