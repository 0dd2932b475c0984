/*
 * Turns what a scenario run leaves behind into text and numbers for its summary. MessageSummary
 * walks the counted transitions and has MessageCodeText put beside each code the name that
 * MessageName finds, first among fixed codes, then by sensor range, then in the trouble-code
 * index. StoredDistance picks counters out of the persistence map by words in their names, and
 * ReadDisplay rebuilds the display's fields from decoded frames, with ShownNumber parsing them. No
 * state is kept between calls.
 */
#include "readings.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "j1939/diagnostics.h"

namespace ctl_scenario {

namespace {

bool Has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// The crossed angle sensors of the working equipment: eleven codes from the pair's first, in the
// order the crossed-sensor reader takes them.
struct SensorPair {
  uint32_t first;
  const char* sensor;
};
// The two ranges adjoin: eleven codes from 0x3739 end at 0x3743, and the bucket's run from 0x3744
// to 0x374E.
constexpr SensorPair kSensorPairs[] = {{0x3739u, "lift-arm angle sensor"}, {0x3744u, "bucket angle sensor"}};
// A message's position is its code's offset from the pair's first, so inserting or reordering an
// entry renames the codes after it. Each text takes exactly one %s, the sensor.
constexpr const char* kSensorMessages[] = {"%s 1: signal above its upper limit",
                                           "%s 2: signal above its upper limit",
                                           "%s 1: signal below its lower limit",
                                           "%s 2: signal below its lower limit",
                                           "%s 1: signal at or below its break limit (open wire)",
                                           "%s 2: signal at or below its break limit (open wire)",
                                           "%ss: adjustment out of range",
                                           "%ss: adjustment running",
                                           "%ss: not adjusted",
                                           "%ss: adjustment not stored (write error)",
                                           "%ss: the two signals differ"};

// The map that holds an entry, by where the entry lies.
const char* MapSource(const __raroda_error_t* e) {
  if (e >= engine_error_map && e < engine_error_map + J1939_ENGINE_MAP_ENTRIES) return "engine's trouble code";
  if (e >= transmission_error_map && e < transmission_error_map + J1939_TRANSMISSION_MAP_ENTRIES)
    return "transmission's trouble code";
  return "controller's own trouble code";
}

}  // namespace

const ShiftMessage kShiftMessages[4] = {
    {0x8500A36Fu, true}, {0x01006400u, true}, {0x0000373Du, false}, {kMsgEngineLost, false}};

std::string MessageName(uint32_t code) {
  char text[160];
  // The module's own messages that the shift brings and its root raises.
  if (code == 0x8500A36Fu) return "machine data: start information";
  if (code == kMsgEngineLost) return "engine control unit lost: a supervised engine group overdue";
  for (const SensorPair& p : kSensorPairs) {
    // The table's length bounds the range. 0x373D, for example, is offset 4 from 0x3739: sensor
    // 1's open wire.
    if (code >= p.first && code < p.first + sizeof kSensorMessages / sizeof kSensorMessages[0]) {
      std::snprintf(text, sizeof text, kSensorMessages[code - p.first], p.sensor);
      return text;
    }
  }
  // The trouble-code maps: the codes the engine's and the transmission's DM1 become, and the
  // controller's own codes with their SPN/FMI.
  const __raroda_error_t* const* index = nullptr;
  kcg_int count = 0;
  getErrLookup(&index, &count);
  const __raroda_error_t* const* end = index + count;
  // The binary search relies on the index being sorted by ascending message_code; an empty index
  // falls through to the last return.
  const auto* at =
      std::lower_bound(index, end, code, [](const __raroda_error_t* e, uint32_t c) { return e->message_code < c; });
  if (at != end && (*at)->message_code == code) {
    // The code word carries the SPN above its low byte and the FMI in it: 0x6401 gives SPN 100 FMI
    // 1.
    std::snprintf(text, sizeof text, "%s SPN %u FMI %u", MapSource(*at), (*at)->code_word >> 8,
                  (*at)->code_word & 0xFFu);
    return text;
  }
  return "not a message of this machine's names";
}

std::string MessageCodeText(uint32_t code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", code);
  return std::string(hex) + " (" + MessageName(code) + ")";
}

std::string MessageSummary(uint64_t puts, const std::map<uint32_t, std::map<uint32_t, int>>& transitions) {
  std::string line = "machine messages put: " + std::to_string(puts) + ", codes:";
  const char* separator = " ";
  for (const auto& [code, counts] : transitions) {
    line += separator + MessageCodeText(code) + ":";
    // Transitions other than 0 and 1 are not merged; each prints its own "put otherwise" count.
    for (const auto& [t, n] : counts)
      line += std::string(t == 0 ? " raised " : t == 1 ? " cleared " : " put otherwise ") + std::to_string(n);
    separator = "; ";
  }
  return line;
}

bool StoredDistance(const ctl_root::PersistedValue* map, size_t entries,
                    const std::function<double(const ctl_root::PersistedValue&)>& read, double* metres) {
  bool found = false;
  *metres = 0.0;
  for (size_t i = 0; i < entries; ++i) {
    const std::string name = map[i].name;
    const bool distance = Has(name, "distance") || Has(name, "odometer") || Has(name, "forward") || Has(name, "reverse");
    if (!distance || Has(name, "trip")) continue;
    // Tested before the kilometres, so a name with both "km" and "remainder" counts as
    // micrometres.
    const bool remainder = Has(name, "µm") || Has(name, " um") || Has(name, "remainder");
    const bool km = !remainder && Has(name, "km");
    // Drops names that match only by direction, such as "park brake check passes forward", which
    // has no unit.
    if (!km && !remainder) continue;
    // Set by the entry's presence, not its value, so a counter still at zero reports true with 0
    // m.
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
      // Checked before multiplying, which keeps the result at or below 1,000,000,009, within a
      // 32-bit int.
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
    // The hex check also keeps std::stoi below from throwing on a damaged line.
    if (!(fields >> pgn >> source >> hex) || source != "33" || hex.size() != 16 ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      continue;
    std::string bytes;
    for (size_t i = 0; i < 16; i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (pgn == "65300") {
      // Kept because the speed's last character arrives here, ahead of the notification with the
      // rest: "   1" there and "2" here make 12 km/h.
      second = bytes;
      view.last_engine_rpm = ShownNumber(bytes.substr(1, 5));
      ++view.frames;
    } else if (pgn == "65299" && !second.empty()) {
      // An unreadable field gives -1, which never lowers the maximum.
      view.max_speed_kmh = std::max(view.max_speed_kmh, ShownNumber(bytes.substr(4, 4) + second.substr(0, 1)));
    }
  }
  return view;
}

}  // namespace ctl_scenario
