// The machine data set: characteristic tables by number, served through the look-up slots.
#include "ctl_host/machine_data.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ctl_host/host_runtime.h"

namespace ctl_host {

GridTable::GridTable(std::vector<std::vector<float>> axes, std::vector<float> values)
    : axes_(std::move(axes)), values_(std::move(values)) {
  if (axes_.empty() || axes_.size() > 3) throw std::invalid_argument("a table has one to three axes");
  size_t size = 1;
  for (const auto& axis : axes_) {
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
}

float GridTable::At(const float* inputs, int count) const {
  // Per axis: the lower grid index and the weight of the upper one.
  size_t index[3] = {0, 0, 0};
  float weight[3] = {0, 0, 0};
  const int n = Inputs();
  for (int k = 0; k < n; ++k) {
    const std::vector<float>& axis = axes_[k];
    const float x = k < count ? inputs[k] : axis.front();
    if (!(x > axis.front()) || axis.size() == 1) continue;  // at or below the start, NaN included
    if (x >= axis.back()) {
      index[k] = axis.size() - 1;
      continue;
    }
    const size_t upper = static_cast<size_t>(std::upper_bound(axis.begin(), axis.end(), x) - axis.begin());
    index[k] = upper - 1;
    weight[k] = (x - axis[upper - 1]) / (axis[upper] - axis[upper - 1]);
  }
  // Sum over the corners of the cell; corners of zero weight are skipped (so the upper end of an
  // axis is never read past).
  double sum = 0.0;
  for (int corner = 0; corner < (1 << n); ++corner) {
    double w = 1.0;
    size_t flat = 0;
    for (int k = 0; k < n; ++k) {
      const bool up = (corner >> k) & 1;
      w *= up ? weight[k] : 1.0f - weight[k];
      flat = flat * axes_[k].size() + index[k] + (up ? 1 : 0);
    }
    if (w != 0.0) sum += w * values_[flat];
  }
  return static_cast<float>(sum);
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
  for (const auto& [id, grid] : tables_) {
    std::shared_ptr<const GridTable> table = grid;
    rt.LookupTables()[id] = [table](const float* inputs, int count) { return table->At(inputs, count); };
  }
}

}  // namespace ctl_host
