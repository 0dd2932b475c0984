// The parameter globals the operators read: correction values (CR, CD, CX), data values
// (DR, DD, DX) and memory values (MR, MD, MX). Zero from load; the main task copies them from
// run-time memory at the start of each activation.
#pragma once

#include <cstdint>

typedef uint8_t ctl_param_BOOL;
typedef int32_t ctl_param_DINT;
typedef float ctl_param_REAL;

extern "C" {
#define CTL_PARAMETER(kind, name, area, bank, cell) extern ctl_param_##kind name;
#include "ctl/parameters.def"
#undef CTL_PARAMETER
}

namespace ctl {

constexpr int kParameterCount = 2060;

// One entry of the parameter image, for tests and diagnostics.
struct ParameterInfo {
  const char* name;
  char kind;  // 'R' real, 'D' integer, 'B' boolean
  char area;  // 'D' or 'X'
  int bank;
  int cell;
  void* global;
};

// The whole image in copy order.
const ParameterInfo* Parameters();

// Correction cells that the other tasks read directly as settings of their own; no parameter of
// the image comes from them, so that setting one function cannot change another.
struct TaskCell {
  char area;
  int bank;
  int cell;
};
inline constexpr TaskCell kWeighingForceSpreadLimitCell{'D', 1, 459};  // event task, real
inline constexpr TaskCell kWeighingSpeedSpreadLimitCell{'D', 1, 460};  // event task, real
inline constexpr TaskCell kOwnDm1EnableCell{'X', 1, 116};              // slow task, bool
inline constexpr TaskCell kOwnSystemAcknowledgeCell{'X', 1, 294};      // slow task, bool
inline constexpr TaskCell kTaskCells[] = {kWeighingForceSpreadLimitCell, kWeighingSpeedSpreadLimitCell,
                                          kOwnDm1EnableCell, kOwnSystemAcknowledgeCell};

}  // namespace ctl
