// Roots of the safety tests: operators run by the root player on scripted signals (or on the
// plant), recording what they got and gave per cycle.
#pragma once

#include <cstdio>
#include <string>

#include "root_player.h"

namespace safety_test {

using machine_testing::Load;
using machine_testing::RootPlayer;

// Float values compared at the precision of the cycle table.
inline std::string G(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(static_cast<float>(v)));
  return text;
}

// n copies of a value, blank separated, as a column of the cycle table shows them.
inline std::string Repeat(const std::string& value, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + value;
  return out;
}

}  // namespace safety_test
