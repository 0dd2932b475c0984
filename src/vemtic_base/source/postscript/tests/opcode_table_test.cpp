// The opcode table as a whole: which opcodes reach a handler, which fail as unknown by design,
// the names of handlers shared by several opcodes, opcodes that share a name but not a
// behaviour, and every handler against operand stacks that a damaged program may leave.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bytecode_asm.h"
#include "vemtic_engine/PSVars.h"

using namespace PsOpcode;

namespace {

// Compile-time tokens and the two operators that the run-time code must never contain: their
// slots keep the unknown-operator handler.
const std::set<uint32_t> kUnknownByDesign = {
    0x7701, 0x7724,                                                  // IFELSE, RUN
    0x8000, 0x8006, 0x8007, 0x8009, 0x8016, 0x8017, 0x8018, 0x801A,  // comment tokens
    0x8200, 0x8201, 0x8202, 0x8203, 0x8204, 0x8211, 0x8213,          // values, brackets
    0x8220, 0x8221, 0x8222, 0x8223, 0x8224, 0x8225, 0x8226, 0x8229, 0x8230,
    0x8300, 0x8400, 0x8401, 0x8998,
};

// Handlers without a name of their own: the trace shows them as unknown all the same.
const std::set<uint32_t> kUnnamedHandlers = {0x7118, 0x7714, 0x7911};

TEST(OpcodeTable, EveryOperatorReachesAHandler) {
  RunFixture f;
  const auto unknown = f.psd().GetHandler(0x6FFF);
  const std::vector<uint32_t> opcodes = DefinedOpcodes();
  EXPECT_EQ(opcodes.size(), 294u);
  EXPECT_EQ(std::set<uint32_t>(opcodes.begin(), opcodes.end()).size(), opcodes.size()) << "an opcode listed twice";
  int handled = 0;
  for (uint32_t op : opcodes) {
    const bool has_handler = !(f.psd().GetHandler(op) == unknown);
    const std::string name = f.psd().GetOperatorName(op);
    if (kUnknownByDesign.count(op)) {
      EXPECT_FALSE(has_handler) << std::hex << op << " must fail as unknown";
      EXPECT_EQ(name, "unknown_function") << std::hex << op;
    } else {
      EXPECT_TRUE(has_handler) << std::hex << op << " (" << CPSTab::GetMnemonic(op) << ") has no handler";
      if (kUnnamedHandlers.count(op)) {
        EXPECT_EQ(name, "unknown_function") << std::hex << op;
      } else {
        EXPECT_NE(name, "unknown_function") << std::hex << op;
      }
    }
    if (has_handler) ++handled;
  }
  EXPECT_EQ(handled + kUnknownByDesign.size(), opcodes.size());
}

TEST(OpcodeTable, NamesBelongToTheHandlerOfEachOpcode) {
  RunFixture f;
  const struct {
    uint32_t opcode;
    const char* name;
  } cases[] = {
      {0x7410, "def"},          {0x7414, "def"},          {0x7415, "def"},
      {0x7411, "store"},        {0x7412, "store"},        {0x7103, "push_s"},
      {0x7107, "push_s"},       {0x7718, "cvn"},          {0x7719, "cvn_glodemand"},
      {0x7A03, "currentmatrix"}, {0x7A0E, "currentmatrix_nlw"}, {0x7045, "currentcolor"},
      {0x7046, "setcolor"},     {0x7A01, "identmatrix1"}, {0x7A02, "identmatrix0"},
      {0x7B0E, "showpage"},     {0x7A0A, "concat"},       {0x7919, "gradient_set"},
      {0x7500, "string"},       {0x7074, "splitstring"},  {0x7920, "setdash"},
      {0x7060, "mousedown"},    {0x7105, "push_v"},       {0x8301, "curveto_optimised"},
      {0x7714, "unknown_function"}, {0x7911, "unknown_function"}, {0x7118, "unknown_function"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.psd().GetOperatorName(c.opcode), c.name) << std::hex << c.opcode;
  EXPECT_EQ(PsByteCodeInterpreter::GetErrFuncName(0x7415), "DEF");
  EXPECT_EQ(PsByteCodeInterpreter::GetErrFuncName(0x7714), "CVX_CVN");
}

// Opcodes that share a name run different handlers.
TEST(OpcodeTable, SharedNamesKeepTheirOwnBehaviour) {
  struct Case {
    const char* name;
    std::function<void(ByteCode&, int var)> code;
    const char* variable;  // checked afterwards (null: none)
    int32_t value;
    uint32_t scope;
    uint32_t depth;
    int32_t top;  // Integer on top when depth > 0
  };
  auto push_by_name = [](ByteCode& b, const char* name) {
    b.table.AppendWord(0x7107);
    b.table.AddStringConstant(name, true, true);
  };
  const std::vector<Case> cases = {
      {"DEF by index", [](ByteCode& b, int v) { b.Num(7).Num(v).Op(0x7410); }, "known", 7, PSVAR_SCOPE_GLOBAL, 0, 0},
      {"DEF by name adds the variable", [](ByteCode& b, int) { b.Str("fresh").Num(8).Op(0x7414); }, "fresh", 8, 0xFFFFFFFF, 0, 0},
      {"on-demand DEF of a new name", [](ByteCode& b, int) { b.Str("lazy").Num(9).Op(0x7415); }, "lazy", 9, PSVAR_SCOPE_GLOBAL, 0, 0},
      {"on-demand DEF keeps an existing value", [](ByteCode& b, int v) { b.Num(v).Num(9).Op(0x7415); }, "known", 41, PSVAR_SCOPE_GLOBAL, 0, 0},
      {"STORE value then index", [](ByteCode& b, int v) { b.Num(5).Num(v).Op(0x7411); }, "known", 5, PSVAR_SCOPE_GLOBAL, 0, 0},
      {"STORE index then value", [](ByteCode& b, int v) { b.Num(v).Num(6).Op(0x7412); }, "known", 6, PSVAR_SCOPE_GLOBAL, 0, 0},
      {"variable pushed by name", [&](ByteCode& b, int) { push_by_name(b, "known"); }, nullptr, 0, 0, 1, 41},
      {"CVN and CVN_GLODEMAND name the same variable",
       [](ByteCode& b, int) { b.Str("known").Op(0x7718).Str("known").Op(0x7719).Op(0x7200); }, nullptr, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    RunFixture f;
    ByteCode b;
    int known = -1;
    b.table.GetVars()->Add("known", &known);
    b.table.GetVars()->SetScope(known, PSVAR_SCOPE_GLOBAL, false);
    b.table.GetVars()->SetInteger(known, 41);
    c.code(b, known);
    EXPECT_EQ(f.Run(b), 0u) << c.name;
    EXPECT_EQ(f.recorder.errors.size(), 0u) << c.name;
    ASSERT_EQ(f.psd().GetStackCount(), c.depth) << c.name;
    if (c.depth > 0) {
      EXPECT_EQ(f.Top().valtype, IS_NUM) << c.name;
      const int32_t expected = std::string(c.name).rfind("CVN", 0) == 0 ? 2 * known : c.top;
      EXPECT_EQ(f.Top().v.i, expected) << c.name;
    }
    if (c.variable) {
      CPSVars* vars = f.container.GetRuntimeVariables();
      const int index = vars->FindIndex(c.variable);
      ASSERT_GE(index, 0) << c.name;
      EXPECT_EQ(vars->GetInteger(index), c.value) << c.name;
      if (c.scope != 0xFFFFFFFF) {
        EXPECT_EQ(vars->GetScope(index), c.scope) << c.name;
      }
    }
  }
}

// Whatever a damaged program leaves on the stack, no handler reaches outside the live area and
// none crashes: each one runs once on an empty stack, on a full one, and on stacks of every kind
// of entry with values that are out of any range.
TEST(OpcodeTable, NoHandlerLeavesTheLiveAreaOnBadStacks) {
  struct Fill {
    const char* name;
    uint32_t tag;
    int32_t word;
    int count;  // -1: fill the live area
  };
  const Fill fills[] = {
      {"empty", IS_NUM, 0, 0},
      {"full of integers", IS_NUM, 3, -1},
      {"huge integers", IS_NUM, 0x7FFFFFFF, 8},
      {"negative integers", IS_NUM, -1, 8},
      {"small integers", IS_NUM, 2, 8},
      {"texts", IS_STRING, 0, 8},
      {"matrices", IS_MATRIX, 0, 8},
      {"bad array references", IS_ARRAY, 123456, 8},
      {"negative variable references", IS_VARREF, -3, 8},
      {"reserved entries", IS_RESERVED, 0, 8},
      {"unknown tags", 99, 1, 8},
  };
  RunFixture f;
  ByteCode b;
  b.table.AppendWord(NOPERATION);
  for (int k = 0; k < 8; ++k) b.table.AppendWord(0xFFFFFFF0u + k);  // inline words out of every range
  f.Load(b);
  PsByteCodeInterpreter& p = f.psd();
  const auto unknown = p.GetHandler(0x6FFF);
  for (uint32_t op : DefinedOpcodes()) {
    if (p.GetHandler(op) == unknown) continue;
    if (op == QUIT || op == COPYPAGE) continue;  // end the run or wait for a frame
    for (const Fill& fill : fills) {
      p.Init();
      const int count = fill.count < 0 ? PS_STACK_LIVE_END + 1 - PS_STACK_BOTTOM : fill.count;
      for (int k = 0; k < count; ++k) {
        PsStackEntry& e = p.stk[PS_STACK_BOTTOM + k];
        e.valtype = fill.tag;
        if (fill.tag == IS_STRING) {
          std::memset(e.v.s, 'x', PS_STACK_TEXT_SIZE);  // no terminator
        } else if (fill.tag == IS_MATRIX) {
          for (double& m : e.v.matrix.m) m = 0.0;
        } else {
          e.v.i = fill.word;
        }
      }
      p.stkpnt = PS_STACK_BOTTOM + count;
      p.pc = 0;
      p.ExecuteOperator(&b.table, op);
      EXPECT_GE(p.stkpnt, PS_STACK_BOTTOM) << std::hex << op << " on " << fill.name;
      EXPECT_LE(p.stkpnt, PS_STACK_LIVE_END + 1) << std::hex << op << " on " << fill.name;
      EXPECT_EQ(p.CheckStackGuards(), 0u) << std::hex << op << " on " << fill.name;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
