// The block reader over 16 MiB of random bytes (blocks of 1024 and 4096, and 1 and 4 MiB for
// the growth with the size) beside a plain escape loop into a ready buffer; a 1 MiB transfer in
// blocks of 1024 to the fake camera answering at once beside the same frames and replies on a
// plain socket.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "fake_camera/fake_camera.h"
#include "qtx_camera_update/updater.h"

namespace {

// Measures the encoding and the sending of an update image, each beside a hand-written reference
// loop. Every benchmark takes its input from one cache of images made with a fixed seed, so both
// sides of a comparison work on the same bytes, and all rates count bytes of the raw image, not of
// the longer escaped stream. The two transfer benchmarks connect once before the timed loop and
// empty the fake camera's list of frames between iterations with the timer stopped.
std::string RandomImage(std::size_t size) {
  std::mt19937_64 random(11);
  std::string image(size, '\0');
  for (char& c : image) c = static_cast<char>(random() & 0xFF);
  return image;
}

// Makes each size once. Adding a new size can move the stored strings, so a returned reference
// must not be held across a call with another size.
const std::string& Image(std::size_t size) {
  static std::vector<std::pair<std::size_t, std::string>> images;
  for (auto& [s, image] : images) {
    if (s == size) return image;
  }
  images.emplace_back(size, RandomImage(size));
  return images.back().second;
}

void BM_ReadUpdateBlock(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const int block = static_cast<int>(state.range(1));
  ProgramData data;
  data.file_content = Image(size);
  data.file_size = static_cast<int32_t>(size);
  for (auto _ : state) {
    // The reader goes on from read_position; without the rewind every iteration after the first
    // would get an empty block at once.
    data.read_position = 0;
    std::size_t total = 0;
    for (;;) {
      // In: the block size, out: the length of the block. It is set anew each round, or the last
      // length would become the next limit.
      int n = block;
      const std::string b = ReadUpdateBlock(data, n);
      if (b.empty()) break;
      total += b.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_ReadUpdateBlock)->Args({16, 1024})->Args({16, 4096})->Args({1, 1024})->Args({4, 1024})
    ->Unit(benchmark::kMillisecond);

// The reference: the same escape in one loop into a buffer of the largest size.
void BM_PlainEscapeLoop(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string& image = Image(size);
  // The worst case is an image of bytes below 0x20 only, each written as two.
  std::string out(2 * size, '\0');
  for (auto _ : state) {
    std::size_t k = 0;
    for (unsigned char byte : image) {
      // 0x0D becomes 0x10 0x4D. The marker 0x10 is itself below 0x20 and so is escaped too.
      if (byte < 0x20) {
        out[k++] = 0x10;
        out[k++] = static_cast<char>(byte + 0x40);
      } else {
        out[k++] = static_cast<char>(byte);
      }
    }
    benchmark::DoNotOptimize(k);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_PlainEscapeLoop)->Arg(16)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

constexpr std::size_t kTransferSize = 1 << 20;
constexpr int kBlock = 1024;

void BM_Transfer1MiB(benchmark::State& state) {
  fakecam::FakeCamera camera("127.0.0.91");
  camera.UseGeneration2();
  ProgramData data;
  data.file_content = Image(kTransferSize);
  data.file_size = static_cast<int32_t>(kTransferSize);
  data.ip = camera.address();
  data.port = camera.port();
  // After SkipWithError the timed loop runs no iteration.
  if (CameraConnect(data) != 0) state.SkipWithError("no camera");
  for (auto _ : state) {
    data.read_position = 0;
    bool finished = false;
    while (!finished) {
      if (CameraSendBlock(data, kBlock, finished) != 0) {
        state.SkipWithError("block failed");
        return;
      }
    }
    state.PauseTiming();
    // Frames of 1 MiB an iteration would otherwise pile up in the fake camera.
    camera.ClearFrames();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTransferSize));
}
// Most of a round trip is waiting, which CPU time does not show, so wall time is reported.
BENCHMARK(BM_Transfer1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same frames written and the same replies read on a plain blocking socket.
void BM_PlainSocketRoundTrips(benchmark::State& state) {
  fakecam::FakeCamera camera("127.0.0.92");
  ProgramData data;
  data.file_content = Image(kTransferSize);
  data.file_size = static_cast<int32_t>(kTransferSize);
  std::vector<std::string> frames;
  // The frames are built before timing, so the reference holds no encoding cost.
  for (;;) {
    int n = kBlock;
    const std::string b = ReadUpdateBlock(data, n);
    if (b.empty()) break;
    frames.push_back("\x1BTB" + std::to_string(n) + "\t" + b + "\r");
  }
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(camera.port());
  inet_pton(AF_INET, camera.address().c_str(), &to.sin_addr);
  int one = 1;
  // Sends each frame at once instead of letting the kernel hold it back to join it with later
  // data.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) state.SkipWithError("no camera");
  char reply[256];
  for (auto _ : state) {
    for (const std::string& frame : frames) {
      fakecam::SendAll(fd, frame);
      // One reply line, ending in CR.
      for (;;) {
        const ssize_t n = recv(fd, reply, sizeof reply, 0);
        // A reply may come in pieces. Testing just the last byte read is enough while one reply at
        // a time is outstanding.
        if (n <= 0 || reply[n - 1] == '\r') break;
      }
    }
    state.PauseTiming();
    camera.ClearFrames();
    state.ResumeTiming();
  }
  close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTransferSize));
}
BENCHMARK(BM_PlainSocketRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
