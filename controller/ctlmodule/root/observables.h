// The main root's observables 1 to 1,602 as the table publishes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "task_roots/task_roots.h"

namespace ctl_root {

constexpr int kRootBools = 575, kRootInts = 305, kRootReals = 722;
static_assert(kRootBools + kRootInts + kRootReals == OBS_MAIN_ROOT_FIELDS, "the main root's share of the table");

struct RootObservable {
  uint32_t number;  // 1 .. 1602; 0 in the field list: the next free number
  size_t offset;    // within the root's context
  uint32_t type;    // OBS_TYPE_BOOL, OBS_TYPE_INT or OBS_TYPE_REAL
};

// Indexed by number (entry 0 unused); built at load, so it may allocate.
std::vector<RootObservable> RootObservableTable();

}  // namespace ctl_root
