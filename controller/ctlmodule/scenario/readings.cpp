#include "readings.h"

#include <algorithm>
#include <sstream>

namespace ctl_scenario {

namespace {

bool Has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

}  // namespace

bool StoredDistance(const ctl_root::PersistedValue* map, size_t entries,
                    const std::function<double(const ctl_root::PersistedValue&)>& read, double* metres) {
  bool found = false;
  *metres = 0.0;
  for (size_t i = 0; i < entries; ++i) {
    const std::string name = map[i].name;
    const bool distance = Has(name, "distance") || Has(name, "odometer") || Has(name, "forward") || Has(name, "reverse");
    if (!distance || Has(name, "trip")) continue;
    const bool remainder = Has(name, "µm") || Has(name, " um") || Has(name, "remainder");
    const bool km = !remainder && Has(name, "km");
    if (!km && !remainder) continue;
    found = true;
    *metres += km ? read(map[i]) * 1000.0 : read(map[i]) * 1e-6;
  }
  return found;
}

int ShownNumber(const std::string& text) {
  int value = 0;
  bool digits = false;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      if (value > 100'000'000) return -1;
      value = value * 10 + (ch - '0');
      digits = true;
    } else if (ch != ' ') {
      return -1;
    }
  }
  return digits ? value : -1;
}

DisplayView ReadDisplay(const std::string& tshark_fields) {
  DisplayView view;
  std::istringstream out(tshark_fields);
  std::string second;  // the last second notification's eight characters
  for (std::string line; std::getline(out, line);) {
    std::istringstream fields(line);
    std::string pgn, source, hex;
    if (!(fields >> pgn >> source >> hex) || source != "33" || hex.size() != 16 ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      continue;
    std::string bytes;
    for (size_t i = 0; i < 16; i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (pgn == "65300") {
      second = bytes;
      view.last_engine_rpm = ShownNumber(bytes.substr(1, 5));
      ++view.frames;
    } else if (pgn == "65299" && !second.empty()) {
      view.max_speed_kmh = std::max(view.max_speed_kmh, ShownNumber(bytes.substr(4, 4) + second.substr(0, 1)));
    }
  }
  return view;
}

}  // namespace ctl_scenario
