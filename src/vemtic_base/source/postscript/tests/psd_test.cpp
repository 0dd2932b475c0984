/*
 * Exercises the bytecode interpreter's value stack without running a program: each test builds a
 * fresh interpreter in a container, pushes or hand-writes entries and reads them back through the
 * accessors. Accessor index 0 is the oldest entry, stored at PS_STACK_BOTTOM, and stkpnt is the
 * next free slot. Calls report through their return value, 0 for success and a 0x47... code
 * otherwise, so most checks pair that code with proof that the stack did or did not change. Later
 * tests install a variable table or callback handlers in the container, because variable pushes,
 * Reset and system parameters act through it.
 */
#include "vemtic_engine/psd.h"

#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"
#include "vemtic_engine/ps_errors.h"

using PostScript::GenericValue;
using PostScript::GenericValueType;

namespace {

// Implements two callback interfaces at once, so one object shows both which names were reported
// and through which route. The lists keep call order and duplicates; last holds only the newest
// announced value.
struct AccessRecorder : PostScript::VariableAccessCallbackHandler, PostScript::GlodemandRegisteredCallbackHandler {
  void OnVariableAccess(const char* name, const GenericValue&) override { accessed.emplace_back(name); }
  void OnGlodemandRegistered(const char* name, const GenericValue& value) override {
    registered.emplace_back(name);
    last = value;
  }
  std::vector<std::string> accessed;
  std::vector<std::string> registered;
  GenericValue last;
};

struct InterpreterFixture : ContainerFixture {
  PsByteCodeInterpreter& psd() { return *container.GetInterpreter(); }
};

TEST(Interpreter, NewInterpreterIsEmpty) {
  InterpreterFixture f;
  EXPECT_EQ(f.psd().GetStackCount(), 0u);
  EXPECT_EQ(f.psd().GetPc(), -1);
  EXPECT_EQ(f.psd().CheckStackGuards(), 0u);
  std::vector<std::pair<int32_t, int32_t>> calls;
  EXPECT_EQ(f.psd().GetCallStack(calls), 0u);
  // An empty call stack still yields one pair, {-1, -1}, so callers cannot use the size of the
  // vector to tell that nothing is running.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{-1, -1}}));
  // NOPERATION has its handler; codes beyond the table have none.
  auto handler = f.psd().GetHandler(0x7000);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ((f.psd().*handler)(), 0u);
  EXPECT_EQ(f.psd().GetHandler(0x9000), nullptr);
}

TEST(Interpreter, AccessorIndexChecks) {
  InterpreterFixture f;
  f.psd().PushInteger(7);
  // 99 is a marker: the two refused reads must leave it alone, unlike the array reference read
  // further down, which overwrites its output even when it fails.
  int32_t out = 99;
  EXPECT_EQ(f.psd().GetStackInteger(-1, &out), 0x47000014u);
  EXPECT_EQ(f.psd().GetStackInteger(1, &out), 0x47000015u);
  EXPECT_EQ(out, 99);
  EXPECT_EQ(f.psd().GetStackInteger(0, &out), 0u);
  EXPECT_EQ(out, 7);
  uint32_t ref = 5;
  EXPECT_EQ(f.psd().GetStackArrayReference(3, &ref), 0x47000015u);
  EXPECT_EQ(ref, 0u);  // cleared first
  char text[8] = "x";
  EXPECT_EQ(f.psd().FormatStackEntry(4, text, sizeof text, false), 0x47000015u);
  // Entry 0 exists, so this error comes from the missing buffer and not from the index.
  EXPECT_EQ(f.psd().FormatStackEntry(0, nullptr, 8, false), 0x470000a6u);
}

TEST(Interpreter, SettersKeepTagsAndRefuseOthers) {
  InterpreterFixture f;
  PsByteCodeInterpreter& p = f.psd();
  p.PushInteger(1);
  p.PushReal(1.5f);
  p.PushBoolean(0);
  p.PushString("abc");
  // No push exists here for this tag, so the entry is written by hand at the free slot. The
  // pointer moves only on the next line, which makes this entry index 4.
  p.stk[p.stkpnt].valtype = IS_VARREF;  // a variable reference, as CVX_CVN leaves it
  p.stk[p.stkpnt++].v.i = 3;

  // Entry 0 is an integer, so storing a real is refused instead of retagging it; the read below
  // shows the old value 1 survived.
  EXPECT_EQ(p.SetStackReal(0, 2.0f), 0x47000017u);
  int32_t i = 0;
  p.GetStackInteger(0, &i);
  EXPECT_EQ(i, 1);
  // A variable reference accepts an integer, but the entry must stay a reference afterwards and
  // not turn into IS_NUM.
  EXPECT_EQ(p.SetStackInteger(4, 12), 0u);
  uint32_t tag = 0;
  p.GetStackEntryType(4, &tag);
  EXPECT_EQ(tag, static_cast<uint32_t>(IS_VARREF));
  EXPECT_EQ(p.SetStackBoolean(2, true), 0u);
  uint32_t b = 0;
  p.GetStackBoolean(2, &b);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(p.SetStackBoolean(1, true), 0x47000017u);
  EXPECT_EQ(p.SetStackString(3, "hello", 3), 0u);  // at most length - 1 characters
  const char* s = nullptr;
  p.GetStackString(3, &s);
  EXPECT_STREQ(s, "he");
  EXPECT_EQ(p.SetStackString(0, "x", 5), 0x47000017u);
}

TEST(Interpreter, LongTextsAreCut) {
  InterpreterFixture f;
  const std::string long_text(700, 'a');
  f.psd().PushString(long_text.c_str());
  const char* s = nullptr;
  f.psd().GetStackString(0, &s);
  EXPECT_EQ(std::string(s), std::string(639, 'a'));
  // The length argument cannot raise the limit: 5000 is offered for 700 characters, yet 639
  // remain, the same cut as on a push.
  EXPECT_EQ(f.psd().SetStackString(0, long_text.c_str(), 5000), 0u);
  f.psd().GetStackString(0, &s);
  EXPECT_EQ(std::string(s).size(), 639u);
}

TEST(Interpreter, FormatStackEntryByTag) {
  InterpreterFixture f;
  PsByteCodeInterpreter& p = f.psd();
  p.PushInteger(3);
  p.PushBoolean(0);
  p.PushReal(2.25f);
  p.PushString("t");
  // Only the tag is set, because the expected text for this entry is fixed and shows no value.
  p.stk[p.stkpnt].valtype = IS_RESERVED;
  p.stkpnt++;
  p.stk[p.stkpnt].valtype = IS_MATRIX;
  const double m[6] = {1, 2, 3, 4, 5, 6};
  std::copy(m, m + 6, p.stk[p.stkpnt].v.matrix.m);
  p.stkpnt++;
  // An integer is printed like a real, with two decimals in a field of five, so 3 becomes " 3.00".
  char expected_num[32];
  std::snprintf(expected_num, sizeof expected_num, "NUM : %5.2f", 3.0);
  // The matrix is printed by pairs taken from alternate elements: m[0] and m[2], then m[1] and
  // m[3], then m[4] and m[5]. With 1 to 6 stored in order that gives 1 3, 2 4 and 5 6; the 0, 0
  // and 1 closing the groups are not stored elements.
  const std::vector<std::string> expected = {expected_num, "BOOL: false", "NUM :  2.25",
                                             "STR : (t)", "TYPE: undefined",
                                             "MATR: [ 1.00  3.00 0] [ 2.00  4.00 0] [ 5.00  6.00 1]"};
  char text[128];
  for (int k = 0; k < 6; ++k) {
    ASSERT_EQ(p.FormatStackEntry(k, text, sizeof text, false), 0u);
    EXPECT_EQ(std::string(text), expected[k]) << k;
  }
  ASSERT_EQ(p.FormatStackEntry(0, text, sizeof text, true), 0u);
  EXPECT_STREQ(text, "");
  // Five bytes hold four characters and the terminator, so "STR : (t)" is cut to "STR ". The cut
  // is not reported as an error.
  char small[5];
  ASSERT_EQ(p.FormatStackEntry(3, small, sizeof small, false), 0u);
  EXPECT_STREQ(small, "STR ");
}

TEST(Interpreter, NothingIsWrittenOutsideTheStack) {
  InterpreterFixture f;
  PsByteCodeInterpreter& p = f.psd();
  // The pointer now lies one past the last slot, so a push has nowhere to write. It must fail
  // without advancing the pointer, or the next push would land further outside.
  p.stkpnt = PS_STACK_SIZE;
  EXPECT_EQ(p.PushInteger(1), 0x47000015u);
  EXPECT_EQ(p.PushString("x"), 0x47000015u);
  EXPECT_EQ(p.stkpnt, PS_STACK_SIZE);
  p.stkpnt = 0;
  EXPECT_EQ(p.Pop(), 0x47000014u);
  EXPECT_EQ(p.stkpnt, 0);
  // Puts the pointer back at the empty-stack position before the fixture is torn down.
  p.stkpnt = PS_STACK_BOTTOM;
}

TEST(Interpreter, GuardsNoticeUnderAndOverRuns) {
  InterpreterFixture f;
  PsByteCodeInterpreter& p = f.psd();
  // Marks a slot beyond the live area directly, as a runaway write would; the guard check looks at
  // the slots and not at the pointer.
  p.stk[PS_STACK_LIVE_END + 1].valtype = IS_NUM;  // over-run
  EXPECT_EQ(p.CheckStackGuards(), 0x47000015u);
  // The over-run above is still in place, so both guards are damaged here and the changed code
  // proves the order of the checks.
  p.stk[3].valtype = IS_NUM;  // under-run is reported first
  EXPECT_EQ(p.CheckStackGuards(), 0x47000014u);
  // Init restores both guard areas; without it the damage would keep being reported.
  p.Init();
  EXPECT_EQ(p.CheckStackGuards(), 0u);
}

TEST(Interpreter, PushVariableValueByType) {
  VariableTable vt;
  CPSVars* v = vt.table.GetVars();
  // u gets no value below, so its type stays unknown; the end of the test depends on that.
  const int i = vt.Add("i"), r = vt.Add("r"), s = vt.Add("s"), b = vt.Add("b"), a = vt.Add("a"), u = vt.Add("u");
  v->SetInteger(i, -4);
  v->SetReal(r, 1.25f);
  v->SetString(s, "txt");
  v->SetBoolean(b, true);
  // GenericValue(3) is an array of three elements, not the integer 3, for which
  // GenericValue::Integer is used elsewhere.
  v->SetArray(a, GenericValue(3));
  InterpreterFixture f;
  ASSERT_EQ(f.container.SetPSTab(&vt.table), 0u);
  PsByteCodeInterpreter& p = f.psd();
  for (int n : {i, r, s, b, a}) EXPECT_EQ(p.PushVariableValue(n), 0u) << n;
  uint32_t tags[5];
  for (int k = 0; k < 5; ++k) p.GetStackEntryType(k, &tags[k]);
  EXPECT_EQ(std::vector<uint32_t>(tags, tags + 5), (std::vector<uint32_t>{IS_NUM, IS_REAL, IS_STRING, IS_BOOL, IS_ARRAY}));
  int32_t iv;
  p.GetStackInteger(0, &iv);
  EXPECT_EQ(iv, -4);
  uint32_t ref;
  // An array is pushed as the index of its variable, not as a copy of its elements. Converting the
  // entry to a generic value follows that index and finds the three elements.
  p.GetStackArrayReference(4, &ref);
  EXPECT_EQ(ref, static_cast<uint32_t>(a));
  EXPECT_EQ(p.StackEntryToGenericValue(p.Entry(PS_STACK_BOTTOM + 4)).GetArray().Size(), 3u);
  // Pushing a variable also marks its runtime entry as read.
  EXPECT_TRUE(f.container.GetRuntimeVariables()->GetEntry(i)->read);

  // Unknown type: Integer 0, and an error only in strict mode; the stack grows either way.
  EXPECT_EQ(p.PushVariableValue(u), 0u);
  EXPECT_EQ(p.GetStackCount(), 6u);
  // Strict mode changes only the reporting: the push now returns an error and sets the text, but
  // the count still goes from 6 to 7, so the placeholder is there for whatever pops it.
  f.container.SetStrictMode(1);
  EXPECT_EQ(p.PushVariableValue(u), 0x470000f5u);
  EXPECT_EQ(p.GetStackCount(), 7u);
  EXPECT_EQ(f.container.GetErrorText(),
            "Accessing the variable u failed. The variable definition is either missing or incomplete.");
  // An index outside the table is different from an unknown type: nothing is pushed, and the count
  // stays at 7.
  EXPECT_EQ(p.PushVariableValue(-1), 0x4700001bu);
  EXPECT_EQ(p.PushVariableValue(99), 0x4700001bu);
  EXPECT_EQ(p.GetStackCount(), 7u);
}

TEST(Interpreter, OnDemandGlobalBecomesGlobalAndIsReported) {
  VariableTable vt;
  const int g = vt.Add("g", PSVAR_SCOPE_GLOBAL_ON_DEMAND);
  const int local = vt.Add("local", 4);
  vt.table.GetVars()->SetInteger(g, 5);
  vt.table.GetVars()->SetInteger(local, 1);
  InterpreterFixture f;
  f.container.SetPSTab(&vt.table);
  AccessRecorder rec;
  // One call registers the recorder for both of its interfaces, as the two lists filled below
  // show.
  f.container.SetCallbackHandler(&rec);
  EXPECT_EQ(f.psd().PushVariableValue(g), 0u);
  // The first push changes the scope from on-demand to global, and that change is what keeps the
  // second push from announcing the variable again.
  EXPECT_EQ(f.container.GetRuntimeVariables()->GetScope(g), PSVAR_SCOPE_GLOBAL);
  EXPECT_EQ(rec.registered, std::vector<std::string>{"g"});
  EXPECT_EQ(rec.last, GenericValue::Integer(5));
  EXPECT_EQ(rec.accessed, std::vector<std::string>{"g"});
  f.psd().PushVariableValue(g);  // only the first push registers
  // Access to a variable with scope 4 is not reported, so the access list ends with g twice and no
  // "local".
  f.psd().PushVariableValue(local);
  EXPECT_EQ(rec.registered.size(), 1u);
  EXPECT_EQ(rec.accessed, (std::vector<std::string>{"g", "g"}));
}

TEST(Interpreter, GenericValuesInAndOut) {
  InterpreterFixture f;
  PsByteCodeInterpreter& p = f.psd();
  EXPECT_EQ(p.PushGenericValue(GenericValue::Real(0.5f)), 0u);
  EXPECT_EQ(p.PushGenericValue(GenericValue::Integer(9)), 0u);
  EXPECT_EQ(p.PushGenericValue(GenericValue::Boolean(true)), 0u);
  EXPECT_EQ(p.PushGenericValue(GenericValue::String("s")), 0u);
  // Undefined values and arrays have no direct stack form and are refused with the type error; the
  // count below stays at 4.
  EXPECT_EQ(p.PushGenericValue(GenericValue()), 0x47000017u);
  EXPECT_EQ(p.PushGenericValue(GenericValue(2)), 0x47000017u);
  EXPECT_EQ(p.GetStackCount(), 4u);
  const GenericValue expect[] = {GenericValue::Real(0.5f), GenericValue::Integer(9), GenericValue::Boolean(true),
                                 GenericValue::String("s")};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(p.StackEntryToGenericValue(p.Entry(PS_STACK_BOTTOM + k)), expect[k]);
  PsStackEntry reserved{};
  reserved.valtype = IS_RESERVED;
  EXPECT_EQ(p.StackEntryToGenericValue(reserved).GetType(), GenericValueType::Undefined);
}

TEST(Interpreter, ResetInstallsTableAndClearsState) {
  VariableTable vt;
  vt.Add("x");
  vt.table.AppendWord(0x7001);
  vt.table.AppendWord(0x7002);
  InterpreterFixture f;
  PsByteCodeInterpreter& p = f.psd();
  p.PushInteger(1);
  // Together with the integer pushed above, the colour and the queued mouse event give Reset
  // something to clear in the stack, the engine and the container.
  f.engine.setrgbcolor(0, 0, 0);
  f.container.PushMouseEvent(PS_MOUSE_DOWN, 1, 1);
  p.Reset(&vt.table);
  EXPECT_EQ(p.GetStackCount(), 0u);
  EXPECT_EQ(p.GetPc(), -1);
  // The end word equals the number of words appended to the table, here two.
  EXPECT_EQ(p.GetEndWord(), 2);
  EXPECT_EQ(f.container.GetTable(), &vt.table);
  EXPECT_EQ(f.container.GetRuntimeVariables()->GetCount(), 1);
  EXPECT_EQ(f.container.MouseQueueSize(), 0u);
  EXPECT_EQ(f.engine.currentcolor(nullptr), 0x00FFFFFFu);
  p.Reset(nullptr);
  EXPECT_EQ(f.container.GetTable(), nullptr);
}

// Records the mode of each restart request, in call order.
struct OnlineProbe : PsOnlineTerminal {
  int32_t restart_lists(int32_t mode) override {
    modes.push_back(mode);
    return 0;
  }
  std::vector<int32_t> modes;
};

TEST(Interpreter, ResetRestartsTheOnlineLists) {
  VariableTable vt;
  InterpreterFixture f;
  OnlineProbe online;
  f.container.SetPsOnline(&online);
  f.psd().Reset(&vt.table);
  f.psd().Reset(nullptr);
  // Reset with a table asks for mode 0, and Reset without one for mode 1.
  EXPECT_EQ(online.modes, (std::vector<int32_t>{0, 1}));
  // The probe is declared after the fixture and so is destroyed first; detaching it keeps the
  // container from holding a pointer to a dead object.
  f.container.SetPsOnline(nullptr);
}

TEST(Interpreter, CopyStateFromTakesStackAndPc) {
  InterpreterFixture f;
  PsByteCodeInterpreter& p = f.psd();
  p.PushString("keep");
  p.PushReal(3.5f);
  // A second interpreter on the same container, owned by the test. It is initialised first and
  // then takes over the entries of the container's own interpreter.
  PsByteCodeInterpreter copy(&f.container);
  copy.Init();
  copy.CopyStateFrom(p);
  EXPECT_EQ(copy.GetStackCount(), 2u);
  const char* s = nullptr;
  copy.GetStackString(0, &s);
  EXPECT_STREQ(s, "keep");
  float r = 0;
  copy.GetStackReal(1, &r);
  EXPECT_EQ(r, 3.5f);
  EXPECT_EQ(copy.GetPc(), -1);
}

struct SysParams : PostScript::SysParamCallbackHandler {
  void OnSysParamSet(const std::string& name, int32_t value) override { set.push_back(name + "=" + std::to_string(value)); }
  uint32_t OnSysParamGet(const std::string&) override { return 0; }
  std::vector<std::string> set;
};

TEST(Interpreter, SystemParametersGoToTheHostOnlyUnderHostRouting) {
  SysParams params;
  // A plain container never routes to the host.
  InterpreterFixture f;
  f.container.SetCallbackHandler(&params);
  EXPECT_FALSE(f.psd().IsHostRouting());
  f.psd().ReportSysParamSet("brightness", 5);
  EXPECT_TRUE(params.set.empty());

  VemticRuntimeContainer host(nullptr, 10, 10, PostScript::RenderingEngineType::WithoutBackend, nullptr);
  PsByteCodeInterpreter& p = *host.GetInterpreter();
  host.SetCallbackHandler(&params);
  EXPECT_FALSE(p.IsHostRouting());
  // The container type alone is not enough: routing stays off until this option is set.
  host.SetRuntimeOption(1);
  EXPECT_TRUE(p.IsHostRouting());
  p.ReportSysParamSet("brightness", 5);
  EXPECT_EQ(params.set, std::vector<std::string>{"brightness=5"});
  // Routing is still on here, so the unchanged count shows that a report without a handler is
  // simply dropped.
  host.RemoveCallbackHandler(PostScript::CallbackHandlerKind::SysParam);
  p.ReportSysParamSet("volume", 1);
  EXPECT_EQ(params.set.size(), 1u);
}

}  // namespace
