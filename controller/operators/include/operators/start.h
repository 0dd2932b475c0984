// An operator's record made ready for its first cycle: its init, then its reset. A package's
// Records struct starts all of its records this way in one Start().
#pragma once

#include <cstddef>

namespace ctl {

template <typename Record, typename Init, typename Reset>
void StartRecord(Record* r, Init init, Reset reset) {
  init(r);
  reset(r);
}

// Each record of an array of one operator's records.
template <typename Record, std::size_t N, typename Init, typename Reset>
void StartEach(Record (&records)[N], Init init, Reset reset) {
  for (Record& r : records) StartRecord(&r, init, reset);
}

}  // namespace ctl
