// The run loop's own cases of the hottest opcodes against the opcode table: every program runs
// once with them and once with every word sent through the table handlers, and both runs must
// end alike (result, pc, stack, call and repeat depth, what the host heard).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bytecode_asm.h"

using namespace PsOpcode;

namespace {

// What a run leaves behind and what the host heard of it, copied into plain values because the
// interpreter is gone once RunOnce() returns. Two of these are compared field by field, so a field
// added here also needs its line in ExpectSamePaths().
struct Outcome {
  errorcode_t rc = 0;
  int32_t pc = 0;
  int32_t call_depth = 0;
  int32_t repeat_depth = 0;
  std::vector<std::string> stack;
  std::vector<uint32_t> errors;
  std::vector<int32_t> positions;
  int pauses = 0;
  int completions = 0;
};

// Turns a stack entry into text so that whole stacks compare as vectors and a mismatch prints
// readably. The type number comes first, which keeps a boolean and an integer holding the same
// word apart.
std::string Describe(const PsStackEntry& e) {
  std::string out = std::to_string(e.valtype) + ":";
  // strnlen stops at the size of the text buffer, so a text that fills it without a terminator is
  // not read past its end.
  if (e.valtype == IS_STRING) return out + std::string(e.v.s, strnlen(e.v.s, PS_STACK_TEXT_SIZE));
  if (e.valtype == IS_MATRIX) {
    for (double m : e.v.matrix.m) out += std::to_string(m) + ",";
    return out;
  }
  return out + std::to_string(e.v.w);
}

// A block counted by REPEAT: count, the distance, REPEAT_BEGIN, the body, the distance, REPEAT.
void Repeat(ByteCode& b, int32_t count, const std::function<void(ByteCode&)>& body) {
  b.Num(count);
  const int first = b.NumSlot();
  const int begin = b.Here();
  b.Op(REPEAT_BEGIN);
  body(b);
  const int second = b.NumSlot();
  const int end = b.Here();
  b.Op(REPEAT);
  // Both distances are the number of words from REPEAT_BEGIN to REPEAT, known only once the body
  // is written, hence the slots. A body of one Num takes two words and the second distance two
  // more, so 5 goes into both.
  b.Patch(first, end - begin);
  b.Patch(second, end - begin);
}

struct PathCase {
  const char* name;
  std::function<void(ByteCode&)> code;
  bool continue_after_error = false;
  int32_t start = -1;
  uint32_t end = 0xFFFFFFFFu;
  int resumes = 0;  // runs again after a halt
};

Outcome RunOnce(const PathCase& c, bool inlined) {
  // Each run gets a new fixture and a newly built program, so nothing of one run reaches the
  // other; the dispatch flag is the only difference between them.
  RunFixture f;
  f.psd().SetInlineDispatch(inlined);
  f.recorder.continue_after_error = c.continue_after_error;
  ByteCode code;
  c.code(code);
  f.Load(code);
  Outcome out;
  out.rc = f.psd().StartOrResumeInterpret(c.start, c.end);
  // A run that is over must not be started again, so the loop also stops as soon as IsHalted() is
  // false. rc keeps the result of the last part.
  for (int k = 0; k < c.resumes && f.psd().IsHalted(); ++k) out.rc = f.psd().StartOrResumeInterpret(c.start, c.end);
  out.pc = f.psd().GetPc();
  out.call_depth = f.psd().GetCallDepth();
  out.repeat_depth = f.psd().GetRepeatDepth();
  // The stack pointer names the next free entry, so the entries in use end just below it.
  for (int k = PS_STACK_BOTTOM; k < f.psd().GetStackPointer(); ++k) out.stack.push_back(Describe(f.psd().Entry(k)));
  out.errors = f.recorder.errors;
  out.positions = f.recorder.positions;
  out.pauses = f.recorder.pauses;
  out.completions = f.recorder.completions;
  return out;
}

void ExpectSamePaths(const PathCase& c) {
  // The table run is the reference, so the cases need no expected values of their own. EXPECT
  // rather than ASSERT shows every field that differs, under the name of the case.
  const Outcome table = RunOnce(c, false);
  const Outcome inlined = RunOnce(c, true);
  EXPECT_EQ(inlined.rc, table.rc) << c.name;
  EXPECT_EQ(inlined.pc, table.pc) << c.name;
  EXPECT_EQ(inlined.call_depth, table.call_depth) << c.name;
  EXPECT_EQ(inlined.repeat_depth, table.repeat_depth) << c.name;
  EXPECT_EQ(inlined.stack, table.stack) << c.name;
  EXPECT_EQ(inlined.errors, table.errors) << c.name;
  EXPECT_EQ(inlined.positions, table.positions) << c.name;
  EXPECT_EQ(inlined.pauses, table.pauses) << c.name;
  EXPECT_EQ(inlined.completions, table.completions) << c.name;
}

// Each inlined opcode on an empty stack, then on operands of the wrong type.
void Refusals(ByteCode& b) {
  // Going past errors, each of these is tried in turn; otherwise the run is over at POP, the first
  // of them.
  for (uint32_t op : {POP, DUP, EXCH, ADD, SUB, MUL, IF, ELSE_BEGIN, LOOP, REPEAT_BEGIN, REPEAT}) b.Op(op);
  // CLEAR drops whatever a refused ADD left behind, so the next line starts from an empty stack.
  b.Bool(true).Num(1).Op(ADD).Op(CLEAR);
  b.Str("text").Real(1.0f).Op(SUB).Op(CLEAR);
  b.Num(1).Op(REPEAT).Op(CLEAR);
}

TEST(DispatchPaths, InlinedOpcodesEndAsTheTableHandlers) {
  const std::vector<PathCase> cases = {
      {"arithmetic and stack operators",
       [](ByteCode& b) {
         // Worked through: 7 + 3 - 2 = 8, times 5 is 40, plus 1.5 is 41.5, times 0.25 is 10.375.
         // Integer pairs and mixed pairs both get their turn.
         b.Num(7).Num(3).Op(ADD).Num(2).Op(SUB).Num(5).Op(MUL).Real(1.5f).Op(ADD).Real(0.25f).Op(MUL);
         // All three results lie outside the range of int32_t, where the two paths could most
         // easily part.
         b.Num(INT32_MAX).Num(1).Op(ADD).Num(INT32_MIN).Num(3).Op(MUL).Num(INT32_MIN).Num(1).Op(SUB);
         b.Str("left").Str("right").Op(EXCH).Op(DUP).Bool(false).Op(DUP).Op(POP);
         b.Word(PUSH_b).Word(1).Word(PUSH_array).Word(4).Word(PUSH_i_hide).Word(9).Word(PUSH_VarIndex).Word(2);
         b.Op(NOPERATION).Op(LOOP_BEGIN);
       }},
      {"counted blocks, nested, of zero, negative and real counts",
       [](ByteCode& b) {
         // The running total under the blocks: each outer round adds 3 and its inner block takes 1
         // away three times, so it is back at 0 after all 50 rounds.
         b.Num(0);
         Repeat(b, 50, [](ByteCode& r) {
           r.Num(3).Op(ADD);
           Repeat(r, 3, [](ByteCode& q) { q.Num(1).Op(SUB); });
         });
         Repeat(b, 0, [](ByteCode& r) { r.Num(99); });
         Repeat(b, -4, [](ByteCode& r) { r.Num(5); });
         // Laid out by hand because Repeat() takes an integer count and this one is 2.6.
         b.Real(2.6f);
         const int first = b.NumSlot();
         const int begin = b.Here();
         b.Op(REPEAT_BEGIN).Num(8);
         const int second = b.NumSlot();
         const int end = b.Here();
         b.Op(REPEAT);
         b.Patch(first, end - begin);
         b.Patch(second, end - begin);
       }},
      {"conditions and jumps",
       [](ByteCode& b) {
         b.Bool(false);
         const int skip = b.NumSlot();
         const int at = b.Here();
         b.Op(IF).Num(111);
         // The distance of IF counts from the word after it: Num(111) is two words, Here() is at +
         // 3, and the slot gets 2.
         b.Patch(skip, b.Here() - 1 - at);
         b.Bool(true).Num(0).Op(IF).Num(5);
         b.Num(2).Op(ELSE_BEGIN).Num(99);
         b.Num(100000).Op(LOOP).Num(6);
       }},
      {"refusals reported and gone past", Refusals, true},
      {"the first refusal ends the run", Refusals, false},
      {"a full stack",
       [](ByteCode& b) {
         // Each round also needs a free entry for the distance in front of REPEAT, not just for
         // the 1 it leaves.
         Repeat(b, 499, [](ByteCode& r) { r.Num(1); });
         b.Bool(true).Bool(false).Op(DUP).Real(1.0f).Num(2).Op(POP).Op(DUP).Num(3).Op(EXCH).Op(ADD);
       },
       true},
      {"no twentieth repeat counter",
       [](ByteCode& b) {
         // A std::function, because the lambda has to call itself by name. nest(b, 20) wraps
         // Num(42) in twenty blocks of two rounds.
         std::function<void(ByteCode&, int)> nest = [&](ByteCode& r, int k) {
           if (k == 0) {
             r.Num(42);
             return;
           }
           Repeat(r, 2, [&](ByteCode& q) { nest(q, k - 1); });
         };
         nest(b, 20);
       },
       true},
      {"an operand beyond the code", [](ByteCode& b) { b.Num(1).Num(2).Op(ADD).Word(PUSH_num); }, true},
      {"jumps to the far end",
       [](ByteCode& b) {
         // Added to a pc above 0, this distance no longer fits in int32_t.
         b.Num(1).Num(INT32_MAX).Op(ELSE_BEGIN);
       }},
      {"a backward jump out of the code", [](ByteCode& b) { b.Bool(false).Num(-50).Op(IF); }},
      {"a run that ends inside a counted block",
       [](ByteCode& b) { Repeat(b, 1000, [](ByteCode& r) { r.Num(1).Num(2).Op(ADD).Op(POP); }); }, false, 0, 9},
      {"a jump past the end of the run", [](ByteCode& b) { b.Num(4).Op(ELSE_BEGIN).Num(1).Num(2).Num(3); }, false, 0, 4},
      {"a procedure past the end of the run",
       [](ByteCode& b) {
         // GOTO takes the index of a word, not a distance. Here that is 6: two words for the
         // target, GOTO, two for Num(10) and QUIT, which puts the procedure behind the end of 5.
         const int target = b.NumSlot();
         b.Op(GOTO).Num(10).Op(QUIT);
         b.Patch(target, b.Here());
         b.Num(2).Op(ADD).Num(3).Op(RETURN);
       },
       false, 0, 5},
      {"a run from the middle",
       [](ByteCode& b) { b.Num(1).Num(2).Op(ADD).Num(4).Op(MUL).Op(DUP); }, false, 2, 8},
      {"inlined opcodes inside a procedure and after its return",
       [](ByteCode& b) {
         const int target = b.NumSlot();
         b.Op(GOTO).Num(10).Op(MUL).Op(QUIT);
         b.Patch(target, b.Here());
         Repeat(b, 4, [](ByteCode& r) { r.Num(2).Op(ADD); });
         b.Num(3).Op(RETURN);
       }},
      {"a STACK breakpoint halts the loop and the run resumes",
       [](ByteCode& b) {
         // Three rounds meet STACK three times; the limit of 5 resumes leaves room, and RunOnce()
         // stops asking once the run is no longer halted.
         Repeat(b, 3, [](ByteCode& r) { r.Num(1).Op(STACK).Num(2).Op(ADD); });
       },
       false, -1, 0xFFFFFFFFu, 5},
  };
  for (const PathCase& c : cases) ExpectSamePaths(c);
}

// A run whose range ends where it starts still runs its first word, and only then ends.
TEST(DispatchPaths, TheFirstWordRunsEvenAtTheEndOfItsRange) {
  for (bool inlined : {false, true}) {
    RunFixture f;
    f.psd().SetInlineDispatch(inlined);
    ByteCode code;
    code.Num(1).Num(2).Num(3);
    f.Load(code);
    // Num(2) occupies words 2 and 3, so the pc ends at 4, already past the end of the range. One
    // entry on the stack shows that neither Num(1) nor Num(3) ran.
    ASSERT_EQ(f.psd().StartOrResumeInterpret(2, 2), 0u);
    ASSERT_EQ(f.psd().GetStackCount(), 1u) << inlined;
    EXPECT_EQ(f.Top().v.i, 2) << inlined;
    EXPECT_EQ(f.psd().GetPc(), 4) << inlined;
    EXPECT_EQ(f.recorder.completions, 1) << inlined;
  }
}

// The switch of the test programs: a fresh interpreter starts with the loop's own cases unless
// the program asked for table dispatch.
TEST(DispatchPaths, NewInterpretersFollowTheDefault) {
  // Only the presence of the variable counts, not its value, so the test holds in both kinds of
  // test run.
  RunFixture f;
  EXPECT_EQ(f.psd().IsInlineDispatch(), std::getenv("VEMTIC_PS_TABLE_DISPATCH") == nullptr);
}

}  // namespace
