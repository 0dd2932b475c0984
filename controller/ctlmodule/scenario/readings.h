// What the scenario reads back from the module beside its plants: the distance the root keeps in
// its persistence map, and the NAP display as the driver reads it from the decoded frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "persistence_map.h"

namespace ctl_scenario {

// The total distance in metres from the root's persistence map: the whole kilometres and the
// micrometre remainders of its total counters, forward and reverse. An entry counts when its name
// says distance ("distance", "odometer", "forward" or "reverse") and unit ("km" for whole
// kilometres, "µm", " um" or "remainder" for the rest); trip counters are left out. `read` gives an
// entry's stored value. Returns false while the map holds no such entry (the root does not run
// the distance function).
bool StoredDistance(const ctl_root::PersistedValue* map, size_t entries,
                    const std::function<double(const ctl_root::PersistedValue&)>& read, double* metres);

// A number the display shows in a text field: digits with blanks around them; -1 for anything
// else (an empty field, a letter).
int ShownNumber(const std::string& text);

// The NAP display from tshark's field lines "PGN<tab>source<tab>data hex" of a capture: the machine
// speed line (the notification frame's last four characters and the second notification's first)
// and the main text (the second notification's characters 1 to 5, the engine speed).
struct DisplayView {
  int frames = 0;            // second notifications read
  int max_speed_kmh = -1;    // the largest speed the speed line showed
  int last_engine_rpm = -1;  // the main text of the last second notification
};
DisplayView ReadDisplay(const std::string& tshark_fields);

// The machine messages the shift brings: the start information of the machine data at each
// power-on and the engine's trouble code (SPN 100, FMI 1) that the engine's DM1 reports, which
// stay; the open wire of lift-arm sensor 1 after the restart and the lost engine control unit
// while its groups are off the line, which come and go.
struct ShiftMessage {
  uint32_t code;
  bool stays;  // raised and never cleared in the shift
};
extern const ShiftMessage kShiftMessages[4];
constexpr uint32_t kMsgEngineLost = 0xA02Fu;

// A machine message's name: the module's own messages the shift and its sensors bring by what they
// report, the codes of the trouble-code maps by their source and SPN/FMI, any other code as not a
// message of this machine's names. Never empty.
std::string MessageName(uint32_t code);
// "%08X (name)": how the summary prints a code.
std::string MessageCodeText(uint32_t code);
// The summary's line of the messages put: their number, then per code its text and how often it
// was raised (transition 0), cleared (1) and put otherwise.
std::string MessageSummary(uint64_t puts, const std::map<uint32_t, std::map<uint32_t, int>>& transitions);

}  // namespace ctl_scenario
