// The linkage fixtures of the working equipment (testing/geometry/, written by derive_geometry.py
// from the point model of each family): the correction values, the 21 x 21 grid of the model's poses
// over the cylinder lengths, and the fine table from the cylinder lengths to the measured angles,
// which the plant interpolates so that its angle sensors follow its cylinders.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "we_plant.h"

namespace we_testing {

// Families of the fixtures: "zbar", "pkin", "tele".
using GeometryValues = std::vector<std::pair<std::string, double>>;

// The CRWEGeo_ lines of <dir>/<family>.txt; throws std::runtime_error on a missing or broken file.
GeometryValues LoadGeometryValues(const std::string& dir, const std::string& family);
// One value of the set; throws when it is missing.
double GeometryValue(const GeometryValues& values, const std::string& name);

struct GeometryGrid {
  std::vector<std::string> columns;
  std::vector<std::vector<double>> points;
  std::vector<std::string> dropped;  // the lengths and the reason, as the model wrote them
  int Column(const std::string& name) const;  // throws when the grid has no such column
};
GeometryGrid LoadGeometryGrid(const std::string& dir, const std::string& family);

// Multilinear interpolation over the table's axes (2 or 3 lengths, the last axis fastest); a length
// outside an axis is held at its end.
class GeometryTable {
 public:
  static GeometryTable Load(const std::string& dir, const std::string& family);
  int Column(const std::string& name) const;
  std::size_t Axes() const { return axes_.size(); }
  // Every column at the lengths (one per axis).
  std::vector<double> At(const double* lengths) const;
  // The same into `out`, which holds Columns() values.
  void At(const double* lengths, double* out) const;
  std::size_t Columns() const { return columns_.size(); }

 private:
  struct Axis {
    std::string name;
    int n = 0;
    double first = 0, last = 0;
  };
  std::vector<Axis> axes_;
  std::vector<std::string> columns_;
  std::vector<double> values_;  // rows of columns_.size()
};

// The plant's geometry: the angles and lengths its cylinder positions (percent of stroke) give.
struct PlantGeometryReading {
  double gamma_deg = 0, second_deg = 0, sw_deg = 0, hsdp = 0, last = 0;  // last: F, or LAGZ on the telescope
};
class PlantGeometry {
 public:
  PlantGeometry(const std::string& dir, const std::string& family);
  PlantGeometryReading Read(double lift_percent, double tilt_percent, double extension = 0) const;
  // At the plant's cylinder positions: the lift cylinder and the bucket (tilt) cylinder.
  PlantGeometryReading Read(const Plant& plant, double extension = 0) const {
    return Read(plant.lift.position, plant.bucket.position, extension);
  }
  double Lhz(double lift_percent) const;
  double Lkz(double tilt_percent) const;

 private:
  static constexpr std::size_t kReadColumns = 8;
  GeometryTable table_;
  double z0_, zmax_, zz0_, zzmax_;
};

}  // namespace we_testing
