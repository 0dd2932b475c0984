#pragma once
// The work of the hottest operators once their checks have passed, shared by their table
// handlers and by the run loop's own cases of them, so that both do the same thing to the stack,
// pc and the repeat counters. Each step takes the stack, stack pointer and pc it works on: the
// interpreter's members in a handler, the run loop's locals in the loop.
#include <cstdint>

#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_codes.h"

// Adds a jump distance to pc without overflow, leaving room for the run loop's step past the
// word; the run loop catches any result outside the code.
inline int32_t PsJump(int32_t pc, int64_t distance) {
  const int64_t target = static_cast<int64_t>(pc) + distance;
  if (target >= INT32_MAX) return INT32_MAX - 1;
  if (target < INT32_MIN + 1) return INT32_MIN + 1;
  return static_cast<int32_t>(target);
}

inline bool PsIsNumber(const PsStackEntry& e) { return e.valtype == IS_NUM || e.valtype == IS_REAL; }
inline float PsAsFloat(const PsStackEntry& e) { return e.valtype == IS_REAL ? e.v.f : static_cast<float>(e.v.i); }

// Pushes the code word at `at` (the operand after pc) as an entry of the given tag.
inline void PsPushWordStep(PsStackEntry* stk, int& sp, int32_t& pc, uint32_t at, uint32_t word, uint32_t tag) {
  PsStackEntry& e = stk[sp];
  pc = static_cast<int32_t>(at);
  sp = sp + 1;
  e.valtype = tag;
  e.v.w = word;  // a Real's word holds the float's bits
}

inline void PsPushBoolStep(PsStackEntry* stk, int& sp, uint32_t value) {
  PsStackEntry& e = stk[sp++];
  e.valtype = IS_BOOL;
  e.v.w = value;
}

inline void PsDupStep(PsStackEntry* stk, int& sp) {
  PsCopyEntry(stk[sp], stk[sp - 1]);
  ++sp;
}

inline void PsExchStep(PsStackEntry* stk, int sp) {
  PsStackEntry tmp;
  PsCopyEntry(tmp, stk[sp - 1]);
  PsCopyEntry(stk[sp - 1], stk[sp - 2]);
  PsCopyEntry(stk[sp - 2], tmp);
}

// ADD, SUB and MUL: Integers wrap, anything with a Real is computed in float and gives a Real.
struct PsAddOp {
  static int32_t Int(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  }
  static float Real(float x, float y) { return x + y; }
};
struct PsSubOp {
  static int32_t Int(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  }
  static float Real(float x, float y) { return x - y; }
};
struct PsMulOp {
  static int32_t Int(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  }
  static float Real(float x, float y) { return x * y; }
};

// Two live entries that are both numbers: the operands ADD, SUB and MUL accept.
inline bool PsTwoNumbers(const PsStackEntry* stk, int sp) {
  return PsIsNumber(stk[sp - 2]) && PsIsNumber(stk[sp - 1]);
}

template <typename Op>
inline void PsArithmeticStep(PsStackEntry* stk, int& sp) {
  PsStackEntry& a = stk[sp - 2];
  const PsStackEntry& b = stk[sp - 1];
  if (a.valtype == IS_NUM && b.valtype == IS_NUM) {
    a.v.i = Op::Int(a.v.i, b.v.i);
  } else {
    a.v.f = Op::Real(PsAsFloat(a), PsAsFloat(b));
    a.valtype = IS_REAL;
  }
  --sp;
}

// IF: condition and distance taken; the body is skipped when the condition is false.
inline void PsIfStep(const PsStackEntry* stk, int& sp, int32_t& pc) {
  const uint32_t condition = stk[sp - 2].v.w;
  const int32_t distance = stk[sp - 1].v.i;
  sp -= 2;
  if (condition == 0) pc = PsJump(pc, distance);
}

inline void PsElseStep(const PsStackEntry* stk, int& sp, int32_t& pc) {
  const int32_t distance = stk[--sp].v.i;
  pc = PsJump(pc, distance);
}

inline void PsLoopStep(const PsStackEntry* stk, int& sp, int32_t& pc) {
  const int32_t distance = stk[--sp].v.i;
  if (distance <= pc) pc = PsJump(pc, -static_cast<int64_t>(distance));
}

// The count REPEAT_BEGIN finds below its distance.
inline int32_t PsRepeatCount(const PsStackEntry& c) {
  return c.valtype == IS_REAL ? PsSaturatingInt(static_cast<double>(c.v.f) + 0.00001) : c.v.i;
}

// A new counter is free, or the count is 0 and none is needed.
inline bool PsRepeatBeginFits(int32_t count, int32_t repeat_index) {
  return count == 0 || repeat_index < PS_REPEAT_COUNTERS - 1;
}

inline void PsRepeatBeginStep(const PsStackEntry* stk, int& sp, int32_t& pc, int32_t count, int32_t* counters,
                              int32_t& repeat_index) {
  const int32_t distance = stk[sp - 1].v.i;
  sp -= 2;
  if (count == 0) {
    pc = PsJump(pc, distance);
    return;
  }
  counters[++repeat_index] = count;
}

// A REPEAT with no open block comes only from damaged code.
inline bool PsRepeatOpen(int32_t repeat_index) { return repeat_index >= 1 && repeat_index < PS_REPEAT_COUNTERS; }

inline void PsRepeatStep(const PsStackEntry* stk, int& sp, int32_t& pc, int32_t* counters, int32_t& repeat_index) {
  const int32_t distance = stk[--sp].v.i;
  int32_t& counter = counters[repeat_index];
  // A negative count runs the body once; the test before the step keeps the smallest count
  // from wrapping round to the largest.
  if (counter < 2) {
    counter = 0;
    --repeat_index;
    return;
  }
  --counter;
  pc = PsJump(pc, -static_cast<int64_t>(distance));
}

// The run loop's own cases, one per table handler it can stand in for (InlineOpcodeIndex).
enum PsInlineOp : uint8_t {
  PS_INLINE_NONE = 0,  // the table handler runs
  PS_INLINE_NOP,
  PS_INLINE_PUSH_NUM,
  PS_INLINE_PUSH_BOOL,
  PS_INLINE_PUSH_REAL,
  PS_INLINE_PUSH_ARRAY,
  PS_INLINE_PUSH_TRUE,
  PS_INLINE_PUSH_FALSE,
  PS_INLINE_POP,
  PS_INLINE_DUP,
  PS_INLINE_EXCH,
  PS_INLINE_ADD,
  PS_INLINE_SUB,
  PS_INLINE_MUL,
  PS_INLINE_IF,
  PS_INLINE_ELSE,
  PS_INLINE_LOOP,
  PS_INLINE_REPEAT_BEGIN,
  PS_INLINE_REPEAT,
};
