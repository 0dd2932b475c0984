// Helpers of the hydraulic-motor and pump tests: the hydrostatic plant, cycle-table helpers and the
// correction cells the root keeps the motor's adjusted currents in.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "drive_roots.h"
#include "hydro_plant.h"

namespace drive_test {

// Correction cells of the motor's Imax and Imin (the parameters the drive reads them back from).
constexpr int kMotorImaxCell = 85;
constexpr int kMotorIminCell = 86;

// A column with repeated neighbours collapsed: "0 4 5 6 ..." for a state column.
inline std::string Walk(const machine_testing::CycleTable& t, const std::string& column) {
  std::istringstream in(t.Column(column));
  std::string v, last, out;
  while (in >> v) {
    if (v == last) continue;
    out += (out.empty() ? "" : " ") + v;
    last = v;
  }
  return out;
}

inline float Real(const machine_testing::CycleTable& t, const std::string& column, int row) {
  return std::stof(t.Value(column, row));
}

}  // namespace drive_test
