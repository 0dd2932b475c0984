// SetTime -> TimeUpdate latency of the clock service on loopback (date recorded, never run):
// 200 requests at random intervals of 0 to 20 ms, with the receive loop waiting in zmq_poll
// (50 ms time-out) beside the loop that receives without blocking and sleeps 50 ms.
// Counters: median and 99th percentile in microseconds. Beside it the stop of the idle server
// (Stop until its thread has ended), median and maximum in milliseconds.
#include <benchmark/benchmark.h>
#include <google/protobuf/stubs/logging.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "clockd/clockd_server.h"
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

// A server on two free ports, running in a thread of its own until Stop.
struct RunningServer {
  explicit RunningServer(ClockdServer::Wait wait)
      : publish(FreePort()), subscribe(OtherFreePort(publish)), server(publish, subscribe, wait) {
    if (!server.Bound()) return;
    server.Start();
    thread = std::thread(&ClockdServer::Run, &server);
  }
  ~RunningServer() { Stop(); }
  void Stop() {
    if (!thread.joinable()) return;
    server.Stop();
    thread.join();
  }
  static int OtherFreePort(int taken) {
    int port = FreePort();
    while (port == taken) port = FreePort();
    return port;
  }

  const int publish;
  const int subscribe;
  ClockdServer server;
  std::thread thread;
};

void Latency(benchmark::State& state, ClockdServer::Wait wait) {
  vemtic::RecordingCommandRunner runner;
  vemtic::ScopedCommandRunner scope(runner);
  std::vector<double> micros;
  for (auto _ : state) {
    RunningServer running(wait);
    if (!running.server.Bound()) {
      state.SkipWithError(running.server.BindError().c_str());
      return;
    }
    {
      clockd_test::ClockPeer peer(running.subscribe, running.publish);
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
    running.Stop();
    runner.Clear();
  }
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  state.counters["messages"] = static_cast<double>(micros.size());
}

// Stop -> the idle server's thread has ended: within one pass of its loop (50 ms).
void StopLatency(benchmark::State& state, ClockdServer::Wait wait) {
  std::vector<double> millis;
  for (auto _ : state) {
    state.PauseTiming();
    RunningServer running(wait);
    if (!running.server.Bound()) {
      state.SkipWithError(running.server.BindError().c_str());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // well inside the idle loop
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    running.Stop();
    const auto took = std::chrono::steady_clock::now() - start;
    millis.push_back(std::chrono::duration<double, std::milli>(took).count());
  }
  if (millis.empty()) return;
  std::sort(millis.begin(), millis.end());
  state.counters["median_ms"] = millis[millis.size() / 2];
  state.counters["max_ms"] = millis.back();
}

void BM_SetTimeLatency_Poll(benchmark::State& state) { Latency(state, ClockdServer::Wait::poll); }
void BM_SetTimeLatency_SleepLoop(benchmark::State& state) { Latency(state, ClockdServer::Wait::sleep); }
void BM_StopLatency_Poll(benchmark::State& state) { StopLatency(state, ClockdServer::Wait::poll); }
void BM_StopLatency_SleepLoop(benchmark::State& state) {
  StopLatency(state, ClockdServer::Wait::sleep);
}

}  // namespace

BENCHMARK(BM_SetTimeLatency_Poll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetTimeLatency_SleepLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopLatency_Poll)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopLatency_SleepLoop)->Iterations(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
