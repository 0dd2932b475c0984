// CRC-32 over 64 MiB: the system's crc32_memory beside zlib's crc32 and the byte-wise chain.
// CRC-16 over the same bytes in 1024-byte blocks, as the download mode takes a data command's
// bytes, beside the byte-wise chain.
// zlib's value is the complement of ours (the system stores checksums without the final
// inversion); the run checks that both agree before it measures.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "vemtic_crc/crc.h"

namespace {

// 67,108,864 bytes. The size fits the 32-bit lengths of both CRC libraries, and it must stay a
// multiple of 1024 because the block benchmark reads only full blocks.
constexpr size_t kSize = 64u << 20;

// The buffer is built and checked once, on the first call, and then shared by the benchmarks. They
// call this ahead of their timing loops, so the set-up is not measured.
const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kSize);
    // The fixed seed gives the same bytes in every run.
    std::mt19937_64 rng(42);
    for (size_t i = 0; i < d.size(); i += 8) {
      uint64_t v = rng();
      for (size_t j = 0; j < 8 && i + j < d.size(); ++j) d[i + j] = static_cast<uint8_t>(v >> (8 * j));
    }
    uint32_t ours = crc32_close(crc32_memory(d.data(), static_cast<uint32_t>(d.size()), crc32_init()));
    uLong theirs = crc32(crc32(0L, Z_NULL, 0), d.data(), static_cast<uInt>(d.size()));
    // The casts bring both sides to 32 bits, since uLong can be wider.
    if (static_cast<uint32_t>(~ours) != static_cast<uint32_t>(theirs)) {
      std::fprintf(stderr, "crc32_memory disagrees with zlib: %08x vs %08lx\n", ~ours, theirs);
      std::abort();
    }
    return d;
  }();
  return data;
}

void BM_Crc32Memory(benchmark::State& state) {
  const auto& d = Data();
  for (auto _ : state) {
    uint32_t crc = crc32_memory(d.data(), static_cast<uint32_t>(d.size()), crc32_init());
    // Keeps the compiler from dropping a result that nothing else reads.
    benchmark::DoNotOptimize(crc);
  }
  // Total bytes over all iterations, from which the library reports the throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.size()));
}

void BM_ZlibCrc32(benchmark::State& state) {
  const auto& d = Data();
  for (auto _ : state) {
    uLong crc = crc32(crc32(0L, Z_NULL, 0), d.data(), static_cast<uInt>(d.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.size()));
}

// Each update needs the register from the one before, so this is the serial baseline for
// crc32_memory.
void BM_Crc32ByteChain(benchmark::State& state) {
  const auto& d = Data();
  for (auto _ : state) {
    uint32_t crc = crc32_init();
    for (uint8_t b : d) crc = crc32_update(crc, b);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.size()));
}

void BM_Crc16MemoryBlocks(benchmark::State& state) {
  const auto& d = Data();
  constexpr size_t kBlock = 1024;
  for (auto _ : state) {
    crc16_t crc = crc16_init();
    // The register is carried from block to block, so the 65,536 calls give the same CRC as one
    // call over the whole buffer.
    for (size_t at = 0; at < d.size(); at += kBlock) crc = crc16_memory(d.data() + at, kBlock, crc);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.size()));
}

// Baseline for the block variant: same start value and bytes, one table lookup per byte.
void BM_Crc16ByteChain(benchmark::State& state) {
  const auto& d = Data();
  for (auto _ : state) {
    crc16_t crc = crc16_init();
    for (uint8_t b : d) crc = crc16_update(crc, b);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.size()));
}

}  // namespace

// One iteration covers the whole buffer, so times are shown in milliseconds.
BENCHMARK(BM_Crc32Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32ByteChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc16MemoryBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc16ByteChain)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
