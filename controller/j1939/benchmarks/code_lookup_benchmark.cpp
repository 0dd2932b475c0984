// The conversions of one DM1 refresh and of DM1 reception: 300 message codes to SPN/FMI through
// the index's binary search and, beside it, a linear scan over the three maps; 300 SPN/FMI pairs
// to their map entry through the maps' hash index and by a linear scan of the source's map.
// Reported per batch of 300; the ratio of each pair of figures is the look-up's gain.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "j1939/diagnostics.h"

namespace {

// The library as the module holds it: bound to a run-time (the look-ups themselves call none).
struct Environment {
  Environment() {
    rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    rt->Bind(sc_app_init);
    rt->SetRecording(false);
  }
  ctl_host::TempDir dir;
  std::unique_ptr<ctl_host::HostRuntime> rt;
};
const Environment g_environment;

constexpr int kConversions = 300;

struct Code {
  kcg_int code, group, subgroup;
};

// Codes as a message list holds them: mostly codes the maps know, some they do not.
const std::vector<Code>& Codes() {
  static const std::vector<Code> codes = [] {
    std::vector<Code> c;
    std::mt19937 random(300u);
    for (int i = 0; i < kConversions; ++i) {
      if (i % 5 == 4) {
        c.push_back({static_cast<kcg_int>(random() | 0x10000000u), static_cast<kcg_int>(0x80000000u), 0});
        continue;
      }
      const __raroda_error_t* e = _error_lookup[random() % J1939_ERROR_LOOKUP_ENTRIES];
      c.push_back({static_cast<kcg_int>(e->message_code), static_cast<kcg_int>(e->group),
                   static_cast<kcg_int>(e->subgroup)});
    }
    return c;
  }();
  return codes;
}

// The reference: every entry of the three maps in turn.
void LinearCodeToSpnFmi(kcg_int code, kcg_int group, kcg_int subgroup, kcg_int* spn, kcg_int* fmi, kcg_int* status) {
  *spn = *fmi = -1;
  *status = J1939_CODE_UNKNOWN;
  const struct {
    const __raroda_error_t* map;
    int count;
  } maps[] = {{engine_error_map, J1939_ENGINE_MAP_ENTRIES},
              {transmission_error_map, J1939_TRANSMISSION_MAP_ENTRIES},
              {appl_error_map, J1939_APPL_MAP_ENTRIES}};
  for (const auto& m : maps) {
    for (int i = 0; i < m.count; ++i) {
      const __raroda_error_t& e = m.map[i];
      if (e.message_code != static_cast<uint32_t>(code)) continue;
      *spn = static_cast<kcg_int>(e.code_word / 256);
      *fmi = static_cast<kcg_int>(e.code_word % 256);
      *status = (e.group != static_cast<uint32_t>(group) ? 0x10 : 0) + (e.subgroup != static_cast<uint32_t>(subgroup) ? 1 : 0);
      return;
    }
  }
}

template <typename Convert>
void RunConversions(benchmark::State& state, Convert convert) {
  const auto& codes = Codes();
  for (auto _ : state) {
    kcg_int sum = 0;
    for (const Code& c : codes) {
      kcg_int spn = 0, fmi = 0, status = 0;
      convert(c.code, c.group, c.subgroup, &spn, &fmi, &status);
      sum += spn + fmi + status;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_conversion_ns"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kConversions,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CodeToSpnFmiIndex(benchmark::State& state) { RunConversions(state, opMsgCode_to_SPNFMI_SharedFunc); }
BENCHMARK(BM_CodeToSpnFmiIndex);

void BM_CodeToSpnFmiLinearScan(benchmark::State& state) { RunConversions(state, LinearCodeToSpnFmi); }
BENCHMARK(BM_CodeToSpnFmiLinearScan);

struct Pair {
  uint8_t source;
  uint32_t spn;
  uint8_t fmi;
};

const std::vector<Pair>& Pairs() {
  static const std::vector<Pair> pairs = [] {
    std::vector<Pair> p;
    std::mt19937 random(73u);
    for (int i = 0; i < kConversions; ++i) {
      const bool transmission = i % 3 == 0;
      const __raroda_error_t* map = transmission ? transmission_error_map : engine_error_map;
      const int n = transmission ? J1939_TRANSMISSION_MAP_ENTRIES : J1939_ENGINE_MAP_ENTRIES;
      const uint32_t word = i % 5 == 4 ? 1000u * 256 + 7 : map[random() % n].code_word;
      p.push_back({static_cast<uint8_t>(transmission ? 3 : 0), word / 256, static_cast<uint8_t>(word % 256)});
    }
    return p;
  }();
  return pairs;
}

const __raroda_error_t* LinearFindError(uint8_t source, uint32_t spn, uint8_t fmi) {
  const __raroda_error_t* map = nullptr;
  kcg_int n = 0;
  getErrMap_J1939(source, &map, &n);
  for (kcg_int i = 0; i < n; ++i) {
    if (map[i].code_word == spn * 256 + fmi) return &map[i];
  }
  return nullptr;
}

template <typename Find>
void RunFinds(benchmark::State& state, Find find) {
  const auto& pairs = Pairs();
  for (auto _ : state) {
    int found = 0;
    for (const Pair& p : pairs) found += find(p.source, p.spn, p.fmi) != nullptr;
    benchmark::DoNotOptimize(found);
  }
}

void BM_SpnFmiToEntryIndex(benchmark::State& state) { RunFinds(state, findError2); }
BENCHMARK(BM_SpnFmiToEntryIndex);

void BM_SpnFmiToEntryLinearScan(benchmark::State& state) { RunFinds(state, LinearFindError); }
BENCHMARK(BM_SpnFmiToEntryLinearScan);

}  // namespace

BENCHMARK_MAIN();
