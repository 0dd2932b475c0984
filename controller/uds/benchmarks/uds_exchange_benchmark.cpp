// Exchanges with the transmission control unit peer on the host run-time's test bus under the
// busy clock (50 µs per clock read): a 4,095-byte request, a 768-byte response and one polling
// round over all 21 variables. Each reports its simulated duration beside its frame schedule
// (frames × max(separation time + 1 ms, transport task period)) and how far host time stays below
// simulated time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "tcu_peer.h"
#include "uds/diag_engine.h"

namespace {

using uds_testing::Bytes;

struct Environment {
  Environment() {
    rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    rt->Bind(sc_app_init);
    rt->SetRecording(false);
    rt->Can().SetSentLog(false);
    rt->Messages().Bound(16);
    raroda_diag_buf_init(&ring);
    praroda_diag_ring_buf = &ring;
    raroda_direct_poll = kcg_true;  // no cyclic reader: the engine polls the line itself
    udslib_init();
    diagEngine__SetCANLine(1);
    tcu.block_size = 0;
    tcu.separation_time = 1;
    tcu.answer_delay_us = 1000;
    tcu.dids[0xF195] = Bytes(765, 'V');
    for (uint16_t id = 0x2061; id <= 0x206B; ++id) tcu.dids[id] = {0x01, 0x2C};
    tcu.dids[0x2201] = tcu.dids[0x2202] = {0, 1, 0x86, 0xA0};
    tcu.dids[0xF18A] = Bytes(32, 'S');
    tcu.dids[0xF18C] = tcu.dids[0xF194] = Bytes(18, 'N');
    tcu.dids[0xF195] = Bytes(765, 'V');
    tcu.dids[0x2101] = tcu.dids[0x2102] = tcu.dids[0x2103] = {0x0B, 0xB8};
    tcu.dids[0x2264] = {7};
    rt->Can().AddPeer(1, &tcu);
    rt->SetBusyClock(50, 60000);
  }
  ~Environment() { praroda_diag_ring_buf = nullptr; }
  ctl_host::TempDir dir;
  std::unique_ptr<ctl_host::HostRuntime> rt;
  raroda_diag_ring_buf_t ring;
  uds_testing::TcuPeer tcu;
};

// Runs one exchange per iteration; fn returns the frame schedule of its exchange in µs.
template <typename Fn>
void Measure(benchmark::State& state, Environment& env, Fn fn) {
  double simulated_us = 0, schedule_us = 0, host_us = 0;
  for (auto _ : state) {
    env.rt->ArmWatchdog();
    env.tcu.requests.clear();
    const auto host_start = std::chrono::steady_clock::now();
    const uint64_t start = env.rt->NowUs();
    const double schedule = fn();
    simulated_us += static_cast<double>(env.rt->NowUs() - start);
    host_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - host_start).count();
    schedule_us += schedule;
  }
  state.counters["simulated_ms"] = simulated_us / 1000.0 / static_cast<double>(state.iterations());
  state.counters["schedule_ms"] = schedule_us / 1000.0 / static_cast<double>(state.iterations());
  state.counters["simulated/schedule"] = simulated_us / schedule_us;
  state.counters["simulated/host"] = simulated_us / host_us;
}

// Frames of a segmented transfer of n bytes (first frame and consecutive frames).
double Frames(size_t n) { return n <= 7 ? 1.0 : 1.0 + static_cast<double>((n - 6 + 6) / 7); }

void BM_Request4095Bytes(benchmark::State& state) {
  Environment env;
  Bytes request(4095, 0xA5);
  request[0] = 0x2E;
  env.tcu.response_override = {0x6E, 0xA5, 0xA5};
  Measure(state, env, [&] {
    diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
    uds_ServMan__PutRequest(request.data(), static_cast<uint16_t>(request.size()));
    while (uds_ServMan__GetState() != SM_READY && uds_ServMan__GetState() != SM_IDLE) {
      uds_Scheduler__WaitForNextCycle();
      if (uds_ServMan__Cyclic(uds_Scheduler__GetCurTimeslice()) != UDS_OK) state.SkipWithError("exchange failed");
    }
    uds_ServMan__GetTelegram(nullptr);
    // Our frames go at the peer's separation time + 1 ms, at least one task period (1 ms) apart.
    return Frames(request.size()) * 2000.0;
  });
}
BENCHMARK(BM_Request4095Bytes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Response768Bytes(benchmark::State& state) {
  Environment env;
  Measure(state, env, [&] {
    T_TELEGRAM response;
    diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
    if (diagEngine__GetDataIdentifier(0xF195, &response) != UDS_OK || response.length != 768) {
      state.SkipWithError("read failed");
    }
    // Our separation time 1 ms: a consecutive frame every 2 ms at the most.
    return Frames(768) * 2000.0;
  });
}
BENCHMARK(BM_Response768Bytes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PollingRoundOf21Rows(benchmark::State& state) {
  Environment env;
  static uint8_t values[DIAG_VARS][64];
  for (int row = 0; row < DIAG_VARS; ++row) {
    iec_size_t type = 0;
    raroda_diag_variable(1, strDiagRefList[row], &type, values[row]);
  }
  Measure(state, env, [&] {
    // One round: until every row has been asked once and answered.
    double frames = 0;
    for (int guard = 0; guard < 100000; ++guard) {
      raroda_diag_handler(1);
      bool all = true;
      for (const strDiagVar& row : strDiagVars) all = all && row.done != 0;
      if (all) break;
    }
    for (const strDiagVar& row : strDiagVars) {
      // Request, then the answer: single frame, or first frame, our flow control, consecutive frames.
      const size_t answer = 3u + row.size;
      frames += 1 + (answer <= 7 ? 1 : 1 + Frames(answer));
    }
    // Diagnosis mode runs the transport every 10 ms.
    return frames * 10000.0;
  });
}
BENCHMARK(BM_PollingRoundOf21Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
