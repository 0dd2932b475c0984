// The equipment change, saving positions into the run-time's correction values (which may refuse
// a write), the ride-control mode and the automatic telescope retraction.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ctl_host/host_runtime.h"
#include "operator_script.h"
#include "we_roots.h"
#include "working_equipment/pkSafetyWEAutoFunction.h"

namespace we_test {
namespace {

// Plays scripted operator actions into four functions and checks what they do over time: the
// equipment change sequence, the saving of positions, the ride-control mode and the telescope
// retraction. The mode function is called directly and keeps no state here; the other three run in
// a root that loads their state and then calls them once per 15 ms cycle. The results are recorded
// by row, so the timeouts are checked as exact row numbers. Saving also goes through the
// run-time's call 115, which tests watch or make refuse a write.
constexpr int kNextButton = 31, kBackButton = 32;  // the display's soft keys of a3 and a4

// The operator actions come from two scripts. Inputs a1, a2 and a6 are set by row in the player,
// while the soft keys and a5 are set in milliseconds in the operator script; 150 ms is therefore
// row 10.
struct ChangeRoot {
  we_testing::OperatorScript op;
  outC_EquipChange_pkSafetyWEAutoFunction out;
  outC_DispButton1_Display a3_button;
  outC_DispButton_Display a4_button;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&out, EquipChange_init_pkSafetyWEAutoFunction, EquipChange_reset_pkSafetyWEAutoFunction);
              Load(&a3_button, DispButton1_init_Display, DispButton1_reset_Display);
              Load(&a4_button, DispButton_init_Display, DispButton_reset_Display);
            },
            [this](RootPlayer& p) {
              const int ms = p.cycle() * 15;
              // The two buttons must be evaluated before the sequence, so that a key press takes
              // effect in the same cycle. The row numbers in the tests count on that.
              DispButton1_Display(op.SoftKeyAt(ms), op.KeyAt("next", ms), kNextButton, &a3_button);
              DispButton_Display(op.SoftKeyAt(ms), kBackButton, &a4_button);
              EquipChange_pkSafetyWEAutoFunction(p.InBool("a1"), p.InBool("a2"), a3_button.out, a4_button.out,
                                                 op.KeyAt("a5", ms), p.InBool("a6"), &out);
              p.Record("S", out.state);
              // The text holds outputs 1, 2, 3, 4 and 6 in this order, so "10010" means outputs 1
              // and 4. Output 5 has its own column because it can also be 2.
              p.Record("o", std::to_string(out.out1) + std::to_string(out.out2) + std::to_string(out.out3) +
                                std::to_string(out.out4) + std::to_string(out.out6));
              p.Record("o5", out.out5);
              p.Record("hold", out.hold);
            }};
  }
};

// The states the sequence went through, each once per stay.
std::string States(const RootPlayer& p) {
  std::string s;
  for (int row = 0; row < p.table().Rows(); ++row) {
    const std::string v = p.table().Value("S", row);
    // Only the last characters are compared, which is enough for one-digit states. A state that is
    // left and entered again appears twice, as in "030", but one passed through within a single
    // cycle does not appear.
    if (s.empty() || s.back() != v.back()) s += v;
  }
  return s;
}

TEST(EquipChange, TransitionTableFirstMatchWins) {
  const struct {
    const char* name;
    std::function<void(RootPlayer&, we_testing::OperatorScript&)> script;
    int cycles;
    const char* states;
  } cases[] = {
      {"a2 in state 0 goes to 2 at once", [](RootPlayer& p, auto&) { p.script().Set("a1", 0, 1).Set("a2", 5, 1); }, 10,
       "02"},
      {"the first cycle without a1 goes to 1", [](RootPlayer&, auto&) {}, 5, "1"},
      {"a4 in state 0 goes to 3", [](RootPlayer& p, auto& op) { p.script().Set("a1", 0, 1), op.SoftKey(kBackButton, 150, 45); },
       20, "03"},
      {"a3 in state 1 goes to 4", [](RootPlayer&, auto& op) { op.SoftKey(kNextButton, 150, 45); }, 20, "14"},
      {"input 6 held over 100 ms in state 1 goes to 2",
       [](RootPlayer& p, auto&) { p.script().Set("a6", 5, 1); }, 20, "12"},
      {"a4 and a3 together in state 2: a4 wins",
       [](RootPlayer& p, auto& op) {
         // a2 brings the sequence to state 2 well before both keys arrive in row 10. Ending in 3
         // rather than 4 shows that a4 is tested first.
         p.script().Set("a1", 0, 1).Set("a2", 2, 1);
         op.SoftKey(kBackButton, 150, 45).Key("next", 150, 45);  // a3 from its keyboard key
       },
       20, "023"},
      {"a5 in state 3 goes to 1",
       [](RootPlayer& p, auto& op) {
         p.script().Set("a1", 0, 1);
         // a5 comes in row 40, 30 rows after state 3 was entered. The run stops after 900 ms, so
         // the change to state 1 cannot come from the six-second fallback.
         op.SoftKey(kBackButton, 150, 45).Key("a5", 600, 45);
       },
       60, "031"},
      {"a5 in state 4 goes to 0",
       [](RootPlayer&, auto& op) { op.SoftKey(kNextButton, 150, 45).Key("a5", 600, 45); }, 60, "140"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    ChangeRoot root;
    c.script(p, root.op);
    p.SetRoot(root.Make());
    p.Run(c.cycles);
    EXPECT_EQ(States(p), c.states);
  }
}

TEST(EquipChange, StatesThreeAndFourFallBackAfterSixSeconds) {
  const struct {
    int button;
    bool a2;
    const char* states;
  } cases[] = {{kBackButton, false, "030"}, {kBackButton, true, "032"}, {kNextButton, false, "141"}, {kNextButton, true, "142"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.states);
    RootPlayer p;
    ChangeRoot root;
    // State 3 is entered from 0 (a1 held) or state 4 from 1; a2 rises after the entry.
    p.script().Set("a1", 0, c.button == kBackButton ? 1 : 0).Set("a2", 12, c.a2 ? 1 : 0);
    // The key arrives in row 10 and a2 only in row 12. An earlier a2 would take state 0 straight
    // to 2, and state 3 would never be entered. Rows 10 to 410 are 401 cycles or 6015 ms, the
    // first total above 6000.
    root.op.SoftKey(c.button, 150, 45);
    p.SetRoot(root.Make());
    p.Run(450);
    EXPECT_EQ(States(p), c.states);
    // Entered at row 10; its timer runs from the entry and is out after more than 6000 ms: row 410.
    EXPECT_EQ(p.table().Value("S", 409), c.button == kBackButton ? "3" : "4");
    EXPECT_NE(p.table().Value("S", 410), p.table().Value("S", 409));
  }
}

TEST(EquipChange, OutputsPerStateAndTheHoldOutput) {
  RootPlayer p;
  ChangeRoot root;
  p.script().Set("a1", 0, 1).Set("a2", 30, 1).Set("a2", 31, 0);
  // The a2 pulse in row 30 falls into state 3, so it shows output 2 following a2 without a change
  // of state. Output 5 stays at 2 up to row 86: row 87 is the seventh cycle after the hold flag,
  // 105 ms, and the first beyond 100 ms.
  root.op.SoftKey(kBackButton, 150, 45).Key("a5", 1200, 300);  // 0 -> 3 at row 10, a5 from row 80
  p.SetRoot(root.Make());
  p.Run(110);
  EXPECT_EQ(p.table().Value("o", 5), "10101");  // state 0
  EXPECT_EQ(p.table().Value("o", 20), "10010");  // state 3 with a1, a2 false
  EXPECT_EQ(p.table().Value("o", 30), "11010");  // a2 passes through in state 3
  EXPECT_EQ(p.table().Value("o5", 30), "1");     // a2 without input 6
  // a5 in state 3: hold flag for one cycle, output 5 at 2 for 100 ms after it, state 1.
  EXPECT_EQ(p.table().Value("hold", 80), "1");
  EXPECT_EQ(p.table().Value("S", 80), "1");
  EXPECT_EQ(p.table().Value("o", 81), "00001");  // state 1
  EXPECT_EQ(p.table().Value("hold", 81), "0");
  for (int row = 80; row <= 86; ++row) EXPECT_EQ(p.table().Value("o5", row), "2") << row;
  EXPECT_EQ(p.table().Value("o5", 87), "0");
}

// ---- saving positions ----

const int kIds[SAVE_POSITION_IDS] = {2017, 2015, 2016, 1949, 1991, 1990, 1988, 1955};

// Make sets the identifiers, the values and the default position once; the requests, permissions,
// enter and block are renewed from the script in each cycle. Input number n carries n + 0.5, so a
// stored 14.5 can only have come from input 14. The default of -1 makes a real position easy to
// tell apart. The "deny" inputs are inverted, so requests are permitted unless a script says
// otherwise.
struct SaveRoot {
  inC_SavePositionsEquipDisp_pkSafetyWEAutoFunction in{};
  outC_SavePositionsEquipDisp_pkSafetyWEAutoFunction out;
  std::function<void(RootPlayer&, inC_SavePositionsEquipDisp_pkSafetyWEAutoFunction&)> inputs;
  RootPlayer::Root Make() {
    for (int k = 0; k < SAVE_POSITION_IDS; ++k) in.id[k] = kIds[k];
    for (int k = 0; k < SAVE_POSITION_VALUES; ++k) in.value[k] = 11.5f + k;  // inputs 11 ... 16
    in.position_default = -1;
    return {[this] {
              Load(&out, SavePositionsEquipDisp_init_pkSafetyWEAutoFunction,
                   SavePositionsEquipDisp_reset_pkSafetyWEAutoFunction);
            },
            [this](RootPlayer& p) {
              for (int k = 0; k < SAVE_POSITION_REQUESTS; ++k) {
                in.request[k] = p.InBool("req" + std::to_string(k + 1));
                in.permission[k] = !p.InBool("deny" + std::to_string(k + 1));
              }
              in.enter = p.InBool("enter");
              in.block = p.InBool("block");
              // Runs after the scripted inputs and before the call, so a test can add or override
              // inputs. The check is needed because calling an empty std::function throws.
              if (inputs) inputs(p, in);
              SavePositionsEquipDisp_pkSafetyWEAutoFunction(&in, &out);
              p.Record("saved", out.saved);
              p.Record("refused", out.refused);
              p.Record("busy", out.busy);
              p.Record("pos", out.position);
              p.Record("br", out.bucket_return);
              p.Record("brs", out.bucket_return_state);
            }};
  }
};

// Records the identifier of each correction write in the column "cv". Once Make has run, the
// player holds lambdas that point at this root, so the harness must not be copied or moved.
struct SaveHarness {
  RootPlayer p;
  SaveRoot root;
  SaveHarness() {
    p.Watch(115, "cv", [](const ctl_host::Call& c) { return std::to_string(c.Int(0)); });
  }
  std::string Writes() const {
    std::string all;
    for (int row = 0; row < p.table().Rows(); ++row) {
      const std::string v = p.table().Value("cv", row);
      // A row without a write holds "-". The rows are joined in time order, so the result also
      // fixes the order of the writes, and a run without writes gives an empty string.
      if (v != "-") all += (all.empty() ? "" : " ") + v;
    }
    return all;
  }
  // Reads the cell itself, which shows that the value arrived and not merely that a write was
  // attempted.
  float Stored(int id) { return p.rt().Memory().ReadReal(ctl_host::Area::D, 1, id); }
};

TEST(SavePositions, EachRequestWritesItsValuesUnderItsIdentifiers) {
  const struct {
    int request;
    const char* writes;
    std::vector<std::pair<int, float>> stored;  // identifier, input number
  } cases[] = {
      {1, "2017", {{2017, 11}}},
      {2, "2015", {{2015, 11}}},
      {3, "2016 1949", {{2016, 12}, {1949, 13}}},
      {4, "1990 1991 1988", {{1990, 14}, {1991, 11}, {1988, 15}}},
      {5, "1955", {{1955, 16}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    SaveHarness h;
    const std::string req = "req" + std::to_string(c.request);
    // The request is released in row 8, long before enter in row 20, so it has to be remembered
    // until it is confirmed. Enter stays on for two rows, yet the save pulse must come in the
    // first of them only.
    h.p.script().Set(req, 5, 1).Set(req, 8, 0).Set("enter", 20, 1).Set("enter", 22, 0);
    h.p.SetRoot(h.root.Make());
    h.p.Run(30);
    EXPECT_EQ(h.Writes(), c.writes);
    for (const auto& [id, input] : c.stored) EXPECT_FLOAT_EQ(h.Stored(id), 11.5f + (input - 11)) << id;
    EXPECT_EQ(h.p.table().RowsWhere("saved", "1"), std::vector<int>({20}));
    EXPECT_TRUE(h.p.table().RowsWhere("refused", "1").empty());
    // The position output carries input 14 in the cycle of save 3 only.
    EXPECT_EQ(h.p.table().Value("pos", 20), c.request == 3 ? G(14.5f) : "-1");
    EXPECT_EQ(h.p.table().Value("pos", 21), "-1");
    EXPECT_EQ(h.p.table().Value("busy", 19), "1");
    EXPECT_EQ(h.p.table().Value("busy", 21), "0");
  }
}

TEST(SavePositions, TheConfirmationWindowIsSixSeconds) {
  // Opened at row 5; the window is out after more than 6000 ms (row 406), and an enter in that very
  // cycle still meets its closing edge.
  for (int enter_row : {406, 407}) {
    SCOPED_TRACE(enter_row);
    SaveHarness h;
    // Row 406 is 401 cycles after the request, 6015 ms. The request stays on to the end, and since
    // an enter in row 407 writes nothing, a held request does not open a new window.
    h.p.script().Set("req1", 5, 1).Set("enter", enter_row, 1).Set("enter", enter_row + 2, 0);
    h.p.SetRoot(h.root.Make());
    h.p.Run(410);
    EXPECT_EQ(h.Writes(), enter_row == 406 ? "2017" : "");
  }
}

TEST(SavePositions, ConfirmedAfterThePermissionDroppedRefusesWithoutWriting) {
  SaveHarness h;
  // The permission is there when the request arrives in row 5 and gone from row 10, so it must be
  // tested again at the confirmation. The operator gets the refused pulse instead of silence.
  h.p.script().Set("req2", 5, 1).Set("deny2", 10, 1).Set("enter", 20, 1);
  h.p.SetRoot(h.root.Make());
  h.p.Run(25);
  EXPECT_EQ(h.Writes(), "");
  EXPECT_EQ(h.p.table().RowsWhere("refused", "1"), std::vector<int>({20}));
  EXPECT_TRUE(h.p.table().RowsWhere("saved", "1").empty());
}

TEST(SavePositions, ARefusedCorrectionWriteGivesTheRefusedPulseNotSaved) {
  SaveHarness h;
  // The run-time refuses cell 1949 (the second value of request 3) and takes every other.
  h.p.rt().Program(115, [](const ctl_host::Call& c) -> std::optional<int64_t> {
    // Returning a value replaces the run-time's answer, while std::nullopt leaves the write to it.
    if (c.Int(0) == 1949) return 4;
    return std::nullopt;
  });
  h.p.script().Set("req3", 5, 1).Set("enter", 20, 1).Set("enter", 21, 0).Set("req1", 30, 1).Set("enter", 40, 1);
  h.p.SetRoot(h.root.Make());
  h.p.Run(45);
  // The watch also lists the refused attempt. 2016 is written before 1949 is refused, and no
  // further write takes it back, so a refused save can leave part of its values changed. Request 1
  // then saves normally, so the refusal does not stick.
  EXPECT_EQ(h.Writes(), "2016 1949 2017");
  EXPECT_EQ(h.p.table().Value("saved", 20), "0");
  EXPECT_EQ(h.p.table().Value("refused", 20), "1");
  EXPECT_EQ(h.p.table().Value("pos", 20), "-1");  // no save 3
  EXPECT_EQ(h.p.table().Value("saved", 40), "1");
  EXPECT_EQ(h.p.table().Value("refused", 40), "0");
}

TEST(SavePositions, BlockAcceptsNoRequest) {
  SaveHarness h;
  h.p.script().Set("block", 0, 1).Set("req5", 5, 1).Set("enter", 20, 1);
  h.p.SetRoot(h.root.Make());
  h.p.Run(25);
  EXPECT_EQ(h.Writes(), "");
  // Busy is on while blocked although no request was taken, so it does not prove that one is
  // waiting.
  EXPECT_EQ(h.p.table().Value("busy", 10), "1");
}

TEST(SavePositions, BucketReturnSettingTogglesOnEnterWithinSixSeconds) {
  SaveHarness h;
  h.p.SetParameter("CXWEBuckRetCC3Enable", 1);
  // This stays false during the whole run, so the 1 in row 22 is the inverse of the incoming
  // setting. The key is already released in row 7; the change remains armed until enter is let go
  // in row 22.
  bool stored = false;
  h.root.inputs = [&](RootPlayer& p, inC_SavePositionsEquipDisp_pkSafetyWEAutoFunction& in) {
    in.bucket_return = stored;
    in.bucket_return_key = p.InBool("brkey");
  };
  h.p.script().Set("brkey", 5, 1).Set("brkey", 7, 0).Set("enter", 20, 1).Set("enter", 22, 0);
  h.p.SetRoot(h.root.Make());
  h.p.Run(30);
  EXPECT_EQ(h.p.table().Value("brs", 4), "0");
  EXPECT_EQ(h.p.table().Value("brs", 10), "2");   // off with a change armed
  EXPECT_EQ(h.p.table().Value("busy", 10), "1");
  EXPECT_EQ(h.p.table().Value("br", 22), "1");    // the enter key's release inverts it
}

TEST(SavePositions, WithoutTheBucketReturnOptionTheSettingIsOff) {
  SaveHarness h;
  // The incoming setting is on in every cycle, so the zeros come from the missing option and not
  // from the input.
  h.root.inputs = [](RootPlayer&, inC_SavePositionsEquipDisp_pkSafetyWEAutoFunction& in) { in.bucket_return = kcg_true; };
  h.p.SetRoot(h.root.Make());
  h.p.Run(5);
  EXPECT_EQ(h.p.table().Column("br"), "0 0 0 0 0");
}

// Button 2 leads from mode 1 to 2 only with the geometry condition, and button 3 leads to 3 only
// with the always-on option. A mode that is not available steps down by one per call: without
// options 3 gives 2, and 2 gives 1. Modes out of range are limited, so 0 gives 1 and 7 gives 3.
TEST(RideControlMode, ModeTable) {
  const struct {
    bool geo, always_on, lift_down;
    int mode;
    bool b1, b2, b3;
    int result;
  } cases[] = {
      {true, true, false, 1, false, true, false, 2},   {false, true, false, 1, false, true, false, 1},
      {false, true, false, 1, false, false, true, 3},  {false, false, false, 1, false, false, true, 1},
      {false, false, false, 3, false, false, false, 2}, {true, true, false, 3, true, true, false, 1},
      {true, true, true, 2, false, true, false, 1},    {false, false, false, 2, false, false, false, 1},
      {true, true, false, 0, false, false, false, 1},  {true, true, false, 7, false, false, false, 3},
  };
  for (const auto& c : cases) {
    RootPlayer p;
    p.SetParameter("CXEHLFDGeoCondition", c.geo);
    p.SetParameter("CXWERideControlAlwaysON", c.always_on);
    p.SetParameter("CXWEBPValveLiftDnEna", c.lift_down);
    // The new parameters get one cycle before the function is called directly, as no root is
    // installed here.
    p.Run(1);
    EXPECT_EQ(RideControlMode_pkSafetyWEAutoFunction(c.mode, c.b1, c.b2, c.b3), c.result)
        << c.geo << c.always_on << c.lift_down << " " << c.mode << c.b1 << c.b2 << c.b3;
  }
}

// ---- automatic telescope retraction ----

struct RetractRoot {
  outC_TeleDnAuto_pkSafetyWEAutoFunction out;
  RootPlayer::Root Make() {
    return {[this] { Load(&out, TeleDnAuto_init_pkSafetyWEAutoFunction, TeleDnAuto_reset_pkSafetyWEAutoFunction); },
            [this](RootPlayer& p) {
              TeleDnAuto_pkSafetyWEAutoFunction(p.InBool("start"), p.InBool("switch"), p.InReal("r"), p.InInt("err"),
                                                p.InBool("stop"), p.InBool("f1"), kcg_false, p.InInt("stopstate"),
                                                &out);
              p.Record("on", out.active);
              p.Record("abort", out.abort);
            }};
  }
};

TEST(TeleRetraction, EndsOnEachOfItsConditions) {
  const struct {
    const char* name;
    std::function<void(RootPlayer&)> script;
    int end;  // first row without the retraction
  } cases[] = {
      {"a positive request above 10", [](RootPlayer& p) { p.script().Set("r", 50, 10.5); }, 50},
      {"a request of exactly 10 goes on", [](RootPlayer& p) { p.script().Set("r", 50, 10); }, 1011},
      {"the indicator switch for more than 2 s", [](RootPlayer& p) { p.script().Set("switch", 50, 1); }, 183},
      {"15 s", [](RootPlayer&) {}, 1011},
      {"let go and moved again, negative", [](RootPlayer& p) { p.script().Set("r", 0, -50).Set("r", 20, 0).Set("r", 50, -10.5); }, 50},
      {"held deflected from the start, no abort", [](RootPlayer& p) { p.script().Set("r", 0, -50); }, 1011},
      {"a stop state", [](RootPlayer& p) { p.script().Set("stopstate", 50, 3); }, 50},
      {"a stop", [](RootPlayer& p) { p.script().Set("stop", 50, 1); }, 50},
      {"an error state", [](RootPlayer& p) { p.script().Set("err", 50, 101); }, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    p.SetParameter("CXWETeleRetToCarry_TeleDnEna", 1);
    RetractRoot root;
    // Start is on for row 10 only, so the retraction must keep itself going until one of the
    // conditions ends it. The switch case ends in row 183, when rows 50 to 183 make 134 cycles or
    // 2010 ms. The time limit ends it in row 1011, 1001 cycles or 15015 ms after the start. A
    // lever held at -50 from the beginning does not count until it has been back at 0.
    p.script().Set("start", 10, 1).Set("start", 11, 0);
    c.script(p);
    p.SetRoot(root.Make());
    p.Run(1100);
    const auto on = p.table().RowsWhere("on", "1");
    // Stops here when the retraction never started, because front and back are undefined on an
    // empty vector.
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on.front(), 10);
    EXPECT_EQ(on.back() + 1, c.end);
  }
}

TEST(TeleRetraction, NothingStartsWithoutTheOption) {
  RootPlayer p;
  RetractRoot root;
  // Start stays on to the end of the run, so neither its edge nor its level may start a
  // retraction.
  p.script().Set("start", 10, 1);
  p.SetRoot(root.Make());
  p.Run(30);
  EXPECT_TRUE(p.table().RowsWhere("on", "1").empty());
}

}  // namespace
}  // namespace we_test
