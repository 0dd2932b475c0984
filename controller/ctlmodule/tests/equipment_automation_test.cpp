// The main root's joystick fixing, automatic functions, telescope length and retraction, load-moment
// system link, main joystick guard and telescope safety through the root player: the machine's
// inputs in the raw image, the plants of the working equipment where a function moves something.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "ctl_rt/cell_access.h"
#include "main_root.h"
#include "persistence_map.h"
#include "raw_io.h"
#include "root_machine_parameters.h"
#include "root_player.h"
#include "tele_roots.h"
#include "we_attachment_plant.h"
#include "we_plant.h"
#include "we_tele_plant.h"

namespace {

using machine_testing::RootPlayer;

outC_QTXIntegration_Toplevel& Ctx() { return Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel; }
const ctl_root::RootEquipmentAutomation& Auto() { return Ctx().automation; }

void PutReal(size_t offset, float v) { ctl_rt::StoreReal(lzs_io_buffer + offset, v); }
void PutInt(size_t offset, int32_t v) { ctl_rt::StoreU32(lzs_io_buffer + offset, static_cast<uint32_t>(v)); }
void PutBool(size_t offset, bool v) { ctl_rt::StoreU8(lzs_io_buffer + offset, v ? 1 : 0); }
bool GetBool(size_t offset) { return ctl_rt::LoadU8(lzs_io_buffer + offset) != 0; }
float GetReal(size_t offset) { return ctl_rt::LoadReal(lzs_io_buffer + offset); }

constexpr float kRad = 3.14159265f / 180.0f;

// The machine: scripted inputs into the raw image, a hook before the root (plants, peers) and one
// after it (plants that take the outputs).
struct Machine {
  RootPlayer p;
  std::function<void(RootPlayer&)> before, after;

  Machine() {
    root_test::MachineParameters(p);
    p.SetRoot({[] { QTXlink_SCADE0_reset_QTXIntegration_Toplevel(); }, [this](RootPlayer& q) { Cycle(q); }});
  }

  void Cycle(RootPlayer& q) {
    // Sound crossed sensor pairs at the script's angles (degrees, 20 and 30 unless scripted).
    we_testing::SensorPair lift, bucket;
    lift.low = bucket.low = 4000.0f;
    lift.high = bucket.high = 20000.0f;
    float signal[2];
    lift.Read((20.0f + q.InReal("gamma")) * kRad / 1.5f * 100.0f, signal);
    PutReal(ctl_root::kRawLiftSensors, signal[0]);
    PutReal(ctl_root::kRawLiftSensors + 4, signal[1]);
    bucket.Read((30.0f + q.InReal("omega")) * kRad / 2.0f * 100.0f, signal);
    PutReal(ctl_root::kRawBucketSensors, signal[0]);
    PutReal(ctl_root::kRawBucketSensors + 4, signal[1]);
    PutReal(ctl_root::kRawLiftJoystick, q.InReal("lift"));
    PutReal(ctl_root::kRawBucketJoystick, q.InReal("bucket"));
    PutInt(ctl_root::kRawMainAxisStates, q.InInt("liftstate"));
    PutReal(ctl_root::kRawAuxAxes, q.InReal("aux1"));
    PutReal(ctl_root::kRawAuxAxes + 4, q.InReal("aux2"));
    PutReal(ctl_root::kRawEngineSpeed, 1500.0f);
    PutReal(ctl_root::kRawTravelSpeed, q.InReal("speed"));
    PutBool(ctl_root::kRawEhEnable, q.InBool("eh"));
    PutInt(ctl_root::kRawDisplayKey, q.InInt("key"));
    // The working equipment's enable key held unless the script lets go of it: the lock is off.
    PutBool(ctl_root::kRawWeKeys + ctl_root::kWeKeyEnable, !q.InBool("noenable"));
    PutBool(ctl_root::kRawWeKeys + ctl_root::kWeKeyRideControl, q.InBool("ridekey"));
    PutBool(ctl_root::kRawWeKeys + ctl_root::kWeKeyCarry, q.InBool("carrykey"));
    PutBool(ctl_root::kRawFixKeys + 1, q.InBool("fixcancel"));
    for (int i = 0; i < 4; ++i) PutBool(ctl_root::kRawEquipChange + i, q.InBool("ec" + std::to_string(i)));
    PutInt(ctl_root::kRawLmsSecondValue, q.InInt("second"));
    for (int i = 0; i < 6; ++i) PutInt(ctl_root::kRawWeOutputStates + 4 * i, q.InInt("out" + std::to_string(i)));
    if (before) before(q);
    QTXlink_SCADE0_QTXIntegration_Toplevel();
    q.Record("ride", GetBool(ctl_root::kRawRideControl));
    q.Record("cc3", Ctx().we.aux_map.cc3_request);
    if (after) after(q);
  }
};

// ---- the load-moment system link ----

// The load-moment system comes up after the root's start and counts its alive counter; its status
// value is the command opEH and the park brake check get. Its ride-control command gives the
// machine with electro-hydraulic working equipment a 3 s ride-control pulse on the one valve; a
// counter that stops ends the source at the next supervision pulse.
TEST(LoadMomentSystem, ItsCommandReachesOpEHAndTheRideControlValveUntilItsCounterStops) {
  Machine m;
  m.p.SetParameter("CXEHEnable", 1);
  we_testing::LoadMomentCells cells;
  cells.value = ctl_root::kLmsStatusCell;
  cells.counter = ctl_root::kLmsAliveCell;
  we_testing::LoadMomentPeer peer(cells);
  peer.StartAt(300);
  peer.FaultAt(we_testing::LoadMomentPeer::Fault::kStuck, 12000);
  m.before = [&](RootPlayer& q) {
    peer.SetValue(q.InInt("lmsvalue"));
    peer.Tick(q.ClockMs(), q.rt().Memory());
    PutBool(ctl_root::kRawLmsPresent, ctl_rt::LoadU8(q.rt().Memory().Cell(ctl_host::Area::X, 0, cells.presence)) != 0);
  };
  m.after = [](RootPlayer& q) {
    q.Record("valid", Ctx().we.lms_link.source_active);
    q.Record("cmd", Ctx().we.lms_link.selected);
  };
  m.p.script().Set("eh", 0, 1).Set("lmsvalue", 200, 4000);  // the command from 3 s on
  m.p.Run(1400);
  const auto& t = m.p.table();
  EXPECT_EQ(t.Value("valid", 10), "0");
  EXPECT_EQ(t.Value("valid", 100), "1");
  EXPECT_EQ(t.Value("cmd", 100), "0");
  EXPECT_EQ(t.Value("ride", 199), "0");
  // The pulse: on from the command's cycle for 3 s, then off while the command stays.
  EXPECT_EQ(t.Value("cmd", 201), "4000");
  EXPECT_EQ(t.Value("ride", 202), "1");
  EXPECT_EQ(t.Value("ride", 390), "1");
  EXPECT_EQ(t.Value("ride", 420), "0");
  EXPECT_EQ(t.Value("ride", 700), "0");
  // The counter stops at 12 s: the next supervision pulse ends the source and the command.
  EXPECT_EQ(t.Value("valid", 790), "1");
  EXPECT_EQ(t.Value("valid", 1399), "0");
  EXPECT_EQ(t.Value("cmd", 1399), "0");
}

// The second source counts from the root's second cycle on, while the load-moment system is absent.
TEST(LoadMomentSystem, SecondSourceValueCountsWhileTheSystemIsAbsent) {
  Machine m;
  m.after = [](RootPlayer& q) { q.Record("cmd", Ctx().we.lms_link.selected); };
  m.p.script().Set("second", 0, 5).Set("second", 20, 0).Set("second", 30, 6).Set("present", 40, 1);
  m.p.script().Set("second", 50, 0).Set("second", 60, 7);
  m.before = [](RootPlayer& q) { PutBool(ctl_root::kRawLmsPresent, q.InBool("present")); };
  m.p.Run(70);
  const auto& t = m.p.table();
  // Set from the first cycle on: the root's first cycle counts it as inactive, so it rises after.
  EXPECT_EQ(t.Value("cmd", 0), "0");
  EXPECT_EQ(t.Value("cmd", 10), "5");
  EXPECT_EQ(t.Value("cmd", 25), "0");
  EXPECT_EQ(t.Value("cmd", 35), "6");
  // The load-moment system's presence ends the second source; it does not start again beside it.
  EXPECT_EQ(t.Value("cmd", 45), "0");
  EXPECT_EQ(t.Value("cmd", 65), "0");
}

// ---- the one ride-control valve ----

// The machine with electro-hydraulic working equipment drives the valve from opEH's request, off
// while opEH does not run; the others from opAH's valve.
TEST(RideControlValve, DrivenByOpEHOnTheElectroHydraulicMachineAndByOpAHOnTheOthers) {
  const struct {
    int eh_machine;
    bool eh_enabled;
    const char* valve;  // at standstill, after the speed
  } cases[] = {{0, false, "01"}, {0, true, "01"}, {1, false, "00"}, {1, true, "01"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.eh_machine) + (c.eh_enabled ? " enabled" : " disabled"));
    Machine m;
    m.p.SetParameter("CXEHEnable", c.eh_machine);
    m.p.SetParameter("CXWERideControlEnable", 1);
    for (const char* name : {"CRWERideCtrlSpdForwOn", "CRWERideCtrlSpdBackwOn"}) m.p.SetParameter(name, 8);
    for (const char* name : {"CRWERideCtrlSpdForwOff", "CRWERideCtrlSpdBackwOff"}) m.p.SetParameter(name, 6);
    m.p.script().Set("eh", 0, c.eh_enabled).Set("ridekey", 5, 1).Set("ridekey", 8, 0).Set("speed", 20, 10);
    m.p.Run(60);
    EXPECT_TRUE(Ctx().we.common.ride_active);
    EXPECT_TRUE(Ctx().we.switched.ride_valve);  // opAH's decision is there on every machine
    EXPECT_EQ(m.p.table().Value("ride", 19) + m.p.table().Value("ride", 59), c.valve);
    if (c.eh_machine != 0 && c.eh_enabled) {
      EXPECT_TRUE(Ctx().we.eh.RideCtrlReq);
    }
  }
}

// ---- equipment change ----

// Without the quick change the root does not run the equipment change: its state-0 outputs leave
// and its record stands still whatever the buttons do. With it, the back button leads to state 3,
// whose outputs block the position saving.
TEST(EquipmentChange, StateZeroOutputsWhileNotRunAndTheBackButtonBlocksSaving) {
  for (int quick_change : {0, 1}) {
    SCOPED_TRACE(quick_change);
    Machine m;
    m.p.SetParameter("CXQuickChangeEnable", quick_change);
    m.p.Watch(115, "cv", [](const ctl_host::Call& call) { return std::to_string(call.Int(0)); });
    m.p.script().Set("ec0", 0, 1);
    m.p.Run(5);
    outC_EquipChange_pkSafetyWEAutoFunction before;
    std::memcpy(&before, &Ctx().we.equip_change, sizeof before);
    m.p.script().Set("key", 10, ctl_root::kDispEquipChangeBack).Set("key", 13, 0);
    m.p.script().Set("key", 20, ctl_root::kDispSavePosition1).Set("key", 23, 0);
    m.p.script().Set("key", 30, ctl_root::kDispEnter).Set("key", 33, 0);
    m.p.Run(40);
    const bool out[6] = {GetBool(ctl_root::kRawEquipChangeOut),     GetBool(ctl_root::kRawEquipChangeOut + 1),
                         GetBool(ctl_root::kRawEquipChangeOut + 2), GetBool(ctl_root::kRawEquipChangeOut + 3),
                         GetBool(ctl_root::kRawEquipChangeOut + 4), GetBool(ctl_root::kRawEquipChangeOut + 5)};
    if (quick_change == 0) {
      EXPECT_EQ(std::memcmp(&before, &Ctx().we.equip_change, sizeof before), 0);
      const bool idle[6] = {true, false, true, false, true, false};
      for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], idle[i]) << i;
      EXPECT_EQ(m.p.table().RowsWhere("cv", "2017").size(), 1u);
    } else {
      EXPECT_EQ(Ctx().we.equip_change.state, 3);
      EXPECT_TRUE(out[3]);  // output 4: the change runs
      EXPECT_TRUE(m.p.table().RowsWhere("cv", "2017").empty());
    }
    EXPECT_EQ(ctl_rt::LoadS32(lzs_io_buffer + ctl_root::kRawEquipChangeOut + 8), Auto().change.out5);
  }
}

// ---- position saving and the ride-control mode ----

// A save request confirmed with the enter key stores this cycle's lift cylinder position as
// correction value 2017, at standstill only.
TEST(PositionSaving, EnterStoresTheLiftCylinderPositionAtStandstillOnly) {
  for (float speed : {0.0f, 5.0f}) {
    SCOPED_TRACE(speed);
    Machine m;
    m.p.Watch(115, "cv", [](const ctl_host::Call& call) { return std::to_string(call.Int(0)); });
    m.p.script().Set("speed", 0, speed).Set("gamma", 0, 15);
    m.p.script().Set("key", 10, ctl_root::kDispSavePosition1).Set("key", 12, 0);
    m.p.script().Set("key", 100, ctl_root::kDispEnter).Set("key", 102, 0);
    m.p.Run(120);
    const auto rows = m.p.table().RowsWhere("cv", "2017");
    if (speed == 0.0f) {
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0], 100);
      EXPECT_FLOAT_EQ(m.p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 2017), Ctx().we.geo.LHZ_percent);
    } else {
      EXPECT_TRUE(rows.empty());
    }
  }
}

// The ride-control mode requests of the display reach opEH's mode; mode 3 needs "always on".
TEST(PositionSaving, RideControlModeButtonsGiveOpEHItsMode) {
  const struct {
    int button;
    int always_on;
    int mode;
  } cases[] = {{ctl_root::kDispRideMode1 + 1, 0, 2},
               {ctl_root::kDispRideMode1 + 2, 0, 2},
               {ctl_root::kDispRideMode1 + 2, 1, 3},
               {ctl_root::kDispRideMode1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.button) + " " + std::to_string(c.always_on));
    Machine m;
    m.p.SetParameter("CXEHLFDGeoCondition", 1);
    m.p.SetParameter("CXWERideControlAlwaysON", c.always_on);
    // mode 2 first, then the case's button
    m.p.script()
        .Set("key", 5, ctl_root::kDispRideMode1 + 1)
        .Set("key", 7, 0)
        .Set("key", 10, c.button)
        .Set("key", 12, 0);
    m.p.Run(20);
    EXPECT_EQ(Ctx().we.save_positions.ride_mode, c.mode);
  }
}

// ---- joystick fixing ----

// The circuits of the plant's attachments, 1 s per 100 % of ramp.
void Circuits(RootPlayer& p) {
  const std::pair<const char*, double> values[] = {
      {"CXContrlCirc3Enable", 1},  {"CXContrlCirc4Enable", 1},   {"CXContrlCirc5Enable", 1},
      {"CRWEValveCurrMin", 200},   {"CRWEValveCurrMinOpp", 100}, {"CDCC3JoyRampTmAcc", 1000},
      {"CDCC3JoyRampTmBrk", 300},  {"CDCC4JoyRampTmAcc", 1000},  {"CDCC4JoyRampTmBrk", 300},
      {"CRCC3aCurrMaxSlow", 800},  {"CRCC3aCurrMaxFast", 1000},  {"CRCC3bCurrMaxSlow", 800},
      {"CRCC3bCurrMaxFast", 1000}, {"CRCC3aCurrMoveBegin", 500}, {"CRCC3bCurrMoveBegin", 500},
      {"CXJSEHJoyFixEnable", 1}};
  for (const auto& [name, value] : values) p.SetParameter(name, value);
}

// The attachments follow the circuit currents.
void WithAttachments(Machine& m, we_testing::Attachments& plant) {
  m.after = [&plant](RootPlayer& q) {
    float a[3], b[3];
    for (int i = 0; i < 3; ++i) {
      a[i] = GetReal(ctl_root::kRawCircuitCurrents + 8 * i);
      b[i] = GetReal(ctl_root::kRawCircuitCurrents + 8 * i + 4);
    }
    plant.Step(a, b, 0.015f);
    q.Record("pos3", plant.circuit[0].position);
  };
}

// Circuit 3's up direction preselected on the display, the joystick held beyond 95 % for 3 s: the
// circuit stays at 100 % when the operator lets go, and its attachment runs on to its end; the
// cancel key ends the fixing.
TEST(JoystickFixing, FullDeflectionFixesCircuitThreeUntilCancelled) {
  Machine m;
  Circuits(m.p);
  we_testing::Attachments plant;
  plant.circuit[0].position = 5.0f;
  WithAttachments(m, plant);
  m.p.script().Set("key", 5, ctl_root::kDispFixDirection1 + 1).Set("key", 7, 0);
  m.p.script().Set("aux1", 10, 97).Set("aux1", 230, 0).Set("fixcancel", 700, 1);
  m.p.Run(760);
  const auto& t = m.p.table();
  EXPECT_EQ(t.Value("cc3", 150), "97");
  EXPECT_EQ(t.Value("cc3", 400), "100");  // let go at row 230: fixed
  EXPECT_GT(std::stof(t.Value("pos3", 690)), 99.0f);
  EXPECT_EQ(t.Value("cc3", 710), "0");
  EXPECT_FALSE(Ctx().we.fix_circuit[0].latched);
}

// Without the option the fixing does not run: the joystick's request passes.
TEST(JoystickFixing, WithoutTheOptionTheRequestPasses) {
  Machine m;
  Circuits(m.p);
  m.p.SetParameter("CXJSEHJoyFixEnable", 0);
  m.p.script().Set("key", 5, ctl_root::kDispFixDirection1 + 1).Set("key", 7, 0);
  m.p.script().Set("aux1", 10, 97).Set("aux1", 230, 0);
  m.p.Run(300);
  EXPECT_EQ(m.p.table().Value("cc3", 299), "0");
}

// The memory button stores the first axis's deflection: circuit 3 keeps it after the operator lets
// go, and the stored value comes back from its retained cell after a power cycle.
TEST(JoystickFixing, MemoryKeepsTheStoredDeflectionThroughAPowerCycle) {
  Machine m;
  Circuits(m.p);
  m.p.script().Set("aux1", 0, 50).Set("key", 10, ctl_root::kDispFixDirection1 + 4).Set("key", 25, 0);
  m.p.script().Set("aux1", 40, 0);
  m.p.Run(60);
  EXPECT_EQ(m.p.table().Value("cc3", 59), "50");
  EXPECT_EQ(Ctx().we.fix_memory.state, JS_FIX_MEM_AXIS_1);
  EXPECT_FLOAT_EQ(m.p.rt().Memory().ReadReal(ctl_host::Area::D, 2, 1996), 50.0f);
  m.p.PowerCycle();
  m.p.Run(3);
  EXPECT_EQ(Ctx().we.fix_memory.state, JS_FIX_MEM_STORED);
  EXPECT_FLOAT_EQ(Ctx().we.fix_memory.stored_1, 50.0f);
}

// ---- the main joystick's guard ----

// A lift axis fault for one cycle while the joystick stands at 50 %: every user of the lift request
// sees 0 until the operator has brought it back to exactly 0 for 250 ms.
TEST(MainJoystick, AFaultHoldsTheLiftRequestAtZeroUntilTheAxisWasNeutral) {
  Machine m;
  m.after = [](RootPlayer& q) { q.Record("req", Ctx().in.lift_request); };
  m.p.script().Set("lift", 0, 50).Set("liftstate", 10, 101).Set("liftstate", 11, 0);
  m.p.script().Set("lift", 30, 0).Set("lift", 60, 40);
  m.p.Run(70);
  const auto& t = m.p.table();
  EXPECT_EQ(t.Value("req", 9), "50");
  EXPECT_EQ(t.Value("req", 10), "0");
  EXPECT_EQ(t.Value("req", 25), "0");  // the fault has gone, the joystick is still deflected
  EXPECT_EQ(t.Value("req", 65), "40");
}

// ---- the alternative joystick and the circuits' error handlers ----

// With CXJSEHUseJSAlt the alternative joystick's fore-and-aft axis lifts: an axis error from its
// status byte holds the lift request at 0, also after the error has gone while the axis is still
// deflected, until the axis was back at neutral; without the option the main joystick lifts.
TEST(AlternativeJoystick, ItsAxisLiftsWhenSelectedAndAFaultHoldsItUntilNeutral) {
  for (bool alternative : {true, false}) {
    SCOPED_TRACE(alternative);
    Machine m;
    m.p.SetParameter("CXJSEHUseJSAlt", alternative ? 1 : 0);
    m.before = [](RootPlayer& q) {
      PutReal(ctl_root::kRawAltJoystick + 4, q.InReal("y"));
      PutInt(ctl_root::kRawAltJoystick + 8, q.InInt("status"));
      PutBool(ctl_root::kRawAltJoystick + 30, true);  // the joystick is there
    };
    m.after = [](RootPlayer& q) {
      q.Record("liftreq", Ctx().in.lift_request);
      q.Record("latch", Ctx().we.handler[ctl_root::kHandlerAltY].fault_latch);
    };
    m.p.script().Set("lift", 0, 30).Set("y", 0, -500).Set("status", 20, 0x01).Set("status", 60, 0);
    m.p.script().Set("y", 100, 0).Set("y", 170, -500);
    m.p.Run(180);
    const auto& t = m.p.table();
    if (!alternative) {
      EXPECT_EQ(t.Value("liftreq", 10) + " " + t.Value("liftreq", 179), "30 30");
      continue;
    }
    EXPECT_NEAR(std::stof(t.Value("liftreq", 10)), 500.0f / 790.0f * 100.0f, 1e-3f);
    EXPECT_EQ(t.Value("liftreq", 50), "0");   // the error confirmed after 250 ms
    EXPECT_EQ(t.Value("liftreq", 95), "0");   // gone, but the axis is still deflected
    EXPECT_EQ(t.Value("latch", 10) + t.Value("latch", 95) + t.Value("latch", 179), "010");  // its handler
    EXPECT_EQ(std::stof(t.Value("liftreq", 165)), 0.0f);  // at neutral
    EXPECT_NEAR(std::stof(t.Value("liftreq", 179)), 500.0f / 790.0f * 100.0f, 1e-3f);
    EXPECT_EQ(Ctx().we.main_axes.value[0], 30.0f);  // the main joystick's guard runs beside it
  }
}

// The second auxiliary axis switched over from circuit 4 to circuit 5 at 5 %: circuit 5, unassigned
// until then, stays at 0 until the axis was back at neutral for 250 ms; circuit 4 falls to 0 at once.
// With the alternative joystick's mini-joystick selected, the main joystick's auxiliary axes drive no
// circuit.
TEST(CircuitHandlers, ACircuitSwitchedOverToWaitsForNeutral) {
  for (bool mini : {false, true}) {
    SCOPED_TRACE(mini);
    Machine m;
    Circuits(m.p);
    m.p.SetParameter("CXJSEHJoyFixEnable", 0);
    m.p.SetParameter("CXJSEHUseJSAlt", mini ? 1 : 0);
    m.p.SetParameter("CXJSEHUseJSMini", mini ? 1 : 0);
    m.before = [](RootPlayer& q) { PutBool(ctl_root::kRawAuxKeys, q.InBool("switch")); };
    m.after = [](RootPlayer& q) {
      q.Record("cc4", Ctx().we.aux_map.cc4_request);
      q.Record("cc5", Ctx().we.aux_map.cc5_request);
    };
    m.p.script().Set("aux2", 0, 5).Set("switch", 10, 1).Set("switch", 15, 0);
    m.p.script().Set("aux2", 40, 0).Set("aux2", 80, 60);
    m.p.Run(90);
    const auto& t = m.p.table();
    if (mini) {
      EXPECT_EQ(t.Column("cc4").find_first_not_of("0 "), std::string::npos);
      EXPECT_EQ(t.Column("cc5").find_first_not_of("0 "), std::string::npos);
      continue;
    }
    EXPECT_EQ(t.Value("cc4", 9) + " " + t.Value("cc5", 9), "5 0");
    EXPECT_EQ(t.Value("cc4", 20) + " " + t.Value("cc5", 20), "0 0");  // switched over, not yet neutral
    EXPECT_EQ(t.Value("cc5", 39), "0");
    EXPECT_EQ(t.Value("cc5", 89), "60");
    EXPECT_EQ(t.Value("cc4", 89), "0");
  }
}

// ---- telescope length and retraction ----

void TeleMachine(RootPlayer& p) {
  we_test::TeleParameters(p);
  we_test::TeleTables(p);
  p.SetParameter("CXTeleEnable", 1);
  p.SetParameter("CRWEGeo_K59", 4000);
  p.SetParameter("CRWEGeo_Z3_MAX", 7000);
  p.SetParameter("CXRetToCarry_AngleSens", 1);
  p.SetParameter("CXWETeleRetToCarry_TeleDnEna", 1);
  const std::pair<const char*, double> values[] = {
      {"DDWETeleDnAutoRampAcc", 600}, {"DDWETeleDnAutoRampBrk", 900}, {"DRWETeleDnAutoJoyIndSw", -20},
      {"DDWETeleJoyRmpTmAcc", 300},   {"DDWETeleJoyRmpTmBrk", 150},   {"CRWETeleUpCurrMoveBeg", 560},
      {"CRWETeleDnCurrMoveBeg", 540}, {"CRWEValveCurrMin", 200},      {"CRWEValveCurrMinOpp", 100},
      {"CRWETeleUpCurrMax", 1000},    {"CRWETeleDnCurrMax", 950},     {"DRWETeleVlv_AlphaLowDn", 0.5}};
  for (const auto& [name, value] : values) p.SetParameter(name, value);
}

// The estimate gives the geometry the fully extended length at once after the start, the retracted
// length once the indicator switch closes (at the ramp's rate), and other machines the fully
// extended length always.
TEST(TelescopeLength, TheEstimateStandsForTheLengthOnTheTelescopicMachine) {
  for (int tele : {1, 0}) {
    SCOPED_TRACE(tele);
    Machine m;
    TeleMachine(m.p);
    m.p.SetParameter("CXTeleEnable", tele);
    m.before = [](RootPlayer& q) { PutBool(ctl_root::kRawAuxKeys + 1, q.InBool("indicator")); };
    m.after = [](RootPlayer& q) { q.Record("len", Ctx().in.tele_length); };
    m.p.script().Set("indicator", 10, 1);
    m.p.Run(160);
    EXPECT_EQ(m.p.table().Value("len", 0), "7000");
    EXPECT_EQ(m.p.table().Value("len", 159), tele ? "4000" : "7000");
    if (tele) {
      EXPECT_GT(std::stof(m.p.table().Value("len", 50)), 4000.0f);  // 2 s for the whole range
    }
  }
}

// The return to carry switched on starts the telescope's retraction: the telescope operator drives
// its request towards -100 and the plant's telescope retracts until its indicator switch has been
// closed for 2 s.
TEST(TelescopeRetraction, ReturnToCarryRetractsTheTelescopeUntilTheIndicatorSwitch) {
  Machine m;
  TeleMachine(m.p);
  m.p.SetParameter("CXWETeleLMMCDisable", 0);
  we_testing::TelePlant plant;
  plant.telescope.position = 30.0f;
  m.before = [&plant](RootPlayer&) { PutBool(ctl_root::kRawAuxKeys + 1, plant.IndicatorSwitch()); };
  m.after = [&plant](RootPlayer& q) {
    plant.Step(0, 0, 0, 0, GetReal(ctl_root::kRawTeleCurrents), GetReal(ctl_root::kRawTeleCurrents + 4), 0.015f);
    q.Record("active", Auto().retraction_active);
    q.Record("autoreq", Ctx().we.tele.retraction.out);
    q.Record("telepos", plant.telescope.position);
    q.Record("dn", GetReal(ctl_root::kRawTeleCurrents + 4));
    q.Record("up", GetReal(ctl_root::kRawTeleCurrents));
    q.Record("lmtele", Ctx().we.tele.tele_limit.limited_request);
  };
  m.p.script().Set("carrykey", 10, 1).Set("carrykey", 20, 0);
  m.p.Run(1100);
  const auto& t = m.p.table();
  EXPECT_EQ(t.Value("active", 19), "0");
  EXPECT_EQ(t.Value("active", 21), "1");
  EXPECT_LT(std::stof(t.Value("autoreq", 80)), -90.0f);
  // It ends 2 s after the telescope reached its switch, long before its 15 s time-out.
  int switch_row = -1, end_row = -1;
  for (int row = 21; row < t.Rows() && end_row < 0; ++row) {
    if (switch_row < 0 && std::stof(t.Value("telepos", row)) < plant.switch_below_percent) switch_row = row;
    if (t.Value("active", row) == "0") end_row = row;
  }
  ASSERT_GT(switch_row, 21);
  EXPECT_NEAR(end_row - switch_row, 2000 / 15, 3);
  EXPECT_EQ(t.Value("active", 1099), "0");
}

// ---- telescope safety ----

void CurrentSafety(RootPlayer& p) {
  p.SetParameter("CXSWEEHCheckEnable", 1);
  for (const char* name : {"CREHLiftUpCurrMax", "CREHLiftDnCurrMax", "CREHBuckUpCurrMax", "CREHBuckDnCurrMax"})
    p.SetParameter(name, 1000);
  p.SetParameter("MXEHTestCurr", 1);
  for (const char* name : {"MREHLiftUpTestCurr", "MREHLiftDnTestCurr", "MREHBuckUpTestCurr", "MREHBuckDnTestCurr"})
    p.SetParameter(name, 700);
}

// On the telescopic machine the bucket-up current is cut to 300 at the bucket's upper angle;
// elsewhere it passes.
TEST(TelescopeSafety, TheBucketUpCurrentIsLimitedAtTheUpperAngleOnTheTelescopicMachine) {
  const struct {
    int tele;
    double parallel_rad;  // the limit applies from this angle + 65 degrees
    float current;
  } cases[] = {{1, -10.0, 300.0f}, {1, 10.0, 700.0f}, {0, -10.0, 700.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tele) + " " + std::to_string(c.parallel_rad));
    Machine m;
    CurrentSafety(m.p);
    m.p.SetParameter("CXTeleEnable", c.tele);
    m.p.SetParameter("CRWEGeo_SW_Buck_parallel", c.parallel_rad);
    m.p.script().Set("eh", 0, 1).Set("bucket", 0, 50);
    m.p.Run(40);
    ASSERT_TRUE(std::isfinite(Ctx().we.geo.SW));
    EXPECT_FLOAT_EQ(GetReal(ctl_root::kRawBucketUpCurrent), c.current);
  }
}

// The load-moment control's lift block cuts both lift currents to 300 after 200 ms on the
// telescopic machine, here the block of its sensing fault (one lift-arm sensor lost, the operator's
// hands off the deactivation key); the other machines' currents pass.
TEST(TelescopeSafety, TheLoadMomentLiftBlockCutsTheLiftCurrents) {
  for (int tele : {1, 0}) {
    SCOPED_TRACE(tele);
    Machine m;
    CurrentSafety(m.p);
    TeleMachine(m.p);
    m.p.SetParameter("CXTeleEnable", tele);
    m.p.SetParameter("CDWEGeo_KinematicsType", 1);
    m.before = [](RootPlayer& q) { PutBool(ctl_root::kRawAngleSensorFaults, q.InBool("sensorfault")); };
    m.after = [](RootPlayer& q) {
      q.Record("up", GetReal(ctl_root::kRawLiftUpCurrent));
      q.Record("dn", GetReal(ctl_root::kRawLiftDownCurrent));
      q.Record("block", Ctx().we.lm_deactivation.lift_block_high);
      q.Record("state", Ctx().in.lift_sensor_state);
    };
    m.p.script().Set("eh", 0, 1).Set("lift", 0, 50).Set("sensorfault", 20, 1);
    m.p.Run(80);
    const auto& t = m.p.table();
    EXPECT_EQ(t.Value("up", 19), "700");
    EXPECT_EQ(t.Value("state", 60), "1");  // one sensor of the pair lost: the pair still evaluates
    EXPECT_EQ(t.Value("block", 60), "1");
    EXPECT_EQ(t.Value("up", 79), tele ? "300" : "700");
    EXPECT_EQ(t.Value("dn", 79), tele ? "300" : "700");
  }
}

// The bypass valve opens on a lowering request and holds 1 s after it; the lock closes it at once;
// output states 0 and 103 are good, any other sets the output fault.
TEST(TelescopeSafety, BypassValveFollowsLoweringAndOutputStatesAreChecked) {
  Machine m;
  TeleMachine(m.p);
  m.p.SetParameter("CXWEBPValveLiftDnEna", 1);
  m.after = [](RootPlayer& q) {
    q.Record("bypass", GetBool(ctl_root::kRawBypassValve));
    q.Record("fault", GetBool(ctl_root::kRawWeOutputFault));
  };
  m.p.script().Set("lift", 10, -0.1f).Set("lift", 20, 0).Set("lift", 150, -30).Set("noenable", 160, 1);
  m.p.script().Set("out0", 200, 103).Set("out2", 210, -1).Set("out4", 220, 0).Set("out2", 230, 0);
  m.p.Run(240);
  const auto& t = m.p.table();
  EXPECT_EQ(t.Value("bypass", 9), "0");
  EXPECT_EQ(t.Value("bypass", 10), "1");
  EXPECT_EQ(t.Value("bypass", 80), "1");  // 1 s after the request ended
  EXPECT_EQ(t.Value("bypass", 100), "0");
  EXPECT_EQ(t.Value("bypass", 155), "1");
  EXPECT_EQ(t.Value("bypass", 170), "0");  // locked
  EXPECT_EQ(t.Value("fault", 205), "0");
  EXPECT_EQ(t.Value("fault", 215), "1");
  EXPECT_EQ(t.Value("fault", 235), "0");
}

}  // namespace

// ---- readings that are not a number ----

// Each of the root's real readings goes NaN or infinite for ten cycles on a machine that works with
// all of them (telescopic and Z-bar, electro-hydraulic equipment enabled, service brake fitted, the
// joysticks deflected): no real the root writes is ever anything but a number. A measured reading
// keeps its last value; the lift-cylinder and compensation pressures put the load-moment sensing at
// fault, the travel speed is the park brake's failed speed source; a joystick axis stands at 0 with a
// fault, which holds it at 0 until it was back at neutral.
TEST(NonFiniteReadings, NeverReachAnOutputAndTakeTheirSensorsFaultPath) {
  enum class Path { kHeld, kLoadMoment, kSpeed, kLiftAxis, kAuxAxis };
  const struct {
    const char* name;
    size_t offset;
    float good;
    Path path;
    float RootInputs::*field;
  } readings[] = {
      {"lift piston", ctl_root::kRawLiftPiston, 120, Path::kLoadMoment, &RootInputs::lift_piston},
      {"lift rod", ctl_root::kRawLiftRod, 40, Path::kLoadMoment, &RootInputs::lift_rod},
      {"tilt 1", ctl_root::kRawTilt1, 80, Path::kHeld, &RootInputs::tilt_1},
      {"tilt 2", ctl_root::kRawTilt2, 30, Path::kHeld, &RootInputs::tilt_2},
      {"telescope length", ctl_root::kRawTeleLength, 5000, Path::kHeld, &RootInputs::tele_length},
      {"compensation piston", ctl_root::kRawCompPiston, 60, Path::kLoadMoment, &RootInputs::comp_piston},
      {"compensation rod", ctl_root::kRawCompRod, 20, Path::kLoadMoment, &RootInputs::comp_rod},
      {"engine speed", ctl_root::kRawEngineSpeed, 1500, Path::kHeld, &RootInputs::engine_speed},
      {"travel speed", ctl_root::kRawTravelSpeed, 0.2f, Path::kSpeed, &RootInputs::travel_speed},
      {"supply voltage", ctl_root::kRawSupplyVoltage, 27, Path::kHeld, &RootInputs::supply_voltage},
      {"service brake request", ctl_root::kRawBrakeRequest, 30, Path::kHeld, &RootInputs::brake_request},
      {"drive pressure", ctl_root::kRawDrivePressure, 200, Path::kHeld, &RootInputs::drive_pressure},
      {"hydraulic oil temperature", ctl_root::kRawTemperatures + 4, 50, Path::kHeld, &RootInputs::hydraulic_oil_temp},
      {"lift joystick", ctl_root::kRawLiftJoystick, 50, Path::kLiftAxis, &RootInputs::lift_request},
      {"auxiliary axis 1", ctl_root::kRawAuxAxes, 40, Path::kAuxAxis, nullptr},
  };
  const float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
  for (bool tele : {true, false}) {
    for (const auto& r : readings) {
      for (float bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(std::string(r.name) + (tele ? ", telescopic " : ", Z-bar ") + std::to_string(bad));
        Machine m;
        m.p.SetParameter("CXEHEnable", 1);
        if (tele) {
          TeleMachine(m.p);
          m.p.SetParameter("CDWEGeo_KinematicsType", 3);
        }
        bool finite = true;
        m.before = [&](RootPlayer& q) {
          for (const auto& s : readings) PutReal(s.offset, s.good);
          PutBool(ctl_root::kRawServiceBrakeOption, true);
          if (q.InBool("bad")) PutReal(r.offset, bad);
        };
        m.after = [&](RootPlayer& q) {
          for (size_t at : ctl_root::kRawRealOutputs) finite = finite && std::isfinite(GetReal(at));
          q.Record("lm", Ctx().lm_error);
          q.Record("liftreq", Ctx().in.lift_request);
          q.Record("aux", Ctx().we.aux_map.tele_request + Ctx().we.aux_map.cc3_request);
          q.Record("speedfault", Ctx().safety.park_lock.code_b_timer.out);
          if (r.field != nullptr) q.Record("value", Ctx().in.*(r.field));
        };
        m.p.script().Set("eh", 0, 1).Set("bad", 20, 1).Set("bad", 30, 0);
        m.p.Run(80);
        EXPECT_TRUE(finite);
        const auto& t = m.p.table();
        const std::string good = t.Value("value", 19);
        switch (r.path) {
          case Path::kHeld:
          case Path::kLoadMoment:
          case Path::kSpeed:
            EXPECT_EQ(t.Value("value", 25), good);
            EXPECT_EQ(t.Value("lm", 25), r.path == Path::kLoadMoment ? "101" : "0");
            EXPECT_EQ(t.Value("lm", 59), "0");
            // held 500 ms past the last reading that was not a number
            EXPECT_EQ(t.Value("speedfault", 25) + t.Value("speedfault", 79), r.path == Path::kSpeed ? "10" : "00");
            break;
          case Path::kLiftAxis:
            EXPECT_EQ(good, "50");
            EXPECT_EQ(t.Value("liftreq", 25), "0");
            EXPECT_EQ(Ctx().we.main_axes.state[0], 0);
            EXPECT_EQ(t.Value("liftreq", 59), "0");  // a number again, but not yet back at neutral
            break;
          case Path::kAuxAxis:
            EXPECT_EQ(t.Value("aux", 19), "40");
            EXPECT_EQ(t.Value("aux", 25), "0");
            EXPECT_EQ(t.Value("aux", 59), "0");  // likewise
            break;
        }
      }
    }
  }
}
