// The stored counters across power cycles: simulated hours of running, idling, working and
// standing with the key turned off now and then, and a pair whose stored copies disagree after a
// power cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "machine_data_roots.h"
#include "weighing/retain_records.h"

namespace machine_data_test {
namespace {

double Total(const kcg_tag_tOpTimePair_privMachineData& p) { return static_cast<double>(p.s) * 1000.0 + p.ms; }

TEST(StoredCounters, HoursOfOperationThroughSeveralPowerCycles) {
  constexpr int kCycleMs = 250;  // long cycles keep three hours short; each still carries at most one second
  RootPlayer p;
  MachineDataRoot root;
  root.brief = true;
  p.SetCycleMs(kCycleMs);
  p.SetParameter("CDMDPekraStartTimeout", 3000);
  p.SetParameter("CDMDWork2IdleDelay", 60000);
  p.SetRoot(root.Make());
  StorePair(3, 125.0f, 4321);  // pair 4 is carried as it is
  // Phases of (cycles, engine running, idle request); a power cycle after the marked ones.
  struct Phase {
    int cycles;
    bool run, idle, power_cycle_after;
  } phases[] = {
      {2000, true, false, false}, {1500, true, true, true},   {800, false, false, true},
      {7000, true, false, false}, {3000, true, true, false},  {1200, false, true, true},
      {9000, true, true, true},   {4000, true, false, false}, {3000, false, false, true},
      {12000, true, false, false}, {1, true, false, false},
  };
  double running_ms = 0, total_ms = 0;
  int power_cycles = 0;
  for (const Phase& ph : phases) {
    p.script().Set("run", p.cycle(), ph.run ? 1 : 0).Set("idle", p.cycle(), ph.idle ? 1 : 0);
    p.Run(ph.cycles);
    running_ms += ph.run ? ph.cycles * kCycleMs : 0;
    total_ms += ph.cycles * kCycleMs;
    if (ph.power_cycle_after) {
      p.PowerCycle();
      ++power_cycles;
      EXPECT_TRUE(p.rt().PowerUpLog().empty());
      EXPECT_EQ(root.refused_at_start, 0);
    }
  }
  ASSERT_EQ(power_cycles, 5);
  ASSERT_GT(total_ms, 3 * 3600 * 1000.0);
  const outC_opMachineData& op = root.op;
  // Engine seconds = the simulated running time within a second; nothing counted is lost.
  EXPECT_LE(std::abs(op.pairs[0].s - running_ms / 1000.0), 1.0);
  EXPECT_EQ(Total(op.pairs[0]), running_ms);
  EXPECT_EQ(Total(op.pairs[0]) + Total(op.pairs[1]), total_ms);    // running or off
  EXPECT_EQ(Total(op.pairs[2]) + Total(op.pairs[4]), running_ms);  // idle or working while running
  EXPECT_GT(Total(op.pairs[2]), 0.0);
  EXPECT_EQ(Total(op.pairs[5]), running_ms);  // the trip, never reset here
  EXPECT_EQ(op.pairs[3].s, 4321);
  EXPECT_EQ(op.pairs[3].ms, 125.0f);
  EXPECT_EQ(op.engine_seconds, op.pairs[0].s);
  EXPECT_FLOAT_EQ(op.engine_hours, static_cast<float>(op.pairs[0].s / 3600.0));
  EXPECT_EQ(op.engine_hours_rounded, static_cast<int>(std::floor(op.pairs[0].s / 3600.0 + 0.5)));
  // The stored cells hold what the operator gave out, in both copies.
  for (int i = 0; i < OPTIME_PAIRS; ++i) {
    EXPECT_EQ(RetainRead_Int_QTX_Lib(kSecondsCells[i]), op.pairs[i].s) << i;
    const retain_cell_t cells[2] = {{RETAIN_AREA_D, static_cast<uint16_t>(kMsCells[i]), IEC_REAL, 0},
                                    {RETAIN_AREA_D, static_cast<uint16_t>(kSecondsCells[i]), IEC_DINT, 0}};
    const retain_record_t record{cells, 2};
    EXPECT_EQ(RetainRecordSound(&record), kcg_true) << i;
  }
}

TEST(StoredCounters, APairWithAFlippedBitIsRefusedWholeWhileTheOthersCountOn) {
  struct Case {
    const char* name;
    int pair;
    bool seconds_cell;  // else the remainder's cell
    bool inverted_copy;
    int byte;
    uint8_t bit;
  } cases[] = {
      {"seconds of the idle pair, retain copy", 3, true, false, 3, 0x01},
      {"remainder of the engine pair, inverted copy", 1, false, true, 1, 0x80},
      {"seconds of the trip, inverted copy", 6, true, true, 0, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    MachineDataRoot root;
    p.SetRoot(root.Make());
    for (int i = 0; i < OPTIME_PAIRS; ++i) StorePair(i, 100.0f * static_cast<float>(i), 1000 * (i + 1));
    p.script().Set("run", 0, 1);
    p.Run(10);
    const kcg_int cell = c.seconds_cell ? kSecondsCells[c.pair - 1] : kMsCells[c.pair - 1];
    ctl_host::IecMemory& m = p.rt().Memory();
    uint8_t* copy = c.inverted_copy ? m.InvertedCell(ctl_host::Area::D, 2, cell) : m.RetainCell(ctl_host::Area::D, 2, cell);
    copy[c.byte] ^= c.bit;
    kcg_tag_tOpTimePair_privMachineData before[OPTIME_PAIRS];
    for (int i = 0; i < OPTIME_PAIRS; ++i) before[i] = root.op.pairs[i];

    p.PowerCycle();
    EXPECT_EQ(p.rt().PowerUpLog().size(), 1u);  // the run-time refuses the cell
    EXPECT_EQ(root.refused_at_start, 1);         // the check refuses the pair
    std::vector<ctl_host::MessagePut> refused;
    for (const ctl_host::MessagePut& put : p.rt().Messages().puts)
      if (put.code == static_cast<uint32_t>(RETAIN_RECORD_REFUSED)) refused.push_back(put);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].value1, static_cast<uint32_t>(c.pair - 1));
    EXPECT_EQ(refused[0].value2, static_cast<uint32_t>(kMsCells[c.pair - 1]));
    // Rewritten: both cells 0 with copies that agree.
    EXPECT_EQ(RetainRead_Int_QTX_Lib(kSecondsCells[c.pair - 1]), 0);
    EXPECT_EQ(RetainRead_Real_QTX_Lib(kMsCells[c.pair - 1]), 0.0f);

    p.Run(1);
    for (int i = 0; i < OPTIME_PAIRS; ++i) {
      const double counted = (i == 0 || i == 4 || i == 5) ? 15.0 : 0.0;  // running, working, trip
      const double expected = i == c.pair - 1 ? counted : Total(before[i]) + counted;
      EXPECT_EQ(Total(root.op.pairs[i]), expected) << "pair " << i + 1;
    }
    // The mended pair survives the next power cycle.
    p.PowerCycle();
    EXPECT_TRUE(p.rt().PowerUpLog().empty());
    EXPECT_EQ(root.refused_at_start, 0);
  }
}

}  // namespace
}  // namespace machine_data_test
