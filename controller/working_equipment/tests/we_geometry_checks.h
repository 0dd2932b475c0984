// Checks of the kinematics against the point model's fixtures (testing/geometry/): the largest
// deviation per quantity over a grid, a cycle with a family's correction values, the grid itself.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "ctl_host/machine_data.h"
#include "we_geometry.h"
#include "we_roots.h"

namespace we_test {
namespace geometry_checks {

constexpr double kDeg = 180.0 / M_PI;
inline const std::string kDir = WE_GEOMETRY;

// The largest deviation per quantity, with the grid point where it occurred.
class Worst {
 public:
  void Add(const std::string& name, double deviation, const std::vector<double>& at) {
    Entry& e = entries_[name];
    if (!(std::fabs(deviation) <= e.value)) {  // a NaN counts as the worst
      e.value = std::isnan(deviation) ? INFINITY : std::fabs(deviation);
      e.at = at;
    }
  }
  void ExpectAtMost(const std::string& name, double bound) const {
    const auto it = entries_.find(name);
    ASSERT_NE(it, entries_.end()) << name;
    std::string at;
    for (double v : it->second.at) at += " " + G(v);
    std::cout << name << ": worst " << it->second.value << " at" << at << "\n";
    EXPECT_LE(it->second.value, bound) << name << " at" << at;
  }

 private:
  struct Entry {
    double value = 0;
    std::vector<double> at;
  };
  std::map<std::string, Entry> entries_;
};

// Runs the body in one cycle with the family's correction values and the trigonometric tables.
inline void InCycle(const std::string& family, const std::function<void(RootPlayer&)>& body) {
  RootPlayer p;
  for (const auto& [name, value] : we_testing::LoadGeometryValues(kDir, family)) p.SetParameter(name, value);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  p.SetRoot({[] {}, body});
  p.Run(1);
}

inline we_testing::GeometryGrid Grid(const std::string& family, std::size_t points) {
  we_testing::GeometryGrid grid = we_testing::LoadGeometryGrid(kDir, family);
  EXPECT_EQ(grid.points.size() + grid.dropped.size(), points) << family;
  for (const std::string& d : grid.dropped) std::cout << family << " grid point dropped: " << d << "\n";
  return grid;
}

inline float F32(double v) { return static_cast<float>(v); }

}  // namespace geometry_checks
}  // namespace we_test
