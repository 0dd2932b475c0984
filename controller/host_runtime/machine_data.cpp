// The machine data set: characteristic tables by number, served through the look-up slots.
#include "ctl_host/machine_data.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ctl_host/host_runtime.h"

namespace ctl_host {

GridTable::GridTable(std::vector<std::vector<float>> axes, std::vector<float> values) : values_(std::move(values)) {
  if (axes.empty() || axes.size() > 3) throw std::invalid_argument("a table has one to three axes");
  size_t size = 1;
  for (const auto& axis : axes) {
    if (axis.empty()) throw std::invalid_argument("an axis has no points");
    for (size_t i = 0; i < axis.size(); ++i) {
      if (!std::isfinite(axis[i])) throw std::invalid_argument("an axis point is not finite");
      if (i > 0 && !(axis[i] > axis[i - 1])) throw std::invalid_argument("an axis is not strictly ascending");
    }
    size *= axis.size();
  }
  if (values_.size() != size) {
    throw std::invalid_argument("the table holds " + std::to_string(values_.size()) + " values for a grid of " +
                                std::to_string(size));
  }
  for (auto& axis : axes) axes_.emplace_back(std::move(axis));
}

GridTable::Axis::Axis(std::vector<float> points) : points_(std::move(points)) {
  size_t buckets = 1;
  if (points_.size() > 1) {
    buckets = std::min<size_t>(2 * points_.size(), size_t{1} << 20);
    scale_ = static_cast<float>(buckets) / (points_.back() - points_.front());
    // A span too wide or too narrow for a finite scale gets one bucket: the whole axis.
    if (!(scale_ > 0.0f) || !std::isfinite(scale_)) {
      buckets = 1;
      scale_ = 0.0f;
    }
  }
  buckets_ = static_cast<float>(buckets);
  last_bucket_ = buckets - 1;
  first_.assign(buckets + 1, 0);
  for (const float p : points_) ++first_[Bucket(p) + 1];
  for (size_t b = 1; b <= buckets; ++b) first_[b] += first_[b - 1];
}

inline size_t GridTable::Axis::Bucket(float x) const {
  // Never falls as x rises (a rounded difference and a rounded product by a positive scale, cut to
  // an integer): so every point below x lies in x's bucket or an earlier one, every point above it
  // in x's bucket or a later one, and x's neighbours are among the points of its own bucket.
  const float t = (x - points_.front()) * scale_;
  return t < buckets_ ? static_cast<uint32_t>(t) : last_bucket_;  // at most 2^20 buckets
}

inline void GridTable::Axis::Locate(float x, size_t* index, float* weight) const {
  *index = 0;
  *weight = 0.0f;
  if (!(x > points_.front()) || points_.size() == 1) return;  // at or below the start, NaN included
  if (x >= points_.back()) {
    *index = points_.size() - 1;
    return;
  }
  const size_t b = Bucket(x);
  const auto begin = points_.begin();
  const size_t upper = static_cast<size_t>(std::upper_bound(begin + first_[b], begin + first_[b + 1], x) - begin);
  *index = upper - 1;
  *weight = (x - points_[upper - 1]) / (points_[upper] - points_[upper - 1]);
}

namespace {

// The grid's value for located inputs: the sum over the corners of the cell, with the number of
// axes fixed so that the loops unroll. Corners of zero weight are skipped (so the upper end of an
// axis is never read past).
template <int N>
float Interpolate(const size_t* sizes, const size_t* index, const float* weight, const std::vector<float>& values) {
  double sum = 0.0;
  for (int corner = 0; corner < (1 << N); ++corner) {
    double w = 1.0;
    size_t flat = 0;
    for (int k = 0; k < N; ++k) {
      const bool up = (corner >> k) & 1;
      w *= up ? weight[k] : 1.0f - weight[k];
      flat = flat * sizes[k] + index[k] + (up ? 1 : 0);
    }
    if (w != 0.0) sum += w * values[flat];
  }
  return static_cast<float>(sum);
}

}  // namespace

float GridTable::At(const float* inputs, int count) const {
  // Per axis: its size, the lower grid index and the weight of the upper one.
  size_t size[3] = {0, 0, 0}, index[3] = {0, 0, 0};
  float weight[3] = {0, 0, 0};
  const int n = Inputs();
  if (n == 1) {  // the curves and the trigonometric tables, without the loop over the axes
    size[0] = axes_[0].Size();
    axes_[0].Locate(count > 0 ? inputs[0] : axes_[0].Front(), &index[0], &weight[0]);
    return Interpolate<1>(size, index, weight, values_);
  }
  for (int k = 0; k < n; ++k) {
    size[k] = axes_[k].Size();
    axes_[k].Locate(k < count ? inputs[k] : axes_[k].Front(), &index[k], &weight[k]);
  }
  return n == 2 ? Interpolate<2>(size, index, weight, values_) : Interpolate<3>(size, index, weight, values_);
}

namespace {

std::string StripComment(const std::string& line) {
  const size_t hash = line.find('#');
  return hash == std::string::npos ? line : line.substr(0, hash);
}

}  // namespace

void MachineData::Parse(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool open = false;
  int32_t id = 0;
  int table_line = 0;
  std::vector<std::vector<float>> axes;
  std::vector<float> values;
  std::vector<float>* target = nullptr;
  auto close = [&] {
    if (!open) return;
    try {
      Set(id, GridTable(std::move(axes), std::move(values)));
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument("table " + std::to_string(id) + " (line " + std::to_string(table_line) +
                                  "): " + e.what());
    }
    axes.clear();
    values.clear();
    target = nullptr;
    open = false;
  };
  auto fail = [&](const std::string& why) {
    throw std::invalid_argument("machine data line " + std::to_string(number) + ": " + why);
  };
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(StripComment(line));
    std::string word;
    while (words >> word) {
      if (word == "table") {
        close();
        long long value = 0;
        if (!(words >> value) || value < INT32_MIN || value > INT32_MAX) fail("a table needs its number");
        id = static_cast<int32_t>(value);
        table_line = number;
        open = true;
      } else if (word == "axis" || word == "values") {
        if (!open) fail("'" + word + "' outside a table");
        if (word == "axis") {
          if (!values.empty()) fail("an axis after the values");
          axes.emplace_back();
          target = &axes.back();
        } else {
          target = &values;
        }
      } else {
        if (target == nullptr) fail("a number outside an axis or values: '" + word + "'");
        char* end = nullptr;
        const float v = std::strtof(word.c_str(), &end);
        if (end == word.c_str() || *end != '\0' || !std::isfinite(v)) fail("not a finite number: '" + word + "'");
        target->push_back(v);
      }
    }
  }
  close();
}

void MachineData::ParseFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::invalid_argument("cannot read machine data file " + path);
  std::stringstream text;
  text << file.rdbuf();
  Parse(text.str());
}

void MachineData::Set(int32_t table, GridTable grid) {
  tables_[table] = std::make_shared<const GridTable>(std::move(grid));
}

void MachineData::AddTrigonometry() {
  constexpr double kPi = 3.14159265358979323846;
  constexpr int kSteps = 900;  // 0 .. 90 degrees at 0.1 degree
  std::vector<float> degrees, sines, tangents, tangent_degrees;
  for (int i = 0; i <= kSteps; ++i) {
    const double deg = i / 10.0;
    degrees.push_back(static_cast<float>(deg));
    sines.push_back(static_cast<float>(std::sin(deg * kPi / 180.0)));
    if (i < kSteps) {
      tangents.push_back(static_cast<float>(std::tan(deg * kPi / 180.0)));
      tangent_degrees.push_back(static_cast<float>(deg));
    }
  }
  // Beyond the last finite tangent the arctangent closes to 90 degrees.
  tangents.push_back(1e7f);
  tangent_degrees.push_back(90.0f);
  Set(5000, GridTable({degrees}, sines));
  // The arcsine runs like a square root into 90 degrees: its last step is halved so that the
  // straight line between the points stays within a quarter of the 0.1 degree step there too.
  std::vector<float> arcsine_x(sines.begin(), sines.end() - 1), arcsine_y(degrees.begin(), degrees.end() - 1);
  arcsine_x.push_back(static_cast<float>(std::sin(89.95 * kPi / 180.0)));
  arcsine_y.push_back(89.95f);
  arcsine_x.push_back(sines.back());
  arcsine_y.push_back(degrees.back());
  Set(5001, GridTable({arcsine_x}, arcsine_y));
  Set(5002, GridTable({tangents}, tangent_degrees));
}

void MachineData::Install(HostRuntime& rt) const {
  for (const auto& [id, grid] : tables_) rt.LookupTables().SetGrid(id, grid);
}

}  // namespace ctl_host
