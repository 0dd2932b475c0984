// Benchmarks of the engine tables, each beside its reference:
//  - variable look-up by name through the hash index against the linear scan, 10,000 names;
//  - loading a snapshot of 1M words, 10k variables and 2k texts against a plain read of the
//    same file into memory (goal: within 3x).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_test/temp_root.h"

namespace {

constexpr int kNames = 10000;

std::string NameOf(int i) { return "MDvariable_" + std::to_string(i * 7919 % 100003); }

CPSVars& LookupTable() {
  static CPSVars* vars = [] {
    auto* v = new CPSVars();
    int index = 0;
    for (int i = 0; i < kNames; ++i) v->Add(NameOf(i).c_str(), &index);
    return v;
  }();
  return *vars;
}

void BM_VariableLookupHashed(benchmark::State& state) {
  CPSVars& vars = LookupTable();
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back(NameOf((i * 31) % kNames));
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vars.FindIndex(names[k].c_str()));
    k = (k + 1) % names.size();
  }
}
BENCHMARK(BM_VariableLookupHashed);

void BM_VariableLookupLinear(benchmark::State& state) {
  CPSVars& vars = LookupTable();
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back(NameOf((i * 31) % kNames));
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vars.FindIndexLinear(names[k].c_str()));
    k = (k + 1) % names.size();
  }
}
BENCHMARK(BM_VariableLookupLinear);

// The snapshot file of a large project, written once per run below $TMPDIR (or /tmp) and
// removed with its folder at the end of the run.
class SnapshotFixtureFile {
 public:
  SnapshotFixtureFile() {
    CPSTab t;
    for (int i = 0; i < 500000; ++i) t.AppendWordPair(PsOpcode::PUSH_num, static_cast<uint32_t>(i));
    for (int i = 0; i < 2000; ++i) t.AddStringConstant(("text constant number " + std::to_string(i)).c_str(), false, false);
    CPSVars& vars = *t.GetVars();
    int index = 0;
    for (int i = 0; i < 10000; ++i) {
      vars.Add(NameOf(i).c_str(), &index);
      vars.SetInitialInteger(index, i);
      vars.SetDeclaration(NameOf(i).c_str(), "/x 0 def", 3, PSVAR_INTEGER);
    }
    for (int i = 0; i < 500; ++i) t.AddProcedure("procedure_" + std::to_string(i), i * 100);
    std::ofstream out(path_, std::ios::binary);
    t.SerializeToOstream(out, PSTAB_SNAPSHOT_FULL);
    ok_ = static_cast<bool>(out.flush());
  }
  const std::string& path() const { return path_; }
  bool ok() const { return ok_; }

 private:
  vemtic::test::TempDir folder_;  // throws when no folder can be made
  std::string path_ = folder_ / "bench.pst";
  bool ok_ = false;
};

const SnapshotFixtureFile& SnapshotFile() {
  static const SnapshotFixtureFile file;
  return file;
}

void BM_PlainReadReference(benchmark::State& state) {
  if (!SnapshotFile().ok()) return state.SkipWithError("snapshot file not written");
  const std::string& path = SnapshotFile().path();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(bytes.size()));
  }
}
BENCHMARK(BM_PlainReadReference)->Unit(benchmark::kMillisecond);

void BM_SnapshotLoad(benchmark::State& state) {
  if (!SnapshotFile().ok()) return state.SkipWithError("snapshot file not written");
  const std::string& path = SnapshotFile().path();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    CPSTab table;
    if (table.Deserialize(in, PSTAB_SNAPSHOT_FULL) != 0) state.SkipWithError("snapshot not read");
    benchmark::DoNotOptimize(table.GetWordCount());
  }
}
BENCHMARK(BM_SnapshotLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
