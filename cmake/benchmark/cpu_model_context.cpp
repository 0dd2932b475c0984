// Linked into every benchmark program: the report's context names the processor, since
// figures from different machines are not comparable (Google Benchmark itself gives only
// the number of CPUs, their clock and caches).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // x86 says "model name", ARM "Model" or "CPU part".
    if (line.rfind("model name", 0) == 0 || line.rfind("Model", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  }
  return "unknown";
}

const bool registered = [] {
  benchmark::AddCustomContext("cpu_model", CpuModel());
  return true;
}();

}  // namespace
