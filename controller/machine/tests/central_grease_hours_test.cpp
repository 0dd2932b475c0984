// Central greasing over hours of simulated operation with power cycles in pauses and in
// lubrications: the retained counters lose no count; each counter is a stored record of its own;
// counters that no operation can produce come back limited into their ranges.
#include <gtest/gtest.h>

#include "greasing_roots.h"
#include "weighing/retain_records.h"

namespace greasing_test {
namespace {

constexpr int32_t kCycleMs = 250;
constexpr int kCyclesPerHour = 3600 * 1000 / kCycleMs;

// Mode 3 (20 min pauses), 20 pulses of a pump that gives one a second: a lubrication lasts 20 s.
struct Machine {
  RootPlayer p;
  GreaseRoot root{GreasePump::Config{true, 1000, 0, 1e9, 0.0, 0.0}};
  int sessions = 1;
  Machine() {
    Prepare(p, root, {{"CDCentrGrPulsesPerCycle", 20}}, kCycleMs);
    root.record_all = false;
    root.check_records = true;
    Stored s;
    s.mode = 3, s.countdown = 300, s.completed = 1000, s.pump_on = 50000;
    Load(p, root, s);
    p.script().Set("run", 0, 1);
  }
  // Power cycle; the stored counters come back as they were and nothing is refused.
  void PowerCycle() {
    const Stored before = Stored::Read();
    p.PowerCycle();
    ++sessions;
    const Stored after = Stored::Read();
    EXPECT_TRUE(p.rt().PowerUpLog().empty());
    EXPECT_EQ(root.refused, 0);
    EXPECT_EQ(std::make_tuple(after.mode, after.remaining, after.completed, after.manual, after.countdown,
                              after.pump_on, after.fault, after.level_ok),
              std::make_tuple(before.mode, before.remaining, before.completed, before.manual, before.countdown,
                              before.pump_on, before.fault, before.level_ok));
  }
  bool Pumping() const { return p.table().Rows() > 0 && p.table().Value("pump", p.table().Rows() - 1) == "1"; }
  // Lubrications that ended in this run: the cycle that is done still pumps but no longer lubricates.
  int Done() const {
    int n = 0;
    for (int row : p.table().RowsWhere("pump", "1")) n += p.table().Value("lub", row) == "0" ? 1 : 0;
    return n;
  }
  int PumpCycles() const { return static_cast<int>(p.table().RowsWhere("pump", "1").size()); }
};

TEST(GreasingHours, PowerCyclesInPausesLoseNoCountAndKeepThePauseGoing) {
  int reference_done = 0;
  {
    Machine reference;  // the same hours without a power cycle
    reference.p.Run(3 * kCyclesPerHour);
    reference_done = reference.Done();
  }
  Machine m;
  int ran = 0;
  // Every 17 minutes, where it falls in a pause; the countdown goes on where it was.
  while (ran < 3 * kCyclesPerHour) {
    const int step = std::min(17 * 60 * 4, 3 * kCyclesPerHour - ran);
    m.p.Run(step);
    ran += step;
    while (m.Pumping() && ran < 3 * kCyclesPerHour) {
      m.p.Run(1);
      ++ran;
    }
    if (ran >= 3 * kCyclesPerHour) break;
    const std::string countdown = m.p.table().Value("cd", m.p.table().Rows() - 1);
    m.PowerCycle();
    m.p.Run(1);
    ++ran;
    const int32_t after = std::stoi(m.p.table().Value("cd", m.p.table().Rows() - 1));
    EXPECT_LE(after, std::stoi(countdown)) << "restarted";
    EXPECT_GE(after, std::stoi(countdown) - 1);
  }
  const Stored end = Stored::Read();
  EXPECT_EQ(reference_done, 9);  // 5 min, then a lubrication each 20 min 20 s: 9 in 3 hours
  // A power cycle loses the part-second of a count; never a lubrication.
  EXPECT_EQ(end.completed, 1000 + reference_done);
  EXPECT_EQ(m.Done(), reference_done);
  EXPECT_NEAR(end.pump_on, 50000 + m.PumpCycles() * kCycleMs / 1000, m.sessions);
  EXPECT_GT(m.sessions, 8);
}

TEST(GreasingHours, PowerCyclesInLubricationsLoseNoCompletedCount) {
  Machine m;
  int cut = 0;
  for (int hour = 0; hour < 3 * 4; ++hour) {  // quarters of an hour
    m.p.Run(kCyclesPerHour / 4);
    if (m.Pumping() && m.p.table().Value("lub", m.p.table().Rows() - 1) == "1") {
      ++cut;
    }
    m.PowerCycle();
    // Some power cycles in the middle of a lubrication: run to one and cut it 8 s in.
    if (hour % 3 == 1) {
      while (!m.Pumping()) m.p.Run(1);
      m.p.Run(32);
      ASSERT_TRUE(m.Pumping());
      ++cut;
      const Stored during = Stored::Read();
      EXPECT_GT(during.remaining, 0);
      EXPECT_LT(during.remaining, 20);
      m.PowerCycle();
      // After the cut the operation starts in the pause again, the remaining pulses kept until
      // the next start loads them anew.
      m.p.Run(1);
      EXPECT_EQ(m.p.table().Value("pump", m.p.table().Rows() - 1), "0");
      EXPECT_EQ(Stored::Read().remaining, during.remaining);
    }
  }
  const Stored end = Stored::Read();
  EXPECT_GE(cut, 4);
  EXPECT_EQ(end.completed, 1000 + m.Done());
  EXPECT_GE(m.Done(), 5);
  EXPECT_NEAR(end.pump_on, 50000 + m.PumpCycles() * kCycleMs / 1000, m.sessions);
}

TEST(GreasingHours, AMachineThatRunsLessThanAPauseBetweenPowerCyclesIsStillGreased) {
  Machine m;
  Stored s = Stored::Read();
  s.countdown = 1200;
  s.Write();
  m.PowerCycle();
  // 10 minutes a day, five days: the countdown carries on from day to day.
  for (int day = 0; day < 5; ++day) {
    m.p.Run(10 * 60 * 4);
    if (day < 4) m.PowerCycle();
  }
  EXPECT_GE(m.Done(), 2);
  EXPECT_EQ(Stored::Read().completed, 1000 + m.Done());
}

TEST(GreasingHours, AFlippedBitCostsThatCounterOnlyWithOneMessage) {
  struct Case {
    const char* name;
    ctl_host::Area area;
    int cell;
    int byte;
  } cases[] = {{"completed", ctl_host::Area::D, CENTRAL_GREASE_CELL_COMPLETED, 3},
               {"mode", ctl_host::Area::D, CENTRAL_GREASE_CELL_MODE, 0},
               {"total low level", ctl_host::Area::D, CENTRAL_GREASE_CELL_TOTAL_LOW_LEVEL, 1},
               {"level OK", ctl_host::Area::X, CENTRAL_GREASE_CELL_LEVEL_OK, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    Stored s;
    s.mode = 2, s.remaining = 4, s.completed = 77, s.manual = 5, s.countdown = 900, s.pump_on = 1234, s.fault = 9;
    s.low_lubrications = 1, s.low_level = 40, s.total_low_level = 4000, s.level_ok = false;
    s.Write();
    m.p.Run(1);
    const Stored before = Stored::Read();
    m.p.rt().Memory().RetainCell(c.area, 2, c.cell)[c.byte] ^= 0x10;
    m.p.PowerCycle();
    EXPECT_EQ(m.root.refused, 1);
    int messages = 0;
    for (const ctl_host::MessagePut& put : m.p.rt().Messages().puts)
      messages += put.code == static_cast<uint32_t>(RETAIN_RECORD_REFUSED) ? 1 : 0;
    EXPECT_EQ(messages, 1);
    const Stored after = Stored::Read();
    const std::string name = c.name;
    EXPECT_EQ(after.completed, name == "completed" ? 0 : before.completed);
    EXPECT_EQ(after.mode, name == "mode" ? 1 : before.mode);
    EXPECT_EQ(after.total_low_level, name == "total low level" ? 0 : before.total_low_level);
    EXPECT_EQ(after.level_ok, name == "level OK" ? true : before.level_ok);
    EXPECT_EQ(after.manual, before.manual);
    EXPECT_EQ(after.pump_on, before.pump_on);
    EXPECT_EQ(after.countdown, before.countdown);
    // The operator goes on from the mended counters; the next start finds nothing to refuse.
    m.p.Run(4);
    m.p.PowerCycle();
    EXPECT_EQ(m.root.refused, 0);
  }
}

TEST(GreasingHours, CountersNoOperationCanProduceAreLimitedIntoTheirRanges) {
  struct Case {
    const char* name;
    Stored stored;
    const char* column;
    const char* value;
  };
  auto with = [](auto set) {
    Stored s;
    s.mode = 3, s.countdown = 600;
    set(s);
    return s;
  };
  const Case cases[] = {
      {"negative completed", with([](Stored& s) { s.completed = -5; }), "done", "0"},
      {"most negative manual", with([](Stored& s) { s.manual = INT32_MIN; }), "man", "0"},
      {"negative pump-on", with([](Stored& s) { s.pump_on = -1; }), "pon", "0"},
      {"remaining above the pulses", with([](Stored& s) { s.remaining = 999; }), "rem", "3"},
      {"negative remaining", with([](Stored& s) { s.remaining = -7; }), "rem", "0"},
      {"countdown above the pause", with([](Stored& s) { s.countdown = INT32_MAX; }), "cd", "1200"},
      {"negative countdown", with([](Stored& s) { s.countdown = -3; }), "cd", "0"},
      {"mode below", with([](Stored& s) { s.mode = -9; }), "mode", "1"},
      {"mode above", with([](Stored& s) { s.mode = 40; }), "mode", "3"},
      {"largest completed wraps", with([](Stored& s) { s.completed = INT32_MAX; }), "done", "2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer q;
    GreaseRoot r;
    Prepare(q, r);
    Load(q, r, c.stored);
    q.Run(1);
    EXPECT_EQ(q.table().Value(c.column, 0), c.value);
  }
}

}  // namespace
}  // namespace greasing_test
