// PS-online frames: 10,000 mv answers of 200 fields (CRC-32 and sequence numbers) assembled and
// verified by the terminal, beside zlib's crc32 over the same bytes; the list's append pass
// over 6000 globals held out of order, beside a search of the whole list for every variable.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "display_source/GraphicController.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_source/psonline.h"
#include "vemtic_test/temp_root.h"

namespace {

constexpr int kFrames = 10000;
constexpr int kFields = 200;
constexpr int kGlobals = 6000;

// The frames as the master sends them: changed values with their position steps.
std::string MvFrames() {
  std::string all;
  PsoChecksums sums;
  for (int f = 0; f < kFrames; ++f) {
    std::string body = "mv";
    for (int i = 0; i < kFields; ++i) body += (i ? "\t!" : "!") + std::to_string((f * 31 + i * 7) % 100000);
    body += "\t" + std::to_string(f % 9999 + 1) + "\t";
    sums.restart();
    sums.add(body.data(), body.size());
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", sums.value(kPsoChecksumCrc32));
    all += "\x1b" + body + digits + "\r";
  }
  return all;
}

void BM_MvFramesDecodedAndVerified(benchmark::State& state) {
  const std::string frames = MvFrames();
  std::istringstream in;
  std::ostringstream out;
  psonline term(&in, &out);
  term.set_checksum_mode(kPsoChecksumCrc32);
  term.set_sequence_mode(true);
  for (auto _ : state) {
    term.put_block(reinterpret_cast<const uint8_t*>(frames.data()), static_cast<uint32_t>(frames.size()));
  }
  // The last frame passed its check: checksum and sequence number are no fields any more.
  if (term.field_count() != kFields || std::string(term.field(kFields - 1)) != "!" + std::to_string((9999 * 31 + 199 * 7) % 100000)) {
    state.SkipWithError("the frames were not decoded and verified");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames.size()));
}
BENCHMARK(BM_MvFramesDecodedAndVerified)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32OverTheSameBytes(benchmark::State& state) {
  const std::string frames = MvFrames();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        crc32(0L, reinterpret_cast<const Bytef*>(frames.data()), static_cast<uInt>(frames.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames.size()));
}
BENCHMARK(BM_ZlibCrc32OverTheSameBytes)->Unit(benchmark::kMillisecond);

// A container whose project has kGlobals globals; the list holds them all in reverse order.
struct ListSetup {
  ListSetup() {
    container = std::make_unique<RuntimeContainer>(320, 240, PostScript::RenderingEngineType::KorvaldeFb, 0,
                                                   vemtic::display::GraphicControllerServices());
    for (int i = 0; i < kGlobals; ++i) {
      int index = -1;
      table.GetVars()->Add(("var" + std::to_string(i)).c_str(), &index);
      table.GetVars()->SetScope(index, PSVAR_SCOPE_GLOBAL, false);
      table.GetVars()->DeclareType(index, PSVAR_INTEGER);
    }
    container->SetPSTab(&table);
    vars = container->GetRuntimeVariables();
  }
  void Fill(psonline& term) const {
    term.clear_lists();
    for (int i = kGlobals - 1; i >= 0; --i) {
      term.add_list_entry(vars->GetName(i), PSVAR_INTEGER, &vars->GetEntry(i)->value, i);
    }
  }
  vemtic::test::TempRoot root;
  CPSTab table{1024};
  std::unique_ptr<RuntimeContainer> container;
  CPSVars* vars = nullptr;
};

void BM_AppendPassOutOfOrder(benchmark::State& state) {
  ListSetup setup;
  std::istringstream in;
  std::ostringstream out;
  psonline term(&in, &out, nullptr, setup.container.get());
  setup.Fill(term);
  for (auto _ : state) benchmark::DoNotOptimize(term.appendCPSVars());
  if (term.list_count() != kGlobals) state.SkipWithError("the pass changed the list");
}
BENCHMARK(BM_AppendPassOutOfOrder)->Unit(benchmark::kMillisecond);

// The walk with a position and a search of all entries whenever the position does not hold
// the variable.
void BM_AppendPassLiteralSearch(benchmark::State& state) {
  ListSetup setup;
  std::istringstream in;
  std::ostringstream out;
  psonline term(&in, &out, nullptr, setup.container.get());
  setup.Fill(term);
  for (auto _ : state) {
    uint32_t p = 0;
    int missing = 0;
    for (int i = 0; i < setup.vars->GetCount(); ++i) {
      if (setup.vars->GetScope(i) != PSVAR_SCOPE_GLOBAL) continue;
      while (p < term.list_count() && term.list_entry(p).external) ++p;
      if (p < term.list_count() && term.list_entry(p).index == i) {
        ++p;
        continue;
      }
      bool found = false;
      for (uint32_t k = 0; k < term.list_count() && !found; ++k) found = term.list_entry(k).index == i;
      missing += found ? 0 : 1;
    }
    benchmark::DoNotOptimize(missing);
  }
}
BENCHMARK(BM_AppendPassLiteralSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
