// What the scenario reads back from the module beside its plants: the distance the root keeps in
// its persistence map, and the NAP display as the driver reads it from the decoded frames.
#pragma once

#include <cstddef>
#include <functional>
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

}  // namespace ctl_scenario
