// What the module's fuzz programs and their replays share: a run-time bound to the module's entry
// as a fuzz program runs it (no call log, a bounded message list), the cycle time an input's first
// byte picks, the files of a seed folder, inputs put together from and read back as records of
// reals, ints and flag bits, and the run of a fuzz target without libFuzzer.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"

namespace ctl_host {

using Bytes = std::vector<uint8_t>;

// A run-time with its files in `dir`, bound to the module's entry `init`; `bound` gets what the
// binding returned. Recording is off and the message list bounded, so that long runs stay small.
inline std::unique_ptr<HostRuntime> FuzzRuntimeIn(const std::string& dir, sc_app_init_fn init, int32_t& bound) {
  auto rt = std::make_unique<HostRuntime>(HostRuntime::Options{dir});
  bound = rt->Bind(init);
  rt->SetRecording(false);
  rt->Messages().Bound(256);
  return rt;
}

// One such run-time for the whole process, in a directory of its own: a fuzz program's inputs all
// run on it. `prepare` (tables a body needs, say) runs once, when the first call makes it.
inline HostRuntime& ProcessFuzzRuntime(sc_app_init_fn init, void (*prepare)(HostRuntime&) = nullptr) {
  static TempDir dir;
  static std::unique_ptr<HostRuntime> rt = [init, prepare] {
    int32_t bound = 0;
    auto made = FuzzRuntimeIn(dir.path(), init, bound);
    if (prepare != nullptr) prepare(*made);
    return made;
  }();
  return *rt;
}

// Hands every file of `folder` with its bytes to `visit`; returns the number of files.
inline int ForEachSeed(const std::string& folder,
                       const std::function<void(const std::filesystem::path&, const Bytes&)>& visit) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    visit(entry.path(), data);
    ++files;
  }
  return files;
}

// Appends the bytes of each part in turn (reals, ints, arrays of them, flag words) as the fuzz
// bodies read a record back.
template <class... Parts>
inline void AppendRecord(Bytes& data, const Parts&... parts) {
  static_assert((std::is_trivially_copyable_v<Parts> && ...), "records are plain bytes");
  const auto append = [&data](const void* part, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(part);
    data.insert(data.end(), bytes, bytes + size);
  };
  (append(&parts, sizeof parts), ...);
}

// Reads the parts back in turn from `at`, as AppendRecord wrote them.
template <class... Parts>
inline void ReadRecord(const uint8_t* at, Parts&... parts) {
  static_assert((std::is_trivially_copyable_v<Parts> && ...), "records are plain bytes");
  ((std::memcpy(&parts, at, sizeof parts), at += sizeof parts), ...);
}

// The first input byte picks the cycle time the run-time reports: none, the usual 15 ms or a very
// long `long_ms`; 15 ms for an empty input. Returns the cycle time.
inline int32_t ProgramCycleTime(HostRuntime& rt, const uint8_t* data, size_t size, int32_t long_ms = 100000) {
  const int32_t cycle_ms = size > 0 ? (data[0] % 3 == 0 ? 0 : (data[0] % 3 == 1 ? 15 : long_ms)) : 15;
  rt.Program(114, [cycle_ms](const Call&) { return std::optional<int64_t>(cycle_ms); });
  return cycle_ms;
}

// The next of a run of well-spread flag words (a 64-bit linear congruential step).
inline uint64_t NextBits(uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state;
}

// A fuzz program run without libFuzzer, as `<program> <seed-dir> [seconds]`: every seed file
// through the target, then inputs `next` makes (from the generator and the seeds) for the given
// number of seconds, 2 when not given. Prints "<name>: <n> seed files, <m> <inputs>".
struct Replay {
  const char* name;
  const char* inputs;
  uint32_t random_seed;
  std::function<Bytes(std::mt19937&, const std::vector<Bytes>&)> next;
  // Inputs made from the seeds need at least one: without, the program fails.
  bool needs_seeds;
};

inline int ReplayMain(int argc, char** argv, int (*target)(const uint8_t*, size_t), const Replay& replay) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <seed-dir> [seconds]\n", argv[0]);
    return 2;
  }
  std::vector<Bytes> seeds;
  ForEachSeed(argv[1], [&](const std::filesystem::path&, const Bytes& data) {
    target(data.data(), data.size());
    seeds.push_back(data);
  });
  if (replay.needs_seeds && seeds.empty()) return 1;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 2;
  std::mt19937 random(replay.random_seed);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    const Bytes data = replay.next(random, seeds);
    target(data.data(), data.size());
    ++runs;
  }
  std::printf("%s: %zu seed files, %d %s\n", replay.name, seeds.size(), runs, replay.inputs);
  return 0;
}

}  // namespace ctl_host
