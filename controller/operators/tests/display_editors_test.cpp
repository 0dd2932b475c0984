// Display buttons, setting editors and keyboard LEDs, stepped on the host run-time.
#include <string>
#include <vector>

#include "operators/display_editors.h"
#include "runtime_cycles.h"

namespace {

class EditorTest : public ctl_test::CycleTest {
 public:
  // Runs body once per character of script and collects the pulse per cycle.
  template <typename Body>
  std::string Script(const std::string& script, Body body) {
    std::string out;
    for (char c : script) {
      bool pulse = false;
      Cycle([&] { pulse = body(c); });
      out += pulse ? '1' : '0';
    }
    return out;
  }
  // The cycles in which body pulsed over n cycles.
  template <typename Body>
  std::vector<int> PulseCycles(int n, Body body) {
    std::vector<int> at;
    for (int i = 0; i < n; ++i) {
      bool pulse = false;
      Cycle([&] { pulse = body(i); });
      if (pulse) at.push_back(i);
    }
    return at;
  }
};

constexpr int kButton = 17;

TEST_F(EditorTest, ButtonPulsesOncePerPress) {
  outC_DispButton_Display plain;
  outC_DispButton1_Display extra;
  ctl_test::FreshRecord(&plain, DispButton_reset_Display);
  ctl_test::FreshRecord(&extra, DispButton1_reset_Display);
  // 'k' the button's code, 'o' another key, 'x' the extra press, '0' nothing.
  EXPECT_EQ(Script("0kkkk0kok0", [&](char c) {
              DispButton_Display(c == 'k' ? kButton : (c == 'o' ? 3 : 0), kButton, &plain);
              return plain.out != 0;
            }),
            "0100001010");
  EXPECT_EQ(Script("0xxkk0x", [&](char c) {
              DispButton1_Display(c == 'k' ? kButton : 0, c == 'x', kButton, &extra);
              return extra.out != 0;
            }),
            "0100001");
}

TEST_F(EditorTest, ButtonWithOnPulsesOnceAfterHolding) {
  outC_DispButtonwithOn_Display r;
  ctl_test::FreshRecord(&r, DispButtonwithOn_reset_Display);
  // 30 ms: held longer than two cycles.
  EXPECT_EQ(Script("0kkkkk0kk0kkk", [&](char c) {
              DispButtonwithOn_Display(c == 'k' ? kButton : 0, kButton, 30, &r);
              return r.out != 0;
            }),
            "0001000000001");
}

struct HoldCase {
  const char* name;
  int cycle_ms;
  int cycles;
  std::vector<int> pulses;
};

std::vector<int> EveryFrom(int first_press, int first_repeat, int period, int end) {
  std::vector<int> v = {first_press};
  for (int i = first_repeat; i < end; i += period) v.push_back(i);
  return v;
}

class ButtonWithHoldTest : public EditorTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(ButtonWithHoldTest, RepeatsAfterASecond) {
  const HoldCase& c = GetParam();
  SetCycleMs(c.cycle_ms);
  outC_DispButtonwithHold_Display plain;
  outC_DispButtonwithHold1_Display extra;
  ctl_test::FreshRecord(&plain, DispButtonwithHold_reset_Display);
  ctl_test::FreshRecord(&extra, DispButtonwithHold1_reset_Display);
  EXPECT_EQ(PulseCycles(c.cycles,
                        [&](int i) {
                          const bool pressed = i >= 1;
                          DispButtonwithHold_Display(pressed ? kButton : 0, kButton, 200, &plain);
                          DispButtonwithHold1_Display(0, pressed, kButton, 200, &extra);
                          EXPECT_EQ(plain.out, extra.out);
                          return plain.out != 0;
                        }),
            c.pulses);
}

INSTANTIATE_TEST_SUITE_P(
    DisplayEditors, ButtonWithHoldTest,
    ::testing::Values(
        // Pressed in cycle 1 and held for three seconds: the hold timer passes
        // 1000 ms in cycle 67, the first repeat comes 13 cycles later, then every 15.
        HoldCase{"Repeat200At15ms", 15, 201, EveryFrom(1, 80, 15, 201)},
        HoldCase{"Repeat200At200ms", 200, 16, EveryFrom(1, 7, 3, 16)},
        HoldCase{"CycleTime0NeverRepeats", 0, 100, {1}}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

// 'a' accept held, 't' toggle key, 'c' cancel, '0' nothing; the current value
// follows what the caller stores.
std::string RunSetBool(EditorTest* t, outC_SetBoolValue_Display* r, bool* stored, const std::string& script,
                       int timeout) {
  return t->Script(script, [&](char c) {
    SetBoolValue_Display(*stored, c == 'a', c == 'c', c == 't', timeout, r);
    const bool changed = r->out != *stored;
    *stored = r->out;
    return changed;
  });
}

TEST_F(EditorTest, SetBoolValueStoresOnlyWhenAcceptFalls) {
  struct Case {
    const char* script;
    int timeout;
    const char* changes;
    bool final_value;
  };
  const std::vector<Case> cases = {
      {"0t0aa0", 0, "000001", true},
      {"0t0t0aa0", 0, "00000000", false},
      {"0t0c0aa0", 0, "00000000", false},
      // A time-out of 0 never discards: accepted 100 cycles later.
      {"0t" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "aa0", 0,
       "00" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "001", true},
      // 45 ms: the edit is gone before the accept.
      {"0t00000aa0", 45, "0000000000", false},
      // Accept within the time-out.
      {"0t0a0", 45, "00001", true},
  };
  for (const Case& c : cases) {
    outC_SetBoolValue_Display r;
    ctl_test::FreshRecord(&r, SetBoolValue_reset_Display);
    bool stored = false;
    EXPECT_EQ(RunSetBool(this, &r, &stored, c.script, c.timeout), c.changes) << c.script;
    EXPECT_EQ(stored, c.final_value) << c.script;
  }
}

TEST_F(EditorTest, SetBoolValueStateShowsPendingChanges) {
  outC_SetBoolValueState_Display r;
  ctl_test::FreshRecord(&r, SetBoolValueState_reset_Display);
  bool stored = true;
  std::string shown, outputs;
  // toggle, accept held, accept falls, then idle; the caller stores the output.
  for (char c : std::string("0t0aa00")) {
    Cycle([&] { SetBoolValueState_Display(stored, c == 'a', c == 't', 10000, &r); });
    shown += static_cast<char>('0' + r.display_state);
    outputs += r.out ? '1' : '0';
    stored = r.out;
  }
  EXPECT_EQ(shown, "1333320");
  EXPECT_EQ(outputs, "1111100");
}

TEST_F(EditorTest, SetBoolValueStateTimeOutDropsTheToggle) {
  outC_SetBoolValueState_Display r;
  ctl_test::FreshRecord(&r, SetBoolValueState_reset_Display);
  std::string shown;
  for (char c : std::string("0t00000")) {
    Cycle([&] { SetBoolValueState_Display(false, false, c == 't', 30, &r); });
    shown += static_cast<char>('0' + r.display_state);
  }
  // Pending for 45 ms (longer than 30), then the toggle restarts.
  EXPECT_EQ(shown, "0222000");
}

TEST_F(EditorTest, SetBoolValueOnceEnterWithinTheWindow) {
  struct Row {
    const char* select;
    const char* enter;
    const char* pulses;
  };
  // Window 45 ms: open for the select cycle and three more.
  const std::vector<Row> rows = {
      {"01000000", "00010000", "00010000"},  // Enter within the window
      {"00100000", "01000000", "00000000"},  // Enter before select
      {"01000000", "00000011", "00000000"},  // Enter after the window
      {"01000000", "00110000", "00100000"},  // one pulse however long Enter is held
      {"01001000", "00100100", "00100100"},  // a second select opens a new window
  };
  for (const Row& row : rows) {
    outC_SetBoolValueOnce_Enter_Display r;
    ctl_test::FreshRecord(&r, SetBoolValueOnce_Enter_reset_Display);
    std::string out;
    for (size_t i = 0; row.select[i] != 0; ++i) {
      Cycle([&] { SetBoolValueOnce_Enter_Display(row.select[i] == '1', row.enter[i] == '1', 45, &r); });
      out += r.out ? '1' : '0';
    }
    EXPECT_EQ(out, row.pulses) << row.select << " / " << row.enter;
  }
}

TEST(DispNumValue, LimitsAndEdges) {
  struct Step {
    bool reload, up, down;
    int current;
    int expected;
  };
  struct Case {
    const char* name;
    int step, minimum, maximum;
    std::vector<Step> steps;
  };
  // A button already down at the reset is no press: each case starts idle.
  const std::vector<Case> cases = {
      {"UpStopsAtMaximum", 10, 0, 55, {{false, false, false, 50, 50}, {false, true, false, 50, 55},
                                        {false, false, false, 50, 55}, {false, true, false, 50, 55},
                                        {false, false, true, 50, 45}}},
      {"MinimumWithoutPress", 10, 60, 100, {{false, false, false, 50, 60}}},
      {"ReloadWithIncrease", 10, 0, 100, {{false, false, false, 50, 50}, {false, true, false, 50, 60},
                                           {true, false, false, 50, 50}, {false, false, false, 50, 50},
                                           {true, true, false, 50, 50}}},
      {"HeldButtonChangesOnce", 5, 0, 100, {{false, false, false, 50, 50}, {false, true, false, 50, 55},
                                             {false, true, false, 50, 55}, {false, true, false, 50, 55},
                                             {false, false, false, 50, 55}}},
      {"UpAndDownCancel", 5, 0, 100, {{false, false, false, 50, 50}, {false, true, true, 50, 50}}},
      {"MinimumAboveMaximumLowerWins", 5, 80, 60, {{false, false, false, 70, 80}, {false, true, false, 70, 80}}},
  };
  for (const Case& c : cases) {
    outC_DispNumValue_ValidatedFunctionsPriv_int r;
    ctl_test::FreshRecord(&r, DispNumValue_reset_ValidatedFunctionsPriv_int);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      DispNumValue_ValidatedFunctionsPriv_int(s.reload, s.up, s.down, s.current, 77, c.step, c.minimum, c.maximum,
                                              &r);
      EXPECT_EQ(r.out, s.expected) << c.name << " step " << i;
    }
  }
  // Limits at the ends of the int range wrap in the 32-bit sums instead of overflowing.
  outC_DispNumValue_ValidatedFunctionsPriv_int r;
  ctl_test::FreshRecord(&r, DispNumValue_reset_ValidatedFunctionsPriv_int);
  for (int i = 0; i < 4; ++i) {
    DispNumValue_ValidatedFunctionsPriv_int(false, i % 2 == 1, i == 3, INT32_MAX - 10, 0, INT32_MAX, INT32_MIN,
                                            INT32_MAX, &r);
  }
}

struct NumStep {
  char key;  // 'u' up, 'd' down, 'a' accept, 'r' reload, '0' nothing
  int edited, stored;
};

TEST_F(EditorTest, SetNumValueEditsWithinLimits) {
  struct Case {
    const char* name;
    int timeout;
    int current;
    std::vector<NumStep> steps;
  };
  const std::vector<Case> cases = {
      {"UpToMaximumAcceptedOnFallingEdge", 0, 95,
       {{'0', 95, 95}, {'u', 100, 95}, {'0', 100, 95}, {'a', 100, 95}, {'0', 100, 100}, {'0', 100, 100}}},
      {"CurrentAboveMaximumOutputAsMaximum", 0, 130, {{'0', 100, 100}}},
      {"ReloadDiscards", 0, 50,
       {{'0', 50, 50}, {'u', 60, 50}, {'r', 50, 50}, {'0', 50, 50}, {'a', 50, 50}, {'0', 50, 50}}},
      {"DownThenAccept", 0, 50,
       {{'0', 50, 50}, {'d', 40, 50}, {'0', 40, 50}, {'d', 30, 50}, {'a', 30, 50}, {'0', 30, 30}}},
      // 45 ms without a key discards the edit: three idle cycles are not enough, four are.
      {"TimeOutDiscards", 45, 50,
       {{'0', 50, 50}, {'u', 60, 50}, {'0', 60, 50}, {'0', 60, 50}, {'0', 60, 50}, {'0', 50, 50}}},
  };
  for (const Case& c : cases) {
    outC_SetNumValue_Display_int r;
    ctl_test::FreshRecord(&r, SetNumValue_reset_Display_int);
    int stored = c.current;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const NumStep& s = c.steps[i];
      Cycle([&] {
        SetNumValue_Display_int(stored, s.key == 'a', s.key == 'r', s.key == 'u', s.key == 'd', 10, 0, c.timeout, 0,
                                100, &r);
      });
      stored = r.out;
      EXPECT_EQ(r.edited, s.edited) << c.name << " step " << i;
      EXPECT_EQ(stored, s.stored) << c.name << " step " << i;
    }
  }
}

TEST(SetRealValueDirect, StepsAndClamps) {
  outC_SetRealValueDirect_Display r;
  ctl_test::FreshRecord(&r, SetRealValueDirect_reset_Display);
  struct Step {
    bool up, down;
    float expected;
  };
  float current = 9.0f;
  // Held keys step once; up and down in one cycle cancel; the result stays within [0, 10].
  const std::vector<Step> steps = {{false, false, 9},   {true, false, 10},    {true, false, 10},
                                   {false, true, 8.5f}, {false, true, 8.5f},  {false, false, 8.5f},
                                   {true, true, 8.5f}};
  for (const Step& s : steps) {
    SetRealValueDirect_Display(current, s.up, s.down, 1.5f, 0.0f, 10.0f, &r);
    EXPECT_FLOAT_EQ(r.out, s.expected);
    current = r.out;
  }
  outC_DispChangeValue_ValidatedFunctionsPriv change;
  ctl_test::FreshRecord(&change, DispChangeValue_reset_ValidatedFunctionsPriv);
  DispChangeValue_ValidatedFunctionsPriv(2.0f, true, 0.5f, 0, &change);
  EXPECT_FLOAT_EQ(change.out, 2.0f);  // a key already down at the reset is no press
  DispChangeValue_ValidatedFunctionsPriv(2.0f, false, 0.5f, 0, &change);
  DispChangeValue_ValidatedFunctionsPriv(2.0f, true, 0.5f, 0, &change);
  EXPECT_FLOAT_EQ(change.out, 2.5f);
}

TEST(KeyboardLeds, PatternsAndBits) {
  kcg_bool l1, l2, l3;
  KeybInt2LED_ValidatedFunctions(4, &l1, &l2, &l3);
  EXPECT_EQ(std::string({char('0' + l1), char('0' + l2), char('0' + l3)}), "100");
  KeybInt2LED_ValidatedFunctions(3, &l1, &l2, &l3);
  EXPECT_EQ(std::string({char('0' + l1), char('0' + l2), char('0' + l3)}), "011");
  EXPECT_EQ(KeybLED2Int_ValidatedFunctions(true, false, true), 5);
  EXPECT_EQ(KeybAllLED2Int_ValidatedFunctions(true), 7);
  EXPECT_EQ(KeybAllLED2Int_ValidatedFunctions(false), 0);
}

TEST_F(EditorTest, EnterFeedbackAlternatesWhileHeld) {
  outC_KeybMergeEnterFeedb_ValidatedFunctions_7 r;
  ctl_test::FreshRecord(&r, KeybMergeEnterFeedb_reset_ValidatedFunctions_7);
  kcg_bool enter[7] = {0, 0, 0, 0, 0, 1, 0};
  std::string lit;
  for (int i = 0; i < 16; ++i) {
    Cycle([&] { KeybMergeEnterFeedb_ValidatedFunctions_7(enter, false, 30, &r); });
    lit += r.pattern == 7 ? '1' : (r.pattern == 0 ? '0' : '?');
  }
  // 30 ms at 15 ms: lit after two cycles held longer, then three lit and three dark.
  EXPECT_EQ(lit, "0011100011100011");
  enter[5] = 0;
  Cycle([&] { KeybMergeEnterFeedb_ValidatedFunctions_7(enter, true, 30, &r); });
  EXPECT_EQ(r.pattern, 7);  // forced
  EXPECT_FALSE(r.any_enter);
}

}  // namespace
