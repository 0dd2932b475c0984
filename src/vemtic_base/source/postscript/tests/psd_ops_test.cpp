// Operators that compute on the operand stack, run through the real run loop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "bytecode_asm.h"

using namespace PsOpcode;

namespace {

// The tag decides which of the value fields counts: CheckTop reads f for a real, s for a text and
// i for the rest, so the other fields may keep their defaults.
struct Expect {
  uint32_t tag;
  int32_t i = 0;
  float f = 0.0f;
  const char* s = nullptr;
};
Expect Int(int32_t v) { return {IS_NUM, v}; }
Expect Real(float v) { return {IS_REAL, 0, v}; }
Expect Bool(bool v) { return {IS_BOOL, v ? 1 : 0}; }
Expect Text(const char* s) { return {IS_STRING, 0, 0.0f, s}; }

struct OpCase {
  const char* name;
  std::function<void(ByteCode&)> code;
  // Result of the whole run, 0 on success. In the failing cases depth and top also pin down which
  // operands the operator had already taken off when it gave up.
  uint32_t rc;
  uint32_t depth;  // live entries afterwards
  Expect top;
};

// The tag check is fatal so that a value is not read through the wrong field. It leaves this
// helper only, and RunCases goes on with the next case. Reals are compared within 1e-4 because
// results such as sin, atan and log are rounded.
void CheckTop(RunFixture& f, const Expect& e, const char* name) {
  const PsStackEntry& top = f.Top();
  ASSERT_EQ(top.valtype, e.tag) << name;
  if (e.tag == IS_REAL) {
    EXPECT_NEAR(top.v.f, e.f, 1e-4) << name;
  } else if (e.tag == IS_STRING) {
    EXPECT_STREQ(top.v.s, e.s) << name;
  } else {
    EXPECT_EQ(top.v.i, e.i) << name;
  }
}

// A new fixture for every case keeps the stack and error state of a failed run away from the next
// one. A wrong depth is fatal here and skips the remaining cases of the table, because the top
// entry could not be trusted to exist.
void RunCases(const std::vector<OpCase>& cases) {
  for (const OpCase& c : cases) {
    RunFixture f;
    ByteCode code;
    c.code(code);
    EXPECT_EQ(f.Run(code), c.rc) << c.name;
    ASSERT_EQ(f.psd().GetStackCount(), c.depth) << c.name;
    if (c.depth > 0) CheckTop(f, c.top, c.name);
  }
}

// The two kinds of error leave different stacks. A wrong operand type (0x47000017) leaves both
// operands in place, depth 2, while a zero divisor (0x47000022) takes the divisor off and leaves
// the dividend, depth 1. For sqrt, log and ln the rejected operand itself stays. IDIV cuts towards
// zero and MOD takes the sign of the dividend: -7 gives -3 and -1, and -3 * 2 - 1 is -7 again.
TEST(StackOperators, ArithmeticTable) {
  // Integer results wrap at 32 bits: INT32_MIN * 3 is -6442450944, and adding 2^32 gives
  // -2147483648, which is INT32_MIN again. For BITSHIFT a count of 33 pushes the bit out, while
  // 256 and INT32_MIN, whose low byte is 0, leave the value as it was; a negative count shifts
  // right and keeps the sign, so -16 by -2 is -4.
  RunCases({
      {"7 2 div", [](ByteCode& b) { b.Num(7).Num(2).Op(DIV); }, 0, 1, Real(3.5f)},
      {"7 2 idiv", [](ByteCode& b) { b.Num(7).Num(2).Op(IDIV); }, 0, 1, Int(3)},
      {"-7 2 idiv", [](ByteCode& b) { b.Num(-7).Num(2).Op(IDIV); }, 0, 1, Int(-3)},
      {"-7 2 mod", [](ByteCode& b) { b.Num(-7).Num(2).Op(MOD); }, 0, 1, Int(-1)},
      {"7.5 2 mod", [](ByteCode& b) { b.Real(7.5f).Num(2).Op(MOD); }, 0, 1, Real(1.5f)},
      {"5 -1 mod", [](ByteCode& b) { b.Num(5).Num(-1).Op(MOD); }, 0, 1, Int(0)},
      {"1 0 div", [](ByteCode& b) { b.Num(1).Num(0).Op(DIV); }, 0x47000022, 1, Int(1)},
      {"1 0 idiv", [](ByteCode& b) { b.Num(1).Num(0).Op(IDIV); }, 0x47000022, 1, Int(1)},
      {"1 0 mod", [](ByteCode& b) { b.Num(1).Num(0).Op(MOD); }, 0x47000022, 1, Int(1)},
      {"1.5 0.0 mod", [](ByteCode& b) { b.Real(1.5f).Real(0.0f).Op(MOD); }, 0x47000022, 1, Real(1.5f)},
      {"max 1 add", [](ByteCode& b) { b.Num(2147483647).Num(1).Op(ADD); }, 0, 1, Int(INT32_MIN)},
      {"min -1 idiv", [](ByteCode& b) { b.Num(INT32_MIN).Num(-1).Op(IDIV); }, 0, 1, Int(INT32_MIN)},
      {"min 3 mul wraps", [](ByteCode& b) { b.Num(INT32_MIN).Num(3).Op(MUL); }, 0, 1, Int(INT32_MIN)},
      {"min 1 sub wraps", [](ByteCode& b) { b.Num(INT32_MIN).Num(1).Op(SUB); }, 0, 1, Int(INT32_MAX)},
      {"1 2.5 add", [](ByteCode& b) { b.Num(1).Real(2.5f).Op(ADD); }, 0, 1, Real(3.5f)},
      {"2.5 1 add", [](ByteCode& b) { b.Real(2.5f).Num(1).Op(ADD); }, 0, 1, Real(3.5f)},
      {"3 2.5 mul", [](ByteCode& b) { b.Num(3).Real(2.5f).Op(MUL); }, 0, 1, Real(7.5f)},
      {"0 1 atan", [](ByteCode& b) { b.Num(0).Num(1).Op(ATAN); }, 0, 1, Real(0.0f)},
      {"1 0 atan", [](ByteCode& b) { b.Num(1).Num(0).Op(ATAN); }, 0, 1, Real(90.0f)},
      {"0 -1 atan", [](ByteCode& b) { b.Num(0).Num(-1).Op(ATAN); }, 0, 1, Real(180.0f)},
      {"-1 0 atan", [](ByteCode& b) { b.Num(-1).Num(0).Op(ATAN); }, 0, 1, Real(-90.0f)},
      {"0 0 atan", [](ByteCode& b) { b.Num(0).Num(0).Op(ATAN); }, 0x47000022, 1, Int(0)},
      {"2 10 exp", [](ByteCode& b) { b.Num(2).Num(10).Op(EXP); }, 0, 1, Real(1024.0f)},
      {"string add", [](ByteCode& b) { b.Str("a").Num(1).Op(ADD); }, 0x47000017, 2, Int(1)},
      {"real idiv", [](ByteCode& b) { b.Real(4.0f).Num(2).Op(IDIV); }, 0x47000017, 2, Int(2)},
      {"2.5 round", [](ByteCode& b) { b.Real(2.5f).Op(ROUND); }, 0, 1, Int(3)},
      {"-2.5 round", [](ByteCode& b) { b.Real(-2.5f).Op(ROUND); }, 0, 1, Int(-3)},
      {"0.499 round", [](ByteCode& b) { b.Real(0.499f).Op(ROUND); }, 0, 1, Int(1)},
      {"huge round saturates", [](ByteCode& b) { b.Real(1e20f).Op(ROUND); }, 0, 1, Int(INT32_MAX)},
      {"nan round", [](ByteCode& b) { b.Real(NAN).Op(ROUND); }, 0, 1, Int(0)},
      {"-5 abs", [](ByteCode& b) { b.Num(-5).Op(ABS); }, 0, 1, Int(5)},
      {"min abs", [](ByteCode& b) { b.Num(INT32_MIN).Op(ABS); }, 0, 1, Int(INT32_MIN)},
      {"-1.5 abs", [](ByteCode& b) { b.Real(-1.5f).Op(ABS); }, 0, 1, Real(1.5f)},
      {"4 neg", [](ByteCode& b) { b.Num(4).Op(NEG); }, 0, 1, Int(-4)},
      {"1 3 bitshift", [](ByteCode& b) { b.Num(1).Num(3).Op(BITSHIFT); }, 0, 1, Int(8)},
      {"-16 -2 bitshift", [](ByteCode& b) { b.Num(-16).Num(-2).Op(BITSHIFT); }, 0, 1, Int(-4)},
      {"1 33 bitshift", [](ByteCode& b) { b.Num(1).Num(33).Op(BITSHIFT); }, 0, 1, Int(0)},
      {"1 256 bitshift", [](ByteCode& b) { b.Num(1).Num(256).Op(BITSHIFT); }, 0, 1, Int(1)},
      {"-1 -40 bitshift", [](ByteCode& b) { b.Num(-1).Num(-40).Op(BITSHIFT); }, 0, 1, Int(-1)},
      {"1 min bitshift", [](ByteCode& b) { b.Num(1).Num(INT32_MIN).Op(BITSHIFT); }, 0, 1, Int(1)},
      {"16 sqrt", [](ByteCode& b) { b.Num(16).Op(PS_SQRT); }, 0, 1, Real(4.0f)},
      {"-1 sqrt", [](ByteCode& b) { b.Num(-1).Op(PS_SQRT); }, 0x47000022, 1, Int(-1)},
      {"100 log", [](ByteCode& b) { b.Num(100).Op(PS_LOG); }, 0, 1, Real(2.0f)},
      {"0 log", [](ByteCode& b) { b.Num(0).Op(PS_LOG); }, 0x47000022, 1, Int(0)},
      {"-1.0 ln", [](ByteCode& b) { b.Real(-1.0f).Op(PS_LN); }, 0x47000022, 1, Real(-1.0f)},
      {"90 sin", [](ByteCode& b) { b.Num(90).Op(SIN); }, 0, 1, Real(1.0f)},
      {"180.0 cos", [](ByteCode& b) { b.Real(180.0f).Op(COS); }, 0, 1, Real(-1.0f)},
      {"add on one entry", [](ByteCode& b) { b.Num(1).Op(ADD); }, 0x47000014, 1, Int(1)},
  });
}

// EQ on reals allows a small difference and GT does not, so 1.0000001 is equal to 1.0 and also
// greater than it. For a text beside a number both EQ and NE give false, whereas GT is a type
// error that has already taken the upper operand off.
TEST(StackOperators, ComparisonAndLogicTable) {
  // AND and XOR work bit by bit on integers: 12 is 1100 and 10 is 1010, which gives 1000 (8) and
  // 0110 (6). NOT of the integer 0 is therefore -1, while NOT of a boolean flips it. An integer
  // and a boolean do not mix, and both stay on the stack.
  RunCases({
      {"1.0 1.0000001 eq", [](ByteCode& b) { b.Real(1.0f).Real(1.0000001f).Op(EQ); }, 0, 1, Bool(true)},
      {"1.0 1.0000001 gt", [](ByteCode& b) { b.Real(1.0f).Real(1.0000001f).Op(GT); }, 0, 1, Bool(false)},
      {"1.0000001 1.0 gt", [](ByteCode& b) { b.Real(1.0000001f).Real(1.0f).Op(GT); }, 0, 1, Bool(true)},
      {"1 1.0 ge", [](ByteCode& b) { b.Num(1).Real(1.0f).Op(GE); }, 0, 1, Bool(true)},
      {"abc abd lt", [](ByteCode& b) { b.Str("abc").Str("abd").Op(LT); }, 0, 1, Bool(true)},
      {"abc 1 eq", [](ByteCode& b) { b.Str("abc").Num(1).Op(EQ); }, 0, 1, Bool(false)},
      {"abc 1 ne", [](ByteCode& b) { b.Str("abc").Num(1).Op(NE); }, 0, 1, Bool(false)},
      {"abc 1 gt", [](ByteCode& b) { b.Str("abc").Num(1).Op(GT); }, 0x47000017, 1, Text("abc")},
      {"1 1 ne", [](ByteCode& b) { b.Num(1).Num(1).Op(NE); }, 0, 1, Bool(false)},
      {"true 1 eq", [](ByteCode& b) { b.Bool(true).Num(1).Op(EQ); }, 0, 1, Bool(false)},
      {"-1 1 lt signed", [](ByteCode& b) { b.Num(-1).Num(1).Op(LT); }, 0, 1, Bool(true)},
      {"true false and", [](ByteCode& b) { b.Bool(true).Bool(false).Op(AND); }, 0, 1, Bool(false)},
      {"true false or", [](ByteCode& b) { b.Bool(true).Bool(false).Op(OR); }, 0, 1, Bool(true)},
      {"true true xor", [](ByteCode& b) { b.Bool(true).Bool(true).Op(XOR); }, 0, 1, Bool(false)},
      {"12 10 and", [](ByteCode& b) { b.Num(12).Num(10).Op(AND); }, 0, 1, Int(8)},
      {"12 10 xor", [](ByteCode& b) { b.Num(12).Num(10).Op(XOR); }, 0, 1, Int(6)},
      {"0 not", [](ByteCode& b) { b.Num(0).Op(NOT); }, 0, 1, Int(-1)},
      {"false not", [](ByteCode& b) { b.Bool(false).Op(NOT); }, 0, 1, Bool(true)},
      {"1 true and", [](ByteCode& b) { b.Num(1).Bool(true).Op(AND); }, 0x47000017, 2, Bool(true)},
      {"string not", [](ByteCode& b) { b.Num(5).Str("x").Op(NOT); }, 0x47000017, 1, Int(5)},
  });
}

// ROLL by 1 turns 1 2 3 into 3 1 2, and by -1 into 2 3 1. The step count is reduced modulo the
// entry count: INT32_MAX is 3 * 715827882 + 1, so it acts like one step.
TEST(StackOperators, StackManipulationTable) {
  // A count that reaches below the bottom gives 0x47000014 and a negative one 0x47000016, and in
  // both cases the operator's own arguments stay on the stack. INT32_MAX as a COPY count checks
  // that the depth test holds at the largest value. A successful INDEX replaces its argument, so 7
  // 8 9 1 still has four entries.
  RunCases({
      {"a b c 3 1 roll", [](ByteCode& b) { b.Num(1).Num(2).Num(3).Num(3).Num(1).Op(ROLL); }, 0, 3, Int(2)},
      {"a b c 3 -1 roll", [](ByteCode& b) { b.Num(1).Num(2).Num(3).Num(3).Num(-1).Op(ROLL); }, 0, 3, Int(1)},
      {"roll by max steps", [](ByteCode& b) { b.Num(1).Num(2).Num(3).Num(3).Num(INT32_MAX).Op(ROLL); }, 0, 3, Int(2)},
      {"roll deeper than stack", [](ByteCode& b) { b.Num(1).Num(5).Num(1).Op(ROLL); }, 0x47000014, 3, Int(1)},
      {"roll negative count", [](ByteCode& b) { b.Num(1).Num(-2).Num(1).Op(ROLL); }, 0x47000016, 3, Int(1)},
      {"count empty", [](ByteCode& b) { b.Op(COUNT); }, 0, 1, Int(0)},
      {"clear count", [](ByteCode& b) { b.Num(1).Num(2).Op(CLEAR).Op(COUNT); }, 0, 1, Int(0)},
      {"1 2 2 copy", [](ByteCode& b) { b.Num(1).Num(2).Num(2).Op(COPY); }, 0, 4, Int(2)},
      {"0 copy", [](ByteCode& b) { b.Num(1).Num(0).Op(COPY); }, 0, 1, Int(1)},
      {"copy beyond bottom", [](ByteCode& b) { b.Num(1).Num(3).Op(COPY); }, 0x47000014, 2, Int(3)},
      {"copy max count", [](ByteCode& b) { b.Num(1).Num(INT32_MAX).Op(COPY); }, 0x47000014, 2, Int(INT32_MAX)},
      {"7 8 9 1 index", [](ByteCode& b) { b.Num(7).Num(8).Num(9).Num(1).Op(INDEX); }, 0, 4, Int(8)},
      {"index beyond bottom", [](ByteCode& b) { b.Num(7).Num(1).Op(INDEX); }, 0x47000014, 2, Int(1)},
      {"index negative", [](ByteCode& b) { b.Num(7).Num(-1).Op(INDEX); }, 0x47000016, 2, Int(-1)},
      {"exch", [](ByteCode& b) { b.Str("left").Num(2).Op(EXCH); }, 0, 2, Text("left")},
      {"dup string", [](ByteCode& b) { b.Str("twice").Op(DUP); }, 0, 2, Text("twice")},
      {"pop empty", [](ByteCode& b) { b.Op(POP); }, 0x47000014, 0, Int(0)},
      {"type of real", [](ByteCode& b) { b.Real(1.0f).Op(TYPE); }, 0, 1, Text("REAL")},
      {"type of bool", [](ByteCode& b) { b.Bool(true).Op(TYPE); }, 0, 1, Text("BOOL")},
  });
}

// Mixes texts with a number so that the tag has to travel with its value when ROLL moves an entry.
// Three steps down over four entries is the same as one step up.
TEST(StackOperators, RollKeepsTextsOfEveryEntry) {
  RunFixture f;
  ByteCode b;
  b.Str("a").Str("b").Num(3).Str("d").Num(4).Num(-3).Op(ROLL);
  ASSERT_EQ(f.Run(b), 0u);
  // a b 3 d, rolled down by 3 steps of 4: d a b 3
  EXPECT_STREQ(f.Top(3).v.s, "d");
  EXPECT_STREQ(f.Top(2).v.s, "a");
  EXPECT_STREQ(f.Top(1).v.s, "b");
  EXPECT_EQ(f.Top(0).v.i, 3);
}

TEST(StackOperators, PushesStopAtTheTopOfTheStack) {
  RunFixture f;
  // Pushes forever: push, then jump back with LOOP.
  ByteCode loop;
  // Loop start as a word position; the distance for LOOP is counted from here.
  const int top = loop.Here();
  loop.Op(LOOP_BEGIN).Num(7);
  // Reserves the push of the distance, which is unknown until LOOP's own position is known. With
  // two words per push, LOOP_BEGIN is word 0 and LOOP is word 5, so 5 is filled in.
  const int slot = loop.NumSlot();
  loop.Patch(slot, loop.Here() - top);  // LOOP's own position less the loop start
  loop.Op(LOOP);
  EXPECT_EQ(f.Run(loop), 0x47000015u);
  // PS_STACK_LIVE_END is itself a usable entry, hence the + 1. The stack has to be exactly full:
  // the push that failed may not count.
  EXPECT_EQ(f.psd().GetStackCount(), static_cast<uint32_t>(PS_STACK_LIVE_END + 1 - PS_STACK_BOTTOM));
  EXPECT_EQ(f.psd().CheckStackGuards(), 0u);
}

TEST(StackOperators, PushMatrixAndArrayAndBoolean) {
  RunFixture f;
  ByteCode b;
  b.Op(PUSH_m);
  // The six elements follow PUSH_m as integer words. -1 is stored as 0xFFFFFFFF and has to be read
  // as signed, or m[3] would come back as 4294967295.0.
  for (int32_t v : {1, 0, 0, -1, 5, 6}) b.Word(static_cast<uint32_t>(v));
  b.Op(PUSH_array).Word(12).Op(PUSH_b).Word(1);
  ASSERT_EQ(f.Run(b), 0u);
  EXPECT_EQ(f.Top().valtype, static_cast<uint32_t>(IS_BOOL));
  EXPECT_EQ(f.Top(1).valtype, static_cast<uint32_t>(IS_ARRAY));
  EXPECT_EQ(f.Top(1).v.w, 12u);
  ASSERT_EQ(f.Top(2).valtype, static_cast<uint32_t>(IS_MATRIX));
  EXPECT_EQ(f.Top(2).v.matrix.m[3], -1.0);
  EXPECT_EQ(f.Top(2).v.matrix.m[5], 6.0);
}

TEST(StackOperators, OperandWordsBeyondTheCodeEndTheRun) {
  // Each of these needs at least one operand word. As the sole word of the code it has none, so
  // the run has to stop with 0x47000018 before anything is pushed.
  for (uint32_t op : {PUSH_num, PUSH_s, PUSH_m, PUSH_f, PROC_NAME, EXIT}) {
    RunFixture f;
    ByteCode b;
    b.Op(op);
    EXPECT_EQ(f.Run(b), 0x47000018u) << std::hex << op;
    EXPECT_EQ(f.psd().GetStackCount(), 0u);
  }
}

// After a run, a single operator reads its operand words from the table the container holds
// now, not from the code of the last run.
TEST(StackOperators, SingleOperatorReadsTheCurrentTable) {
  RunFixture f;
  ByteCode first;
  // Word 0 pushes 5 and word 2 pushes 6, with the operands in words 1 and 3; the two POPs leave
  // the stack empty for the checks below.
  first.Op(PUSH_num).Word(5).Op(PUSH_num).Word(6).Op(POP).Op(POP);
  ASSERT_EQ(f.Run(first), 0u);
  ByteCode second;
  second.Op(PUSH_num);  // its operand word is missing
  // Just the container learns of the new table; the interpreter gets no Load or Reset. Had it kept
  // the code of the first run, the operator at word 0 would push 5 instead of failing.
  f.container.SetPSTab(&second.table);
  f.psd().pc = 0;
  EXPECT_EQ(f.psd().ExecuteOperator(nullptr, PUSH_num), 0x47000018u);
  EXPECT_EQ(f.psd().GetStackCount(), 0u);
  f.container.SetPSTab(&first.table);
  // The second push of the first table, whose operand 6 is word 3. The operator leaves the
  // position on that operand word, so 3 is expected below and not 4.
  f.psd().pc = 2;
  ASSERT_EQ(f.psd().ExecuteOperator(nullptr, PUSH_num), 0u);
  EXPECT_EQ(f.Top().v.i, 6);
  EXPECT_EQ(f.psd().GetPc(), 3);
}

}  // namespace
