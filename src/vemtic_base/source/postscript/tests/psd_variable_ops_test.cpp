/*
 * Exercises the operators that push, look up, store and index runtime variables, and those that
 * read mouse and key events. Most tests call a handler directly instead of running byte code: Load
 * sets the operands, the handler runs, and its return code and the remaining Stack() are compared.
 * VariableFixture supplies a container with a loaded table of variables, whose values last from
 * one Load to the next within a test. Two tests cover the lock on that table, once against another
 * thread and once within the same thread.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "psd_ops_fixture.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/ps_opcodes.h"

namespace {

using O = Operand;
using PostScript::GenericValue;

// Keeps the names in order of arrival, so a variable reported twice would show up as a second
// entry.
struct Announcements : PostScript::GlodemandRegisteredCallbackHandler {
  void OnGlodemandRegistered(const char* name, const GenericValue&) override { names.emplace_back(name); }
  std::vector<std::string> names;
};

// A project with a few variables loaded into the container.
struct VariableFixture : OpsFixture {
  VariableFixture() {
    number = vars.Add("number");
    text = vars.Add("text");
    list = vars.Add("list");
    lazy = vars.Add("lazy", PSVAR_SCOPE_GLOBAL_ON_DEMAND);
    vars.table.GetVars()->SetInteger(number, 17);
    vars.table.GetVars()->SetString(text, "hello");
    vars.table.GetVars()->SetInteger(lazy, 0);
    GenericValue array(3);
    array.GetArray().At(0) = GenericValue::Integer(5);
    array.GetArray().At(1) = GenericValue::Real(1.5f);
    array.GetArray().At(2) = GenericValue::String("x");
    vars.table.GetVars()->SetArray(list, array);
    // Taken before the two pushes are appended, so the opcodes lie at code_start and code_start +
    // 2, with their inline indexes one word further. The index 999 belongs to no variable.
    code_start = vars.table.GetWordCount();
    vars.table.AppendWordPair(PsOpcode::PUSH_v, static_cast<uint32_t>(number));
    vars.table.AppendWordPair(PsOpcode::PUSH_v, 999);
    EXPECT_EQ(container.SetPSTab(&vars.table), 0u);
    EXPECT_EQ(container.SetCallbackHandler(&seen), 0u);
  }
  CPSVars& rt() { return *container.GetRuntimeVariables(); }
  Announcements seen;  // declared before the table and the container's use of it ends
  VariableTable vars;
  int number = -1, text = -1, list = -1, lazy = -1;
  int code_start = 0;
};

TEST(VariableAccess, PushByInlineIndex) {
  VariableFixture f;
  f.Load({});
  f.psd().pc = f.code_start;
  EXPECT_EQ(f.psd().psd_push_v(), 0u);
  // A successful push leaves pc on the inline index, the last word of the instruction; a failed
  // one leaves it on the opcode.
  EXPECT_EQ(f.psd().pc, f.code_start + 1);
  EXPECT_EQ(f.Stack(), (std::vector<O>{O::Int(17)}));
  f.psd().pc = f.code_start + 2;
  EXPECT_NE(f.psd().psd_push_v(), 0u);
  EXPECT_EQ(f.psd().pc, f.code_start + 2) << "pc stays on a failed push";
  EXPECT_EQ(f.Stack().size(), 1u);
}

TEST(VariableAccess, CvnAndElements) {
  VariableFixture f;
  using P = PsByteCodeInterpreter;
  struct Row {
    const char* what;
    P::Handler op;
    std::vector<Operand> in;
    errorcode_t rc;
    std::vector<Operand> out;
  };
  // A name that cvn does not know stays on the stack as text and is no error. Reading text outside
  // its range gives 0 without an error, and a high byte is read unsigned, 0xC3 and not a negative
  // number. Refused stores and lookups keep their operands, whereas get on a boolean replaces both
  // with Integer 0. In the last row the string sits where psd_store_index_first expects the index.
  const Row rows[] = {
      {"cvn name", &P::psd_cvn, {O::Str("text")}, 0, {O::Int(f.text)}},
      {"cvn unknown", &P::psd_cvn, {O::Str("nope")}, 0, {O::Str("nope")}},
      {"cvn reference", &P::psd_cvn, {O::Ref(f.number)}, 0, {O::Int(17)}},
      {"cvn integer", &P::psd_cvn, {O::Int(3)}, 0x470000f5, {O::Int(3)}},
      {"cvn negative reference", &P::psd_cvn, {O::Ref(-1)}, 0x470000f5, {O::Ref(-1)}},
      {"get text", &P::psd_get, {O::Str("AB"), O::Int(1)}, 0, {O::Int(66)}},
      {"get text high byte", &P::psd_get, {O::Str("\xC3\xA9"), O::Int(0)}, 0, {O::Int(0xC3)}},
      {"get text outside field", &P::psd_get, {O::Str("AB"), O::Int(5000)}, 0, {O::Int(0)}},
      {"get text negative", &P::psd_get, {O::Str("AB"), O::Int(-1)}, 0, {O::Int(0)}},
      {"get boolean", &P::psd_get, {O::Bool(true), O::Int(0)}, 0x47000016, {O::Int(0)}},
      {"get array integer", &P::psd_get, {O::Arr(f.list), O::Int(0)}, 0, {O::Int(5)}},
      {"get array real", &P::psd_get, {O::Arr(f.list), O::Int(1)}, 0, {O::Real(1.5f)}},
      {"get array text", &P::psd_get, {O::Arr(f.list), O::Int(2)}, 0, {O::Str("x")}},
      {"store matrix", &P::psd_store, {O::Matrix(), O::Int(f.number)}, 0x47000017, {O::Matrix(), O::Int(f.number)}},
      {"store index first, bad index", &P::psd_store_index_first, {O::Str("x"), O::Int(1)}, 0x470000f5,
       {O::Str("x"), O::Int(1)}},
  };
  for (const Row& r : rows) {
    f.Load(r.in);
    EXPECT_EQ((f.psd().*r.op)(), r.rc) << r.what;
    EXPECT_EQ(f.Stack(), r.out) << r.what;
  }
  // An element outside the array: the array operation's error, Integer 0 left.
  f.Load({O::Arr(f.list), O::Int(50)});
  EXPECT_NE(f.psd().psd_get(), 0u);
  EXPECT_EQ(f.Stack(), (std::vector<O>{O::Int(0)}));
}

TEST(VariableAccess, PutAndStore) {
  VariableFixture f;
  f.Load({O::Arr(f.list), O::Int(1), O::Int(42)});
  EXPECT_EQ(f.psd().psd_put(), 0u);
  EXPECT_TRUE(f.Stack().empty());
  EXPECT_EQ(TargetRuntime::GetArrayElement(f.list, 1, &f.rt()).GetInteger(), 42);

  f.Load({O::Str("stored"), O::Int(f.text)});
  EXPECT_EQ(f.psd().psd_store(), 0u);
  EXPECT_STREQ(f.rt().GetString(f.text), "stored");
  // The index lies below the value here, the reverse of psd_store. The variable held Integer 17
  // and takes the Real as it is.
  f.Load({O::Int(f.number), O::Real(2.5f)});
  EXPECT_EQ(f.psd().psd_store_index_first(), 0u);
  EXPECT_EQ(f.rt().GetReal(f.number), 2.5f);
  EXPECT_TRUE(f.Stack().empty());

  // The on-demand global becomes a global and is reported once.
  f.Load({O::Int(9), O::Int(f.lazy)});
  EXPECT_EQ(f.psd().psd_store(), 0u);
  EXPECT_EQ(f.rt().GetScope(f.lazy), PSVAR_SCOPE_GLOBAL);
  EXPECT_EQ(f.rt().GetInteger(f.lazy), 9);
  f.Load({O::Int(10), O::Int(f.lazy)});
  EXPECT_EQ(f.psd().psd_store(), 0u);
  // The second store met a variable whose scope was already global, so no second report followed.
  EXPECT_EQ(f.seen.names, (std::vector<std::string>{"lazy"}));
}

// The PS task and the host's threads share the runtime variables: an operator that reads or
// writes them waits while a host thread holds the table.
TEST(VariableAccess, OperatorsWaitWhileAHostThreadHoldsTheTable) {
  using P = PsByteCodeInterpreter;
  struct Case {
    const char* name;
    errorcode_t (P::*op)();
    std::vector<O> operands;
  };
  VariableFixture f;
  const Case cases[] = {
      {"def", &P::psd_def, {O::Int(5), O::Int(f.number)}},
      {"store", &P::psd_store, {O::Str("held"), O::Int(f.text)}},
      {"put", &P::psd_put, {O::Arr(f.list), O::Int(0), O::Int(6)}},
      {"cvn", &P::psd_cvn, {O::Str("number")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.ExpectWaitsWhileTableHeld(c.op, c.operands);
  }
  // The operators waited and then finished: the values they were given have arrived in the table.
  EXPECT_EQ(f.rt().GetInteger(f.number), 5);
  EXPECT_STREQ(f.rt().GetString(f.text), "held");
  EXPECT_EQ(TargetRuntime::GetArrayElement(f.list, 0, &f.rt()).GetInteger(), 6);
}

// A change the PS task reports while it holds the table reaches a host handler that reads the
// table on the same thread, without waiting.
TEST(VariableAccess, AReportedChangeMayReadTheTableOnTheSameThread) {
  struct Reader : PostScript::VariableCallbackHandler {
    void OnVariableChanged(const char* name, const GenericValue&) override {
      // A timeout of 0 does not wait, so this succeeds only if the lock can be taken again by the
      // thread that already holds it. The lock is given back just when it was taken, to keep the
      // two calls paired.
      taken = container->TakeVariableTableLock(0) == 0;
      if (taken) container->GiveVariableTableLock();
      names.emplace_back(name);
    }
    RuntimeContainer* container = nullptr;
    bool taken = false;
    std::vector<std::string> names;
  };
  VariableFixture f;
  Reader reader;
  reader.container = &f.container;
  ASSERT_EQ(f.container.SetCallbackHandler(&reader), 0u);
  f.Load({O::Int(23), O::Int(f.number)});
  EXPECT_EQ(f.psd().psd_store(), 0u);
  EXPECT_EQ(reader.names, (std::vector<std::string>{"number"}));
  EXPECT_TRUE(reader.taken);
  // reader is declared after f and destroyed before it, so the container must let go of the
  // handler first.
  f.container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::Variable);
}

TEST(VariableAccess, PackName) {
  // Characters fill each word from the high byte down, four to a word, with zeros behind a short
  // name: the E of ABCDE gives 0x45000000. Beyond eight characters the rest is dropped, here IJ.
  struct Row {
    const char* text;
    uint32_t first, second;
  } rows[] = {{"HOME", 0x484F4D45, 0}, {"ABCDE", 0x41424344, 0x45000000}, {"", 0, 0},
              {"ABCDEFGHIJ", 0x41424344, 0x45464748}};
  for (const Row& r : rows) {
    // Starting at 1 shows that both words are written even for the empty text.
    uint32_t a = 1, b = 1;
    PsByteCodeInterpreter::PackName8(r.text, &a, &b);
    EXPECT_EQ(a, r.first) << r.text;
    EXPECT_EQ(b, r.second) << r.text;
  }
}

TEST(VariableAccess, ArrayTypeErrorText) {
  OpsFixture f;
  f.psd().FormatArrayTypeError(IS_STRING, IS_NUM, "levels");
  EXPECT_EQ(f.container.GetErrorText(), "Array levels has type STRI but DINT was expected.");
  // The 60-character name is replaced by a fixed wording and not cut, and type 99 is shown as
  // undefined.
  f.psd().FormatArrayTypeError(IS_REAL, 99, std::string(60, 'n').c_str());
  EXPECT_EQ(f.container.GetErrorText(), "Array with unknown name has type REAL but undefined was expected.");
}

TEST(InputEvents, PressesReleasesAndKeys) {
  OpsFixture f;  // 640 x 480
  f.Load({});
  EXPECT_EQ(f.psd().psd_mousedown(), 0u);
  EXPECT_EQ(f.Stack(), (std::vector<O>{O::Bool(false)}));

  ASSERT_EQ(f.container.PushMouseEvent(513, 10, 20), 0u);
  ASSERT_EQ(f.container.PushMouseEvent(513, 30, 40), 0u);
  ASSERT_EQ(f.container.PushMouseEvent(514, 50, 60), 0u);
  f.Load({});
  EXPECT_EQ(f.psd().psd_mouseup(), 0u) << "a press at the front hides the release";
  EXPECT_EQ(f.psd().psd_mousedown(), 0u);
  EXPECT_EQ(f.psd().psd_mousedown(), 0u);
  EXPECT_EQ(f.psd().psd_mousedown(), 0u) << "the release is not a press";
  EXPECT_EQ(f.psd().psd_mouseup(), 0u);
  // Events come out in the order they went in, and an operator that does not match the front event
  // pushes false and leaves it there. The y coordinate is turned over against the height of 480:
  // 480 - 20 = 460, 480 - 40 = 440 and 480 - 60 = 420.
  EXPECT_EQ(f.Stack(), (std::vector<O>{O::Bool(false), O::Int(10), O::Int(460), O::Bool(true), O::Int(30),
                                       O::Int(440), O::Bool(true), O::Bool(false), O::Int(50), O::Int(420),
                                       O::Bool(true)}));

  ASSERT_EQ(f.container.PushKey(200), 0u);
  f.Load({});
  EXPECT_EQ(f.psd().psd_keypressed(), 0u);
  EXPECT_EQ(f.psd().psd_keypressed(), 0u);
  // The second call finds no key left and pushes false alone, without a code below it.
  EXPECT_EQ(f.Stack(), (std::vector<O>{O::Int(200), O::Bool(true), O::Bool(false)}));
}

}  // namespace
