// Central greasing through the root player: pauses, counting, starts, modes, both tact kinds,
// the tact error and its fault, the low level with its cycle limit and messages, the lamps.
#include <gtest/gtest.h>

#include "greasing_roots.h"

namespace greasing_test {
namespace {

// Lengths of the runs of equal values in a column ("a a b b b" gives 2 3).
std::vector<int> RunLengths(const std::string& column) {
  std::vector<int> runs;
  std::string last;
  size_t at = 0;
  while (at < column.size()) {
    const size_t end = std::min(column.find(' ', at), column.size());
    const std::string value = column.substr(at, end - at);
    if (runs.empty() || value != last) runs.push_back(0);
    ++runs.back();
    last = value;
    at = end + 1;
  }
  return runs;
}

// The 0.5 s blink at 100 ms cycles: a phase ends in the first cycle beyond its 500 ms, so every
// run but the first and the last lasts six cycles.
void ExpectBlink(const std::string& column) {
  const std::vector<int> runs = RunLengths(column);
  ASSERT_GE(runs.size(), 3u) << column;
  for (size_t k = 1; k + 1 < runs.size(); ++k) EXPECT_EQ(runs[k], 6) << column;
}

class Greasing : public ::testing::Test {
 protected:
  void SetUp() override { Configure({}); }
  void Configure(const GreasePump::Config& config) {
    root = std::make_unique<GreaseRoot>(config);
    Prepare(p, *root);
  }
  void Start(const Stored& stored) { Load(p, *root, stored); }
  std::string Col(const char* name, int first, int count = 1) const { return p.table().Column(name, first, count); }
  std::string Table(int around, int count = 10) const {
    return "\n" + p.table().Print(around > 3 ? around - 3 : 0, count);
  }
  int Puts(uint32_t code, bool raised) {
    int n = 0;
    for (const ctl_host::MessagePut& put : p.rt().Messages().puts)
      n += put.code == code && (put.transition == 0) == raised ? 1 : 0;
    return n;
  }
  // First row at or after `from` whose column holds the value, -1 when none.
  int First(const char* name, const std::string& value, int from = 0) const {
    for (int row : p.table().RowsWhere(name, value))
      if (row >= from) return row;
    return -1;
  }

  RootPlayer p;
  std::unique_ptr<GreaseRoot> root;
};

TEST_F(Greasing, NotFittedPassesTheCountersThroughWithPumpAndLampsOff) {
  p.SetParameter("CXCentralGrease", 0);
  Stored s;
  s.mode = 7, s.remaining = -4, s.completed = 11, s.manual = 12, s.countdown = 99999, s.pump_on = 14, s.fault = 15;
  s.low_lubrications = 16, s.low_level = 17, s.total_low_level = 18, s.level_ok = false;
  Start(s);
  p.script().Set("start", 0, 1).Set("run", 0, 1).Set("gkey", 2, 1).Set("key", 3, CENTRAL_GREASE_KEY_START);
  p.Run(30);
  EXPECT_EQ(Col("mode", 29) + " " + Col("rem", 29) + " " + Col("done", 29) + " " + Col("man", 29) + " " +
                Col("cd", 29) + " " + Col("pon", 29) + " " + Col("flt", 29) + " " + Col("lowl", 29) + " " +
                Col("lows", 29) + " " + Col("tot", 29) + " " + Col("ok", 29) + " " + Col("lub", 29),
            "7 -4 11 12 99999 14 15 16 17 18 0 1");
  EXPECT_EQ(Col("pump", 0, 30).find('1'), std::string::npos);
  EXPECT_EQ(Col("lamps", 29) + Col("err", 29), "-0");
  // Fitted later: the operation starts in the pause with the counters limited into their ranges.
  p.SetParameter("CXCentralGrease", 1);
  p.script().Set("start", 30, 0);
  p.Run(2);
  EXPECT_EQ(Col("mode", 30) + " " + Col("rem", 30) + " " + Col("cd", 30), "3 0 3600") << Table(30);
}

TEST(GreasingCases, PauseLengthPerModeTimeModeAndLowLevel) {
  struct Case {
    bool time_mode;
    int32_t mode;
    bool level_ok;
    const char* pause;
    const char* minutes;
  } cases[] = {{false, 1, true, "2700", "45"}, {false, 2, true, "1800", "30"}, {false, 3, true, "1200", "20"},
               {false, 0, true, "2700", "45"}, {false, 9, true, "1200", "20"}, {true, 1, true, "600", "10"},
               {true, 3, true, "600", "10"},   {false, 3, false, "3600", "20"}, {true, 2, false, "3600", "10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.time_mode) + " mode " + std::to_string(c.mode) + " ok " + std::to_string(c.level_ok));
    RootPlayer q;
    GreaseRoot r;
    Prepare(q, r, {{"CXCentrGrTimeMode", c.time_mode}});
    Stored s;
    s.mode = c.mode, s.countdown = 1 << 30, s.level_ok = c.level_ok;
    Load(q, r, s);
    q.Run(1);
    EXPECT_EQ(q.table().Value("cd", 0), c.pause);  // the stored countdown limited to the pause
    EXPECT_EQ(q.table().Value("min", 0), c.minutes);
  }
}

TEST(GreasingCases, CountdownRunsOnlyWhileCountingIsEnabled) {
  struct Case {
    bool block, block2, run, test;
    const char* after_2_1_s;
  } cases[] = {{false, false, true, false, "998"}, {true, false, true, false, "1000"},
               {false, true, true, false, "1000"}, {false, false, false, false, "1000"},
               {true, true, false, true, "998"},  {false, false, false, true, "998"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.block) + std::to_string(c.block2) + std::to_string(c.run) + std::to_string(c.test));
    RootPlayer q;
    GreaseRoot r;
    Prepare(q, r);
    Stored s;
    s.mode = 3, s.countdown = 1000;
    Load(q, r, s);
    q.script().Set("block", 0, c.block).Set("block2", 0, c.block2).Set("run", 0, c.run).Set("test", 0, c.test);
    q.Run(21);
    EXPECT_EQ(q.table().Value("cd", 20), c.after_2_1_s);
  }
}

TEST_F(Greasing, PauseEndsInAPulseLubricationThatCountsTactsAndReloadsTheCountdown) {
  Configure({true, 400, 0});
  Stored s;
  s.mode = 3, s.countdown = 2, s.remaining = 1, s.completed = 40, s.pump_on = 100;
  Start(s);
  p.script().Set("run", 0, 1);
  p.Run(60);
  // 2 s of counting: the countdown reaches 0 in cycle 19 (2,000 ms), the automatic start loads the
  // pulses; the lubrication begins in the next cycle, whose countdown is the whole pause again.
  const int start = First("cd", "0");
  ASSERT_EQ(start, 19) << Table(19);
  EXPECT_EQ(Col("rem", start), "3");
  EXPECT_EQ(Col("pump", start, 2), "0 1");
  EXPECT_EQ(Col("cd", start + 1), "1200");
  // Three tacts of the pump (one per 400 ms) count the pulses down; the third ends it.
  const int done = First("done", "41");
  ASSERT_GT(done, start) << Table(start, 20);
  EXPECT_EQ(Col("rem", done), "0");
  EXPECT_EQ(Col("pump", done, 2), "1 0");
  EXPECT_EQ(Col("lub", done - 1, 2), "1 0");
  EXPECT_EQ(root->pump.pulses(), 3);
  EXPECT_EQ(Col("pon", done), "101");  // 1.2 s of pump
  EXPECT_EQ(Col("man", done), "0");
  // Lamps: mode 3 steady in the pause, blinking at 0.5 s while lubricating; the others off.
  EXPECT_EQ(Col("lamps", start), "3");
  const std::string lamps = Col("lamps", start + 1, done - start);
  EXPECT_EQ(lamps.find_first_not_of("3- "), std::string::npos) << lamps;
  ExpectBlink(lamps);
  EXPECT_EQ(Col("lamps", done + 1), "3");
}

TEST(GreasingCases, ManualStartByShortPressOrDisplayButtonOnlyWithTheLevelOK) {
  struct Case {
    const char* name;
    bool level_ok;
    const char* signal;
    double value;
    int cycles;
    const char* manual;
  } cases[] = {{"short press", true, "gkey", 1, 3, "1"},
               {"display button", true, "key", CENTRAL_GREASE_KEY_START, 1, "1"},
               {"other display key", true, "key", 5904, 1, "0"},
               {"press on low level", false, "gkey", 1, 3, "0"},
               {"button on low level", false, "key", CENTRAL_GREASE_KEY_START, 1, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer q;
    GreaseRoot r({true, 400, 0});
    Prepare(q, r, {{"CDCentrGrCyclesOnLowLvl", 5}});
    Stored s;
    s.mode = 2, s.countdown = 500, s.level_ok = c.level_ok;
    Load(q, r, s);
    q.script().Set("level", 0, c.level_ok ? 1 : -1).Set(c.signal, 5, c.value).Set(c.signal, 5 + c.cycles, 0);
    q.Run(30);
    EXPECT_EQ(q.table().Value("man", 29), c.manual);
    const bool started = std::string(c.manual) == "1";
    EXPECT_EQ(q.table().Column("pump", 0, 30).find('1') != std::string::npos, started);
    if (started) {
      EXPECT_EQ(q.table().Value("done", 29), "1");
      EXPECT_EQ(q.table().Value("cd", 29), "1800");
    }
  }
}

TEST_F(Greasing, ModesByButtonsOrAOneSecondHoldThatGivesNoManualStart) {
  Stored s;
  s.mode = 3, s.countdown = 1000;
  Start(s);
  // Held 3.7 s in mode 3: 1, 2, 3 at about one-second steps.
  p.script().Set("gkey", 5, 1).Set("gkey", 42, 0);
  p.Run(50);
  std::vector<std::string> modes;
  for (int row = 5; row < 50; ++row)
    if (modes.empty() || modes.back() != Col("mode", row)) modes.push_back(Col("mode", row));
  EXPECT_EQ(modes, (std::vector<std::string>{"3", "1", "2", "3"})) << Table(5, 40);
  const int first = First("mode", "1");
  const int second = First("mode", "2");
  EXPECT_EQ(first, 15);           // more than 1,000 ms held
  EXPECT_EQ(second - first, 12);  // the hold timer starts again in the cycle after a step
  EXPECT_EQ(Col("man", 49), "0");     // no manual start came of the hold
  EXPECT_EQ(Col("pump", 0, 50).find('1'), std::string::npos);
  // Each change restarted the countdown with its pause: mode 1 2700, mode 2 1800, mode 3 1200.
  EXPECT_EQ(Col("cd", first) + " " + Col("cd", second) + " " + Col("cd", 49), "2700 1800 1200");
  // Buttons: 5901 to 5903 choose directly; a key held on the display chooses once.
  p.script()
      .Set("key", 50, CENTRAL_GREASE_KEY_MODE2)
      .Set("key", 60, CENTRAL_GREASE_KEY_MODE1)
      .Set("key", 61, 0)
      .Set("key", 62, CENTRAL_GREASE_KEY_MODE3)
      .Set("key", 63, 0);
  p.Run(15);
  EXPECT_EQ(Col("mode", 50) + Col("mode", 59) + Col("mode", 60) + Col("mode", 62), "2213");
  EXPECT_EQ(Col("cd", 50) + " " + Col("cd", 60) + " " + Col("en", 60), "1800 2700 123");
}

TEST_F(Greasing, FixedModeIgnoresButtonsAndHoldAndEnablesOnlyItsButton) {
  p.SetParameter("CXCentrGrFixMode", 1);
  Stored s;
  s.mode = 2, s.countdown = 1000;
  Start(s);
  p.script().Set("key", 3, CENTRAL_GREASE_KEY_MODE3).Set("key", 4, 0).Set("gkey", 6, 1).Set("gkey", 40, 0);
  p.Run(45);
  EXPECT_EQ(Col("mode", 0, 45).find_first_not_of("2 "), std::string::npos);
  EXPECT_EQ(Col("en", 44), "2");
  EXPECT_EQ(Col("man", 44), "0");  // the hold still keeps the long press from starting
}

TEST_F(Greasing, ZeroPulsesPerCycleEndsInTheFirstLubricatingCycle) {
  p.SetParameter("CDCentrGrPulsesPerCycle", 0);
  Stored s;
  s.mode = 1, s.countdown = 0, s.completed = 5;
  Start(s);
  p.Run(4);
  EXPECT_EQ(Col("pump", 0, 4), "0 1 0 0") << Table(0);
  EXPECT_EQ(Col("done", 1), "6");
  EXPECT_EQ(Col("lub", 0, 4), "0 0 0 0");
  EXPECT_EQ(Col("cd", 2), "2700");
}

TEST(GreasingCases, BothTactKindsCountEachPulseOnceAndACounterWrapIsOneTact) {
  struct Case {
    const char* name;
    bool digital;
    GreasePump::Config pump;
    int32_t pulses;
  } cases[] = {{"0/1 signal", true, {false, 4000, 0}, 3},
               {"counter", false, {true, 500, 17}, 5},
               {"counter across its wrap", false, {true, 500, INT32_MAX - 2}, 5},
               {"counter jumping 1000 a pulse", false, {true, 500, INT32_MAX - 2500, 100.0, 10.0, 20.0, 1000}, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer q;
    GreaseRoot r(c.pump);
    Prepare(q, r, {{"CXCentrGrTactInpDigitalFE", c.digital}, {"CDCentrGrPulsesPerCycle", c.pulses}});
    Stored s;
    s.mode = 1, s.countdown = 0;
    Load(q, r, s);
    q.Run(200);
    const auto done = q.table().RowsWhere("done", "1");
    ASSERT_FALSE(done.empty()) << q.table().Print(0, 40);
    EXPECT_EQ(r.pump.pulses(), c.pulses);
    EXPECT_EQ(q.table().Value("err", 199), "0");
    // Pulses counted down one by one.
    std::string steps;
    for (int row = 1; row <= done.front(); ++row)
      if (row == 1 || q.table().Value("rem", row) != q.table().Value("rem", row - 1))
        steps += q.table().Value("rem", row) + " ";
    std::string expected;
    for (int k = c.pulses; k >= 0; --k) expected += std::to_string(k) + " ";
    EXPECT_EQ(steps, expected);
  }
  // The 0/1 signal through its 1,500 ms on-off delay: a tact is the delayed signal's fall.
  RootPlayer q;
  GreaseRoot r({false, 4000, 0});
  Prepare(q, r, {{"CXCentrGrTactInpDigitalFE", 1}, {"CDCentrGrPulsesPerCycle", 1}});
  Stored s;
  s.mode = 1, s.countdown = 0;
  Load(q, r, s);
  q.Run(60);
  // Pump on from cycle 1: the signal is high in cycles 2 .. 20 and low from 21; delayed, it rises
  // in cycle 17 and falls in cycle 36, the tact that ends the lubrication.
  EXPECT_EQ(q.table().Value("tact", 20) + q.table().Value("tact", 21), "10");
  EXPECT_EQ(q.table().RowsWhere("done", "1").front(), 36) << q.table().Print(30, 10);
}

TEST_F(Greasing, TactErrorStopsTheLubricationAndHoldsTheFaultUntilUnfitted) {
  Configure({true, 400, 0});
  p.SetParameter("CDCentrGrDelay4TactErr", 2);
  Stored s;
  s.mode = 1, s.countdown = 0, s.fault = 7;
  Start(s);
  root->pump.Stall(true);
  p.script().Set("hours", 0, 1234).Set("key", 40, CENTRAL_GREASE_KEY_START).Set("key", 41, 0);
  p.Run(80);
  // Lubricating from cycle 1; no tact for more than 2 s: cycle 21 fires, the fault follows.
  EXPECT_EQ(Col("pump", 21, 2), "1 0") << Table(21);
  EXPECT_EQ(Col("err", 21, 2), "0 1");
  EXPECT_EQ(Puts(CENTRAL_GREASE_MSG_TACT_ERROR, true), 1);
  const ctl_host::MessagePut* put = nullptr;
  for (const auto& m : p.rt().Messages().puts)
    if (m.code == CENTRAL_GREASE_MSG_TACT_ERROR && m.transition == 0) put = &m;
  ASSERT_NE(put, nullptr);
  EXPECT_EQ(put->value1, 1234u);
  // In the fault the lamps blink together, the pump stays off (also on the start button), fault
  // seconds count.
  const std::string lamps = Col("lamps", 22, 58);
  EXPECT_EQ(lamps.find_first_not_of("123- "), std::string::npos);
  ExpectBlink(lamps);
  EXPECT_EQ(Col("pump", 22, 58).find('1'), std::string::npos);
  EXPECT_EQ(Col("flt", 79), "12");  // 5.8 s in the fault
  // The pump turns again, but only unfitting ends the fault; fitted again, it starts afresh.
  root->pump.Stall(false);
  p.Run(20);
  EXPECT_EQ(Col("err", 99), "1");
  // The fault keeps its own level latch: 60 s of an open switch clear it, 60 s closed set it.
  p.script().Set("level", 100, -1);
  p.Run(650);
  EXPECT_EQ(Col("ok", 699) + Col("ok", 700), "10") << Table(700);
  p.script().Set("level", 750, 1);
  p.Run(650);
  EXPECT_EQ(Col("ok", 1349) + Col("ok", 1350), "01") << Table(1350);
  EXPECT_EQ(Col("err", 1399), "1");
  p.SetParameter("CXCentralGrease", 0);
  p.Run(2);
  EXPECT_EQ(Col("err", 1400), "0");
  EXPECT_EQ(Col("flt", 1401), Col("flt", 1399));
  p.SetParameter("CXCentralGrease", 1);
  p.Run(40);
  EXPECT_EQ(Col("err", 1402, 40).find('1'), std::string::npos) << Table(1402);
}

// An external fault holds after its input drops; a reset of the module (a power cycle) ends it and
// the operation goes on from the stored counters.
TEST_F(Greasing, TheFaultHoldsAfterItsCauseEndsUntilTheModuleResets) {
  Stored s;
  s.mode = 1, s.countdown = 500, s.fault = 3;
  Start(s);
  p.script().Set("run", 0, 1).Set("fault", 5, 1).Set("fault", 6, 0);
  p.Run(30);
  EXPECT_EQ(Col("err", 4, 3), "0 0 1") << Table(5);
  EXPECT_EQ(Col("err", 6, 24).find('0'), std::string::npos);
  EXPECT_EQ(Col("flt", 29), "5");  // 2.4 s in the fault
  EXPECT_EQ(Col("cd", 29), "500");  // held in the fault
  p.PowerCycle();
  p.Run(12);
  EXPECT_EQ(Col("err", 30, 12).find('1'), std::string::npos) << Table(30);
  EXPECT_EQ(Col("flt", 41), "5");
  EXPECT_EQ(Col("cd", 30) + " " + Col("cd", 41), "500 499");  // the pause goes on where it stood
  EXPECT_EQ(Col("lamps", 41), "1");
}

TEST(GreasingCases, TimeModeLubricatesForItsTimeOrFaultsWhenThatExceedsTheTactDelay) {
  struct Case {
    int32_t on_s;
    bool fault;
  } cases[] = {{2, false}, {5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on_s);
    RootPlayer q;
    GreaseRoot r({true, 400, 0});
    Prepare(q, r, {{"CXCentrGrTimeMode", 1}, {"CDCentrGrTimeModeTOn", c.on_s}, {"CDCentrGrDelay4TactErr", 3}});
    Stored s;
    s.mode = 2, s.countdown = 0;
    Load(q, r, s);
    q.Run(80);
    const std::string pump = q.table().Column("pump", 0, 80);
    // The pump runs until the first timer exceeds its time: 2 s (cycle 21) or 3 s (cycle 31).
    EXPECT_EQ(q.table().Value("pump", c.fault ? 31 : 21), "1");
    EXPECT_EQ(q.table().Value("pump", c.fault ? 32 : 22), "0");
    EXPECT_EQ(q.table().Value("err", 79), c.fault ? "1" : "0");
    EXPECT_EQ(q.table().Value("done", 79), c.fault ? "0" : "1");
    EXPECT_EQ(q.table().Value("rem", 79), "3");  // loaded at the start, never counted in time mode
    if (!c.fault) {
      EXPECT_EQ(q.table().Value("lamps", 30), "13");  // lamps 1 and 3 in time mode
    }
  }
}

TEST_F(Greasing, LowLevelLengthensThePauseLimitsTheCyclesAndRaisesItsMessages) {
  Configure({true, 400, 0, 100.0, 10.0, 20.0});
  p.SetParameter("CDCentrGrPulsesPerCycle", 1);
  Stored s;
  s.mode = 3, s.countdown = 500, s.low_level = 0, s.total_low_level = 50;
  Start(s);
  p.script().Set("run", 0, 1).Set("hours", 0, 777).Set("level", 0, -1);
  p.Run(30);
  // The switch open for more than 2 s clears the latch (cycle 20): pause 3600 s, the other lamps on.
  EXPECT_EQ(Col("ok", 19, 2), "1 0") << Table(20);
  EXPECT_EQ(Col("cd", 20), "3600");
  EXPECT_EQ(Col("lamps", 20), "123");
  // 200 ms later the level message.
  EXPECT_EQ(Puts(CENTRAL_GREASE_MSG_LEVEL_LOW, true), 1);
  // Two lubrications on low level (the stored countdown is 0 each time), then the cycle limit.
  for (int i = 0; i < 3; ++i) {
    Stored now = Stored::Read();
    now.countdown = 0;
    now.Write();
    p.Run(30);
  }
  EXPECT_EQ(Col("lowl", p.cycle() - 1), "2") << Table(p.cycle() - 30, 30);
  EXPECT_EQ(Col("done", p.cycle() - 1), "2");
  EXPECT_EQ(Col("err", p.cycle() - 1), "1");
  EXPECT_EQ(Puts(CENTRAL_GREASE_MSG_CYCLE_LIMIT, true), 1);
  EXPECT_EQ(Puts(CENTRAL_GREASE_MSG_LEVEL_LOW, false), 1);  // the cycle limit takes over
  // No automatic start at countdown 0 while limited; manual starts need the level anyway.
  const int limited = p.cycle();
  p.Run(1);
  EXPECT_EQ(Col("cd", limited), "0");
  p.script().Set("key", limited + 2, CENTRAL_GREASE_KEY_START).Set("key", limited + 3, 0);
  p.Run(100);
  EXPECT_EQ(Col("pump", limited, 100).find('1'), std::string::npos);
  // Low-level seconds count while the machine runs in the limit: about 10 s so far.
  const int32_t low_s = std::stoi(Col("lows", p.cycle() - 1));
  EXPECT_GE(low_s, 10);
  EXPECT_EQ(std::stoi(Col("tot", p.cycle() - 1)), 50 + low_s);
  // Refilled: the latch sets after 2 s, the notice carries the hours, the counts restart.
  root->pump.Refill(100.0);
  const int refill = p.cycle();
  p.script().Set("level", refill, 0);
  p.Run(40);
  const int ok = First("ok", "1", refill);
  ASSERT_EQ(ok, refill + 20) << Table(refill + 20);
  EXPECT_EQ(Col("lows", ok) + " " + Col("lowl", ok) + " " + Col("err", ok), "0 0 0");
  EXPECT_EQ(Puts(CENTRAL_GREASE_MSG_LEVEL_OK_AGAIN, true), 1);
  const ctl_host::MessagePut* notice = nullptr;
  for (const auto& m : p.rt().Messages().puts)
    if (m.code == CENTRAL_GREASE_MSG_LEVEL_OK_AGAIN && m.transition == 0) notice = &m;
  ASSERT_NE(notice, nullptr);
  float hours = 0.0f, total = 0.0f;
  std::memcpy(&hours, &notice->value1, 4);
  std::memcpy(&total, &notice->value2, 4);
  EXPECT_FLOAT_EQ(hours, static_cast<float>(std::stoi(Col("lows", ok - 1))) / 3600.0f) << Table(ok, 6);  // last cycle's
  EXPECT_FLOAT_EQ(total, static_cast<float>(std::stoi(Col("tot", ok))) / 3600.0f);
  EXPECT_EQ(Puts(CENTRAL_GREASE_MSG_CYCLE_LIMIT, false), 1);
  // The pause is the mode's again, so the countdown restarts with it.
  EXPECT_EQ(Col("cd", ok), "1200");
}

TEST_F(Greasing, TheOperationsMessagesGoWhenTheFaultOrTheUnfittingEndsIt) {
  Stored s;
  s.mode = 1, s.countdown = 500;
  Start(s);
  p.script().Set("level", 0, -1).Set("fault", 30, 1);
  p.Run(35);
  EXPECT_EQ(Col("puts", 22), "0000204B+") << Table(22);
  EXPECT_EQ(Col("err", 30, 2), "0 1");
  EXPECT_EQ(Col("puts", 31), "0000204B-");
  // The cycle limit, then unfitted.
  Stored limited = Stored::Read();
  limited.low_lubrications = 5;
  p.SetParameter("CXCentralGrease", 0);
  p.script().Set("fault", 35, 0);
  p.Run(1);
  p.SetParameter("CXCentralGrease", 1);
  limited.Write();
  p.Run(2);
  EXPECT_EQ(Col("puts", 36), "00002085+") << Table(36);
  p.SetParameter("CXCentralGrease", 0);
  p.Run(1);
  EXPECT_EQ(Col("puts", 38), "00002085-");
  EXPECT_EQ(Puts(CENTRAL_GREASE_MSG_LEVEL_LOW, true), Puts(CENTRAL_GREASE_MSG_LEVEL_LOW, false));
}

TEST_F(Greasing, TheLargestLevelDelayNeverWrapsIntoAnInstantMessage) {
  p.SetParameter("CDCentrGrLevelOKDelay", INT32_MAX);
  Stored s;
  s.mode = 1, s.countdown = 500;
  Start(s);
  p.script().Set("level", 0, -1);
  p.Run(50);
  EXPECT_EQ(Puts(CENTRAL_GREASE_MSG_LEVEL_LOW, true), 0);
  EXPECT_EQ(Col("ok", 49), "1");  // the latch keeps the stored state
}

TEST_F(Greasing, AModeChangeInThePauseRestartsTheCountdownWithTheNewCycleTime) {
  Stored s;
  s.mode = 1, s.countdown = 100;
  Start(s);
  p.script().Set("run", 0, 1).Set("key", 50, CENTRAL_GREASE_KEY_MODE2).Set("key", 51, 0);
  p.Run(70);
  EXPECT_EQ(Col("cd", 49), "95");
  EXPECT_EQ(Col("cd", 50), "1800");
  EXPECT_EQ(Col("cd", 69), "1799");
  EXPECT_EQ(Col("lamps", 49) + Col("lamps", 50), "12");
}

}  // namespace
}  // namespace greasing_test
