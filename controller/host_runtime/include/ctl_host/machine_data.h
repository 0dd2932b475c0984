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
  // An axis with a coarse index over its span: the span is cut into equal buckets, and for each
  // bucket the index keeps the range of points an input falling into it can lie between, so that a
  // look-up searches a few points instead of the whole axis (the trigonometric tables have 901).
  class Axis {
   public:
    explicit Axis(std::vector<float> points);
    size_t Size() const { return points_.size(); }
    float Front() const { return points_.front(); }
    // The lower grid index of x and the weight of the upper one (0 at or outside the ends).
    void Locate(float x, size_t* index, float* weight) const;

   private:
    size_t Bucket(float x) const;
    std::vector<float> points_;
    float scale_ = 0.0f;       // buckets per unit of the input
    float buckets_ = 1.0f;     // number of buckets, as the bound of the scaled input
    size_t last_bucket_ = 0;
    // first_[b]: the number of points whose bucket lies below b; first_[buckets] = all points.
    std::vector<uint32_t> first_;
  };
  std::vector<Axis> axes_;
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
