// Where the run-time keeps each parameter of the main task's image, for host programs that set
// parameters in a run-time's memory before the module copies them (the scenario, the fuzz target).
#pragma once

#include <cstdlib>
#include <cstring>

#include "ctl_host/host_runtime.h"

namespace ctl_root {

struct ParameterCell {
  const char* name;
  ctl_host::Area area;
  int bank;
  int cell;
};

#define CTL_PARAMETER(kind, name, area, bank, cell) {#name, ctl_host::Area::area, bank, cell},
inline constexpr ParameterCell kParameterCells[] = {
#include "ctl/parameters.def"
};
#undef CTL_PARAMETER

// The cell of a named parameter; nullptr for a name the image does not have.
inline uint8_t* ParameterAt(ctl_host::HostRuntime& rt, const char* name) {
  for (const ParameterCell& p : kParameterCells)
    if (std::strcmp(name, p.name) == 0) return rt.Memory().Cell(p.area, p.bank, p.cell);
  return nullptr;
}

}  // namespace ctl_root
