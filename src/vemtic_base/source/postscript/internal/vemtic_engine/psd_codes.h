#pragma once
// Result codes of the interpreter's run control and of its operators, and the helpers the
// operator units share to read and copy operand-stack entries.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "vemtic_engine/ps_numeric.h"
#include "psd.h"
#include "syscheck/errorcode.h"

// Run-status words of the container that the run control writes.
constexpr int PS_RUN_STATUS_ERROR_STOP = 0;
constexpr int PS_RUN_STATUS_PENDING_ERROR = 1;

constexpr int PS_REPEAT_COUNTERS = 20;  // counters 1 to 19 are usable

// A float as int32 without undefined behaviour: NaN gives 0, values beyond the range saturate.
inline int32_t PsSaturatingInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

// Rounds a Real to a whole number the engine's way: 0.501 away from zero, then truncated.
inline int32_t PsRoundReal(float x) { return round_biased_int(static_cast<double>(x)); }

// A count or position operand: Integers by value, Reals rounded.
inline int32_t PsWholeNumber(const PsStackEntry& e) { return e.valtype == IS_REAL ? PsRoundReal(e.v.f) : e.v.i; }

// Copies the live part of an entry only: the text up to its terminator, the matrix record, or
// the one value word.
inline void PsCopyEntry(PsStackEntry& to, const PsStackEntry& from) {
  to.valtype = from.valtype;
  if (from.valtype == IS_STRING) {
    const void* end = std::memchr(from.v.s, '\0', PS_STACK_TEXT_SIZE);
    const size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - from.v.s) : PS_STACK_TEXT_SIZE - 1;
    std::memmove(to.v.s, from.v.s, n);
    to.v.s[n] = '\0';
  } else if (from.valtype == IS_MATRIX) {
    to.v.matrix = from.v.matrix;
  } else {
    to.v.w = from.v.w;
  }
}
