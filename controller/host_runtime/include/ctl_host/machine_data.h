// The machine data set of the run-time: the characteristic tables the module reads by number
// (two- to four-dimensional look-ups: one to three inputs), read from small text fixtures, and the
// trigonometric tables 5000 (sine), 5001 (arcsine) and 5002 (arctangent) in degrees at 0.1 degree.
//
// Each table is a grid: one ascending axis per input and a value at every grid point; a look-up
// interpolates linearly along every axis and holds the end values outside the axes. A table the
// data set does not hold is not installed, so its look-up gets the run-time's not-found status.
//
// Fixture text, one table after the other ('#' starts a comment, numbers separated by blanks or
// line ends):
//   table 5501
//   axis 900 1500 2500        (first input)
//   axis 0 100 200            (second input, and so on)
//   values 1 2 3 4 5 6 7 8 9  (last axis running fastest)
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ctl_host {

class HostRuntime;

class GridTable {
 public:
  // Throws std::invalid_argument when an axis is empty or not strictly ascending, or the number of
  // values differs from the grid's size.
  GridTable(std::vector<std::vector<float>> axes, std::vector<float> values);
  int Inputs() const { return static_cast<int>(axes_.size()); }
  // Missing inputs count as the start of their axis; a not-a-number input gives the axis start.
  float At(const float* inputs, int count) const;

 private:
  std::vector<std::vector<float>> axes_;
  std::vector<float> values_;
};

class MachineData {
 public:
  // Tables of a fixture text; throws std::invalid_argument naming the line of a fault.
  void Parse(const std::string& text);
  void ParseFile(const std::string& path);
  void Set(int32_t table, GridTable grid);
  // The trigonometric tables 5000 to 5002.
  void AddTrigonometry();
  bool Has(int32_t table) const { return tables_.count(table) != 0; }
  const GridTable& Table(int32_t table) const { return *tables_.at(table); }
  // Serves every table through the run-time's look-up slots (replacing tables of the same number).
  void Install(HostRuntime& rt) const;

 private:
  std::map<int32_t, std::shared_ptr<const GridTable>> tables_;
};

}  // namespace ctl_host
