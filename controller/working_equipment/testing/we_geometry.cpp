// The linkage fixtures and the plant's geometry look-up.
#include "we_geometry.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace we_testing {

namespace {

constexpr double kDeg = 180.0 / M_PI;
// At least two nodes are needed for a cell to interpolate in, and the upper bound limits the row
// count computed from the axes.
constexpr double kMaxNodes = 10000;  // per axis
// Sizes the fixed arrays in GeometryTable::At, so Load has to refuse a fourth axis.
constexpr std::size_t kMaxAxes = 3;

std::ifstream Open(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  return in;
}

// Reads up to the end of the line or a "#" standing alone as a word; "#note" is not taken as a
// comment and throws. The result may be empty, so callers check the count.
std::vector<double> Numbers(std::istringstream& words, const std::string& path) {
  std::vector<double> out;
  std::string w;
  while (words >> w && w != "#") {
    std::size_t used = 0;
    double v = 0;
    try {
      v = std::stod(w, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // stod accepts a numeric prefix, so "1.5mm" parses with used = 3 of 5 characters and is
    // refused here. A failed parse arrives with used = 0 and takes the same exit. The finite check
    // is needed because stod also reads "nan" and "inf".
    if (used != w.size() || !std::isfinite(v)) throw std::runtime_error(path + ": not a number: " + w);
    out.push_back(v);
  }
  return out;
}

int Find(const std::vector<std::string>& names, const std::string& name) {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) throw std::runtime_error("no column " + name);
  return static_cast<int>(it - names.begin());
}

std::vector<std::string> Words(std::istringstream& in) {
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

}  // namespace

GeometryValues LoadGeometryValues(const std::string& dir, const std::string& family) {
  const std::string path = dir + "/" + family + ".txt";
  std::ifstream in = Open(path);
  GeometryValues out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name;
    // rfind with position 0 tests the start of the name alone. Lines with other names are skipped
    // without an error, so the file may hold more than the correction values.
    if (!(words >> name) || name.rfind("CRWEGeo_", 0) != 0) continue;
    const std::vector<double> v = Numbers(words, path);
    if (v.size() != 1) throw std::runtime_error(path + ": one value expected for " + name);
    out.emplace_back(name, v[0]);
  }
  if (out.empty()) throw std::runtime_error(path + ": no correction values");
  return out;
}

double GeometryValue(const GeometryValues& values, const std::string& name) {
  for (const auto& [n, v] : values) {
    if (n == name) return v;
  }
  throw std::runtime_error("no correction value " + name);
}

int GeometryGrid::Column(const std::string& name) const { return Find(columns, name); }

GeometryGrid LoadGeometryGrid(const std::string& dir, const std::string& family) {
  const std::string path = dir + "/" + family + "_grid.txt";
  std::ifstream in = Open(path);
  GeometryGrid grid;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind) || kind[0] == '#') continue;
    if (kind == "columns") {
      grid.columns = Words(words);
    } else if (kind == "point") {
      grid.points.push_back(Numbers(words, path));
      // Compared with the columns read so far, so the columns line has to precede the points.
      if (grid.points.back().size() != grid.columns.size()) throw std::runtime_error(path + ": short point line");
    } else if (kind == "dropped") {
      // Skips the seven letters of "dropped" and one separator, keeping the rest of the line as
      // written.
      grid.dropped.push_back(line.substr(8));
    } else {
      throw std::runtime_error(path + ": unknown line " + line);
    }
  }
  if (grid.points.empty()) throw std::runtime_error(path + ": no points");
  return grid;
}

GeometryTable GeometryTable::Load(const std::string& dir, const std::string& family) {
  const std::string path = dir + "/" + family + "_table.txt";
  std::ifstream in = Open(path);
  GeometryTable t;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind) || kind[0] == '#') continue;
    if (kind == "axis") {
      Axis a;
      words >> a.name;
      const std::vector<double> v = Numbers(words, path);
      // The count is tested first, since the later terms index v. Two nodes or more and last >
      // first keep the step in At positive and its divisor n - 1 above zero. The negated
      // comparisons state what a valid axis must satisfy.
      if (v.size() != 3 || !(v[0] >= 2 && v[0] <= kMaxNodes) || v[0] != std::floor(v[0]) || !(v[2] > v[1]) ||
          t.axes_.size() == kMaxAxes) {
        throw std::runtime_error(path + ": broken axis " + a.name);
      }
      a.n = static_cast<int>(v[0]);
      a.first = v[1];
      a.last = v[2];
      t.axes_.push_back(a);
    } else if (kind == "columns") {
      t.columns_ = Words(words);
    } else {
      // A data row has no keyword: its first number has already gone into kind, so the line is
      // parsed again from its start.
      std::istringstream row(line);
      const std::vector<double> v = Numbers(row, path);
      if (v.size() != t.columns_.size()) throw std::runtime_error(path + ": short row");
      t.values_.insert(t.values_.end(), v.begin(), v.end());
    }
  }
  std::size_t rows = 1;
  for (const Axis& a : t.axes_) rows *= static_cast<std::size_t>(a.n);
  // At indexes values_ without a bounds check and relies on this test. Axes of 3 and 4 nodes with
  // 5 columns need exactly 60 values.
  if (t.axes_.empty() || t.columns_.empty() || t.values_.size() != rows * t.columns_.size()) {
    throw std::runtime_error(path + ": the rows do not fill the axes");
  }
  return t;
}

int GeometryTable::Column(const std::string& name) const { return Find(columns_, name); }

std::vector<double> GeometryTable::At(const double* lengths) const {
  std::vector<double> out(columns_.size(), 0.0);
  At(lengths, out.data());
  return out;
}

void GeometryTable::At(const double* lengths, double* out) const {
  const std::size_t dims = axes_.size(), cols = columns_.size();
  std::size_t base[kMaxAxes] = {0, 0, 0};
  double frac[kMaxAxes] = {0, 0, 0};
  for (std::size_t d = 0; d < dims; ++d) {
    const Axis& a = axes_[d];
    const double step = (a.last - a.first) / (a.n - 1);
    double x = (lengths[d] - a.first) / step;
    // The position in node units, held to 0 ... n - 1, so a length beyond the axis gives the end
    // value and nothing is extrapolated.
    x = x > 0 ? std::min(x, static_cast<double>(a.n - 1)) : 0.0;  // a NaN reads as the axis's start
    // The base stops at n - 2 so that an upper neighbour exists. With 11 nodes over 0 ... 10, the
    // length 10 gives x = 10, base 9 and fraction 1, which is the last node itself.
    base[d] = std::min(static_cast<std::size_t>(x), static_cast<std::size_t>(a.n - 2));
    frac[d] = x - static_cast<double>(base[d]);
  }
  for (std::size_t c = 0; c < cols; ++c) out[c] = 0.0;
  // Bit d of corner selects the lower or upper node on axis d, so two axes visit 4 corners and
  // three visit 8. The weights are products of the fractions and add up to 1.
  for (unsigned corner = 0; corner < (1u << dims); ++corner) {
    double weight = 1;
    std::size_t row = 0;
    for (std::size_t d = 0; d < dims; ++d) {
      const bool up = (corner >> d) & 1u;
      weight *= up ? frac[d] : 1 - frac[d];
      // Builds the row number with the last axis fastest. For 3 and 4 nodes and base {1, 2}, the
      // lowest corner is row 1 * 4 + 2 = 6.
      row = row * static_cast<std::size_t>(axes_[d].n) + base[d] + (up ? 1 : 0);
    }
    for (std::size_t c = 0; c < cols; ++c) out[c] += weight * values_[row * cols + c];
  }
}

PlantGeometry::PlantGeometry(const std::string& dir, const std::string& family)
    : table_(GeometryTable::Load(dir, family)) {
  const GeometryValues v = LoadGeometryValues(dir, family);
  z0_ = GeometryValue(v, "CRWEGeo_Z0");
  zmax_ = GeometryValue(v, "CRWEGeo_ZMAX");
  zz0_ = GeometryValue(v, "CRWEGeo_ZZ0");
  zzmax_ = GeometryValue(v, "CRWEGeo_ZZMAX");
  // Read takes the first five columns by position, and At writes every column into Read's array of
  // kReadColumns values; both bounds protect that use.
  if (table_.Columns() < 5 || table_.Columns() > kReadColumns)
    throw std::runtime_error(family + ": the pose table wants 5 to 8 columns");
}

// Not clamped here: a percentage outside 0 ... 100 gives a length beyond the stroke, which the
// table look-up then holds at the axis end if it lies outside.
double PlantGeometry::Lhz(double lift_percent) const { return z0_ + (zmax_ - z0_) * lift_percent / 100.0; }
double PlantGeometry::Lkz(double tilt_percent) const { return zz0_ + (zzmax_ - zz0_) * tilt_percent / 100.0; }

PlantGeometryReading PlantGeometry::Read(double lift_percent, double tilt_percent, double extension) const {
  // At reads one length per axis, so the extension has no effect on a table with two axes.
  const double lengths[3] = {Lhz(lift_percent), Lkz(tilt_percent), extension};
  double v[kReadColumns];  // on the stack: a plant step allocates nothing
  table_.At(lengths, v);
  // Columns in the model's order: γ, the second measured angle, SW, HSDP, F (LAGZ on the telescope).
  return {v[0] * kDeg, v[1] * kDeg, v[2] * kDeg, v[3], v[4]};
}

}  // namespace we_testing
