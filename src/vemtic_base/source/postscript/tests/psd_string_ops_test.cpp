/*
 * Table-driven checks of the interpreter's string, conversion and variable operators. Each row
 * loads operands, calls one handler through a member pointer and compares the return code and the
 * whole remaining stack, so the tables also pin down what a refused operator leaves behind. The
 * string tests need only a bare fixture, while the variable tests first load a table of variables
 * and procedures into the container. The last test runs some of the same operators with no such
 * table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_component/msg_put.h"
#include "psd_ops_fixture.h"
#include "psd_text.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"

namespace {

using O = Operand;
using Handler = PsByteCodeInterpreter::Handler;

// One row: in and out list the stack from bottom to top, so the last operand is the one the
// operator sees first. An rc of 0 is success; in the string and conversion tables a refused row
// repeats its input in out.
struct Case {
  const char* what;
  Handler op;
  std::vector<Operand> in;
  errorcode_t rc;
  std::vector<Operand> out;
};

// The rows share one fixture, so variables and strict mode carry over from row to row, while Load
// has to replace the stack for the comparison of the whole stack to hold. EXPECT lets the
// remaining rows run after a failure, and the row's text identifies it.
void RunCases(OpsFixture& f, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    f.Load(c.in);
    EXPECT_EQ((f.psd().*c.op)(), c.rc) << c.what;
    EXPECT_EQ(f.Stack(), c.out) << c.what;
  }
}

// Strings stop at 639 bytes, so 600 leaves room for 39: an append of 39 fits exactly and one of
// 100 is cut.
const std::string k600(600, 'a');
// 100 bytes of two-byte characters: the cut must not split one.
const std::string k100Umlauts = [] {
  std::string s;
  // Each pass adds one two-byte character, which makes every even offset a character boundary.
  // After 601 bytes there is room for 38 more, that is 19 whole characters.
  for (int i = 0; i < 50; ++i) s += "\xC3\xBC";
  return s;
}();

// The accepted length for string is 0 to 639; 640 and -1 return an error and keep the operand. An
// overlong strcat is no error: it returns 0 with the text cut. An integer operand of strcat is a
// character code, so 100 appends "d".
TEST(StringOperators, TextBuilding) {
  OpsFixture f;
  using P = PsByteCodeInterpreter;
  RunCases(f, {
      {"3 string", &P::psd_stringps, {O::Int(3)}, 0, {O::Str("   ")}},
      {"0 string", &P::psd_stringps, {O::Int(0)}, 0, {O::Str("")}},
      {"639 string", &P::psd_stringps, {O::Int(639)}, 0, {O::Str(std::string(639, ' '))}},
      {"640 string refused", &P::psd_stringps, {O::Int(640)}, 0x47000016, {O::Int(640)}},
      {"-1 string refused", &P::psd_stringps, {O::Int(-1)}, 0x47000016, {O::Int(-1)}},
      {"strcat", &P::psd_strcat, {O::Str("ab"), O::Str("cd")}, 0, {O::Str("abcd")}},
      {"strcat integer", &P::psd_strcat, {O::Str("abc"), O::Int(100)}, 0, {O::Str("abcd")}},
      {"strcat full ascii", &P::psd_strcat, {O::Str(k600), O::Str(std::string(100, 'b'))}, 0,
       {O::Str(k600 + std::string(39, 'b'))}},
      {"strcat full utf8", &P::psd_strcat, {O::Str(k600 + "a"), O::Str(k100Umlauts)}, 0,
       {O::Str(k600 + "a" + k100Umlauts.substr(0, 38))}},
      {"strcat exactly 639", &P::psd_strcat, {O::Str(k600), O::Str(std::string(39, 'c'))}, 0,
       {O::Str(k600 + std::string(39, 'c'))}},
      {"product", &P::psd_product, {}, 0, {O::Str("QTX1 Display")}},
      {"languagelevel", &P::psd_languagelevel, {O::Int(1)}, 0, {O::Int(1), O::Int(3)}},
  });
}

// Lengths and positions count UTF-8 characters, not bytes: the seven bytes of the first row give
// 5. A four-byte sequence makes the whole length 0, and strdelpos leaves invalid text as it was. A
// successful search pushes the rest, the match, the part before it and true; a miss keeps the text
// and adds false.
TEST(StringOperators, MeasuringCuttingSearching) {
  OpsFixture f;
  using P = PsByteCodeInterpreter;
  RunCases(f, {
      {"length utf8", &P::psd_length, {O::Str("Gr\xC3\xBC\xC3\x9F" "e")}, 0, {O::Int(5)}},
      {"length 4-byte", &P::psd_length, {O::Str("a\xF0\x9F\x98\x80")}, 0, {O::Int(0)}},
      {"length empty", &P::psd_length, {O::Str("")}, 0, {O::Int(0)}},
      {"length of boolean", &P::psd_length, {O::Bool(true)}, 0, {O::Int(1)}},
      {"length of array without table", &P::psd_length, {O::Arr(2)}, 0, {O::Int(0)}},
      {"search found", &P::psd_search, {O::Str("hello world"), O::Str(" ")}, 0,
       {O::Str("world"), O::Str(" "), O::Str("hello"), O::Bool(true)}},
      {"search missing", &P::psd_search, {O::Str("abc"), O::Str("x")}, 0, {O::Str("abc"), O::Bool(false)}},
      {"search empty seek", &P::psd_search, {O::Str("abc"), O::Str("")}, 0,
       {O::Str("abc"), O::Str(""), O::Str(""), O::Bool(true)}},
      {"search integer", &P::psd_search, {O::Str("a-b"), O::Int('-')}, 0,
       {O::Str("b"), O::Str("-"), O::Str("a"), O::Bool(true)}},
      {"search at end", &P::psd_search, {O::Str("abc"), O::Str("bc")}, 0,
       {O::Str(""), O::Str("bc"), O::Str("a"), O::Bool(true)}},
      {"strget utf8", &P::psd_strget, {O::Str("h\xC3\xA9llo"), O::Int(1)}, 0, {O::Str("\xC3\xA9")}},
      {"strget past end", &P::psd_strget, {O::Str("abc"), O::Int(5)}, 0, {O::Str("")}},
      {"strget negative", &P::psd_strget, {O::Str("abc"), O::Int(-1)}, 0, {O::Str("")}},
      {"strdelpos", &P::psd_strdelpos, {O::Str("h\xC3\xA9llo"), O::Int(1)}, 0, {O::Str("hllo")}},
      {"strdelpos past end", &P::psd_strdelpos, {O::Str("abc"), O::Int(3)}, 0, {O::Str("abc")}},
      {"strdelpos invalid utf8", &P::psd_strdelpos, {O::Str("a\xFF" "b"), O::Int(0)}, 0, {O::Str("a\xFF" "b")}},
  });
}

// In these rows 0x47000016 answers a bad value, such as a boolean of 2 or radix 2, and 0x47000017
// a bad operand type. cvi drops the fraction except just below the next whole number: 2.9999 gives
// 2, but 2.99999 gives 3. Too large a real ends at INT32_MAX.
TEST(StringOperators, Conversions) {
  OpsFixture f;
  using P = PsByteCodeInterpreter;
  // cvs and cvrs demand a string on top of the stack, but nothing of its content survives in the
  // result.
  const O buf = O::Str("xxxxxxxxxxxxxxxxxxxxxxxx");
  RunCases(f, {
      {"cvs integer", &P::psd_cvs, {O::Int(12), buf}, 0, {O::Str("12")}},
      {"cvs negative", &P::psd_cvs, {O::Int(-7), buf}, 0, {O::Str("-7")}},
      {"cvs reference", &P::psd_cvs, {O::Ref(4), buf}, 0, {O::Str("4")}},
      {"cvs real", &P::psd_cvs, {O::Real(1.5f), buf}, 0, {O::Str("1.50")}},
      {"cvs true", &P::psd_cvs, {O::Bool(true), buf}, 0, {O::Str("true")}},
      {"cvs false", &P::psd_cvs, {O::Bool(false), buf}, 0, {O::Str("false")}},
      {"cvs string", &P::psd_cvs, {O::Str("as is"), buf}, 0, {O::Str("as is")}},
      {"cvs bad boolean", &P::psd_cvs, {O::Raw(IS_BOOL, 2), buf}, 0x47000016, {O::Raw(IS_BOOL, 2), buf}},
      {"cvs matrix", &P::psd_cvs, {O::Matrix(), buf}, 0x47000017, {O::Matrix(), buf}},
      {"cvs no buffer", &P::psd_cvs, {O::Int(1), O::Int(2)}, 0x47000017, {O::Int(1), O::Int(2)}},
      {"cvrs 16", &P::psd_cvrs, {O::Int(255), O::Int(16), buf}, 0, {O::Str("FF")}},
      {"cvrs -1 16", &P::psd_cvrs, {O::Int(-1), O::Int(16), buf}, 0, {O::Str("FFFFFFFF")}},
      {"cvrs 10", &P::psd_cvrs, {O::Int(-255), O::Int(10), buf}, 0, {O::Str("-255")}},
      {"cvrs 2", &P::psd_cvrs, {O::Int(255), O::Int(2), buf}, 0x47000016, {O::Int(255), O::Int(2), buf}},
      {"cvrs real", &P::psd_cvrs, {O::Real(1), O::Int(10), buf}, 0x47000017, {O::Real(1), O::Int(10), buf}},
      {"cvi text", &P::psd_cvi, {O::Str("42")}, 0, {O::Int(42)}},
      {"cvi text prefix", &P::psd_cvi, {O::Str("4x")}, 0, {O::Int(4)}},
      {"cvi 2.9999", &P::psd_cvi, {O::Real(2.9999f)}, 0, {O::Int(2)}},
      {"cvi 2.5", &P::psd_cvi, {O::Real(2.5f)}, 0, {O::Int(2)}},
      {"cvi 2.99999", &P::psd_cvi, {O::Real(2.99999f)}, 0, {O::Int(3)}},
      {"cvi -2.99999", &P::psd_cvi, {O::Real(-2.99999f)}, 0, {O::Int(-3)}},
      {"cvi huge", &P::psd_cvi, {O::Real(1e20f)}, 0, {O::Int(INT32_MAX)}},
      {"cvi reference kept", &P::psd_cvi, {O::Ref(9)}, 0, {O::Ref(9)}},
      {"cvi boolean", &P::psd_cvi, {O::Bool(true)}, 0x47000017, {O::Bool(true)}},
      {"cvr integer", &P::psd_cvr, {O::Int(-3)}, 0, {O::Real(-3.0f)}},
      {"cvr text", &P::psd_cvr, {O::Str("2.25")}, 0, {O::Real(2.25f)}},
      {"cvr reference", &P::psd_cvr, {O::Ref(5)}, 0, {O::Real(5.0f)}},
      {"cvr matrix", &P::psd_cvr, {O::Matrix()}, 0x47000017, {O::Matrix()}},
  });
}

TEST(StringOperators, BoundedCopy) {
  char field[8];
  // With no zero byte in the field beforehand, a terminator found by the string comparisons must
  // come from the copy.
  std::memset(field, 'z', sizeof field);
  // The field size wins over the count: eight bytes hold seven characters and the terminator, and
  // cutting the text still returns 0.
  EXPECT_EQ(my_strncpy_s(field, sizeof field, "abcdefghij", 100), 0);
  EXPECT_STREQ(field, "abcdefg");
  // Here the count of 3 is the smallest limit, and the terminator must land right after it, over
  // the earlier text.
  EXPECT_EQ(my_strncpy_s(field, sizeof field, "abcdef", 3), 0);
  EXPECT_STREQ(field, "abc");
  EXPECT_EQ(my_strncpy_s(field, sizeof field, "ab", 100), 0);
  EXPECT_STREQ(field, "ab");
}

// A project with variables and one procedure, loaded into the container.
struct VariableOps : OpsFixture {
  VariableOps() {
    vars.Add("MXpageSwitched");
    counter = vars.Add("counter");
    list = vars.Add("list");
    // These words give the procedures below some code to point into: offset 2 is still inside it,
    // offset 3 is just past the end.
    vars.table.AppendWords(0x7000, 0x7000, 0x7000);
    vars.table.AddProcedure("draw", 2);
    vars.table.AddProcedure("beyond", 3);
    // A fatal assertion needs a function returning void, so a constructor can only use EXPECT.
    EXPECT_EQ(container.SetPSTab(&vars.table), 0u);
  }
  CPSVars& rt() { return *container.GetRuntimeVariables(); }
  VariableTable vars;
  int counter = -1;
  int list = -1;
};

// cvx turns a procedure name into its code offset. A name that is unknown, or whose offset lies
// past the code, gives -1 with return code 0. cvn also finds variables and pushes a reference for
// them.
TEST(VariableOperators, CvxAndCvn) {
  VariableOps f;
  using P = PsByteCodeInterpreter;
  RunCases(f, {
      {"cvx known", &P::psd_cvx, {O::Str("draw")}, 0, {O::Int(2)}},
      {"cvx past the code", &P::psd_cvx, {O::Str("beyond")}, 0, {O::Int(-1)}},
      {"cvx unknown", &P::psd_cvx, {O::Str("nothing")}, 0, {O::Int(-1)}},
      {"cvn variable", &P::psd_cvx_cvn, {O::Str("counter")}, 0, {O::Ref(f.counter)}},
      {"cvn procedure", &P::psd_cvx_cvn, {O::Str("draw")}, 0, {O::Int(2)}},
  });
  // Strict mode changes only the return code: the unknown name is still replaced by -1 on the
  // stack.
  f.container.SetStrictMode(1);
  RunCases(f, {
      {"strict cvx unknown", &P::psd_cvx, {O::Str("nothing")}, 0x4700007d, {O::Int(-1)}},
      {"strict cvn unknown", &P::psd_cvx_cvn, {O::Str("nothing")}, 0x4700007d, {O::Int(-1)}},
  });
}

// The value lies below the variable index. The same variable takes an integer, a real, a string, a
// boolean and finally an array in turn, so each def must replace the type as well as the value.
TEST(VariableOperators, DefStoresByType) {
  VariableOps f;
  using P = PsByteCodeInterpreter;
  const int c = f.counter;
  f.Load({O::Int(-8), O::Int(c)});
  EXPECT_EQ(f.psd().psd_def(), 0u);
  EXPECT_EQ(f.rt().GetInteger(c), -8);
  f.Load({O::Real(2.5f), O::Int(c)});
  EXPECT_EQ(f.psd().psd_def(), 0u);
  EXPECT_EQ(f.rt().GetReal(c), 2.5f);
  f.Load({O::Str("text"), O::Int(c)});
  EXPECT_EQ(f.psd().psd_def(), 0u);
  EXPECT_STREQ(f.rt().GetString(c), "text");
  f.Load({O::Bool(true), O::Int(c)});
  EXPECT_EQ(f.psd().psd_def(), 0u);
  EXPECT_EQ(f.rt().GetType(c), static_cast<uint32_t>(PSVAR_BOOLEAN));
  EXPECT_TRUE(f.Stack().empty());
  RunCases(f, {{"def matrix", &P::psd_def, {O::Matrix(), O::Int(c)}, 0x47000017, {O::Matrix(), O::Int(c)}}});

  // An array value is copied into the target variable.
  f.Load({O::Int(4), O::Int(f.list)});
  // array takes the length 4 and the index of the target, and leaves an operand that names the
  // variable rather than holding its elements.
  EXPECT_EQ(f.psd().psd_array(), 0u);
  EXPECT_EQ(f.Stack(), (std::vector<O>{O::Arr(f.list)}));
  EXPECT_EQ(TargetRuntime::ArrayLength(f.list, &f.rt()), 4u);
  f.Load({O::Arr(f.list)});
  EXPECT_EQ(f.psd().psd_length(), 0u);
  EXPECT_EQ(f.Stack(), (std::vector<O>{O::Int(4)}));
  f.Load({O::Arr(f.list), O::Int(c)});
  EXPECT_EQ(f.psd().psd_def(), 0u);
  EXPECT_EQ(TargetRuntime::ArrayLength(c, &f.rt()), 4u);
}

// The named form expects the target below the value, the reverse of plain def.
TEST(VariableOperators, NamedDefAddsTheVariableOnce) {
  VariableOps f;
  const int before = f.rt().GetCount();
  for (int pass = 0; pass < 3; ++pass) {
    f.Load({O::Str("fresh"), O::Int(pass)});
    EXPECT_EQ(f.psd().psd_def_named(), 0u);
    EXPECT_TRUE(f.Stack().empty());
  }
  EXPECT_EQ(f.rt().GetCount(), before + 1) << "one variable however often the DEF runs";
  int fresh = f.rt().FindIndex("fresh");
  // Fatal, because the next line uses the result as an index.
  ASSERT_GE(fresh, 0);
  EXPECT_EQ(f.rt().GetInteger(fresh), 2);
  // An integer in place of the name is taken as the index of an existing variable.
  f.Load({O::Int(f.counter), O::Int(11)});
  EXPECT_EQ(f.psd().psd_def_named(), 0u);
  EXPECT_EQ(f.rt().GetInteger(f.counter), 11);
}

// def consumes both operands even though it fails, and array still pushes its array operand along
// with the error. cvx treats the name as merely unknown.
TEST(VariableOperators, WithoutVariableTable) {
  OpsFixture f;
  using P = PsByteCodeInterpreter;
  RunCases(f, {
      {"def", &P::psd_def, {O::Int(1), O::Int(0)}, 0x470000f5, {}},
      {"def array", &P::psd_def, {O::Arr(1), O::Int(0)}, 0x470000f5, {}},
      {"array", &P::psd_array, {O::Int(3), O::Int(0)}, 0x470000f5, {O::Arr(0)}},
      {"cvx", &P::psd_cvx, {O::Str("x")}, 0, {O::Int(-1)}},
  });
}

}  // namespace
