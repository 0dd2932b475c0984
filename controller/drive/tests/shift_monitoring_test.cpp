// Monitoring around a shift-on-the-fly gearshift: rattle bands on the plant's gear position, the
// uncouple check and its retained counters, bypass pulses and supervision, shift sampling.
#include <gtest/gtest.h>

#include <cmath>

#include "ctl/parameters.h"
#include "drive/shift_monitoring.h"
#include "drive_roots.h"

namespace drive_test {
namespace {

// Checks the monitors around a gearshift, with gear position and switches taken either from a
// simulated drive or straight from the script. The rattle and uncouple operators keep no lasting
// counts themselves: the root reads the counts from retained cells, passes them in and writes the
// results back each cycle, so the cell numbers must stay distinct. The bypass and sampling
// operators run in small roots built inside their tests. The no-load speed is a plain function,
// called directly on global parameters.
constexpr int kUpRattleCell = 160, kDownRattleCell = 161, kCounterACell = 162, kCounterBCell = 163;

// Rattle detector and uncouple check with their counts in retained cells; the gear position and
// the switches come from the plant driven by the scripted mode, or from the script.
struct MonitorRoot {
  outC_opGSRattleDetect_privDrive_pkDriveShiftOnFly rattle;
  outC_opCheckClutchSOF_privDrive_pkDriveShiftOnFly check;
  drive_testing::DrivePlant plant;
  // Selects the source of position and both switches together; mixing script and plant is not
  // possible.
  bool scripted_position = false;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&rattle, opGSRattleDetect_init_privDrive_pkDriveShiftOnFly,
                   opGSRattleDetect_reset_privDrive_pkDriveShiftOnFly);
              Load(&check, opCheckClutchSOF_init_privDrive_pkDriveShiftOnFly,
                   opCheckClutchSOF_reset_privDrive_pkDriveShiftOnFly);
            },
            [this](RootPlayer& p) {
              const kcg_int mode = p.InInt("mode");
              drive_testing::PlantInputs in;
              in.gearshift_mode = mode;
              // Stepped before the operators run, so they see the position that belongs to this
              // cycle's mode. It also runs with a scripted position, but its outputs are then
              // ignored.
              plant.Step(in, GetCycleTimeMs());
              const float position = scripted_position ? p.InReal("pos") : plant.gear_position;
              const bool a = scripted_position ? p.InBool("A") : plant.switch_a;
              const bool b = scripted_position ? p.InBool("B") : plant.switch_b;
              opGSRattleDetect_privDrive_pkDriveShiftOnFly(position, mode, RetainRead_Int_QTX_Lib(kUpRattleCell),
                                                           RetainRead_Int_QTX_Lib(kDownRattleCell), 0, 0, &rattle);
              // Without the write-back the next cycle would pass in the old count and the new one
              // would be lost.
              RetainWrite_Int_QTX_Lib(kUpRattleCell, rattle.up_count);
              RetainWrite_Int_QTX_Lib(kDownRattleCell, rattle.down_count);
              opCheckClutchSOF_privDrive_pkDriveShiftOnFly(mode, mode == 0, mode == 3, a, b, p.InReal("n1"), p.InReal("n2"),
                                                           p.InReal("hp"), RetainRead_Int_QTX_Lib(kCounterACell),
                                                           RetainRead_Int_QTX_Lib(kCounterBCell), p.InBool("ack"), &check);
              RetainWrite_Int_QTX_Lib(kCounterACell, check.counter_a);
              RetainWrite_Int_QTX_Lib(kCounterBCell, check.counter_b);
              p.Record("pos", position);
              p.Record("up", rattle.up_count);
              p.Record("down", rattle.down_count);
              p.Record("f3", check.fault_3 != 0);
              p.Record("cA", check.counter_a);
            }};
  }
};

// The tolerance is the full width of the band, not the distance to each side: 10 around 50 covers
// 45 to 55.
void RattleParameters(RootPlayer& p, double tolerance) {
  p.SetParameter("CRGSRattlePosTol", tolerance);
  p.SetParameter("CRGS12RattlePosMid", 50);
  p.SetParameter("CRGS21RattlePosMid", 50);
}

// A stay shorter than four cycles counts nothing. From four on, the whole stay is added, so the
// count goes from 0 straight to 4 rather than to 1.
TEST(ShiftMonitoring, ARattleCountsFromFourCyclesInItsBand) {
  struct Case {
    int cycles_in_band;
    const char* counted;
  } cases[] = {{3, "0"}, {4, "4"}};
  for (const Case& c : cases) {
    RootPlayer p;
    RattleParameters(p, 10);
    MonitorRoot root;
    root.scripted_position = true;
    p.SetRoot(root.Make());
    // The jumps from 0 to 50 and from 50 to 100 skip the band's edges, so the number of rows at 50
    // is exactly the time spent in the band.
    p.script().Set("mode", 0, 3).Set("pos", 0, 0).Set("pos", 2, 50).Set("pos", 2 + c.cycles_in_band, 100);
    p.Run(10);
    EXPECT_EQ(p.table().Value("up", 9), c.counted) << p.table().Print();
  }
}

// Mode 3 lasts 55 cycles, enough for 165 units at three per cycle, so the upward shift is through
// its band long before mode 0 sends the gear back.
TEST(ShiftMonitoring, PlantShiftsThroughTheRattleBandsAndTheCountsSurviveAPowerCycle) {
  RootPlayer p;
  RattleParameters(p, 10);
  MonitorRoot root;
  p.SetRoot(root.Make());
  // Three units per cycle through a ten-unit band: four cycles in it (45, 48, 51, 54) each way.
  p.script().Set("mode", 0, 0).Set("mode", 5, 3).Set("mode", 60, 0);
  p.Run(120);
  EXPECT_EQ(p.table().Value("up", 119), "4");
  EXPECT_EQ(p.table().Value("down", 119), "4");
  p.PowerCycle();
  // One cycle is needed after the restart: it reads the retained counts, passes them through the
  // newly loaded operators and writes them back. A loss anywhere on that path would show as
  // something other than 4.
  p.Run(1);
  EXPECT_EQ(RetainRead_Int_QTX_Lib(kUpRattleCell), 4);
  EXPECT_EQ(p.table().Value("up", 120), "4");
}

// The inputs lie on the faulty side of both parameters: the speeds differ by 200 against 100, and
// the pressure is 20 against 50. The plant's switch fault then decides the outcome.
TEST(ShiftMonitoring, ASecondGearSwitchThatNeverConfirmsIsAnUncoupleFault) {
  RootPlayer p;
  RattleParameters(p, 10);
  p.SetParameter("CXGearUncoupleChkEnable", 1);
  p.SetParameter("CRGearUncoupleChkRPMDiff", 100);
  p.SetParameter("CRGearUncoupleChkPress", 50);
  MonitorRoot root;
  root.plant.faults.switch_never_confirms = true;
  p.SetRoot(root.Make());
  p.script().Set("mode", 0, 3).Set("n1", 0, 1500).Set("n2", 0, 1300).Set("hp", 0, 20);
  p.Run(80);
  const auto faults = p.table().RowsWhere("f3", "1");
  ASSERT_FALSE(faults.empty());
  // 1 s in mode 3, then 50 ms of the check.
  EXPECT_EQ(faults.front(), 69);
  EXPECT_EQ(p.table().Value("puts", 69), "000050D2+");
}

// Switch A drops out for 15, 30 or 45 ms. The first two are within 40 ms and count once; the third
// is too long to be a short interruption.
TEST(ShiftMonitoring, ASwitchBackWithin40MsCountsAShortInterruption) {
  struct Case {
    int cycles_out;
    const char* count;
  } cases[] = {{1, "1"}, {2, "1"}, {3, "0"}};
  for (const Case& c : cases) {
    // A new player for each case also starts with empty retained cells; otherwise the second case
    // would read 2 instead of 1.
    RootPlayer p;
    MonitorRoot root;
    root.scripted_position = true;
    p.SetRoot(root.Make());
    p.script().Set("A", 0, 1).Set("A", 5, 0).Set("A", 5 + c.cycles_out, 1);
    p.Run(12);
    EXPECT_EQ(p.table().Value("cA", 11), c.count) << c.cycles_out;
  }
}

// The extension of 300 ms is 20 cycles from the end of the shift in row 6, so it is over by row
// 26. The pre-pulse pause and the pulses are 4 cycles each.
TEST(ShiftMonitoring, BypassValveFollowsTheShiftWithoutExtensionAndPulsesAfterItWithOne) {
  for (int extend : {0, 300}) {
    RootPlayer p;
    p.SetParameter("CDBypassExtendTimeGS", extend);
    p.SetParameter("CDBypassPrePulsTimeGS", 60);
    p.SetParameter("CDBypassPulseTimeGS", 60);
    outC_opBypassPulse_privDrive_pkDriveShiftOnFly op;
    p.SetRoot({[&] { Load(&op, opBypassPulse_init_privDrive_pkDriveShiftOnFly, opBypassPulse_reset_privDrive_pkDriveShiftOnFly); },
               [&](RootPlayer& q) {
                 opBypassPulse_privDrive_pkDriveShiftOnFly(q.InBool("shift"), &op);
                 q.Record("valve", op.valve != 0);
               }});
    p.script().Set("shift", 2, 1).Set("shift", 6, 0);
    p.Run(40);
    const std::string valve = p.table().Column("valve");
    if (extend == 0) {
      // With no extension the valve column must equal the scripted shift column text for text, so
      // a delay of even one cycle would fail.
      EXPECT_EQ(p.table().Column("shift"), valve);
    } else {
      // The shift itself, a pause for the pre-pulse, then pulses until the extension ends.
      EXPECT_EQ(valve.substr(0, 12), "0 0 1 1 1 1 ");
      // Each row takes two characters in the column text, so position 12 is row 6, the first row
      // after the shift. A pulse has to appear from there on.
      EXPECT_NE(valve.find("1", 12), std::string::npos) << valve;
      EXPECT_EQ(p.table().Column("valve", 30, 10), "0 0 0 0 0 0 0 0 0 0");
    }
  }
}

// The pressure changes only in rows 5 to 8. A dip from 100 to 75 bar clears the check, an
// unchanged pressure does not, and NaN is not taken for a dip.
TEST(ShiftMonitoring, BypassFaultsWhenThePressureNeverDips) {
  struct Case {
    double dip_bar;
    bool fault;
  } cases[] = {{100, true}, {75, false}, {std::nan(""), true}};
  for (const Case& c : cases) {
    RootPlayer p;
    p.SetParameter("CDBypassCheckDelay", 300);
    outC_opBypassCheck_privDrive_pkDriveShiftOnFly op;
    p.SetRoot({[&] { Load(&op, opBypassCheck_init_privDrive_pkDriveShiftOnFly, opBypassCheck_reset_privDrive_pkDriveShiftOnFly); },
               [&](RootPlayer& q) {
                 opBypassCheck_privDrive_pkDriveShiftOnFly(q.InBool("bypass"), q.InReal("hp"), &op);
                 q.Record("fault", op.fault != 0);
               }});
    p.script().Set("bypass", 0, 1).Set("hp", 0, 100).Set("hp", 5, c.dip_bar).Set("hp", 9, 100);
    // The check delay of 300 ms is 20 cycles, so 30 cycles leave room for the fault to appear.
    p.Run(30);
    EXPECT_EQ(!p.table().RowsWhere("fault", "1").empty(), c.fault) << c.dip_bar;
  }
}

// The remainder is (start + 1) modulo the block length once the shift begins: 49 + 1 with 50 gives
// 0, and 47 + 1 with 100 gives 48, and both trigger. Remainders 1 and 51 do not.
TEST(ShiftMonitoring, SampleTriggerModuloIsLimitedAndTheFirstCycleNeverTriggers) {
  struct Case {
    int modulo, start;
    const char* remainders;
    const char* triggers;
  } cases[] = {
      {0, 49, "49 0 0", "0 1 0"},          // 0 behaves as 50
      {20000, 9999, "9999 0 0", "0 1 0"},  // 20,000 as 10,000
      {100, 47, "47 48 48", "0 1 0"},
      {100, 50, "50 51 51", "0 0 0"},  // past the sampled shifts of the block
      {100, 0, "0 1 1", "0 0 0"},
  };
  for (const Case& c : cases) {
    RootPlayer p;
    p.SetParameter("MDDrSoFModulo", c.modulo);
    outC_opSoFSampleTrigger_privDrive_pkDriveShiftOnFly op;
    p.SetRoot({[&] {
                 Load(&op, opSoFSampleTrigger_init_privDrive_pkDriveShiftOnFly,
                      opSoFSampleTrigger_reset_privDrive_pkDriveShiftOnFly);
               },
               [&](RootPlayer& q) {
                 // The start value is the same in every cycle, so the operator adds the new shift
                 // itself. It counts the rising edge, as the remainder stays put in row 2 while
                 // the shift input is still set.
                 opSoFSampleTrigger_privDrive_pkDriveShiftOnFly(q.InBool("shift"), c.start, &op);
                 q.Record("r", op.remainder);
                 q.Record("t", op.trigger != 0);
               }});
    p.script().Set("shift", 1, 1);
    p.Run(3);
    EXPECT_EQ(p.table().Column("r"), c.remainders) << c.modulo << " " << c.start;
    EXPECT_EQ(p.table().Column("t"), c.triggers) << c.modulo << " " << c.start;
  }
}

// The function keeps no state, so the globals are set directly without a player. 1400 rpm is
// half-way between 800 and 2000, which puts the full pump current half-way between 500 and 700, at
// 600 mA. The result is 1400 * 100 / 200 = 700.
TEST(ShiftMonitoring, NoLoadOutputSpeed) {
  CREngMinSpeed = 800;
  CREngMaxSpeed = 2000;
  CRDrEPMot2Imin = 200;
  CRDrEPMot2Imax = 630;
  CRPumpMinCurrent = 300;
  CRPumpMaxCurrentNoLoadUL = 500;
  CRPumpMaxCurrentNoLoadOL = 700;
  CRPumpVgMax = 100;
  CREpMotVgMax = 200;
  // Full motor current (share 1), pump at the full current of 1,400 rpm (600 mA): share 1.
  EXPECT_FLOAT_EQ(opOutputSpdNoLoad_privDrive_pkDriveShiftOnFly(630, 1400, 0, 600), 700.0f);
  // Motor share 0: the guarded division gives a very large value, not an error.
  EXPECT_GT(opOutputSpdNoLoad_privDrive_pkDriveShiftOnFly(200, 1400, 0, 600), 1e30f);
  // 250 mA is below the pump's minimum of 300 while the motor share is 0. An unguarded 0 / 0 would
  // be NaN, which would spread through later calculations.
  EXPECT_FALSE(std::isnan(opOutputSpdNoLoad_privDrive_pkDriveShiftOnFly(200, 1400, 0, 250)));
  // These globals outlive the test, so they are set back to 0 to keep the values from reaching
  // other tests in the same process.
  CREngMinSpeed = CREngMaxSpeed = CRDrEPMot2Imin = CRDrEPMot2Imax = CRPumpMinCurrent = 0;
  CRPumpMaxCurrentNoLoadUL = CRPumpMaxCurrentNoLoadOL = CRPumpVgMax = CREpMotVgMax = 0;
}

}  // namespace
}  // namespace drive_test
