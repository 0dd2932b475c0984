// Name lookups in the index against a linear scan over the same names, for a database
// of 1,000 tables with 10 columns each.
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "nameindex/name_tree.h"

namespace {

struct Names {
  std::vector<std::string> keys;
  name_tree_t tree = nullptr;
  Names() {
    // A tree short of names would time misses instead of lookups.
    if (name_tree_create(&tree) != 0) throw std::runtime_error("the name tree cannot be made");
    for (int t = 0; t < 1000; ++t) {
      const std::string table = "tblParameter" + std::to_string(t);
      keys.push_back(table);
      for (int c = 0; c < 10; ++c) keys.push_back(table + ".Column" + std::to_string(c));
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      if (name_tree_add(keys[i].c_str(), tree, reinterpret_cast<void*>(i + 1), 0) != 0) {
        throw std::runtime_error("the name tree refused " + keys[i]);
      }
    }
  }
  ~Names() { (void)name_tree_free(&tree); }  // the constructor made it, so there is one to free
};

const Names& Shared() {
  static const Names names;
  return names;
}

void BM_NameTreeFind(benchmark::State& state) {
  const Names& n = Shared();
  size_t i = 0;
  for (auto _ : state) {
    void* v = nullptr;
    benchmark::DoNotOptimize(name_tree_find(n.keys[i].c_str(), n.tree, &v, nullptr));
    i = (i + 7919) % n.keys.size();
  }
}
BENCHMARK(BM_NameTreeFind);

void BM_LinearScan(benchmark::State& state) {
  const Names& n = Shared();
  size_t i = 0;
  for (auto _ : state) {
    const char* wanted = n.keys[i].c_str();
    size_t found = 0;
    for (size_t k = 0; k < n.keys.size(); ++k) {
      if (std::strcmp(n.keys[k].c_str(), wanted) == 0) {
        found = k + 1;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
    i = (i + 7919) % n.keys.size();
  }
}
BENCHMARK(BM_LinearScan);

}  // namespace

BENCHMARK_MAIN();
