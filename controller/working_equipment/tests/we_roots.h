// Roots of the working-equipment tests: operators run by the root player on scripted signals (or on
// the plant), recording what they got and gave per cycle.
#pragma once

#include <cmath>
#include <string>

#include "root_player.h"

namespace we_test {

using machine_testing::Load;
using machine_testing::RootPlayer;

// Float values compared at the precision of the cycle table.
inline std::string G(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(static_cast<float>(v)));
  return text;
}

}  // namespace we_test
