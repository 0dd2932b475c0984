// The climate control through the root player: the dispatchers of basic and display control, the
// start-up state, the substates' timing, heat demand and door override, the Konvekta variant,
// defrost heat, the auxiliary-heat steps, the LEDs and set values, the outside-temperature filter,
// the auxiliary fans, and a drive against the climate unit peer.
#include <gtest/gtest.h>

#include "climate_roots.h"
#include "ctl/parameters.h"

namespace climate_test {
namespace {

class AirCond : public ::testing::Test {
 protected:
  void Start(bool display, bool konvekta = false) {
    root.konvekta = konvekta;
    p.SetParameter("CXACSysKonvekta", konvekta);
    p.SetRoot(root.Make());
    p.script().Set("start", 0, display).Set("avail2", 0, 1);
  }
  std::string Col(const char *name, int first, int count = 1) const { return p.table().Column(name, first, count); }
  std::string Table(int around) const { return "\n" + p.table().Print(around > 3 ? around - 3 : 0, 8); }
  RootPlayer p;
  AirCondRoot root;
};

// (control state, working mode, fed-back fan step and previous mode, key, A/C force) -> request.
struct DispatchRow {
  bool display;
  int mode, fan, previous;
  const char *key;
  bool force;
  int request;
};

TEST(AirCondDispatch, WorkingModeAndKeyGiveTheModeRequest) {
  const DispatchRow rows[] = {
      // display control
      {true, 0, 0, 0, "k_fu", false, 4},   {true, 0, 0, 0, "k_fu", true, 5},    {true, 0, 0, 0, "k_d2", false, 4},
      {true, 0, 0, 0, "k_td", false, 7},   {true, 0, 0, 0, "k_ac", false, 8},   {true, 0, 0, 0, "k_def", false, 9},
      {true, 0, 0, 0, "", false, 0},       {true, 7, 2, 0, "k_fd", false, 4},   {true, 7, 2, 0, "k_ac", false, 8},
      {true, 7, 2, 0, "", true, 8},        {true, 7, 2, 0, "k_def", false, 9},  {true, 7, 2, 0, "k_auto", false, 0},
      {true, 8, 2, 0, "k_d1", false, 5},   {true, 8, 2, 0, "k_ac", false, 7},   {true, 8, 2, 0, "k_ac", true, 8},
      {true, 8, 2, 0, "k_auto", false, 0}, {true, 9, 2, 0, "k_def", false, 0},  {true, 9, 2, 7, "k_def", false, 7},
      {true, 9, 2, 7, "k_auto", true, 8},  {true, 9, 2, 7, "k_fu", false, 4},   {true, 4, 0, 0, "", false, 0},
      {true, 4, 2, 0, "k_auto", false, 7}, {true, 4, 2, 0, "k_ac", false, 5},   {true, 4, 2, 0, "k_def", false, 9},
      {true, 5, 2, 0, "k_auto", false, 8}, {true, 5, 2, 0, "k_ac", false, 4},   {true, 5, 2, 0, "", false, 5},
      {true, 1, 2, 0, "", false, 0},       {true, 3, 2, 0, "", false, 0},
      // basic control
      {false, 0, 0, 0, "k_fu", false, 1},  {false, 0, 0, 0, "k_fu", true, 2},   {false, 0, 0, 0, "k_auto", false, 1},
      {false, 0, 0, 0, "k_def", false, 3}, {false, 0, 0, 0, "", false, 0},      {false, 1, 2, 0, "k_auto", false, 0},
      {false, 1, 0, 0, "", false, 0},      {false, 1, 2, 0, "k_ac", false, 2},  {false, 1, 2, 0, "k_def", false, 3},
      {false, 1, 2, 0, "", true, 0},       {false, 2, 2, 0, "k_ac", false, 1},  {false, 2, 2, 0, "k_ac", true, 2},
      {false, 2, 2, 0, "", false, 2},      {false, 3, 2, 0, "k_def", false, 0}, {false, 3, 2, 5, "k_def", false, 1},
      {false, 9, 2, 5, "k_d1", false, 1},  {false, 9, 2, 5, "k_fd", true, 2},   {false, 7, 2, 0, "", false, 0},
      {false, 5, 2, 0, "", false, 0},
  };
  for (const DispatchRow &r : rows) {
    SCOPED_TRACE(std::string(r.display ? "display" : "basic") + " mode " + std::to_string(r.mode) + " fan " +
                 std::to_string(r.fan) + " previous " + std::to_string(r.previous) + " key " + r.key +
                 (r.force ? " forced" : ""));
    RootPlayer p;
    AirCondRoot root;
    p.SetRoot(root.Make());
    AirCondRoot::Store(r.mode, r.previous, false, r.fan, 5, false, false, false, false);
    p.script().Set("start", 0, r.display).Set("avail2", 0, 1).Set("unit", 0, r.mode).Set("force", 0, r.force);
    if (*r.key != '\0') p.script().Set(r.key, 6, 1).Set(r.key, 7, 0);
    p.Run(8);
    EXPECT_EQ(p.table().Value("dc", 6), r.display ? "1" + std::string(r.mode != 0 ? "1" : "0") : "00");
    EXPECT_EQ(p.table().Value("req", 6), std::to_string(r.request)) << "\n" << p.table().Print();
  }
}

TEST_F(AirCond, StartUpHoldsWhileTheUnitReports126) {
  Start(true);
  AirCondRoot::Store(12, 0, false, 3, 5, true, false, false, false);
  p.script().Set("unit", 0, 126).Set("unit", 20, 7).Set("k_fu", 5, 1).Set("k_fu", 6, 0);
  p.Run(2);
  // Input 1 of 12 is no mode: off is requested; the selections are held.
  EXPECT_EQ(Col("req", 0, 2), "0 0");
  EXPECT_EQ(Col("cs", 0), "2/4/4");
  EXPECT_EQ(Col("d", 0), "1000");
  EXPECT_EQ(Col("dc", 0), "11");  // start-up shows the request
  p.Run(20);
  EXPECT_EQ(Col("fan", 5), "3");  // the fan key does nothing in start-up
  EXPECT_EQ(Col("cs", 19), "2/4/4");
  EXPECT_EQ(Col("cs", 20), "1/4/4") << Table(20);  // the unit left 126: display control next
  EXPECT_EQ(Col("cs", 21), "1/4/1");               // entered, the dispatcher picks mode 7
}

TEST(AirCondStartUp, ARequestOfFiveStays) {
  RootPlayer q;
  AirCondRoot r;
  q.SetRoot(r.Make());
  AirCondRoot::Store(5, 0, false, 3, 5, false, false, false, false);
  q.script().Set("unit", 0, 126);
  q.Run(3);
  EXPECT_EQ(q.table().Column("req"), "5 5 5");
}

TEST_F(AirCond, AFiredSubstateStaysOneCycleSoAModeChangeActsOneCycleLater) {
  Start(true);
  AirCondRoot::Store(7, 0, false, 2, 5, false, false, false, false);
  p.script().Set("unit", 0, 7).Set("unit", 6, 4).Set("unit", 9, 8);
  p.Run(12);
  // Substates: fired at 1, kept at 2, fired at 3, ... The unit's change to 4 at cycle 6 falls on a
  // kept cycle (the dispatcher fired 1 at cycle 5): it takes effect at 7; the change to 8 at
  // cycle 9 falls on a dispatching cycle and acts at once.
  EXPECT_EQ(Col("cs", 1, 11), "1/4/1 1/4/4 1/4/1 1/4/4 1/4/1 1/4/4 1/4/5 1/4/4 1/4/2 1/4/4 1/4/2") << Table(6);
  EXPECT_EQ(Col("lamps", 6), "0000");
  EXPECT_EQ(Col("fanled", 6), "0:00");
  // Manual mode 4 shows the new fan step: automatic mode made it the actual step, at least 1.
  EXPECT_EQ(Col("fanled", 7), "1:40");
}

TEST_F(AirCond, HeatDemandAndDoorOverrideForceTheModeSentToTheUnit) {
  Start(false);
  p.SetParameter("CXACOffWhenDoorOpen", 1);
  AirCondRoot::Store(1, 0, false, 2, 5, false, false, false, false);
  // The unit reports 0 while the module asks for 1: without heat demand the working mode is 0.
  p.script().Set("unit", 0, 0).Set("scrThr", 0, 20).Set("scrLo", 0, -10).Set("scrHi", 0, 10).Set("scrY0", 0, 40);
  p.script().Set("scr", 10, 1).Set("scrT", 10, 0).Set("scr", 20, 0).Set("door", 30, 1);
  p.Run(40);
  EXPECT_EQ(Col("forced", 5), "1");  // no key: the request stays
  // Heat demand: the working mode is input 1 (1), the unit's 0 is ignored; forced mode 2 and the
  // set value limited to 70 % (0 degrees on the ramp from -10 to 10, share 40 % at -10).
  EXPECT_EQ(Col("req", 12), "1");
  EXPECT_EQ(Col("forced", 12), "2") << Table(12);
  EXPECT_EQ(Col("tset", 12), "40");  // step 5 of the manual table (40 %) is below the limit
  EXPECT_EQ(Col("forced", 35), "0");  // the door is open
  EXPECT_EQ(Col("req", 35), "1");
}

TEST_F(AirCond, KonvektaReachesStepMinusOneAndSetsDistributionTwo) {
  Start(true, true);
  p.SetParameter("CRACFanSpeedP1", 20);
  p.SetParameter("CRACFanSpeedP2", 40);
  AirCondRoot::Store(4, 0, false, 2, 0, true, false, false, true);
  p.script().Set("unit", 0, 4).Set("k_td", 5, 1).Set("k_td", 6, 0).Set("k_d1", 8, 1).Set("k_d1", 9, 0);
  p.script().Set("scr", 12, 1).Set("scrThr", 0, 20).Set("scrLo", 0, -10).Set("scrHi", 0, 10).Set("scrY0", 0, 40);
  p.Run(14);
  EXPECT_EQ(Col("temp", 5), "-1") << Table(5);
  EXPECT_EQ(Col("tdisp", 5), "16");
  EXPECT_EQ(Col("minmax", 5), "10");
  EXPECT_EQ(Col("fset", 5), "40");  // step 2 of the Konvekta table
  EXPECT_EQ(Col("dset", 5), "100/0/0");
  EXPECT_EQ(Col("d", 8), "0101") << Table(8);  // clearing 1 sets 2
  // Heat demand: the set value is the table's 0 outside its range.
  EXPECT_EQ(Col("tset", 13), "0");
  EXPECT_EQ(Col("tdisp", 13), "16");
  // toggle 4 fed back on the Konvekta unit: set value 100.
  EXPECT_EQ(p.table().Value("d", 4), "1001");
}

TEST(AirCondDefrost, LatchGivesFullHeatUntilATemperatureKey) {
  for (bool konvekta : {false, true}) {
    SCOPED_TRACE(konvekta ? "Konvekta" : "standard");
    RootPlayer p;
    AirCondRoot root;
    root.konvekta = konvekta;
    p.SetParameter("CXACSysKonvekta", konvekta);
    p.SetParameter("CXACHeatInDefrost", 1);
    p.SetRoot(root.Make());
    AirCondRoot::Store(9, 7, false, 2, 5, false, false, false, false);
    p.script().Set("start", 0, 1).Set("avail2", 0, 1).Set("unit", 0, 9).Set("k_td", 10, 1).Set("k_td", 11, 0);
    p.Run(14);
    // Display control, mode 9 (substate 3): the latch sets on entry.
    EXPECT_EQ(p.table().Value("tdisp", 2), konvekta ? "31" : "28") << p.table().Print(0, 4);
    EXPECT_EQ(p.table().Value("minmax", 2), "01");
    EXPECT_EQ(p.table().Value("temp", 2), "5");
    // The down key counts from 12.
    EXPECT_EQ(p.table().Value("temp", 10), "11") << p.table().Print(8, 4);
    EXPECT_EQ(p.table().Value("minmax", 10), "00");
    EXPECT_EQ(p.table().Value("tdisp", 12), konvekta ? "28" : "27");
  }
}

TEST_F(AirCond, AuxiliaryProtectionStepsUpToTwelveAndIgnoresTheDownKey) {
  Start(false);
  AirCondRoot::Store(1, 0, false, 2, 5, false, false, false, false);
  p.script().Set("unit", 0, 1).Set("aux", 0, 1).Set("auxEna", 0, 1).Set("auxT", 0, 0).Set("auxThr", 0, 10);
  p.script().Set("k_td", 100, 1).Set("k_td", 101, 0);
  p.Run(1600);
  // The latch sets in cycle 1; the pulse delay runs 201 cycles (3000 ms and one cycle) and the
  // cycle after a pulse blocks it: a step every 202 cycles.
  std::vector<int> steps;
  for (int r = 1; r < p.table().Rows(); ++r)
    if (p.table().Value("temp", r) != p.table().Value("temp", r - 1)) steps.push_back(r);
  EXPECT_EQ(steps, (std::vector<int>{201, 403, 605, 807, 1009, 1211, 1413})) << Table(201);
  EXPECT_EQ(Col("temp", 1413), "12");
  EXPECT_EQ(Col("temp", 1599), "12");
  EXPECT_EQ(Col("forced", 50), "2");   // the protection's latch is heat demand
  EXPECT_EQ(Col("forced", 1500), "1");  // at 12 it ends
}

TEST_F(AirCond, LedsAndSetValuesOfManualMode) {
  Start(true);
  AirCondRoot::Store(4, 0, false, 4, 8, false, true, false, true);
  p.script().Set("unit", 0, 4).Set("f1", 0, 95).Set("f2", 0, 65).Set("f3", 0, 20).Set("k_fu", 5, 1).Set("k_fu", 6, 0);
  p.Run(8);
  EXPECT_EQ(Col("tleds", 3), "74");  // step 8: 1, 3, 5 and 7 lit
  EXPECT_EQ(Col("fanled", 3), "4:74");
  EXPECT_EQ(Col("fanled", 5), "5:76");
  EXPECT_EQ(Col("fset", 5), "68");
  EXPECT_EQ(Col("dset", 3), "0/0/100");  // selection 2 opens set value 3
  EXPECT_EQ(Col("lamps", 3), "0101");
  EXPECT_EQ(Col("mleds", 3), "0070");
  EXPECT_EQ(Col("tset", 3), "24");  // display control: 8 + 16 degrees
  // Working mode 0: no fan speed, dark temperature LEDs.
  p.script().Set("unit", 8, 0);
  p.Run(3);
  EXPECT_EQ(Col("fset", 9), "0");
  EXPECT_EQ(Col("tleds", 9), "00");
}

TEST_F(AirCond, OutsideTemperatureFilterRestartsWhenInvalidAndWaitsForAValue) {
  Start(true);
  p.SetParameter("CRACDispOutTempFiltT", 1485);  // T/dt + 1 = 100
  AirCondRoot::Store(7, 0, false, 2, 5, false, false, false, false);
  p.script().Set("unit", 0, 7).Set("out", 0, 0).Set("out", 5, 10).Set("out", 7, 20).Set("out", 10, -128);
  p.script().Set("out", 12, 20).Set("out", 13, 21).Set("out", 14, std::nan("")).Set("out", 15, 30).Set("out", 16, 31);
  p.Run(17);
  EXPECT_EQ(Col("ofilt", 0, 8), "0 0 0 0 0 10 10 10.1") << Table(5);  // follows 0, starts at 10
  EXPECT_EQ(Col("oval", 10), "0");
  // The first valid value after an invalid one starts the filter afresh.
  EXPECT_EQ(Col("ofilt", 12, 2), "20 20.01") << Table(12);
  EXPECT_EQ(Col("oval", 14), "0");
  EXPECT_EQ(Col("ofilt", 15, 2), "30 30.01");
}

TEST(AirCondOutside, NotValidWithoutDisplayControlOnTheStandardUnit) {
  RootPlayer q;
  AirCondRoot r;
  q.SetRoot(r.Make());
  q.script().Set("out", 0, 12);
  q.Run(2);
  EXPECT_EQ(q.table().Column("oval"), "0 0");
}

TEST_F(AirCond, CondenserAndDustFilterFans) {
  p.SetParameter("CXACCondenserFan", 1);
  p.SetParameter("CDACCondenserFanDelayOff", 30);
  p.SetParameter("CXACDustFilterFan", 1);
  Start(false);
  p.script().Set("comp", 1, 1).Set("comp", 3, 0).Set("speed", 0, 50).Set("speed", 4, 128).Set("speed", 6, 0);
  p.Run(8);
  EXPECT_EQ(Col("fans", 0, 8), "01 11 11 11 10 00 00 00") << Table(3);
}

TEST(AirCondFans, CondenserFanFollowsTheEngineWhenSoConfigured) {
  RootPlayer q;
  AirCondRoot r;
  q.SetParameter("CXACCondenserFanOn", 1);
  q.SetRoot(r.Make());
  q.script().Set("eng", 1, 1);
  q.Run(2);
  EXPECT_EQ(q.table().Column("fans"), "00 10");
}

TEST(AirCondDrive, BothVariantsAgainstTheUnit) {
  for (bool konvekta : {false, true}) {
    SCOPED_TRACE(konvekta ? "Konvekta" : "standard");
    RootPlayer p;
    climate_testing::ClimateUnitPeer unit;
    AirCondRoot root;
    root.peer = &unit;
    root.konvekta = konvekta;
    p.SetParameter("CXACSysKonvekta", konvekta);
    p.SetParameter("CXACDspModeSwitchEna", 1);
    for (int i = 1; i <= 6; ++i) p.SetParameter("CRACFanSpeedP" + std::to_string(i), 15.0 * i);
    p.SetRoot(root.Make());
    // Basic control: the driver switches on with fan up, adds A/C, switches to display control,
    // chooses automatic, defrosts, leaves defrost and switches off with the fan.
    p.script().Set("k_fu", 200, 1).Set("k_fu", 201, 0).Set("k_ac", 300, 1).Set("k_ac", 301, 0);
    p.script().Set("sw", 400, 1).Set("sw", 401, 0).Set("k_auto", 500, 1).Set("k_auto", 501, 0);
    p.script().Set("k_def", 700, 1).Set("k_def", 701, 0).Set("k_def", 800, 1).Set("k_def", 801, 0);
    p.Run(1000);
    const auto &t = p.table();
    EXPECT_EQ(t.Value("unit", 100), "126");
    EXPECT_EQ(t.Value("cs", 190).substr(0, 1), "0");  // basic control once the unit started
    EXPECT_EQ(t.Value("req", 200), "1");
    EXPECT_EQ(t.Value("unit", 260), "1");
    EXPECT_EQ(t.Value("fan", 260), "1");
    EXPECT_EQ(t.Value("req", 300), "2");
    EXPECT_EQ(t.Value("unit", 360), "2");
    EXPECT_EQ(t.Value("dc", 402), "11");
    EXPECT_EQ(t.Value("req", 500), "8");  // automatic with the A/C on
    EXPECT_EQ(t.Value("unit", 560), "8");
    EXPECT_EQ(t.Value("mleds", 600).substr(1, 1), "7");  // automatic LED
    EXPECT_EQ(t.Value("req", 700), "9");
    EXPECT_EQ(t.Value("unit", 760), "9");
    EXPECT_EQ(t.Value("mleds", 760).substr(3, 1), "7");  // defrost LED
    EXPECT_EQ(t.Value("req", 800), "8");  // back to automatic (the mode before defrost was 8)
    EXPECT_EQ(t.Value("unit", 860), "8");
    EXPECT_NE(t.Value("speed", 999), "0");
  }
}


TEST(AirCondStored, ExtremeStoredStepsAreClampedWithoutOverflow) {
  for (int32_t stored : {INT32_MAX, INT32_MIN}) {
    RootPlayer p;
    AirCondRoot root;
    p.SetRoot(root.Make());
    AirCondRoot::Store(4, 0, false, stored, stored, false, false, false, false);
    p.script().Set("start", 0, 1).Set("avail2", 0, 1).Set("unit", 0, 4).Set("k_fu", 5, 1).Set("k_fu", 6, 0);
    p.script().Set("k_tu", 5, 1).Set("k_tu", 6, 0);
    p.Run(7);
    // The manual mode clamps the stored step at once; the key then moves it by one.
    EXPECT_EQ(p.table().Value("fan", 5), stored > 0 ? "6" : "1") << p.table().Print();
    EXPECT_EQ(p.table().Value("temp", 5), stored > 0 ? "12" : "1");
  }
}


TEST_F(AirCond, HoldingToggleFourForSevenSecondsRequestsStartUp) {
  Start(false);
  AirCondRoot::Store(1, 0, false, 2, 5, false, false, false, false);
  p.script().Set("unit", 0, 1).Set("k_t4", 10, 1).Set("k_t4", 600, 0);
  p.script().Set("k_ac", 10 + 466, 1).Set("k_ac", 10 + 467, 0);  // an A/C press in the same cycle
  p.Run(610);
  // The press toggles toggle 4 at once; held longer than 7000 ms (7005 in the 467th cycle) it asks
  // for 126, but the A/C key's request 2 has priority in that cycle.
  EXPECT_EQ(Col("d", 10), "0001");
  EXPECT_EQ(Col("req", 10 + 466), "2") << Table(476);
  EXPECT_EQ(p.table().RowsWhere("req", "126"), std::vector<int>{});
  // Without the A/C press: 126.
  p.script().Set("k_t4", 700, 1).Set("k_t4", 1200, 0);
  p.Run(600);
  EXPECT_EQ(Col("req", 700 + 466), "126") << Table(1166);
}

TEST_F(AirCond, ModeTenIsHandledOnlyWhenTheUnitReportsIt) {
  Start(true);
  AirCondRoot::Store(5, 0, false, 2, 5, false, false, false, false);
  // The unit reports 10: substate 7, the request stays.
  p.script().Set("unit", 0, 10).Set("scrThr", 0, 20).Set("scrLo", 0, -10).Set("scrHi", 0, 10).Set("scrY0", 0, 40);
  p.Run(6);
  EXPECT_EQ(Col("cs", 3), "1/4/7");
  EXPECT_EQ(Col("req", 5), "5");
  // Heat demand makes input 1 (10) the working mode while the unit reports 7: no substate, off.
  RetainWrite_Int_QTX_Lib(kAirCondCells, 10);
  p.script().Set("unit", 6, 7).Set("scr", 6, 1);
  p.Run(4);
  EXPECT_EQ(Col("req", 7), "0") << Table(7);
  EXPECT_EQ(Col("forced", 7), "2");
}

TEST(AirCondBasicMode10, BasicControlReachesSubstateFive) {
  RootPlayer p;
  AirCondRoot root;
  p.SetRoot(root.Make());
  AirCondRoot::Store(5, 0, false, 2, 5, false, false, false, false);
  p.script().Set("unit", 0, 10);
  p.Run(6);
  EXPECT_EQ(p.table().Value("cs", 3), "0/5/4") << p.table().Print();
  EXPECT_EQ(p.table().Value("req", 5), "5");
}


TEST(AirCondPowerCycle, SelectionsComeBackFromRetainMemory) {
  RootPlayer p;
  AirCondRoot root;
  p.SetRoot(root.Make());
  AirCondRoot::Store(4, 0, false, 2, 5, false, false, false, false);
  p.script().Set("start", 0, 1).Set("avail2", 0, 1).Set("unit", 0, 4).Set("k_fu", 5, 1).Set("k_fu", 6, 0);
  p.script().Set("k_tu", 8, 1).Set("k_tu", 9, 0).Set("k_d2", 10, 1).Set("k_d2", 11, 0);
  p.Run(15);
  EXPECT_EQ(p.table().Value("fan", 14), "3");
  EXPECT_EQ(p.table().Value("temp", 14), "6");
  EXPECT_EQ(p.table().Value("d", 14), "0100");
  p.PowerCycle();
  p.script().Set("unit", 15, 126);
  p.Run(2);
  // Start-up holds what was stored.
  EXPECT_EQ(p.table().Value("fan", 15), "3");
  EXPECT_EQ(p.table().Value("temp", 15), "6");
  EXPECT_EQ(p.table().Value("d", 15), "0100");
  EXPECT_EQ(p.table().Value("req", 15), "4");
}

}  // namespace
}  // namespace climate_test
