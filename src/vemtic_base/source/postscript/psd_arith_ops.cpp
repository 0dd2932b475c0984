// Arithmetic, comparison, logic and single-operand math operators. Integers wrap in 32 bits;
// Reals are single precision and an Integer meeting a Real is converted to float first.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "psd_steps.h"
#include "vemtic_engine/ps_numeric.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_codes.h"

namespace {

constexpr float kPi = 3.1415927f;

// Negates in unsigned arithmetic, where wrapping is defined. -2147483648 has no positive
// counterpart in 32 bits and comes back unchanged.
int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

enum class Cmp { Eq, Ne, Ge, Gt, Le, Lt };

// Compares a with b; false when the tags cannot be compared.
bool Compare(const PsStackEntry& a, const PsStackEntry& b, Cmp op, bool* result) {
  // One Real is enough to compare as float, provided the other operand is a number too. A Real
  // against a boolean or string falls through to the failure case below.
  const bool real = (a.valtype == IS_REAL && PsIsNumber(b)) || (b.valtype == IS_REAL && PsIsNumber(a));
  if (real) {
    const float x = PsAsFloat(a), y = PsAsFloat(b);
    const bool eq = float_equal(x, y);
    switch (op) {
      case Cmp::Eq: *result = eq; break;
      case Cmp::Ne: *result = !eq; break;
      // Ge and Le also accept whatever float_equal calls equal, so they agree with Eq. Gt and Lt
      // use the plain comparison.
      case Cmp::Ge: *result = x >= y || eq; break;
      case Cmp::Gt: *result = x > y; break;
      case Cmp::Le: *result = x <= y || eq; break;
      case Cmp::Lt: *result = x < y; break;
    }
    return true;
  }
  int c;
  if ((a.valtype == IS_NUM && b.valtype == IS_NUM) || (a.valtype == IS_BOOL && b.valtype == IS_BOOL)) {
    // Built from comparisons, not from a subtraction, which could overflow for operands such as
    // -2147483648 and 1.
    c = a.v.i < b.v.i ? -1 : (a.v.i > b.v.i ? 1 : 0);
  } else if (a.valtype == IS_STRING && b.valtype == IS_STRING) {
    // Strings compare bytewise up to the terminator, so "abc" sorts before "abd" and upper case
    // before lower case in ASCII.
    c = std::strncmp(a.v.s, b.v.s, PS_STACK_TEXT_SIZE);
  } else {
    *result = false;
    return false;
  }
  switch (op) {
    case Cmp::Eq: *result = c == 0; break;
    case Cmp::Ne: *result = c != 0; break;
    case Cmp::Ge: *result = c >= 0; break;
    case Cmp::Gt: *result = c > 0; break;
    case Cmp::Le: *result = c <= 0; break;
    case Cmp::Lt: *result = c < 0; break;
  }
  return true;
}

}  // namespace

// ---- binary arithmetic ----

#define PS_BINARY_NUMBERS()                                    \
  if (!HasEntries(2)) return PS_ERR_STACK_UNDER;               \
  PsStackEntry& a = stk[stkpnt - 2];                           \
  const PsStackEntry& b = stk[stkpnt - 1];                     \
  if (!PsIsNumber(a) || !PsIsNumber(b)) return PS_ERR_WRONG_TYPE

// The macro checks the entry count before it forms the references, then both types. If either
// check fails, the stack is left as it was.
errorcode_t PsByteCodeInterpreter::psd_add() {
  PS_BINARY_NUMBERS();
  PsArithmeticStep<PsAddOp>(stk, stkpnt);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_sub() {
  PS_BINARY_NUMBERS();
  PsArithmeticStep<PsSubOp>(stk, stkpnt);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_mul() {
  PS_BINARY_NUMBERS();
  PsArithmeticStep<PsMulOp>(stk, stkpnt);
  return 0;
}

// The result is a Real even for two Integers: 7 and 2 give 3.5, where psd_idiv gives 3.
errorcode_t PsByteCodeInterpreter::psd_div() {
  PS_BINARY_NUMBERS();
  const float y = PsAsFloat(b);
  // The divisor is popped before the zero test, so on PS_ERR_ARITH only the dividend remains. The
  // reference a stays valid, as it names the lower slot.
  --stkpnt;
  if (float_is_zero(y)) return PS_ERR_ARITH;
  a.v.f = PsAsFloat(a) / y;
  a.valtype = IS_REAL;
  return 0;
}

// The deeper operand is the numerator. 1 and 0 give 90 degrees, and -1 and 0 give -90, because
// atan2 returns a signed angle.
errorcode_t PsByteCodeInterpreter::psd_atan() {
  PS_BINARY_NUMBERS();
  const float x = PsAsFloat(a), y = PsAsFloat(b);
  --stkpnt;
  if (float_is_zero(x) && float_is_zero(y)) return PS_ERR_ARITH;
  a.v.f = std::atan2(x, y) * 180.0f / kPi;
  a.valtype = IS_REAL;
  return 0;
}

// The deeper operand is the base, so 2 and 3 give 8.0, stored as a Real.
errorcode_t PsByteCodeInterpreter::psd_exp() {
  PS_BINARY_NUMBERS();
  a.v.f = std::pow(PsAsFloat(a), PsAsFloat(b));
  a.valtype = IS_REAL;
  --stkpnt;
  return 0;
}

// Takes Integers only and truncates toward zero: -7 and 2 give -3.
errorcode_t PsByteCodeInterpreter::psd_idiv() {
  if (!HasEntries(2)) return PS_ERR_STACK_UNDER;
  PsStackEntry& a = stk[stkpnt - 2];
  const PsStackEntry& b = stk[stkpnt - 1];
  if (a.valtype != IS_NUM || b.valtype != IS_NUM) return PS_ERR_WRONG_TYPE;
  const int32_t y = b.v.i;
  --stkpnt;
  if (y == 0) return PS_ERR_ARITH;
  // -2147483648 / -1 overflows, which is undefined in C++, so division by -1 becomes a wrapping
  // negation.
  a.v.i = y == -1 ? WrapNeg(a.v.i) : a.v.i / y;
  return 0;
}

// Two Integers stay an Integer; any Real makes the result a Real, as in 7.5 and 2 giving 1.5. The
// sign follows the dividend: -7 and 3 give -1.
errorcode_t PsByteCodeInterpreter::psd_mod() {
  PS_BINARY_NUMBERS();
  if (a.valtype == IS_NUM && b.valtype == IS_NUM) {
    const int32_t y = b.v.i;
    --stkpnt;
    if (y == 0) return PS_ERR_ARITH;
    // The remainder by -1 is 0 for every dividend, and taking it directly avoids the same overflow
    // as in psd_idiv.
    a.v.i = y == -1 ? 0 : a.v.i % y;
    return 0;
  }
  const float y = PsAsFloat(b);
  --stkpnt;
  if (float_is_zero(y)) return PS_ERR_ARITH;
  a.v.f = std::fmod(PsAsFloat(a), y);
  a.valtype = IS_REAL;
  return 0;
}

#undef PS_BINARY_NUMBERS

// ---- single operand ----

errorcode_t PsByteCodeInterpreter::psd_abs() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  PsStackEntry& x = stk[stkpnt - 1];
  if (x.valtype == IS_REAL) {
    x.v.f = std::fabs(x.v.f);
  } else if (x.v.i < 0) {
    // The most negative Integer wraps to itself and so stays negative.
    x.v.i = WrapNeg(x.v.i);
  }
  return 0;
}

// Works in place and keeps the tag, so a Real stays a Real and an Integer wraps.
errorcode_t PsByteCodeInterpreter::psd_neg() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  PsStackEntry& x = stk[stkpnt - 1];
  if (x.valtype == IS_REAL) {
    x.v.f = -x.v.f;
  } else {
    x.v.i = WrapNeg(x.v.i);
  }
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_round() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  PsStackEntry& x = stk[stkpnt - 1];
  if (x.valtype == IS_REAL) x.v.i = PsRoundReal(x.v.f);
  // The value now occupies the same bytes as an integer, so the tag has to change with it.
  x.valtype = IS_NUM;
  return 0;
}

// A positive count shifts left, a negative one right: 1 and 3 give 8, -16 and -2 give -4.
errorcode_t PsByteCodeInterpreter::psd_bitshift() {
  if (!HasEntries(2)) return PS_ERR_STACK_UNDER;
  PsStackEntry& a = stk[stkpnt - 2];
  const int32_t b = stk[stkpnt - 1].v.i;
  // Only the low eight bits of the magnitude count, so a shift by 256 acts as a shift by 0. The
  // unsigned negation also copes with the most negative count.
  const uint32_t n = (b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b)) & 0xFFu;
  const int32_t x = a.v.i;
  if (b >= 0) {
    // Shifting a 32-bit value by 32 or more is undefined, so those counts are handled apart. The
    // left shift runs unsigned so that bits may pass through the sign position.
    a.v.i = n < 32 ? static_cast<int32_t>(static_cast<uint32_t>(x) << n) : 0;
  } else {
    // A right shift keeps the sign; counts of 32 and more leave 0 or -1.
    a.v.i = n < 32 ? (x >> n) : (x >> 31);
  }
  a.valtype = IS_NUM;
  --stkpnt;
  return 0;
}

namespace {

// The math operators: Reals in float, anything else as an Integer in double; the result is a
// Real. A domain error leaves the operand as it was.
template <typename FloatFn, typename DoubleFn>
errorcode_t MathOp(PsStackEntry& x, bool (*domain_ok)(double), FloatFn on_float, DoubleFn on_double) {
  if (x.valtype == IS_REAL) {
    if (!domain_ok(x.v.f)) return PS_ERR_ARITH;
    x.v.f = on_float(x.v.f);
  } else {
    // A double holds every 32-bit Integer exactly, whereas a float would already round 16777217.
    // Only the result is narrowed.
    const double v = x.v.i;
    if (!domain_ok(v)) return PS_ERR_ARITH;
    x.v.f = static_cast<float>(on_double(v));
    x.valtype = IS_REAL;
  }
  return 0;
}

// Written as a negation, so a NaN passes here and goes on to the function, while Positive turns a
// NaN away.
bool NotNegative(double v) { return !(v < 0.0); }
bool Positive(double v) { return v > 0.0; }

}  // namespace

errorcode_t PsByteCodeInterpreter::psd_sqrt() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  return MathOp(stk[stkpnt - 1], NotNegative, [](float v) { return std::sqrt(v); },
                [](double v) { return std::sqrt(v); });
}

// Base 10, so 1000 gives 3.0. Zero is outside the domain here, unlike for psd_sqrt.
errorcode_t PsByteCodeInterpreter::psd_log() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  return MathOp(stk[stkpnt - 1], Positive, [](float v) { return std::log10(v); },
                [](double v) { return std::log10(v); });
}

errorcode_t PsByteCodeInterpreter::psd_ln() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  return MathOp(stk[stkpnt - 1], Positive, [](float v) { return std::log(v); },
                [](double v) { return std::log(v); });
}

// The operand is in degrees, so 30 gives about 0.5. Integers are computed in float as well, unlike
// in MathOp.
errorcode_t PsByteCodeInterpreter::psd_sin() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  PsStackEntry& x = stk[stkpnt - 1];
  x.v.f = std::sin(PsAsFloat(x) * kPi / 180.0f);
  x.valtype = IS_REAL;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_cos() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  PsStackEntry& x = stk[stkpnt - 1];
  x.v.f = std::cos(PsAsFloat(x) * kPi / 180.0f);
  x.valtype = IS_REAL;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_rand() {
  if (!HasRoom(1)) return PS_ERR_STACK_OVER;
  PsStackEntry& e = stk[stkpnt++];
  e.valtype = IS_NUM;
  // Both bounds are inclusive, so the result is never negative and never 2147483647.
  e.v.i = std::uniform_int_distribution<int32_t>(0, 2147483646)(random_);
  return 0;
}

// ---- comparison ----

namespace {

// Relies on the caller for the entry count. The operands are compared before the lower slot is
// overwritten with the boolean.
errorcode_t CompareOp(PsStackEntry* stk, int& stkpnt, Cmp op) {
  PsStackEntry& a = stk[stkpnt - 2];
  bool result = false;
  const bool comparable = Compare(a, stk[stkpnt - 1], op, &result);
  --stkpnt;
  // Eq and Ne raise no type error for tags that cannot be compared; the ordering operators do,
  // with the upper operand already popped.
  if (!comparable && op != Cmp::Eq && op != Cmp::Ne) return PS_ERR_WRONG_TYPE;
  a.valtype = IS_BOOL;
  a.v.w = result ? 1 : 0;
  return 0;
}

}  // namespace

errorcode_t PsByteCodeInterpreter::psd_eq() { return HasEntries(2) ? CompareOp(stk, stkpnt, Cmp::Eq) : PS_ERR_STACK_UNDER; }
errorcode_t PsByteCodeInterpreter::psd_ne() { return HasEntries(2) ? CompareOp(stk, stkpnt, Cmp::Ne) : PS_ERR_STACK_UNDER; }
errorcode_t PsByteCodeInterpreter::psd_ge() { return HasEntries(2) ? CompareOp(stk, stkpnt, Cmp::Ge) : PS_ERR_STACK_UNDER; }
errorcode_t PsByteCodeInterpreter::psd_gt() { return HasEntries(2) ? CompareOp(stk, stkpnt, Cmp::Gt) : PS_ERR_STACK_UNDER; }
errorcode_t PsByteCodeInterpreter::psd_le() { return HasEntries(2) ? CompareOp(stk, stkpnt, Cmp::Le) : PS_ERR_STACK_UNDER; }
// The deeper entry is the left side: 3 and 5 give true.
errorcode_t PsByteCodeInterpreter::psd_lt() { return HasEntries(2) ? CompareOp(stk, stkpnt, Cmp::Lt) : PS_ERR_STACK_UNDER; }

// ---- logic ----

namespace {

enum class Logic { And, Or, Xor };

errorcode_t LogicOp(PsStackEntry* stk, int& stkpnt, Logic op) {
  PsStackEntry& a = stk[stkpnt - 2];
  const PsStackEntry& b = stk[stkpnt - 1];
  if (a.valtype == IS_BOOL && b.valtype == IS_BOOL) {
    // Booleans are reduced to 0 or 1 first, since a bitwise AND of two different nonzero values
    // could be 0.
    const uint32_t x = a.v.w != 0, y = b.v.w != 0;
    a.v.w = op == Logic::And ? (x & y) : op == Logic::Or ? (x | y) : (x + y == 1);
  } else if (a.valtype == IS_NUM && b.valtype == IS_NUM) {
    // Integers combine bit by bit: 12 and 10 give 8 for And, 14 for Or and 6 for Xor.
    a.v.w = op == Logic::And ? (a.v.w & b.v.w) : op == Logic::Or ? (a.v.w | b.v.w) : (a.v.w ^ b.v.w);
  } else {
    // Leaves both operands on the stack, whereas psd_not drops its operand on the same error.
    return PS_ERR_WRONG_TYPE;
  }
  --stkpnt;
  return 0;
}

}  // namespace

errorcode_t PsByteCodeInterpreter::psd_and() { return HasEntries(2) ? LogicOp(stk, stkpnt, Logic::And) : PS_ERR_STACK_UNDER; }
errorcode_t PsByteCodeInterpreter::psd_or() { return HasEntries(2) ? LogicOp(stk, stkpnt, Logic::Or) : PS_ERR_STACK_UNDER; }
errorcode_t PsByteCodeInterpreter::psd_xor() { return HasEntries(2) ? LogicOp(stk, stkpnt, Logic::Xor) : PS_ERR_STACK_UNDER; }

errorcode_t PsByteCodeInterpreter::psd_not() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  PsStackEntry& x = stk[stkpnt - 1];
  if (x.valtype == IS_BOOL) {
    x.v.w = x.v.w == 0 ? 1 : 0;
  } else if (x.valtype == IS_NUM) {
    // The bitwise complement turns 0 into -1 and 5 into -6, so an Integer is not treated as a
    // truth value.
    x.v.w = ~x.v.w;
  } else {
    --stkpnt;
    return PS_ERR_WRONG_TYPE;
  }
  return 0;
}
