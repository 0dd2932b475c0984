// The cooling fan control through the root player: the VXR option, the reversal's selection,
// interval and timed sequence, the controllers' arbitration and limits, and the closed loop on the
// cooler plant with a gain set of ours, across a power cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "climate_roots.h"
#include "ctl/parameters.h"
#include "fan_gain_set.h"

namespace climate_test {
namespace {

using climate_testing::CoolerPlant;

void FanParameters(RootPlayer &p) {
  for (const auto &v : climate_testing::kFanGainSet) p.SetParameter(v.first, v.second);
}

TEST(FanVxr, CommandsBlockOrOverrideTheFan) {
  struct Case {
    bool release;
    int code;
    bool reversing;
    bool enabled, report, override_on;
    float current;
  } cases[] = {{false, 0, false, true, false, false, 0},   {false, 3000, false, true, false, true, 300},
               {false, 3000, true, true, true, false, 300}, {false, 1, false, false, false, false, 0},
               {false, 1, true, true, true, false, 0},      {false, 3001, false, true, false, false, 0},
               {true, 3001, false, true, false, true, 0},   {true, 3001, true, true, true, false, 0},
               {true, 2, false, true, false, false, 0},     {true, -1, true, true, false, false, 0}};
  for (const Case &c : cases) {
    kcg_bool enabled, report, override_on;
    kcg_real current;
    VXRFanReverse_VXROption(kcg_true, c.release, c.code, c.reversing, 300.0f, &enabled, &report, &override_on,
                            &current);
    EXPECT_EQ(enabled != 0, c.enabled) << c.code << " " << c.reversing;
    EXPECT_EQ(report != 0, c.report) << c.code << " " << c.reversing;
    EXPECT_EQ(override_on != 0, c.override_on) << c.code << " " << c.reversing;
    EXPECT_FLOAT_EQ(current, c.current) << c.code;
  }
  kcg_bool enabled, report, override_on;
  kcg_real current;
  VXRFanReverse_VXROption(kcg_false, kcg_false, 3000, kcg_false, 300.0f, &enabled, &report, &override_on, &current);
  EXPECT_FALSE(enabled);  // no reversal fitted
}

class Fan : public ::testing::Test {
 protected:
  void SetUp() override {
    FanParameters(p);
    p.SetRoot(root.Make());
    // A running engine, temperatures well below their targets (the fan at its slowest).
    p.script().Set("rpm", 0, 1500).Set("eng", 0, 1).Set("tca", 0, 40).Set("tcool", 0, 60).Set("thyd", 0, 50)
        .Set("thyd2", 0, 50).Set("tout", 0, 20);
  }
  std::string Col(const char *name, int first, int count = 1) const { return p.table().Column(name, first, count); }
  std::string Table(int around) const { return "\n" + p.table().Print(around > 3 ? around - 3 : 0, 8); }
  // Rows of the table whose column holds the value, as runs "first+length".
  std::vector<std::pair<int, int>> Runs(const char *name, const std::string &value) const {
    std::vector<std::pair<int, int>> runs;
    for (int r : p.table().RowsWhere(name, value)) {
      if (!runs.empty() && runs.back().first + runs.back().second == r) {
        ++runs.back().second;
      } else {
        runs.emplace_back(r, 1);
      }
    }
    return runs;
  }
  RootPlayer p;
  FanRoot root;
};

TEST_F(Fan, SelectionByDisplayKeyAndReleasedKeysAndFromTheStoredValue) {
  p.script().Set("key", 5, 6100).Set("key", 6, 0).Set("key", 10, 6100).Set("key", 11, 0);
  p.script().Set("rkey", 15, 1).Set("rkey", 20, 0).Set("rkey2", 25, 1).Set("rkey2", 26, 0);
  p.Run(30);
  EXPECT_EQ(Col("sel", 4, 2), "0 1");
  EXPECT_EQ(Col("sel", 10), "0");
  EXPECT_EQ(Col("sel", 19, 2), "0 1") << Table(20);  // on the release, not the press
  EXPECT_EQ(Col("sel", 26), "0");
}

TEST(FanSelection, AStoredSelectionComesBackAndDisabledPassesTheStoredValues) {
  RootPlayer p;
  FanRoot root;
  FanParameters(p);
  p.SetRoot(root.Make());
  RetainWrite_Bool_QTX_Lib(kFanSelectionCell, true);
  RetainWrite_Int_QTX_Lib(kFanIntervalCell, 45);
  p.Run(2);
  EXPECT_EQ(p.table().Column("sel"), "1 1");
  EXPECT_EQ(p.table().Column("int"), "45 45");
  // The VXR option blocks the reversal: the stored values pass, nothing runs.
  p.script().Set("vxr", 2, 1).Set("key", 5, 6100);
  RetainWrite_Int_QTX_Lib(kFanIntervalCell, 0);
  p.Run(6);
  EXPECT_EQ(p.table().Column("ena", 2, 6), "1 0 0 0 0 0");
  EXPECT_EQ(p.table().Column("int", 3, 5), "5 5 5 5 5");  // the stored 0 was replaced while enabled
  EXPECT_EQ(p.table().Column("sel", 3, 5), "1 1 1 1 1");
}

TEST(FanIntervalKeys, StepByFiveWithinFiveToNinety) {
  struct Case {
    int stored;
    const char *script;  // "up", "down" or "hold"
    std::string expected;
  } cases[] = {{0, "", "5"}, {95, "", "5"}, {45, "up", "50"}, {90, "up", "90"}, {45, "down", "40"}, {5, "down", "5"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " " + c.script);
    RootPlayer q;
    FanRoot r;
    FanParameters(q);
    q.SetRoot(r.Make());
    RetainWrite_Int_QTX_Lib(kFanIntervalCell, c.stored);
    const std::string s = c.script;
    if (s == "up") q.script().Set("key", 3, 26101).Set("key", 4, 0);
    if (s == "down") q.script().Set("key", 3, 26102).Set("key", 4, 0);
    q.Run(6);
    EXPECT_EQ(q.table().Value("int", 5), c.expected) << q.table().Print();
  }
}

TEST(FanInterval, HoldingTheKeyStepsEverySecondAndWrapsFromNinetyToFive) {
  RootPlayer p;
  FanRoot root;
  FanParameters(p);
  p.SetRoot(root.Make());
  RetainWrite_Int_QTX_Lib(kFanIntervalCell, 80);
  // Held for 3 s enters the change mode; then a step at each second; released for 2 s leaves it.
  p.script().Set("rkey", 0, 1).Set("rkey", 1000, 0);
  p.Run(1200);
  const auto &t = p.table();
  EXPECT_EQ(t.Value("chg", 199), "0");
  EXPECT_EQ(t.Value("chg", 200), "1");  // held longer than 3000 ms (3015)
  std::vector<std::string> seen;
  for (int r = 1; r < 1000; ++r)
    if (t.Value("int", r) != t.Value("int", r - 1)) seen.push_back(t.Value("int", r));
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4),
            (std::vector<std::string>{"85", "90", "5", "10"}));
  EXPECT_EQ(t.Value("chg", 1000 + 132), "1");
  EXPECT_EQ(t.Value("chg", 1000 + 133), "0");  // released longer than 2000 ms (2010)
}

TEST_F(Fan, SequenceTimingCurrentsAndValve) {
  p.script().Set("key", 10, 6100).Set("key", 11, 0);
  p.Run(1800);
  // Selected at 10 with the engine running: the latch is set there, the sequence runs from 11.
  EXPECT_EQ(Col("latch", 10), "1");
  EXPECT_EQ(Runs("dom", "1"), (std::vector<std::pair<int, int>>{{11, 1736}})) << Table(11);
  // Valve on from substate 1 to 3: 67 + 1334 + 134 cycles after 134 of substate 0.
  EXPECT_EQ(Runs("valve", "1"), (std::vector<std::pair<int, int>>{{11 + 134, 1535}}));
  EXPECT_EQ(Col("cur", 11), "1400");            // run down before the valve switches
  EXPECT_EQ(Col("cur", 11 + 134 + 30), "1400"); // valve on, unchanged
  EXPECT_EQ(Col("cur", 11 + 201 + 10), "350");  // reversed
  EXPECT_EQ(Col("cur", 11 + 1535 + 100), "1400");
  EXPECT_EQ(Col("cur", 11 + 1736), "1400");     // idle: the slowest fan at these temperatures
  EXPECT_EQ(Col("latch", 12), "0");
}

TEST_F(Fan, EngineStopPausesTheSequenceAndAbortsAfterTheWait) {
  p.script().Set("key", 10, 6100).Set("key", 11, 0);
  // Stopped for 1 s in the reversed phase: the sequence pauses and goes on.
  p.script().Set("rpm", 600, 0).Set("rpm", 667, 1500);
  p.Run(2000);
  const auto valve = Runs("valve", "1");
  ASSERT_EQ(valve.size(), 1u) << Table(620);
  EXPECT_EQ(valve[0].first, 145);
  // The idle timer runs out 21 cycles after the stop (315 ms) and the pause lasts until the engine
  // speed is back; the reversed phase resumes where it was.
  EXPECT_EQ(Col("st", 621), "2.2") << Table(621);
  EXPECT_EQ(Col("cur", 640), "1400");
  EXPECT_EQ(Col("valve", 640), "1");
  EXPECT_GT(valve[0].second, 1535);
  // A second time, longer than the wait: abort with the valve off, idle 1 s later.
  p.script().Set("key", 2000, 6100).Set("key", 2001, 0).Set("key", 2005, 6100).Set("key", 2006, 0);
  p.script().Set("rpm", 2300, 0);
  p.Run(700);
  const int stopped = 2300 + 21;
  EXPECT_EQ(Col("st", stopped), "2.2") << Table(stopped);
  // 3000 ms of waiting (201 cycles), then abort for 1000 ms (67 cycles).
  EXPECT_EQ(Col("valve", stopped + 200), "1");
  EXPECT_EQ(Col("valve", stopped + 202), "0") << Table(stopped + 201);
  EXPECT_EQ(Col("dom", stopped + 201 + 66), "1");
  EXPECT_EQ(Col("dom", stopped + 201 + 67), "4") << Table(stopped + 268);  // idle, every speed at 20 %
}

TEST_F(Fan, RegenerationDelaysTheStartAndSetsAMinimumSpeed) {
  p.script().Set("regen", 0, 1).Set("regen", 50, 0).Set("key", 10, 6100).Set("key", 11, 0);
  p.Run(52);
  EXPECT_EQ(Col("dom", 20), "4");
  EXPECT_EQ(Col("latch", 49), "1");
  EXPECT_EQ(Col("spd", 20), "60");
  EXPECT_EQ(Col("cur", 20), "850");  // 60 % between 20 % (1400) and 100 % (300)
  EXPECT_EQ(Col("dom", 51), "1");
}

TEST_F(Fan, DominantControllerAcCapAndTheOilTemperatureMessage) {
  // Each controller in turn well above its target: P alone gives the maximum speed at once.
  p.script().Set("tca", 5, 80).Set("tca", 10, 40).Set("tcool", 10, 110).Set("tcool", 15, 60);
  p.script().Set("thyd", 15, 99).Set("thyd", 20, 100).Set("thyd", 22, 50).Set("thyd2", 25, 95).Set("thyd2", 30, 50);
  p.script().Set("comp", 35, 1);
  p.Run(40);
  // Every request at the minimum speed: no controller exceeds the others, so hydraulic oil.
  EXPECT_EQ(Col("dom", 3), "4");
  EXPECT_EQ(Col("cur", 3), "1400");
  EXPECT_EQ(Col("dom", 7), "2");
  EXPECT_EQ(Col("cur", 7), "300");
  EXPECT_EQ(Col("dom", 12), "3");
  EXPECT_EQ(Col("dom", 17), "4");
  // At its error temperature the oil controller runs at its nominal speed and reports it.
  EXPECT_EQ(Col("puts", 20), "8500A37C+") << Table(20);
  EXPECT_EQ(Col("err", 21), "01");
  EXPECT_EQ(Col("spd", 21), "75");
  EXPECT_EQ(Col("puts", 22), "8500A37C-");
  // The second circuit counts for the speed, not for the dominant controller.
  EXPECT_EQ(Col("cur", 27), "300");
  EXPECT_EQ(Col("dom", 27), "4");
  // A/C demand caps the current at the low demand.
  EXPECT_EQ(Col("cur", 33), "1400");
  EXPECT_EQ(Col("cur", 37), "900");
}


TEST_F(Fan, VxrFullSpeedAtOnceAndBlockingFallsBackToTheNormalCharacteristic) {
  p.script().Set("vxr", 5, 3000).Set("vxr", 10, 1).Set("vxr", 15, 0);
  p.Run(20);
  EXPECT_EQ(Col("cur", 5), "1400");
  EXPECT_EQ(Col("cur", 6), "300");  // the command acts from the cycle after it came
  EXPECT_EQ(Col("cur", 10), "300");
  EXPECT_EQ(Col("ena", 11), "0");
  EXPECT_EQ(Col("cur", 11), "1500");  // no reversal: the current at minimum speed without it
  EXPECT_EQ(Col("ena", 16), "1");
  EXPECT_EQ(Col("cur", 16), "1400");
}

// The closed loop on the cooler plant: the player's script drives the engine and keys, the plant
// gives the temperatures and takes the current and the valve.
class FanLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    FanParameters(p);
    root.plant = &plant;
    root.full_table = false;
    p.SetRoot(root.Make());
    p.script().Set("rpm", 0, 1500).Set("eng", 0, 1);
  }
  void HotStart() {
    plant.SetTemperature(CoolerPlant::kChargeAir, 60);
    plant.SetTemperature(CoolerPlant::kCoolant, 100);
    plant.SetTemperature(CoolerPlant::kHydOil, 80);
    plant.SetTemperature(CoolerPlant::kHydOil2, 80);
  }
  // Runs cycles and keeps the extremes of the charge air (the dominant circuit), the other
  // circuits' highest deviation and the current.
  struct Span {
    double ca_min = 1e9, ca_max = -1e9, others_over = -1e9, cur_min = 1e9, cur_max = -1e9;
  };
  Span Run(int cycles) {
    Span s;
    const double targets[3] = {90, 70, 70};
    for (int i = 0; i < cycles; ++i) {
      p.Run(1);
      const double ca = plant.Temperature(CoolerPlant::kChargeAir);
      s.ca_min = std::min(s.ca_min, ca);
      s.ca_max = std::max(s.ca_max, ca);
      for (int n = 1; n < 4; ++n)
        s.others_over = std::max(s.others_over, plant.Temperature(static_cast<CoolerPlant::Node>(n)) - targets[n - 1]);
      s.cur_min = std::min(s.cur_min, static_cast<double>(root.op.current));
      s.cur_max = std::max(s.cur_max, static_cast<double>(root.op.current));
    }
    return s;
  }
  RootPlayer p;
  FanRoot root;
  CoolerPlant plant;
};

TEST_F(FanLoop, FromAHotStartTheTemperaturesSettleWithoutLimitCycles) {
  HotStart();
  const Span start = Run(20000);  // 5 simulated minutes
  EXPECT_GE(start.cur_min, 300.0);
  EXPECT_LE(start.cur_max, 1400.0);
  EXPECT_LT(start.cur_min, 400.0);  // the hot start asked for the fan's full speed
  const Span settled = Run(20000);
  EXPECT_GE(settled.ca_min, 48.0);
  EXPECT_LE(settled.ca_max, 52.0);
  EXPECT_LE(settled.others_over, 2.0);
  // Settled, not cycling: the current stays within a narrow band, between its limits.
  EXPECT_LT(settled.cur_max - settled.cur_min, 20.0) << settled.cur_min << " " << settled.cur_max;
  EXPECT_GT(settled.cur_min, 300.0);
  EXPECT_LT(settled.cur_max, 1400.0);
  EXPECT_EQ(root.op.dominant, 2);
}

TEST_F(FanLoop, EachReversalWarmsTheCoolersAndTheyRecover) {
  HotStart();
  RetainWrite_Int_QTX_Lib(kFanIntervalCell, 5);
  p.script().Set("key", 20000, 6100).Set("key", 20001, 0);
  Run(20000);
  for (int reversal = 0; reversal < 2; ++reversal) {
    SCOPED_TRACE(reversal);
    // The first reversal starts at once (selected with the engine running), the next one 5
    // minutes after the first has ended.
    int waited = 0;
    while (!root.op.reversing_valve && waited < 21000) {
      Run(1);
      ++waited;
    }
    ASSERT_LT(waited, 21000);
    const double before = plant.Temperature(CoolerPlant::kChargeAir);
    const Span during = Run(1800);  // the rest of the 26 s sequence
    EXPECT_EQ(root.op.dominant, 2);
    EXPECT_GT(during.ca_max, before + 5.0);  // reversed airflow cools far less
    const Span recovering = Run(8000);
    EXPECT_GE(recovering.cur_min, 300.0);
    EXPECT_LE(recovering.cur_max, 1400.0);
    const Span after = Run(4000);  // 2 minutes after the reversal
    EXPECT_GE(after.ca_min, 48.0);
    EXPECT_LE(after.ca_max, 52.0);
  }
}

TEST_F(FanLoop, AFailedSensorRunsItsCircuitAtNominalSpeedAndRecovers) {
  HotStart();
  Run(20000);
  plant.SetSensor(CoolerPlant::kChargeAir, CoolerPlant::Sensor::kNaN);
  plant.SetSensor(CoolerPlant::kCoolant, CoolerPlant::Sensor::kFaultFlag);
  Run(2000);
  EXPECT_FLOAT_EQ(root.op.speed[FAN_CHARGE_AIR], 80.0f);
  EXPECT_FLOAT_EQ(root.op.speed[FAN_COOLANT], 70.0f);
  EXPECT_TRUE(root.op.coolant_temp_error == 0);  // a fault flag is no temperature error
  EXPECT_TRUE(std::isfinite(root.op.current));
  EXPECT_NEAR(root.op.current, 300.0f + 20.0f / 80.0f * 1100.0f, 1.0f);  // 80 % of the speed range
  // The sensors come back: the charge-air controller's integral is still a number, so it
  // controls again.
  plant.SetSensor(CoolerPlant::kChargeAir, CoolerPlant::Sensor::kGood);
  plant.SetSensor(CoolerPlant::kCoolant, CoolerPlant::Sensor::kGood);
  const Span back = Run(20000);
  EXPECT_TRUE(std::isfinite(root.op.pid[FAN_CHARGE_AIR].integrator.out));
  EXPECT_NEAR(plant.Temperature(CoolerPlant::kChargeAir), 50.0, 2.0);
  EXPECT_GE(back.cur_min, 300.0);
  // A stuck sensor is not seen as failed: the controller holds its last reading.
  plant.SetSensor(CoolerPlant::kHydOil, CoolerPlant::Sensor::kStuck);
  Run(100);
  EXPECT_TRUE(root.op.hydoil_temp_error == 0);
}

TEST(FanPowerCycle, SelectionAndIntervalSurvive) {
  RootPlayer p;
  FanRoot root;
  FanParameters(p);
  p.SetRoot(root.Make());
  RetainWrite_Int_QTX_Lib(kFanIntervalCell, 30);
  p.script().Set("rpm", 0, 1500).Set("key", 5, 6100).Set("key", 6, 0).Set("key", 10, 26102).Set("key", 11, 0);
  p.Run(20);
  EXPECT_EQ(p.table().Value("sel", 19), "1");
  EXPECT_EQ(p.table().Value("int", 19), "25");
  p.PowerCycle();
  p.Run(3);
  EXPECT_EQ(p.table().Column("sel", 20, 3), "1 1 1");
  EXPECT_EQ(p.table().Column("int", 20, 3), "25 25 25");
  // The engine is not running at the start: the selection alone requests no reversal.
  EXPECT_EQ(p.table().Column("latch", 20, 3), "0 0 0");
}

}  // namespace
}  // namespace climate_test
