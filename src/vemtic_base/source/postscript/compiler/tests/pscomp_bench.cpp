// Compile time of generated projects: a main file and libraries with procedures, variables,
// distinct strings, nested control structures and comments, 10k and 100k lines in all. The
// cost per line should stay the same (the 100k project at most about 11x the 10k one).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "pscomp.h"

namespace {

// Writes a project of about `lines` lines into `folder`: 10 libraries and a main file.
void Generate(const std::string& folder, int lines) {
  const int libraries = 10;
  const int perFile = lines / (libraries + 1);
  std::ofstream main(folder + "/vemprj.ps");
  main << "%!PS\n%?projecthead\n%?proj_name Bench\n%?bbox 0 0 800 480\n";
  for (int l = 0; l < libraries; ++l) {
    main << "(lib" << l << ".ps) run\n";
    std::ofstream lib(folder + "/lib" + std::to_string(l) + ".ps");
    for (int i = 0; i < perFile; i += 6) {
      const std::string id = std::to_string(l) + "_" + std::to_string(i);
      lib << "/v" << id << " " << i << " def % value " << i << "\n"
          << "/p" << id << " { v" << id << " 1 add dup 10 gt\n"
          << "  { (text " << id << ") show_utf8 } { pop } ifelse\n"
          << "  3 { 1 2 moveto 3 4 lineto stroke exit } repeat\n"
          << "} def\n"
          << "p" << id << "\n";
    }
  }
  for (int i = 0; i < perFile; i += 2) main << "/m" << i << " (" << i << ") def\n{ m" << i << " pop exit } loop\n";
}

class Project {
 public:
  explicit Project(int lines) {
    char pattern[] = "/tmp/pscomp_bench_XXXXXX";
    folder_ = mkdtemp(pattern);
    Generate(folder_, lines);
  }
  ~Project() { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  std::string Main() const { return folder_ + "/vemprj.ps"; }

 private:
  std::string folder_;
};

uint32_t CompileOnce(const Project& project, std::string* expression) {
  auto ctx = std::make_unique<pscomp_context>();
  pscomp_open_source(ctx.get(), project.Main().c_str(), nullptr, nullptr, 1, 16384);
  const uint32_t rc = pscomp_compile(ctx.get());
  if (rc) pscomp_get_error(ctx.get(), expression, nullptr, nullptr, nullptr);
  benchmark::DoNotOptimize(ctx->table->GetWordCount());
  pscomp_reset(ctx.get());
  return rc;
}

void BM_CompileProject(benchmark::State& state) {
  const Project project(static_cast<int>(state.range(0)));
  std::string expression;
  CompileOnce(project, &expression);  // warms the heap and the file cache
  for (auto _ : state) {
    if (const uint32_t rc = CompileOnce(project, &expression)) {
      state.SkipWithError(("compile failed: " + std::to_string(rc) + " at " + expression).c_str());
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompileProject)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Freed blocks stay with the process, so that every size compiles into memory that is
  // already mapped: otherwise the large project alone pays the page faults of fresh mappings
  // on each run (expensive on virtual machines) while the small one reuses its heap.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
