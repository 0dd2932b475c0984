// The main root's observables 1 to 1,602 as the table publishes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ctl_root/table_counts.h"
#include "task_roots/task_roots.h"

namespace ctl_root {

// Per type, as observables.tab numbers them.
constexpr int kRootBools = CTL_ROOT_OBSERVABLE_BOOLS, kRootInts = CTL_ROOT_OBSERVABLE_INTS,
              kRootReals = CTL_ROOT_OBSERVABLE_REALS;
static_assert(kRootBools + kRootInts + kRootReals == OBS_MAIN_ROOT_FIELDS, "the main root's share of the table");

struct RootObservable {
  uint32_t number;  // 1 .. 1602
  size_t offset;    // within the root's context
  uint32_t type;    // OBS_TYPE_BOOL, OBS_TYPE_INT or OBS_TYPE_REAL
};

// Indexed by number (entry 0 unused); made when the table takes the root's share, so it may
// allocate.
std::vector<RootObservable> RootObservableTable();

}  // namespace ctl_root
