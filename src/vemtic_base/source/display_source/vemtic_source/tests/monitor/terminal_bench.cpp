// The master's stream through the monitor emulation: 8 MiB handed to SendDataToMonitorEmulation
// until the terminal thread has given every byte to the terminal controller, beside the bare
// POSIX queue it rides on (2056-byte records from one thread to another).
#include <benchmark/benchmark.h>
#include <mqueue.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display_osal/display_osal.h"
#include "display_osal/queue_fault.h"
#include "display_source/GraphicController.h"
#include "display_std_lib/logging.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_source/monitor_emulation.h"
#include "vemtic_source/vemtic_interface.h"
#include "vemtic_test/temp_root.h"

namespace {

// Pushes the same amount of data between two threads in two ways, so that the rates can be
// compared. The first benchmark builds a whole emulation, swaps in a controller that only counts,
// and polls that count from the sending thread; the second has just a queue, a sender and a
// receiver.
constexpr size_t kStreamBytes = 8u << 20;
// The longest wait for the terminal thread; a thread that takes longer has stopped.
constexpr auto kPeerLimit = std::chrono::seconds(60);

// Set by the factory and read by the benchmark while the terminal thread runs. It does not own the
// controller, so it must not be used once the handle is deleted.
std::atomic<RecordingTermCtrl*> g_controller{nullptr};

void BM_MonitorTerminalThread(benchmark::State& state) {
  vemtic::log::SetLevel(vemtic::log::Severity::error);
  vemtic::test::TempRoot root;
  vemtic::test::WriteFile(root.Prepare("/tmp/panelcfg_is_ready"), "");
  const RuntimeContainerServices services = vemtic::display::GraphicControllerServices();
  MonitorTerminalFactory factory;
  factory.make_controller = [](std::ostream* output, const MonitorImageRecord*) -> std::unique_ptr<TerminalControl> {
    auto controller = std::make_unique<RecordingTermCtrl>(output);
    controller->SetCountOnly(true);
    g_controller.store(controller.get());
    return controller;
  };
  MonitorEmulationHandle handle =
      CreateMonitorEmulationHandle((root.path() + "/project").c_str(), 2, 320, 240, 300, 0, factory, &services);
  // Must come after the join on the normal way out, because the terminal thread works on the
  // handle.
  const auto finish = [&] { DeleteMonitorEmulationHandle(handle); };
  // Without its queues the terminal thread never starts: say why instead of waiting for it.
  if (const std::string fault = GetMonitorEmulationStartFault(handle); !fault.empty()) {
    state.SkipWithError(fault.c_str());
    finish();
    return;
  }
  std::thread terminal([&] { StartMonitorEmulation(handle); });
  // Polls every 100 microseconds and gives up with false after kPeerLimit, so a stuck thread
  // cannot hang the run.
  const auto waited = [](auto&& done) {
    const auto end = std::chrono::steady_clock::now() + kPeerLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
  };
  bool ok = waited([&] { return handle->Private().IsRunning() && g_controller.load(); });
  // After SkipWithError the loop over state runs no iteration, so a null controller is never
  // dereferenced, while the stop and join below still happen.
  if (!ok) state.SkipWithError("the terminal thread did not start");
  std::vector<uint8_t> stream(kStreamBytes);
  // Cycles through the bytes 32 to 121, so no escape or other control character gets into the
  // stream: k = 89 gives 'y', k = 90 a space again.
  for (size_t k = 0; k < stream.size(); ++k) stream[k] = static_cast<uint8_t>(' ' + k % 90);
  for (auto _ : state) {
    // Counts from the present total, so bytes taken earlier do not end the wait too soon.
    const uint64_t start = g_controller.load()->ByteCount();
    SendDataToMonitorEmulation(handle, stream.data(), static_cast<uint32_t>(stream.size()));
    if (!waited([&] { return g_controller.load()->ByteCount() - start >= kStreamBytes; })) {
      state.SkipWithError("the terminal thread stopped taking the stream");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamBytes));
  StopMonitorEmulation(handle);
  terminal.join();
  finish();
}
// Wall-clock time is needed because the receiving work is done on another thread.
BENCHMARK(BM_MonitorTerminalThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareQueueRecords(benchmark::State& state) {
  vemtic::test::TempRoot root;
  struct Record {
    uint32_t type;
    uint8_t data[2048];
    uint32_t size;
  };
  const mqd_t queue = msgQCreate("/bench_terminal", 100, sizeof(Record), 0);
  if (queue == 0) {
    state.SkipWithError(osal::LastQueueFault().c_str());
    return;
  }
  // 8 MiB in 2048-byte pieces makes 4096 records. Sender and receiver both use this count, so
  // neither is left waiting for the other.
  const size_t records = kStreamBytes / sizeof Record{}.data;
  for (auto _ : state) {
    std::thread receiver([&] {
      Record r;
      for (size_t k = 0; k < records; ++k) msgQReceive(queue, &r, sizeof r, -1);
    });
    Record r{};
    r.type = 1;
    r.size = sizeof r.data;
    std::memset(r.data, 'q', sizeof r.data);
    for (size_t k = 0; k < records; ++k) msgQSend(queue, &r, sizeof r, -1, 0);
    receiver.join();
  }
  // Counts the data bytes only, not the eight bytes of type and size in each record.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamBytes));
  mq_close(queue);
  msgQUnlink("/bench_terminal");
}
BENCHMARK(BM_BareQueueRecords)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
