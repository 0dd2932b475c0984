// The reprogramming layer with an image of 1.5 MiB:
// - the file reader's hand-out of every block in pieces of 766 bytes in one pass, beside a reader
//   that re-reads the block from its first record for each piece, and beside srec_cat turning
//   the same image into binary;
// - a whole programming against the test TCU under the busy clock (50 µs per clock read), for the
//   TCU's separation times 0, 1 and 2 ms: its simulated time beside the frame schedule
//   (frames × max(separation time, 1 ms)) and beside the transport's own spacing of consecutive
//   frames (separation time + 1 ms, at least the 1 ms task period), the least gap between two
//   consecutive frames of a block (never below the separation time), and the host time it takes.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "display_std_lib/command_runner.h"
#include "tcu_image.h"
#include "tcu_peer.h"
#include "uds/reprog.h"

namespace {

using uds_testing::Bytes;

// Data field from 0x000000 up to just below the program block, program block up to the flash's
// end: 1.5 MiB less 256 bytes of data in two blocks.
uds_testing::ImageBlocks BigImage(const uds_testing::ImageIdentity& id) {
  return uds_testing::TcuImage(id, 0x000000, 0x3FF00, 0x140000);
}

struct Environment {
  Environment() {
    rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    rt->Bind(sc_app_init);
    rt->SetRecording(false);
    rt->Messages().Bound(16);
    raroda_diag_buf_init(&ring);
    praroda_diag_ring_buf = &ring;
    raroda_direct_poll = kcg_true;
    udslib_init();
    ::mkdir((dir.path() + "/CF2").c_str(), 0755);
    image_path = dir.path() + "/CF2/big.s37";
    uds_testing::WriteFile(image_path, uds_testing::S3Text(BigImage(identity), 250));
  }
  ~Environment() {
    FileReader__Init();
    praroda_diag_ring_buf = nullptr;
  }
  ctl_host::TempDir dir;
  std::unique_ptr<ctl_host::HostRuntime> rt;
  raroda_diag_ring_buf_t ring;
  uds_testing::ImageIdentity identity;
  std::string image_path;
};

constexpr uint32_t kPiece = PIECE_SIZE_START;

size_t HandOutOnePass() {
  static uint8_t buffer[kPiece];
  size_t total = 0;
  for (uint32_t b = 0; b < FileReader__GetNumberOfBlocks(); ++b) {
    uint32_t length = 0;
    uint32_t r = FileReader__GetFirstTelegram(b, buffer, kPiece, &length);
    while (r == UDS_OK && length > 0) {
      total += length;
      r = FileReader__GetNextTelegram(buffer, kPiece, &length);
    }
  }
  return total;
}

// The reference: each piece re-reads its block from the block's first record and skips the
// bytes of the pieces before it.
size_t HandOutRereading() {
  static uint8_t buffer[kPiece];
  char line[SREC_BUFFER + 2];
  uint8_t data[256];
  size_t total = 0;
  auto* file = static_cast<std::FILE*>(strReader.file);
  for (uint32_t b = 0; b < FileReader__GetNumberOfBlocks(); ++b) {
    const uint32_t length = FileReader__GetBlockLength(b);
    for (uint32_t skip = 0; skip < length; skip += kPiece) {
      std::fseek(file, static_cast<long>(MBTable[b].file_position), SEEK_SET);
      uint32_t seen = 0, filled = 0;
      const uint32_t want = std::min(kPiece, length - skip);
      while (filled < want) {
        uint32_t position = 0, count = 0, address = 0;
        if (FileChecker__GetRecordFromFile(file, line, &position) != REC_OK) break;
        if (line[1] != '3' || FileChecker__ParseS3Record(line, &count, &address, data) != 0) continue;
        for (uint32_t i = 0; i < count - 5 && filled < want; ++i, ++seen) {
          if (seen >= skip) buffer[filled++] = data[i];
        }
      }
      benchmark::DoNotOptimize(buffer);
      total += filled;
    }
  }
  return total;
}

void BM_HandOut(benchmark::State& state) {
  Environment env;
  T_VERSION v{};
  if (FileReader__AccessFileContent("CF2:\\big.s37", &v) != UDS_OK) {
    state.SkipWithError("image refused");
    return;
  }
  const size_t image_bytes = FileReader__GetFileSize();
  double one_pass_s = 0, rereading_s = 0, srec_cat_s = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(HandOutOnePass());
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(HandOutRereading());
    auto t2 = std::chrono::steady_clock::now();
    vemtic::Commands().Run({"srec_cat", env.image_path, "-o", env.dir.path() + "/big.bin", "-binary"},
                           std::chrono::milliseconds(60000));
    auto t3 = std::chrono::steady_clock::now();
    one_pass_s += std::chrono::duration<double>(t1 - t0).count();
    rereading_s += std::chrono::duration<double>(t2 - t1).count();
    srec_cat_s += std::chrono::duration<double>(t3 - t2).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["image_MiB"] = static_cast<double>(image_bytes) / 1048576.0;
  state.counters["one_pass_ms"] = one_pass_s * 1000.0 / n;
  state.counters["one_pass_MB/s"] = static_cast<double>(image_bytes) * n / one_pass_s / 1e6;
  state.counters["rereading_ms"] = rereading_s * 1000.0 / n;
  state.counters["rereading/one_pass"] = rereading_s / one_pass_s;
  state.counters["srec_cat_ms"] = srec_cat_s * 1000.0 / n;
}
BENCHMARK(BM_HandOut)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reprogramming(benchmark::State& state) {
  Environment env;
  uds_testing::TcuPeer tcu;
  tcu.block_size = 0;
  tcu.separation_time = static_cast<uint8_t>(state.range(0));
  tcu.answer_delay_us = 1000;
  tcu.consecutive_gap_us = 1000;
  tcu.LoadIdentity(env.identity);
  env.rt->Can().AddPeer(1, &tcu);
  env.rt->SetBusyClock(50, 3600 * 1000);
  double simulated_us = 0, schedule_us = 0, spacing_us = 0, host_s = 0, frames = 0;
  uint8_t flash_result = 0;
  for (auto _ : state) {
    reprogEng__Init();
    tcu.requests.clear();
    env.rt->Can().ClearSent();
    env.rt->ArmWatchdog();
    const auto host_start = std::chrono::steady_clock::now();
    const uint64_t start = env.rt->NowUs();
    const uint32_t result = raroda_download_component(1, "", "CF2:\\big.s37", &flash_result);
    simulated_us += static_cast<double>(env.rt->NowUs() - start);
    host_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
    if (result != UDS_OK) state.SkipWithError("programming failed");
    // Our frames (requests and flow controls) and the TCU's: one answer per request and one flow
    // control per segmented request.
    double n = static_cast<double>(env.rt->Can().SentOn(1).size());
    for (const Bytes& r : tcu.requests) n += r.size() > 7 ? 2.0 : 1.0;
    frames += n;
    const double stmin_us = std::max(1000.0, tcu.separation_time * 1000.0);
    // The pause after the reset belongs to the schedule too.
    schedule_us += n * stmin_us + REPROG_RESET_PAUSE_MS * 1000.0;
    spacing_us += n * (tcu.separation_time * 1000.0 + 1000.0) + REPROG_RESET_PAUSE_MS * 1000.0;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frames"] = frames / n;
  state.counters["simulated_s"] = simulated_us / 1e6 / n;
  state.counters["schedule_s"] = schedule_us / 1e6 / n;
  state.counters["simulated/schedule"] = simulated_us / schedule_us;
  state.counters["simulated/spacing"] = simulated_us / spacing_us;
  state.counters["host_s"] = host_s / n;
  state.counters["flash_result"] = flash_result;
  // The TCU's separation time is a floor: no two consecutive frames of a block closer than this.
  state.counters["least_cf_gap_ms"] = static_cast<double>(tcu.least_consecutive_gap_us) / 1000.0;
}
BENCHMARK(BM_Reprogramming)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
