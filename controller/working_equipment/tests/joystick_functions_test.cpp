// Joystick fixing (with its values kept in retained memory across a power cycle), the auxiliary
// axes' mapping and the joystick error handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "operator_script.h"
#include "platform/qtx_values.h"
#include "we_roots.h"
#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"

namespace we_test {
namespace {

// Checks the fixing, mapping and error operators cycle by cycle, some called directly on a local
// output structure, the others played as a root. A root is a pair of functions, one loading the
// operator and one running a cycle: the cycle reads its inputs from the script by name and records
// its outputs as text, which the test looks up by row after Run. Both functions hold the root's
// this pointer, so the root must outlive the run. A cycle is 15 ms, so a key time divided by 15
// gives its row: 300 ms is row 20.
TEST(JSFixButtonMap, TelescopicMachineShiftsTheSecondPair) {
  const struct {
    bool tele, shift;
    const char* out;  // o1 ... o6 with every button pressed but b5
  } cases[] = {{true, false, "110000"}, {true, true, "001100"}, {false, false, "111110"}, {false, true, "111110"}};
  for (const auto& c : cases) {
    RootPlayer p;
    p.SetParameter("CXTeleEnable", c.tele);
    p.Run(1);
    kcg_bool o[6];
    // The one button left off shows where it lands: without the telescopic machine o6 stays off
    // while o5 is on, with or without shift. On the telescopic machine the shift turns o1 and o2
    // off and o3 and o4 on; o5 and o6 are off either way.
    TeleJSFixButtonMap_pkSIWEFunctions(1, 1, 1, 1, 0, 1, c.shift, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5]);
    std::string s;
    for (kcg_bool b : o) s += b ? "1" : "0";
    EXPECT_EQ(s, c.out) << c.tele << c.shift;
  }
}

TEST(JSFixPreSelect, OneDirectionAtATimeAndAHeldInputAlternates) {
  outC_JSFixPreSelect_pkSIWEFunctions sel;
  Load(&sel, JSFixPreSelect_init_pkSIWEFunctions, JSFixPreSelect_reset_pkSIWEFunctions);
  // The pulse is a direction counted from 1, or 0 for none. The state lives in sel between the
  // calls, so each expectation below depends on the calls before it and their order must stay.
  auto step = [&](int pulse, bool clear = false) {
    kcg_bool p[JS_FIX_DIRECTIONS] = {};
    if (pulse > 0) p[pulse - 1] = kcg_true;
    JSFixPreSelect_pkSIWEFunctions(p, clear, &sel);
    std::string s;
    for (kcg_bool l : sel.latch) s += l ? "1" : "0";
    return s;
  };
  EXPECT_EQ(step(2), "000000");  // the first cycle clears all
  EXPECT_EQ(step(2), "010000");
  EXPECT_EQ(step(2), "000000");  // held: alternates
  EXPECT_EQ(step(2), "010000");
  EXPECT_EQ(step(5), "000010");  // another direction deselects the first
  // A cycle without a pulse changes nothing: the selection is latched and needs no held button.
  EXPECT_EQ(step(0), "000010");
  // Clear wins over a pulse in the same cycle: direction 5 is dropped and direction 1 is not
  // taken, which would read 100000.
  EXPECT_EQ(step(1, true), "000000");
}

// The hold enable is scripted inverted, as nohold, so a script that does not mention it runs with
// the hold enabled.
struct ActivationRoot {
  outC_JSFixActivation_pkSIWEFunctions out;
  RootPlayer::Root Make() {
    return {[this] { Load(&out, JSFixActivation_init_pkSIWEFunctions, JSFixActivation_reset_pkSIWEFunctions); },
            [this](RootPlayer& p) {
              JSFixActivation_pkSIWEFunctions(p.InReal("r"), p.InInt("err"), p.InBool("down"), p.InBool("up"),
                                              p.InBool("cancel"), !p.InBool("nohold"), &out);
              p.Record("latched", out.latched);
              p.Record("out", out.request);
              p.Record("upact", out.up_active);
            }};
  }
};

TEST(JSFixActivation, LatchesAtThreeSecondsNotBefore) {
  RootPlayer p;
  ActivationRoot root;
  // Up preselected from row 2; 96 % from row 10: more than 3000 ms at its 201st cycle, row 210.
  p.script().Set("up", 2, 1).Set("r", 10, 96).Set("r", 400, 0).Set("r", 500, -10).Set("r", 520, -10.5);
  p.SetRoot(root.Make());
  p.Run(530);
  EXPECT_EQ(p.table().Value("latched", 202), "0");  // 2.9 s
  // Rows 10 to 209 are 200 cycles, exactly 3000 ms, and the time must be exceeded, so the latch is
  // still off here.
  EXPECT_EQ(p.table().Value("latched", 209), "0");
  EXPECT_EQ(p.table().Value("latched", 210), "1");
  EXPECT_EQ(p.table().Value("out", 450), "100");   // let go: the axis stays at 100 %
  EXPECT_EQ(p.table().Value("out", 519), "100");   // -10 % is not against it
  // The latch ends in the very cycle of the counter-move, and the output already follows the
  // joystick in that cycle, with no row of 100 or 0 in between.
  EXPECT_EQ(p.table().Value("latched", 520), "0");
  EXPECT_EQ(p.table().Value("out", 520), "-10.5");
}

// Each case latches the axis at 100 %, lets the joystick go and then changes one signal, which
// must end the hold in the same cycle.
TEST(JSFixActivation, EndsOnFaultCancelPreselectionLossOrHoldEnable) {
  const struct {
    const char* name;
    const char* signal;
    double value;
  } cases[] = {{"axis fault", "err", 101}, {"cancel", "cancel", 1}, {"preselection dropped", "up", 0},
               {"hold not enabled", "nohold", 1}, {"down preselected", "down", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    ActivationRoot root;
    // The joystick is back at 0 from row 300, so a 100 after that can only come from the hold, and
    // a 0 in row 350 shows that the held value is gone. For the up signal the entry at row 350
    // takes back the preselection made at row 2.
    p.script().Set("up", 2, 1).Set("r", 10, 100).Set("r", 300, 0).Set(c.signal, 350, c.value);
    p.SetRoot(root.Make());
    p.Run(360);
    // Without this check a latch that never came on would also pass the two checks below.
    EXPECT_EQ(p.table().Value("latched", 349), "1");
    EXPECT_EQ(p.table().Value("latched", 350), "0");
    EXPECT_EQ(p.table().Value("out", 350), "0");
  }
}

// The fixing with memory, its stored values kept in retained cells by the root as the machine's
// root does; the operator presses its button through the script.
constexpr int kCell1 = 300, kCell2 = 301;

// Plays the memory operator together with its two retained cells. Only the first permission and
// the first error can be scripted; the second permission is constantly given and the second error
// constantly 0, so the permission and error cases concern axis 1 alone.
struct MemoryRoot {
  we_testing::OperatorScript op;
  outC_JSFixKGMem_pkSIWEFunctions out;
  RootPlayer::Root Make() {
    return {[this] { Load(&out, JSFixKGMem_init_pkSIWEFunctions, JSFixKGMem_reset_pkSIWEFunctions); },
            [this](RootPlayer& p) {
              const int ms = p.cycle() * 15;
              // The cells are read as arguments of the call and written only after it, so the
              // operator sees in each cycle what it stored in the one before. After a power cycle
              // the same reads bring back the last values written.
              JSFixKGMem_pkSIWEFunctions(p.InReal("r1"), p.InReal("r2"), !p.InBool("deny1"), kcg_true,
                                         op.KeyAt("fix", ms), p.InInt("err1"), 0, RetainRead_Real_QTX_Lib(kCell1),
                                         RetainRead_Real_QTX_Lib(kCell2), p.InBool("cancel"), &out);
              // Written in every cycle, not just on a change, so a retained value the operator
              // refuses is replaced by the 0 it puts out instead.
              RetainWrite_Real_QTX_Lib(kCell1, out.stored_1);
              RetainWrite_Real_QTX_Lib(kCell2, out.stored_2);
              p.Record("S", out.state);
              p.Record("o1", out.request_1);
              p.Record("o2", out.request_2);
              p.Record("s1", out.stored_1);
              p.Record("s2", out.stored_2);
            }};
  }
};

// The states the memory went through, each once per stay.
std::string States(const RootPlayer& p) {
  std::string s;
  for (int row = 0; row < p.table().Rows(); ++row) {
    const std::string v = p.table().Value("S", row);
    // Only the last characters are compared, which is enough while states are single digits. Rows
    // 0, 0, 1, 1, 3 give 013, and a state entered again appears again, as in 0131.
    if (s.empty() || s.back() != v.back()) s += v;
  }
  return s;
}

// Each case compares the whole path of states, so an extra state on the way fails as well as a
// wrong end. As the cases show, 0 is nothing stored, 1 and 4 are axis 1 and axis 2 fixed, 2 is
// stored with the joystick free and 3 is limited by the stored values.
TEST(JSFixMemory, TransitionTable) {
  const struct {
    const char* name;
    std::function<void(RootPlayer&, we_testing::OperatorScript&)> script;
    const char* states;
  } cases[] = {
      {"axis 1 deflected, button: stored and fixed",
       [](RootPlayer& p, auto& op) { p.script().Set("r1", 5, 60), op.Key("fix", 300, 300); }, "01"},
      {"both axes deflected: nothing",
       [](RootPlayer& p, auto& op) { p.script().Set("r1", 5, 60).Set("r2", 5, -40), op.Key("fix", 300, 300); }, "0"},
      {"axis 2 deflected: axis 2 fixed",
       [](RootPlayer& p, auto& op) { p.script().Set("r2", 5, -40), op.Key("fix", 300, 300); }, "04"},
      {"fixed axis 1, button again: stored state",
       [](RootPlayer& p, auto& op) { p.script().Set("r1", 5, 60).Set("r1", 60, 0), op.Key("fix", 300, 300).Key("fix", 1500, 300); },
       "012"},
      {"fixed axis 1, error of axis 1: stored state",
       [](RootPlayer& p, auto& op) { p.script().Set("r1", 5, 60).Set("r1", 60, 0).Set("err1", 100, 3), op.Key("fix", 300, 300); },
       "012"},
      {"fixed axis 1, permission lost after the entry: stored state",
       [](RootPlayer& p, auto& op) { p.script().Set("r1", 5, 60).Set("r1", 60, 0).Set("deny1", 100, 1), op.Key("fix", 300, 300); },
       "012"},
      {"no permission: entered all the same, left in the next cycle",
       [](RootPlayer& p, auto& op) { p.script().Set("r1", 5, 60).Set("r1", 60, 0).Set("deny1", 0, 1), op.Key("fix", 300, 300); },
       "012"},
      {"fixed axis 1, joystick against it: limited",
       [](RootPlayer& p, auto& op) { p.script().Set("r1", 5, 60).Set("r1", 60, -20), op.Key("fix", 300, 300); }, "013"},
      {"fixed axis 2, cancel: stored state",
       [](RootPlayer& p, auto& op) { p.script().Set("r2", 5, -40).Set("r2", 60, 0).Set("cancel", 100, 1), op.Key("fix", 300, 300); },
       "042"},
      // The two fixed states weigh a counter-move and a cancel in the same cycle the other way round.
      {"fixed axis 1, joystick against it and cancel at once: stored state",
       [](RootPlayer& p, auto& op) {
         // Cancel is on in row 60 only, together with the counter-move, so the path shows which of
         // the two won in that cycle. Here cancel wins, and the joystick staying at -20 afterwards
         // does not lead on to state 3.
         p.script().Set("r1", 5, 60).Set("r1", 60, -20).Set("cancel", 60, 1).Set("cancel", 61, 0), op.Key("fix", 300, 300);
       },
       "012"},
      {"fixed axis 2, joystick against it and cancel at once: limited",
       [](RootPlayer& p, auto& op) {
         // The same timing on axis 2, with the counter-move positive because the stored value is
         // -40. The counter-move wins, so the path ends in 3 instead of 2.
         p.script().Set("r2", 5, -40).Set("r2", 60, 20).Set("cancel", 60, 1).Set("cancel", 61, 0), op.Key("fix", 300, 300);
       },
       "043"},
      {"limited, button with both at rest: stored state",
       [](RootPlayer& p, auto& op) {
         // The joystick returns to 0 at row 80, before the second press at 1500 ms, row 100,
         // because that press has to find both axes at rest.
         p.script().Set("r1", 5, 60).Set("r1", 60, -20).Set("r1", 80, 0), op.Key("fix", 300, 300).Key("fix", 1500, 300);
       },
       "0132"},
      {"stored, button with both at rest: limited",
       [](RootPlayer& p, auto& op) {
         // Three presses at rows 20, 100 and 160: the first stores and fixes, the second frees the
         // joystick, the third turns the limits on.
         p.script().Set("r1", 5, 60).Set("r1", 60, 0), op.Key("fix", 300, 300).Key("fix", 1500, 300).Key("fix", 2400, 300);
       },
       "0123"},
      {"limited, full deflection in the stored direction for 3 s: fixed again",
       [](RootPlayer& p, auto& op) {
         // Three seconds are 200 cycles, so with 97 % from row 80 the axis is fixed again around
         // row 280.
         p.script().Set("r1", 5, 60).Set("r1", 60, -20).Set("r1", 80, 97), op.Key("fix", 300, 300);
       },
       "0131"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    // Player and root are made anew for each case, which must begin with nothing retained: a
    // stored value left over would start the memory in state 2 instead of 0.
    MemoryRoot root;
    c.script(p, root.op);
    p.SetRoot(root.Make());
    // 400 rows are 6 s, enough for the slowest case, the 3 s of full deflection that begin at row
    // 80.
    p.Run(400);
    EXPECT_EQ(States(p), c.states);
  }
}

TEST(JSFixMemory, FixedAxisDrivesTheStoredValueAndLimitedStateBoundsIt) {
  RootPlayer p;
  MemoryRoot root;
  // The counter-move at row 60 brings the limited state. From row 80 axis 1 asks for more than its
  // stored 60, while axis 2, for which nothing is stored, moves for comparison.
  p.script().Set("r1", 5, 60).Set("r2", 5, 0).Set("r1", 60, -20).Set("r1", 80, 75).Set("r2", 80, 30);
  root.op.Key("fix", 300, 300);
  p.SetRoot(root.Make());
  p.Run(100);
  // The button's debounce: pressed from row 20, on after more than 100 ms (row 27).
  EXPECT_EQ(p.table().Value("S", 27), "1");
  EXPECT_EQ(p.table().Value("o1", 50), "60");
  EXPECT_EQ(p.table().Value("s1", 50), "60");
  EXPECT_EQ(p.table().Value("S", 61), "3");
  EXPECT_EQ(p.table().Value("o1", 90), "60");  // 75 limited to at most the stored 60
  EXPECT_EQ(p.table().Value("o2", 90), "30");  // stored 2 is 0: 0 ... 100
}

TEST(JSFixMemory, StoredValuesSurviveAPowerCycleAndBadRetainedValuesCountAsNothing) {
  RootPlayer p;
  MemoryRoot root;
  p.script().Set("r1", 5, 60).Set("r1", 60, 0);
  root.op.Key("fix", 300, 300);
  p.SetRoot(root.Make());
  p.Run(100);
  // The axis has to be fixed before the power goes, otherwise the state 2 expected below would not
  // show that fixing is given up at power-up.
  ASSERT_EQ(p.table().Value("S", 99), "1");
  p.PowerCycle();
  // Setting the root again loads the operator afresh, so only the retained cells can carry the 60
  // over. The table's rows run on: row 100 is the first cycle after the power-up.
  p.SetRoot(root.Make());
  p.Run(2);
  // The first cycle after the power-up finds the stored value: state 2, the joystick free.
  EXPECT_EQ(p.table().Value("S", 100), "2");
  EXPECT_EQ(p.table().Value("s1", 100), "60");
  // The stored 60 alone does not drive the axis, although it was fixed before the power cycle: the
  // output follows the joystick, which is at 0.
  EXPECT_EQ(p.table().Value("o1", 100), "0");
}

TEST(JSFixMemory, RetainedValuesThatAreNoNumberOrOutOfRangeCountAsNothingStored) {
  // Not a number needs a test of its own, as it compares false with any limit. 100.5 is finite and
  // just beyond full scale, so a test for finite values alone would let it through.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 100.5f, -1e30f}) {
    RootPlayer q;
    MemoryRoot fresh;
    q.SetRoot(fresh.Make());
    // Written before the first cycle, so the operator finds the value as if it had survived a
    // power cycle.
    RetainWrite_Real_QTX_Lib(kCell1, bad);
    q.Run(3);
    EXPECT_EQ(States(q), "0") << bad;
    EXPECT_EQ(q.table().Value("s1", 2), "0") << bad;
    EXPECT_EQ(q.table().Value("o1", 2), "0") << bad;
  }
}

// ---- auxiliary axes mapping ----

struct MapRoot {
  we_testing::OperatorScript op;
  outC_AddEquipMap_pkSIWEFunctions out;
  RootPlayer::Root Make() {
    return {[this] { Load(&out, AddEquipMap_init_pkSIWEFunctions, AddEquipMap_reset_pkSIWEFunctions); },
            [this](RootPlayer& p) {
              AddEquipMap_pkSIWEFunctions(p.InReal("r1"), p.InReal("r2"), 0, p.InInt("st2"), p.InBool("noswitch"),
                                          op.KeyAt("switch", p.cycle() * 15), &out);
              p.Record("sw", out.switched_over);
              p.Record("c3", out.cc3_request);
              p.Record("c4", out.cc4_request);
              p.Record("c5", out.cc5_request);
              p.Record("st3", out.cc3_state);
              p.Record("st4", out.cc4_state);
              p.Record("st5", out.cc5_state);
              p.Record("tele", out.tele_request);
            }};
  }
};

// The press must be short and the second axis strictly inside 10 % either way: -9.5 switches, 10
// and -10 do not. A telescopic machine starts not switched over and a circuit 5 machine switched
// over, so the same press turns 0 into 1 on one and 1 into 0 on the other.
TEST(AddEquipMap, SwitchOverOnlyOnAShortPressWithTheSecondAxisAtRest) {
  const struct {
    const char* name;
    bool tele, circuit4, circuit5, no_switch;
    int hold_ms;
    float r2;
    const char* before;  // switched over before and after the press
    const char* after;
  } cases[] = {
      {"circuit 5 machine, short press", false, true, true, false, 300, 5, "1", "0"},
      {"circuit 5 machine, 600 ms press", false, true, true, false, 600, 5, "1", "1"},
      {"circuit 5 machine, second axis at 15 %", false, true, true, false, 300, 15, "1", "1"},
      {"circuit 5 machine, second axis at exactly 10 %", false, true, true, false, 300, 10, "1", "1"},
      {"circuit 5 machine, second axis at exactly -10 %", false, true, true, false, 300, -10, "1", "1"},
      {"circuit 5 machine, second axis at -9.5 %", false, true, true, false, 300, -9.5f, "1", "0"},
      {"telescopic machine, second axis at exactly 10 %", true, true, false, false, 300, 10, "0", "0"},
      {"telescopic machine, short press", true, true, false, false, 300, 5, "0", "1"},
      {"telescopic machine without circuit 4", true, false, false, false, 300, 5, "0", "0"},
      {"telescopic machine, no switch-over input", true, true, false, true, 300, 5, "0", "0"},
      {"no circuit 5", false, true, false, false, 300, 5, "0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    p.SetParameter("CXTeleEnable", c.tele);
    p.SetParameter("CXContrlCirc4Enable", c.circuit4);
    p.SetParameter("CXContrlCirc5Enable", c.circuit5);
    MapRoot root;
    root.op.Key("switch", 300, c.hold_ms);
    // 33 and 7 differ from every second-axis value in the table, so a request or state sent to the
    // wrong output shows.
    p.script().Set("r1", 0, 33).Set("r2", 0, c.r2).Set("noswitch", 0, c.no_switch).Set("st2", 0, 7);
    p.SetRoot(root.Make());
    // The press starts at row 20 and the longest, 600 ms, ends at row 60, so row 10 lies before it
    // and row 79 after it in every case.
    p.Run(80);
    EXPECT_EQ(p.table().Value("sw", 10), c.before);
    EXPECT_EQ(p.table().Value("sw", 79), c.after);
    // Where the second axis goes, with its state; the other circuit is unassigned.
    const bool on_4 = c.tele ? c.after[0] == '1' : (c.circuit5 ? c.after[0] == '1' : true);
    // The second axis goes to circuit 3 or 4 on a telescopic machine and to circuit 5 or 4 on the
    // others. A circuit 5 machine after a short press is at 0, so the axis is expected on c5.
    const char* second = c.tele ? (on_4 ? "c4" : "c3") : (on_4 ? "c4" : "c5");
    EXPECT_EQ(p.table().Value(second, 79), G(c.r2));
    // The digit of the output's name picks the matching state column: c4 gives st4. The state must
    // travel with the request.
    EXPECT_EQ(p.table().Value(std::string("st") + second[1], 79), "7");
    EXPECT_EQ(p.table().Value("tele", 79), c.tele ? "33" : "0");
    // Circuit 5 reports -1 whenever the second axis is not on it, and the axis's own state 7 when
    // it is.
    EXPECT_EQ(p.table().Value("st5", 79), c.tele || on_4 ? "-1" : "7");
  }
}

// ---- error handlers ----

struct HandlerRoot {
  outC_JoystickErrorHandler_pkSIWEFunctions out;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&out, JoystickErrorHandler_init_pkSIWEFunctions, JoystickErrorHandler_reset_pkSIWEFunctions);
            },
            [this](RootPlayer& p) {
              JoystickErrorHandler_pkSIWEFunctions(p.InInt("st"), p.InReal("v"), &out);
              p.Record("out", out.out);
            }};
  }
};

TEST(JoystickErrorHandler, AOneCycleFaultHoldsZeroUntilExactlyZeroFor250Ms) {
  RootPlayer p;
  HandlerRoot root;
  // The fault lasts for row 10 alone, so the zeros after it come from the latch. The 0.1 % stays
  // for 50 rows, 750 ms, which would release the axis if nearly zero counted as neutral.
  p.script().Set("v", 0, 50).Set("st", 10, 1).Set("st", 11, 0).Set("v", 50, 0.1).Set("v", 100, 0).Set("v", 200, 40);
  p.SetRoot(root.Make());
  p.Run(230);
  EXPECT_EQ(p.table().Value("out", 9), "50");
  for (int row = 10; row < 100; ++row) EXPECT_EQ(p.table().Value("out", row), "0") << row;  // 50 %, then 0.1 %
  // Exactly 0 from row 100: more than 250 ms at its 17th cycle, row 116; the value is 0 meanwhile.
  EXPECT_EQ(p.table().Value("out", 200), "40");
}

TEST(JoystickErrorHandler, FaultAtResetAndNonFiniteValuesGiveZero) {
  const struct {
    const char* name;
    int state;
    float value;
  } cases[] = {{"a fault from the first cycle", 11, 30},
               {"not a number", 0, std::numeric_limits<float>::quiet_NaN()},
               {"infinite", 0, -std::numeric_limits<float>::infinity()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    HandlerRoot root;
    // From row 5 state and value are sound, yet the output must stay 0: a non-finite value latches
    // just as a fault does, and 30 is not neutral.
    p.script().Set("st", 0, c.state).Set("v", 0, c.value).Set("st", 5, 0).Set("v", 5, 30);
    p.SetRoot(root.Make());
    p.Run(10);
    for (int row = 0; row < 10; ++row) EXPECT_EQ(p.table().Value("out", row), "0") << row;
  }
}

TEST(JoystickErrorHandler, ReleasedOnlyAfterMoreThan250MsOfNeutral) {
  // 0 from row 20: the neutral timer is out at its 17th cycle (row 36, 255 ms).
  for (int moved : {36, 37}) {
    RootPlayer p;
    HandlerRoot root;
    // Moving at row 36 leaves 16 neutral cycles, 240 ms, and the axis stays held. Moving at row 37
    // leaves 17, 255 ms, and the 20 passes.
    p.script().Set("v", 0, 50).Set("st", 10, 1).Set("st", 11, 0).Set("v", 20, 0).Set("v", moved, 20);
    p.SetRoot(root.Make());
    p.Run(60);
    EXPECT_EQ(p.table().Value("out", 59), moved == 37 ? "20" : "0") << moved;
  }
}

TEST(SRCErrorHandler, FourAxesGuardedApartWithTheirStatesPassedOn) {
  outC_SRCErrorHandler_pkSIWEFunctions four;
  RootPlayer p;
  Load(&four, SRCErrorHandler_init_pkSIWEFunctions, SRCErrorHandler_reset_pkSIWEFunctions);
  const kcg_real values[SRC_AXES] = {10, -20, 30, -40};
  // Both a positive and a negative state count as a fault; -1 is also what the mapping above
  // reports for an unassigned circuit.
  const kcg_int faults[SRC_AXES] = {0, 101, 0, -1};
  const kcg_int sound[SRC_AXES] = {0, 0, 0, 0};
  SRCErrorHandler_pkSIWEFunctions(values, faults, &four);
  EXPECT_EQ(four.value[0], 10.0f);
  EXPECT_EQ(four.value[1], 0.0f);
  EXPECT_EQ(four.value[2], 30.0f);
  EXPECT_EQ(four.value[3], 0.0f);
  EXPECT_EQ(four.state[1], 101);
  EXPECT_EQ(four.state[3], -1);
  // The second call works on the same structure, so the latches of the first are still in it. The
  // values are unchanged and not neutral.
  SRCErrorHandler_pkSIWEFunctions(values, sound, &four);
  EXPECT_EQ(four.value[1], 0.0f);  // latched until neutral
  EXPECT_EQ(four.value[3], 0.0f);
  // The state is passed on as it is now, without the latch: it can read 0 while the value is still
  // held at 0.
  EXPECT_EQ(four.state[1], 0);
}

}  // namespace
}  // namespace we_test
