// Message, time, sound, query and pointer operators.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "display_std_lib/clock.h"
#include "psd_sys_fixture.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_callbacks.h"

namespace {

using O = Operand;
using P = PsByteCodeInterpreter;

// One row of a table test. `in` and `out` list the operand stack from the bottom up, so the last
// element is the top: settime with "keep", 1, 2, 3 consumes the three numbers and leaves "keep".
struct Case {
  const char* what;
  P::Handler op;
  std::vector<Operand> in;
  errorcode_t rc;
  std::vector<Operand> out;
};

// The fixture is shared by the rows, so state left by one operator call is seen by the next row,
// which the multibeep table relies on. EXPECT lets the remaining rows run after a failure, and
// `what` names the row that failed.
void RunCases(SysFixture& f, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(f.Run(c.op, c.in), c.rc) << c.what;
    EXPECT_EQ(f.Stack(), c.out) << c.what;
  }
}

// Local time of the tests is UTC.
struct UtcZone {
  // The old value is copied into a string before setenv, because the pointer from getenv may not
  // outlive a change to the environment. tzset makes the C library take over the new zone.
  UtcZone() {
    const char* tz = std::getenv("TZ");
    if (tz) saved = tz;
    had = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    // An unset TZ and an empty TZ mean different things, so `had` decides between restoring the
    // text and removing the variable.
    if (had) {
      setenv("TZ", saved.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string saved;
  bool had = false;
};

// The manual clock carries two independent times: 5'000'000'000 ns of monotonic time give 5000
// from realtime and 5.0 from realtime_sec, while the calendar seconds feed gettime and getdate.
// Those push the smallest unit first, leaving the hour or the year on top; catdtstr takes its
// operands the other way round, year lowest. Text that is no date still succeeds and yields
// midnight of 1 January 1970.
TEST(SystemOperators, TimeAndDate) {
  UtcZone utc;
  vemtic::ManualClock clock(5'000'000'000, 1709647629);  // 2024-03-05T14:07:09
  vemtic::ScopedClock scoped(clock);
  SysFixture f;
  RunCases(f, {
      {"gettime", &P::psd_gettime, {}, 0, {O::Int(9), O::Int(7), O::Int(14)}},
      {"getdate", &P::psd_getdate, {}, 0, {O::Int(5), O::Int(3), O::Int(2024)}},
      {"settime", &P::psd_settime, {O::Str("keep"), O::Int(1), O::Int(2), O::Int(3)}, 0, {O::Str("keep")}},
      {"settime short", &P::psd_settime, {O::Int(1), O::Int(2)}, 0x47000014, {O::Int(1), O::Int(2)}},
      {"splitdtstr", &P::psd_splitdtstr, {O::Str("2024-03-05T14:07:09")}, 0,
       {O::Int(9), O::Int(7), O::Int(14), O::Int(5), O::Int(3), O::Int(2024)}},
      {"splitdtstr garbage", &P::psd_splitdtstr, {O::Str("no date")}, 0,
       {O::Int(0), O::Int(0), O::Int(0), O::Int(1), O::Int(1), O::Int(1970)}},
      {"catdtstr", &P::psd_catdtstr, {O::Int(2024), O::Int(3), O::Int(5), O::Int(14), O::Int(7), O::Int(9)}, 0,
       {O::Str("2024-03-05T14:07:09")}},
      {"realtime", &P::psd_realtime, {}, 0, {O::Int(5000)}},
      {"realtime_sec", &P::psd_realtime_sec, {}, 0, {O::Real(5.0f)}},
  });
  // 0x80000005 milliseconds is 2^31 + 5, and only the low 31 bits are expected back, hence 5. The
  // LL suffix keeps the multiplication to nanoseconds in 64 bits.
  clock.SetMonotonicNs(0x80000005LL * 1'000'000);
  RunCases(f, {{"realtime low 31 bits", &P::psd_realtime, {}, 0, {O::Int(5)}}});
  // The settime rows above succeeded or failed without moving the calendar time.
  EXPECT_EQ(clock.CalendarSeconds(), 1709647629) << "the clock is left alone";
}

// All three callbacks append to one list of text, so the order between stops and starts can be
// compared as well as the arguments.
struct Audio : PostScript::AudioCallbackHandler {
  void OnBeep(uint32_t a, uint32_t b, uint32_t c) override { calls.push_back(Call("beep", {a, b, c})); }
  void OnMultibeepStart(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) override {
    calls.push_back(Call("start", {a, b, c, d, e}));
  }
  void OnMultibeepStop(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) override {
    calls.push_back(Call("stop", {a, b, c, d, e}));
  }
  std::vector<std::string> calls;
};

TEST(SystemOperators, BeepsReachTheAudioHandler) {
  SysFixture f;
  // With no handler registered the operator still succeeds and consumes its three operands.
  RunCases(f, {{"beep without handler", &P::psd_beep, {O::Int(1), O::Int(2), O::Int(3)}, 0, {}}});
  Audio audio;
  f.container.SetCallbackHandler(&audio);
  RunCases(f, {
      {"beep", &P::psd_beep, {O::Int(1000), O::Int(70000), O::Int(300)}, 0, {}},
      {"beep reals", &P::psd_beep, {O::Real(99.5f), O::Real(-1.6f), O::Real(2.4f)}, 0, {}},
      {"sound", &P::psd_sound, {O::Int(1), O::Int(2)}, 0, {}},
      {"beep reals beyond the integers", &P::psd_beep, {O::Real(3e30f), O::Real(-3e30f), O::Real(NAN)}, 0, {}},
  });
  // The first argument is passed whole, the second keeps its low 16 bits and the third its low 8:
  // 70000 - 65536 = 4464 and 300 - 256 = 44. Reals are rounded first, so 99.5 becomes 100 and -1.6
  // becomes -2, which is 65534 in 16 bits. A real too large for an integer stops at 2147483647 and
  // NaN gives 0. The sound row adds no call.
  EXPECT_EQ(audio.calls,
            (std::vector<std::string>{"beep(1000,4464,44)", "beep(100,65534,2)", "beep(2147483647,0,0)"}));
  audio.calls.clear();

  const std::vector<Operand> on = {O::Int(1), O::Int(2), O::Int(3), O::Int(4), O::Int(5), O::Bool(true)};
  std::vector<Operand> off = on;
  // The on/off operand may be a number as well as a boolean; here 0 switches off.
  off[5] = O::Int(0);
  std::vector<Operand> other = on;
  other[0] = O::Real(7.2f);
  RunCases(f, {
      {"multibeep", &P::psd_multibeep, on, 0, {}},
      {"multibeep again", &P::psd_multibeep, on, 0, {}},
      {"multibeep off", &P::psd_multibeep, off, 0, {}},
      {"multibeep other", &P::psd_multibeep, other, 0, {}},
      {"multibeep short", &P::psd_multibeep, {O::Int(1)}, 0x47000014, {O::Int(1)}},
  });
  // A new set of values first stops and then starts. Repeating the same set produces nothing, off
  // produces only a stop, and the changed first value (7.2, rounded to 7) again gives a stop
  // followed by a start. The row with too few operands calls nothing.
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"stop(0,0,0,0,0)", "start(1,2,3,4,5)", "stop(0,0,0,0,0)",
                                                    "stop(0,0,0,0,0)", "start(7,2,3,4,5)"}));
  // `audio` is declared after the fixture and therefore destroyed before it, so the container must
  // let go of it here.
  f.container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::Audio);
}

// The flags expected from the recording monitor follow the bits of the message number, lowest
// first: 5 is 0101 and gives true, false, true, false; 6 is 0110 and gives false, true, true,
// false.
TEST(SystemOperators, MasterMessagesPassThrough) {
  SysFixture f;
  for (int k = 0; k < 5; ++k) f.monitor.message_state[k] = 10 + k;
  RunCases(f, {
      {"state", &P::psd_getmessagestate, {}, 0, {O::Int(10), O::Int(11), O::Int(12), O::Int(13), O::Int(14)}},
      {"text", &P::psd_getmessagetext, {O::Int(5)}, 0,
       {O::Str("message 5"), O::Bool(true), O::Bool(false), O::Bool(true), O::Bool(false)}},
      {"info", &P::psd_getmessageinfo, {O::Int(6)}, 0, {O::Bool(false), O::Bool(true), O::Bool(true), O::Bool(false)}},
      {"ack", &P::psd_setmessageack, {O::Int(3)}, 0, {}},
      {"text without number", &P::psd_getmessagetext, {}, 0x47000014, {}},
  });
  // The second argument of getmessage is 1 when the text is wanted and 0 for the flags alone. The
  // call without a number fails before it reaches the monitor.
  EXPECT_EQ(f.monitor.calls, (std::vector<std::string>{"getmessage(5,1)", "getmessage(6,0)", "ack(3)"}));
}

// Without a link both operators succeed and push as many entries as with one, so a program that
// pops five results keeps its stack balanced.
TEST(SystemOperators, NoOnlineLinkGivesEmptyMessages) {
  OpsFixture f;  // nothing registered
  f.Load({O::Int(4)});
  EXPECT_EQ(f.psd().psd_getmessagetext(), 0u);
  EXPECT_EQ(f.Stack(), (std::vector<Operand>{O::Str(""), O::Bool(false), O::Bool(false), O::Bool(false), O::Bool(false)}));
  f.Load({});
  EXPECT_EQ(f.psd().psd_getmessagestate(), 0u);
  EXPECT_EQ(f.Stack(), std::vector<Operand>(5, O::Int(0)));
}

TEST(SystemOperators, PointerPositionAndFlicks) {
  // With a manual clock the pointer samples below lie exactly 20 ms apart, however fast the test
  // runs.
  vemtic::ManualClock clock(1'000'000'000, 0);
  vemtic::ScopedClock scoped(clock);
  struct Run {
    bool portrait;
    std::vector<std::pair<int, int>> moves;  // pointer samples; the last one is the release
    std::vector<Operand> operands;
    errorcode_t rc;
    std::vector<Operand> out;
  };
  // Moving from (100,200) to (160,190) is 60 across and 10 up and sets the second flag in
  // landscape; with portrait on, the same samples set the third. Moving to (90,260) is mainly
  // downwards and sets the third flag in landscape. Rows without samples report no flick, even
  // with reals far beyond the integer range, while a string operand is refused and both operands
  // stay on the stack.
  const std::vector<Run> runs = {
      {false, {{100, 200}, {160, 190}}, {O::Int(150), O::Int(40)}, 0,
       {O::Bool(false), O::Bool(true), O::Bool(false), O::Bool(false)}},
      {false, {{100, 200}, {90, 260}}, {O::Real(150.9f), O::Real(40.7f)}, 0,
       {O::Bool(false), O::Bool(false), O::Bool(true), O::Bool(false)}},
      {true, {{100, 200}, {160, 190}}, {O::Int(150), O::Int(40)}, 0,
       {O::Bool(false), O::Bool(false), O::Bool(true), O::Bool(false)}},
      {false, {}, {O::Int(150), O::Int(40)}, 0, {O::Bool(false), O::Bool(false), O::Bool(false), O::Bool(false)}},
      {false, {}, {O::Str("x"), O::Int(40)}, 0x47000017, {O::Str("x"), O::Int(40)}},
      {false, {}, {O::Real(3e30f), O::Real(-3e30f)}, 0, {O::Bool(false), O::Bool(false), O::Bool(false), O::Bool(false)}},
  };
  for (const Run& r : runs) {
    // Each row gets its own container, so samples from an earlier row cannot count towards a
    // flick.
    vemtic::test::TempRoot root;
    RuntimeContainer container(480, 272, PostScript::RenderingEngineType::WithoutBackend, r.portrait ? 1 : 0);
    PsByteCodeInterpreter& p = *container.GetInterpreter();
    container.SetFlickDetection(150, 40);
    for (size_t k = 0; k < r.moves.size(); ++k) {
      const bool last = k + 1 == r.moves.size();
      container.PushMouseEvent(last ? PS_MOUSE_UP : PS_MOUSE_MOVE, r.moves[k].first, r.moves[k].second);
      clock.AdvanceMs(20);
    }
    // This container is not the fixture's, so the operands are written straight to the
    // interpreter's stack. `stkpnt` is the index of the next free entry, which is why each push
    // stores first and then advances.
    p.stkpnt = PS_STACK_BOTTOM;
    for (const Operand& o : r.operands) {
      PsStackEntry& e = p.stk[p.stkpnt++];
      e.valtype = o.tag;
      if (o.tag == IS_REAL) {
        e.v.f = o.f;
      } else if (o.tag == IS_STRING) {
        // snprintf cuts the text to the entry's size and always terminates it.
        std::snprintf(e.v.s, PS_STACK_TEXT_SIZE, "%s", o.s.c_str());
      } else {
        e.v.i = o.i;
      }
    }
    EXPECT_EQ(p.psd_mouseflick(), r.rc);
    std::vector<Operand> out;
    for (int k = PS_STACK_BOTTOM; k < p.stkpnt; ++k) {
      const PsStackEntry& e = p.stk[k];
      out.push_back({e.valtype, e.valtype == IS_REAL ? 0 : e.v.i, e.valtype == IS_REAL ? e.v.f : 0.0f,
                     e.valtype == IS_STRING ? std::string(e.v.s) : std::string()});
    }
    EXPECT_EQ(out, r.out);
    if (!r.moves.empty()) {
      // Resetting the stack drops the flick results, so the position lands in the two lowest
      // entries.
      p.stkpnt = PS_STACK_BOTTOM;
      EXPECT_EQ(p.psd_mouseposition(), 0u);
      EXPECT_EQ(p.stk[PS_STACK_BOTTOM].v.i, r.moves.back().first);
      // The vertical position counts from the bottom edge, as PostScript does, while the events
      // count from the top: a release at 190 is reported as 272 - 190 = 82. The portrait row
      // expects the same conversion.
      EXPECT_EQ(p.stk[PS_STACK_BOTTOM + 1].v.i, 272 - r.moves.back().second);
    }
  }
}

TEST(SystemOperators, QueriesGoToTheTargetRuntime) {
  SysFixture f;
  VariableTable vt;
  const int rows = vt.Add("rows");
  f.container.SetPSTab(&vt.table);
  RunCases(f, {
      {"sqlstate before", &P::psd_sqlstate, {O::Ref(rows)}, 0, {O::Int(static_cast<int32_t>(
                                                                  TargetRuntime::SqlState(rows, f.container.GetRuntimeVariables())))}},
      {"sqlselect short", &P::psd_sqlselect, {O::Int(1)}, 0x47000014, {O::Int(1)}},
  });
  // All four operands must be gone after the call; the return code is not checked here.
  f.Load({O::Ref(rows), O::Str("T"), O::Str("a,b"), O::Str("a>1")});
  f.psd().psd_sqlselect();
  EXPECT_TRUE(f.Stack().empty());
  // `vt` is destroyed before the fixture, so the container must stop using its table first.
  f.container.SetPSTab(nullptr);
}

// A Database handler that accepts every select or refuses it; `during` runs inside the call.
struct Database : PostScript::DatabaseCallbackHandler {
  // A zero answer accepts the select; another value comes back as the operator's return code. The
  // count is raised before `during` runs, so it already includes the current call.
  uint32_t OnSqlSelectEncountered(uint32_t, const char*, const char*, const char*, const char*) override {
    ++selects;
    if (during) during();
    return answer;
  }
  uint32_t answer = 0;
  std::function<void()> during;
  // Atomic, so that the count may be read on a different thread from the one running the operator.
  std::atomic<int> selects{0};
};

// A container whose project has one open-ended array variable, a query target.
struct QueryFixture : SysFixture {
  // "rows" becomes an array to serve as the query target, and "speed" exists for the
  // forced-variable query. Failures are reported with EXPECT because ASSERT returns from the
  // function and cannot be used in a constructor.
  QueryFixture() {
    rows = vt.Add("rows");
    vt.Add("speed");
    vt.table.GetVars()->SetArray(rows, PostScript::GenericValue(0));
    EXPECT_EQ(container.SetPSTab(&vt.table), 0u);
    EXPECT_EQ(container.SetCallbackHandler(&database), 0u);
  }
  // This body runs before the members are destroyed, so the container gives up the handler and the
  // table while both still exist.
  ~QueryFixture() {
    container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::Database);
    container.SetPSTab(nullptr);
  }
  uint32_t State() {
    // The variables are fetched and read under the hold, because a rebuild on another thread may
    // replace them.
    PsVariableTableHold hold(&container, -1);
    return TargetRuntime::SqlState(rows, container.GetRuntimeVariables());
  }
  Database database;  // declared before the table and the container's use of it ends
  VariableTable vt;
  int rows = -1;
};

// Host threads change and replace the runtime variables at any time: the operators that read
// them wait while a host thread holds the table.
TEST(SystemOperators, QueryAndInfoOperatorsWaitWhileAHostThreadHoldsTheTable) {
  QueryFixture f;
  const struct {
    const char* what;
    P::Handler op;
    std::vector<Operand> in;
  } cases[] = {
      {"sqlselect", &P::psd_sqlselect, {O::Ref(f.rows), O::Str("T"), O::Str("a"), O::Str("a>1")}},
      {"info_globalvar_count", &P::psd_getsysparam, {O::Str("info_globalvar_count")}},
      {"info_isforced_", &P::psd_getsysparam, {O::Str("info_isforced_speed")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.ExpectWaitsWhileTableHeld(c.op, c.in);
  }
  // Only the first of the three operators reaches the database, and the wait must not make it ask
  // twice. The accepted select leaves the target pending.
  EXPECT_EQ(f.database.selects.load(), 1);
  EXPECT_EQ(f.State(), PS_QUERY_PENDING);
}

// The host's Database handler may hand the select to a thread of its own that uses the table,
// and the table may be rebuilt meanwhile: the handler runs with the table free, and a refused
// select marks the table as it is afterwards.
TEST(SystemOperators, SqlSelectFreesTheTableWhileTheDatabaseHandlerRuns) {
  QueryFixture f;
  // Both start with values the checks below reject, so a host thread that fails to get the table
  // cannot pass unnoticed.
  bool free_during_call = false;
  uint32_t state_during_call = 99;
  f.database.answer = 0x440000F0;
  f.database.during = [&] {
    // A thread of its own is used because a lock owned by the operator's thread might still be
    // granted to that same thread. The timeout of 0 means that the host gets the table at once or
    // not at all.
    std::thread host([&] {
      free_during_call = f.container.TakeVariableTableLock(0) == 0;
      if (!free_during_call) return;
      state_during_call = TargetRuntime::SqlState(f.rows, f.container.GetRuntimeVariables());
      f.container.GiveVariableTableLock();
      EXPECT_EQ(f.container.RebuildVariables(), 0u);  // the old table is gone
    });
    // Joining here completes the rebuild before the handler returns its refusal, so the failure
    // has to be marked in the new variables.
    host.join();
  };
  f.Load({O::Ref(f.rows), O::Str("T"), O::Str("a"), O::Str("")});
  EXPECT_EQ(f.psd().psd_sqlselect(), 0x440000F0u);
  EXPECT_TRUE(free_during_call);
  // The target was already marked pending when the handler was entered.
  EXPECT_EQ(state_during_call, PS_QUERY_PENDING);
  EXPECT_EQ(f.State(), PS_QUERY_FAILED);
}

}  // namespace
