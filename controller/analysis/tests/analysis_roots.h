// What the analysis tests share: the player with the stand-in efficiency tables 4000 to 4002
// (a flat 1000 per mille, or a smooth synthetic surface), the float32 reference in python3 and
// bit-pattern helpers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "root_player.h"

namespace analysis_test {

using machine_testing::Load;
using machine_testing::RootPlayer;

inline std::string Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  char text[9];
  std::snprintf(text, sizeof text, "%08x", b);
  return text;
}

// The reference's output lines for a command and its arguments.
inline std::vector<std::string> Reference(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/python3", ANALYSIS_REFERENCE};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto result = vemtic::Commands().Run(argv, std::chrono::milliseconds(30000));
  std::vector<std::string> lines;
  std::istringstream out(result.output);
  for (std::string line; std::getline(out, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The smooth stand-in: a per-mille efficiency falling with the angle share and the pressure.
inline float Smooth(const float* x, int n) {
  if (n != 3) return -1.0f;
  return 1000.0f - 80.0f * std::fabs(x[2]) - 0.05f * std::fabs(x[1]) - 10.0f * std::fabs(x[0]);
}

inline void FlatTables(ctl_host::HostRuntime& rt) {
  for (int t : {4000, 4001, 4002}) rt.LookupTables()[t] = [](const float*, int) { return 1000.0f; };
}
inline void SmoothTables(ctl_host::HostRuntime& rt) {
  for (int t : {4000, 4001, 4002}) rt.LookupTables()[t] = Smooth;
}

}  // namespace analysis_test
