// SetTime -> TimeUpdate latency of the clock service on loopback (date recorded, never run):
// 200 requests at random intervals of 0 to 20 ms, with the receive loop waiting in zmq_poll
// (50 ms time-out) beside the loop that receives without blocking and sleeps 50 ms.
// Counters: median and 99th percentile in microseconds.
#include <benchmark/benchmark.h>
#include <google/protobuf/stubs/logging.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "clockd_server.h"
#include "clockd_test_peer.h"
#include "display_std_lib/command_runner.h"

namespace {

int FreePort() {
  // Bind a ZeroMQ socket to an ephemeral port and hand its number over.
  void* context = zmq_ctx_new();
  void* socket = zmq_socket(context, ZMQ_PULL);
  zmq_bind(socket, "tcp://127.0.0.1:*");
  char endpoint[64] = {0};
  size_t length = sizeof endpoint;
  zmq_getsockopt(socket, ZMQ_LAST_ENDPOINT, endpoint, &length);
  zmq_close(socket);
  zmq_ctx_term(context);
  const std::string text(endpoint);
  return std::stoi(text.substr(text.rfind(':') + 1));
}

void Latency(benchmark::State& state, ClockdServer::Wait wait) {
  vemtic::RecordingCommandRunner runner;
  vemtic::ScopedCommandRunner scope(runner);
  std::vector<double> micros;
  for (auto _ : state) {
    const int publish = FreePort();
    int subscribe = FreePort();
    while (subscribe == publish) subscribe = FreePort();
    ClockdServer server(publish, subscribe, wait);
    if (!server.Bound()) {
      state.SkipWithError(server.BindError().c_str());
      return;
    }
    server.Start();
    std::thread thread(&ClockdServer::Run, &server);
    {
      clockd_test::ClockPeer peer(subscribe, publish);
      if (!peer.WaitSubscribed()) {
        state.SkipWithError("no subscription");
      } else {
        std::mt19937 random(42);
        std::uniform_int_distribution<int> pause_us(0, 20000);
        for (int i = 0; i < 200; ++i) {
          std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
          const auto sent = std::chrono::steady_clock::now();
          peer.Push("T12:5:9");
          if (!peer.Next(1000)) {
            state.SkipWithError("TimeUpdate missing");
            break;
          }
          micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - sent).count());
        }
      }
    }
    server.Stop();
    thread.join();
    runner.Clear();
  }
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  state.counters["messages"] = static_cast<double>(micros.size());
}

void BM_SetTimeLatency_Poll(benchmark::State& state) { Latency(state, ClockdServer::Wait::poll); }
void BM_SetTimeLatency_SleepLoop(benchmark::State& state) { Latency(state, ClockdServer::Wait::sleep); }

}  // namespace

BENCHMARK(BM_SetTimeLatency_Poll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetTimeLatency_SleepLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
