// The main root's cab functions through the root player: each function's main path with the
// machine's inputs in the raw image, and the settings and counters they store coming back after a
// power cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "all_receivers.h"
#include "climate_unit_peer.h"
#include "ctl_rt/cell_access.h"
#include "main_root.h"
#include "observables.h"
#include "platform/qtx_values.h"
#include "raw_io.h"
#include "root_player.h"

namespace {

using machine_testing::RootPlayer;

outC_QTXIntegration_Toplevel& Ctx() { return Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel; }
RootCabFunctions& Cab() { return Ctx().cab; }

void PutReal(size_t offset, float v) { ctl_rt::StoreReal(lzs_io_buffer + offset, v); }
void PutByte(size_t offset, bool v) { ctl_rt::StoreU8(lzs_io_buffer + offset, v ? 1 : 0); }
void PutInt(size_t offset, int32_t v) { ctl_rt::StoreU32(lzs_io_buffer + offset, static_cast<uint32_t>(v)); }
bool OutByte(size_t offset) { return ctl_rt::LoadU8(lzs_io_buffer + offset) != 0; }
float OutReal(size_t offset) { return ctl_rt::LoadReal(lzs_io_buffer + offset); }
int32_t Retained(int cell) { return ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 2, cell)); }

// Which persistence-map cell holds a slot of the cab functions.
int CellOf(ctl_root::IntSlot slot) { return ctl_root::PersistedCell(slot); }

// The machine's root on the host run-time, the cab functions' inputs from the player's script and,
// where a test gives one, the climate unit answering the module's commands.
struct CabMachine {
  RootPlayer p;
  climate_testing::ClimateUnitPeer* unit = nullptr;
  std::function<void(RootPlayer&)> before, after;  // right before and after the root's cycle

  CabMachine() {
    p.SetParameter("CDCanLineEcu", 1);
    p.SetRoot({[] {
                 j1939_testing::ForgetLibraryState();
                 QTXlink_SCADE0_reset_QTXIntegration_Toplevel();
               },
               [this](RootPlayer& r) { Cycle(r); }});
  }

  void Cycle(RootPlayer& r) {
    using namespace ctl_root;
    PutReal(kRawEngineSpeed, r.InReal("rpm"));
    PutReal(kRawTravelSpeed, r.InReal("speed"));
    PutByte(kRawParkBrake, r.InBool("closed"));
    PutByte(kRawImmobiliser, r.InBool("permit"));
    PutInt(kRawDisplayKey, r.InInt("key"));
    PutReal(kRawThrottle, r.InReal("throttle"));
    PutByte(kRawCabSwitches, r.InBool("door"));
    PutByte(kRawCabSwitches + 1, r.InBool("belt"));
    PutByte(kRawCabSwitches + 3, r.InBool("lights"));
    PutInt(kRawDriverKey, r.InInt("driverkey"));
    PutByte(kRawProfileReevaluate, r.InBool("again"));
    PutByte(kRawClimateKeys + kClimateKeyFanUp, r.InBool("fanup"));
    if (unit != nullptr) {
      PutInt(kRawClimateMode, unit->Mode());
      PutReal(kRawClimateFanSpeed, unit->FanSpeed());
      for (int i = 0; i < 3; ++i) PutReal(kRawClimateFlaps + 4 * static_cast<size_t>(i), unit->Flap(i));
      PutByte(kRawClimateStatus + 3, unit->availability_2);
    }
    if (before) before(r);
    QTXlink_SCADE0_QTXIntegration_Toplevel();
    if (after) after(r);
    if (unit != nullptr) {
      float flaps[3];
      for (int i = 0; i < 3; ++i) flaps[i] = OutReal(kRawClimateSetValues + 8 + 4 * static_cast<size_t>(i));
      unit->Step(15, ctl_rt::LoadS32(lzs_io_buffer + kRawClimateCommand), OutReal(kRawClimateSetValues + 4), flaps);
    }
    r.Record("stop", OutByte(kRawEngineStop));
    r.Record("beltwarn", OutByte(kRawSeatBeltWarning));
    r.Record("released", OutByte(kRawMachineRelease));
    r.Record("led1", OutReal(kRawLedDuty));
  }
  std::string Last(const char* column) const { return p.table().Value(column, p.cycle() - 1); }
};

class CabFunctions : public ::testing::Test {
 protected:
  CabMachine m;
  RootPlayer& p = m.p;
};

// The automatic stop after the idle time, taken from the display's stored setting only where the
// display edits it; the stop waits for the park brake; a completed stop counts and the count stays.
struct AutoStopCase {
  int display_type;
  int32_t stored_ms;
  int32_t idle_ms;
};
class EngineAutoStop : public ::testing::TestWithParam<AutoStopCase> {};

TEST_P(EngineAutoStop, StopsAfterItsIdleTimeAndCountsTheStop) {
  const AutoStopCase& k = GetParam();
  CabMachine m;
  RootPlayer& p = m.p;
  p.SetParameter("CDDisplayType", k.display_type);
  p.SetParameter("CXEngAutoStopEnable", 1);
  p.SetParameter("CXEngAutoStopAlwOn", 1);
  p.SetParameter("CDEngAutoStopTime", 60000);
  p.SetParameter("CDEngAutoStopMinutesMax", 10);
  p.SetParameter("CDEngStartStopMinTime", 1500);
  RetainWrite_Int_QTX_Lib(CellOf(ctl_root::kSlotAutoStopTime), k.stored_ms);
  const int due = (1500 + k.idle_ms) / 15;
  // The park brake closes only well after the idle time: the stop command waits for it.
  p.script().Set("rpm", 0, 1000).Set("closed", due + 100, 1).Set("rpm", due + 200, 0);
  p.Run(due + 250);
  EXPECT_EQ(Ctx().machine.auto_stop.idle_time_store, k.idle_ms);
  EXPECT_EQ(p.table().Value("stop", due - 10), "0");
  EXPECT_EQ(p.table().Value("stop", due + 90), "0");  // waiting for the park brake
  EXPECT_EQ(p.table().Value("stop", due + 140), "1");
  EXPECT_EQ(Retained(CellOf(ctl_root::kSlotAutoStopCount)), 1);
  // Only a display that edits the setting has its value stored back.
  EXPECT_EQ(Retained(CellOf(ctl_root::kSlotAutoStopTime)), k.display_type == 3 ? k.idle_ms : k.stored_ms);
  p.PowerCycle();
  p.Run(2);
  EXPECT_EQ(Ctx().machine.auto_stop.counter_store, 1);
  EXPECT_EQ(m.Last("stop"), "0");
}

// CAN displays take the correction value; a display that edits settings its stored value, an
// empty one standing for the shortest idle time.
INSTANTIATE_TEST_SUITE_P(CabFunctions, EngineAutoStop,
                         ::testing::Values(AutoStopCase{0, 120000, 60000}, AutoStopCase{5, 0, 60000},
                                           AutoStopCase{3, 120000, 120000}, AutoStopCase{3, 0, 60000}),
                         [](const ::testing::TestParamInfo<AutoStopCase>& info) {
                           return "Display" + std::to_string(info.param.display_type) + "Stored" +
                                  std::to_string(info.param.stored_ms);
                         });

// Throttle or a changed travel direction is driver activity; the seat-belt warning comes only with
// the switch fitted, after the belt has been open for more than a second with the engine running.
TEST(CabFunctionsTable, SeatBeltWarningOnlyWithTheSwitchFitted) {
  for (int fitted : {0, 1}) {
    SCOPED_TRACE(fitted);
    CabMachine m;
    RootPlayer& p = m.p;
    p.SetParameter("CXSeatBeltSwEnable", fitted);
    const outC_SeatBeltSwPriv_pkSeatBeltSwPriv loaded = Ctx().machine.seat_belt;
    p.script().Set("rpm", 0, 1000).Set("belt", 100, 1).Set("throttle", 50, 30);
    p.Run(120);
    EXPECT_EQ(p.table().Value("beltwarn", 60), "0");
    EXPECT_EQ(p.table().Value("beltwarn", 90), fitted ? "1" : "0");
    EXPECT_EQ(p.table().Value("beltwarn", 110), "0");
    if (!fitted) {
      EXPECT_EQ(std::memcmp(&loaded, &Ctx().machine.seat_belt, sizeof loaded), 0);
    }
    EXPECT_TRUE(Ctx().machine.activity.active);
  }
}

// A presented key loads its profile through database script 2; the active key is where the event
// task's profile save reads it and stays after a power cycle, where the same key loads nothing.
TEST_F(CabFunctions, DriverKeyLoadsItsProfileAndStaysActive) {
  p.SetParameter("CXDriverProfileEna", 1);
  p.OnPowerUp([](ctl_host::HostRuntime& rt) {
    ctl_host::DatabaseScript s;
    s.polls_running = 2;
    s.final_state = 3;
    rt.Scripts()[2] = s;
  });
  p.PowerCycle();
  const int32_t stored[3] = {111, 2000001, 333};
  for (int i = 0; i < 3; ++i) ctl_rt::StoreU32(ctl_rt::CellAt(lzs_D_mem, 0, 125 + i), static_cast<uint32_t>(stored[i]));
  RetainWrite_Int_QTX_Lib(CellOf(ctl_root::kSlotProfileCount), 3);
  p.script().Set("driverkey", 4, 2000001);
  p.Run(20);
  EXPECT_EQ(Retained(ctl_root::kActiveDriverKeyCell), 2000001);
  EXPECT_EQ(Ctx().machine.profiles.profile_count, 3);
  EXPECT_EQ(Ctx().machine.profiles.state_code, 6);  // ready
  EXPECT_EQ(Ctx().machine.profiles.shown_keys[0], 0);
  EXPECT_EQ(Ctx().machine.profiles.shown_keys[1], 111);
  p.PowerCycle();
  for (int i = 0; i < 3; ++i) ctl_rt::StoreU32(ctl_rt::CellAt(lzs_D_mem, 0, 125 + i), static_cast<uint32_t>(stored[i]));
  p.Run(6);
  // Until a key is taken the count stays as stored.
  EXPECT_EQ(Retained(CellOf(ctl_root::kSlotProfileCount)), 3);
  p.script().Set("driverkey", p.cycle(), 2000001);
  p.Run(2);
  EXPECT_EQ(Cab().active_key, 2000001);
  EXPECT_EQ(Ctx().machine.profiles.state_code, 6);  // the active key again: no script ran
  EXPECT_EQ(Ctx().machine.profiles.script_result, 0);
  // The driver leaves; a new driver's key is one profile more.
  const int now = p.cycle();
  p.script().Set("driverkey", now, 0).Set("again", now, 1).Set("again", now + 1, 0).Set("driverkey", now + 3, 4444);
  p.Run(20);
  EXPECT_EQ(Retained(ctl_root::kActiveDriverKeyCell), 4444);
  EXPECT_EQ(Retained(CellOf(ctl_root::kSlotProfileCount)), 4);
}

// A service reported by the service tool's bit at the machine's operating hours: the next due
// time follows, and the service data stay through a power cycle.
TEST_F(CabFunctions, ServiceResetAtTheOperatingHoursMovesTheDueTime) {
  p.SetParameter("CXServiceIntervalEna", 1);
  p.SetParameter("CDServiceInterval", 500);
  p.SetParameter("CDServiceUnblockBefore", 50);
  RetainWrite_Int_QTX_Lib(ctl_root::kOpTimeFirstSecondsCell, 460 * 3600);
  p.Run(3);
  ASSERT_EQ(Ctx().machine_data.data.engine_hours_rounded, 460);
  EXPECT_EQ(Cab().service_due, 500);
  EXPECT_TRUE(Cab().service_window);
  ctl_rt::StoreU8(ctl_rt::CellAt(lzs_X_mem, 0, ctl_root::kServiceResetCell), 1);
  p.Run(2);
  EXPECT_EQ(Cab().service_due, 1000);
  EXPECT_EQ(Retained(CellOf(ctl_root::kSlotServiceCount)), 1);
  EXPECT_EQ(Retained(CellOf(ctl_root::kSlotServiceRegular)), 460);
  p.PowerCycle();
  p.Run(2);
  EXPECT_EQ(Cab().service_due, 1000);
  EXPECT_FALSE(Cab().service_window);
  EXPECT_EQ(Retained(CellOf(ctl_root::kSlotServiceCount)), 1);
}

// The dimmable lights switch on at 5 %, fade to full brightness at level 0; the level the driver
// picks is stored and comes back.
TEST_F(CabFunctions, LedDimmingLevelIsStoredAndTheLightsFollowIt) {
  p.SetParameter("CRLEDFilterAggr", 0.5);
  p.script().Set("lights", 2, 1).Set("key", 60, 7302).Set("key", 62, 0);
  p.Run(60);
  EXPECT_EQ(p.table().Value("led1", 2), "500");
  EXPECT_NEAR(OutReal(ctl_root::kRawLedDuty), 10000.0f, 1.0f);
  p.Run(10);
  EXPECT_EQ(Retained(CellOf(ctl_root::kSlotLedLevel)), 2);
  p.PowerCycle();
  p.Run(1);
  EXPECT_EQ(Ctx().machine.led.level, 2);
}

// The odometers track the machine's travel within 1 % forward and in reverse, across a power cycle.
TEST_F(CabFunctions, OdometersTrackTheTravelledDistanceThroughAPowerCycle) {
  double plant_m = 0.0;
  auto drive = [&](int from, int cycles, float kmh) {
    p.script().Set("speed", from, kmh);
    p.Run(cycles);
    plant_m += std::fabs(kmh) / 3.6 * 0.015 * cycles;
  };
  drive(0, 4000, 36.0f);
  drive(4000, 2000, -18.0f);
  EXPECT_NEAR(Ctx().machine.distance.total * 1000.0, plant_m, plant_m * 0.01);
  EXPECT_NEAR(Ctx().machine.distance.total_reverse * 1000.0, 150.0, 1.5);
  p.PowerCycle();
  drive(6000, 4000, 24.0f);
  EXPECT_NEAR(Ctx().machine.distance.total * 1000.0, plant_m, plant_m * 0.01);
  const int32_t km = Retained(CellOf(ctl_root::kSlotDistance));
  const int32_t um = Retained(CellOf(ctl_root::kSlotDistance + 1));
  EXPECT_NEAR(km * 1000.0 + um / 1e6, 600.0 + 400.0, 10.0);  // forward before and after
}

// The climate control against the unit: the fan key switches it on; mode and fan step are stored
// and come back after a power cycle while the unit starts up.
TEST_F(CabFunctions, ClimateSelectionsComeBackAfterAPowerCycle) {
  climate_testing::ClimateUnitPeer peer;
  m.unit = &peer;
  for (int i = 1; i <= 6; ++i) p.SetParameter("CRACFanSpeedP" + std::to_string(i), 15.0 * i);
  p.script().Set("rpm", 0, 1000).Set("fanup", 200, 1).Set("fanup", 201, 0);
  p.Run(300);
  EXPECT_EQ(Ctx().climate.air.mode_request, 1);
  EXPECT_EQ(Ctx().climate.air.fan_step, 1);
  EXPECT_EQ(peer.Mode(), 1);
  EXPECT_EQ(ctl_rt::LoadS32(lzs_io_buffer + ctl_root::kRawClimateCommand), Ctx().climate.air.forced_mode);
  EXPECT_EQ(Retained(CellOf(ctl_root::kSlotClimate)), 1);
  EXPECT_EQ(Retained(CellOf(ctl_root::kSlotClimate + 3)), 1);
  climate_testing::ClimateUnitPeer restarted;
  m.unit = &restarted;
  p.PowerCycle();
  p.Run(2);
  EXPECT_EQ(Ctx().climate.air.fan_step, 1);
  EXPECT_EQ(Ctx().climate.air.mode_request, 1);
}

// The climate unit's compressor limits the cooling fan's current (a faster fan), and a filter
// regeneration holds the fan's speed up.
TEST_F(CabFunctions, TheCoolingFanGetsTheCompressorAndTheRegeneration) {
  const std::pair<const char*, double> parameters[] = {{"CRFCFanSpeedMin", 0},       {"CRFCFanSpeedMax", 100},
                                                       {"CRFCFanCurrMax", 800},      {"CRFCFanCurrMin", 200},
                                                       {"CRFCCompressCurrRef", 300}, {"CRFCDPFRegenSpeedLim", 50}};
  for (const auto& [name, value] : parameters) p.SetParameter(name, value);
  p.script().Set("rpm", 0, 1000);
  p.Run(20);
  EXPECT_EQ(OutReal(ctl_root::kRawFanCurrent), 800.0f);
  PutByte(ctl_root::kRawClimateStatus + 2, true);
  p.Run(2);
  EXPECT_EQ(OutReal(ctl_root::kRawFanCurrent), 300.0f);
  PutByte(ctl_root::kRawClimateStatus + 2, false);
  p.SetParameter("DDActRegenMode", 1);
  p.Run(2);
  EXPECT_EQ(OutReal(ctl_root::kRawFanCurrent), 500.0f);
}

// The code lock on its own cells: a wrong entry is counted and kept, the machine stays locked
// after a power cycle until the right code; released only with the immobiliser's permit too.
TEST_F(CabFunctions, CodeLockHoldsTheReleaseUntilTheRightCode) {
  p.SetParameter("CXAntiThCodeLock", 1);
  RetainWrite_Int_QTX_Lib(CL_CELL_CODE, 1234);
  RetainWrite_Int_QTX_Lib(CL_CELL_WRONG_TOTAL, 0);
  RetainWrite_Int_QTX_Lib(CL_CELL_WRONG_IN_A_ROW, 0);
  p.PowerCycle();
  auto enter = [&](int32_t code) {
    ctl_rt::StoreU32(ctl_rt::CellAt(lzs_D_mem, 0, ctl_root::kEnteredCodeCell), static_cast<uint32_t>(code));
    ctl_rt::StoreU8(ctl_rt::CellAt(lzs_X_mem, 0, ctl_root::kCodeConfirmCell), 1);
    p.Run(2);
    ctl_rt::StoreU8(ctl_rt::CellAt(lzs_X_mem, 0, ctl_root::kCodeConfirmCell), 0);
    p.Run(2);
  };
  p.script().Set("permit", 0, 1);
  p.Run(3);
  ASSERT_TRUE(Cab().code_record_sound);
  EXPECT_EQ(m.Last("released"), "0");
  enter(1111);
  EXPECT_EQ(Retained(CL_CELL_WRONG_TOTAL), 1);
  EXPECT_EQ(m.Last("released"), "0");
  p.PowerCycle();
  p.Run(2);
  EXPECT_EQ(Ctx().analysis.code_lock.wrong_total, 1);
  EXPECT_EQ(m.Last("released"), "0");
  enter(1234);
  EXPECT_EQ(m.Last("released"), "1");
  EXPECT_EQ(Retained(CL_CELL_WRONG_IN_A_ROW), 0);
  EXPECT_EQ(Retained(CL_CELL_CODE), 1234);
  // The immobiliser withdraws its permit: the machine is no longer released.
  p.script().Set("permit", p.cycle(), 0);
  p.Run(2);
  EXPECT_EQ(m.Last("released"), "0");
}

// The regeneration records follow the engine's reported mode and soot load while the engine turns;
// with the engine standing they keep their cells.
TEST_F(CabFunctions, RegenerationRecordsStartAndEndInTheirCells) {
  p.SetParameter("DRActSootLoad", 4.5);
  p.script().Set("rpm", 0, 1200);
  p.Run(5);
  p.SetParameter("DDActRegenMode", 2);
  p.Run(5);
  EXPECT_EQ(ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 2, AT_CELL_MODE_STAMP)), 2);
  EXPECT_EQ(ctl_rt::LoadReal(ctl_rt::CellAt(lzs_D_mem, 2, AT_CELL_START_SOOT)), 4.5f);
  p.SetParameter("DRActSootLoad", 1.0);
  p.SetParameter("DDActRegenMode", 0);
  p.Run(5);
  EXPECT_EQ(ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 2, AT_CELL_FINISHED_MODE)), 2);
  EXPECT_EQ(ctl_rt::LoadReal(ctl_rt::CellAt(lzs_D_mem, 2, AT_CELL_END_SOOT)), 1.0f);
  // The engine stands: a new regeneration start is not recorded.
  p.script().Set("rpm", p.cycle(), 0);
  p.SetParameter("DDActRegenMode", 3);
  p.SetParameter("DRActSootLoad", 7.0);
  p.Run(5);
  EXPECT_EQ(ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 2, AT_CELL_MODE_STAMP)), 0);
  EXPECT_EQ(ctl_rt::LoadReal(ctl_rt::CellAt(lzs_D_mem, 2, AT_CELL_START_SOOT)), 4.5f);
}

// The universal module scales its current inputs by the data memory's parameters and measures its
// pulse counters; the inertial sensors' frames reach their records through the cycle's receive.
TEST_F(CabFunctions, UniversalModuleAndInertialSensorsFromTheirInputs) {
  const float scaling[4] = {4000.0f, 20000.0f, 0.0f, 100.0f};
  for (int i = 0; i < 4; ++i)
    ctl_rt::StoreReal(ctl_rt::CellAt(lzs_D_mem, 0, ctl_root::kUnivScalingFirstCell + i), scaling[i]);
  p.SetParameter("MDUnivFreq1Tmeas", 150);
  p.SetParameter("MRUnivFreq1Fact", 1.0);
  PutReal(ctl_root::kRawUnivCurrents, 12000.0f);
  p.rt().Can().Push(1, ctl_host::MakeFrame(0x0CF02A80u, {0x00, 0x7D, 0x80, 0x7D, 0x00, 0x7C, 0x24, 0xFF}));
  for (int i = 0; i < 30; ++i) {
    PutInt(ctl_root::kRawUnivCounters, 3 * i);  // 3 pulses a 15 ms cycle
    p.Run(1);
  }
  EXPECT_EQ(Ctx().machine.univ.current[0], 50.0f);
  EXPECT_NEAR(Ctx().machine.univ.frequency[0], 200.0f, 0.1f);
  EXPECT_TRUE(Ctx().machine.inertial.a_source_address == 0x80 || Ctx().machine.inertial.b_source_address == 0x80);
}

// No code of the code lock is published: neither the stored nor the entered or displayed one.
TEST(CabObservables, TheCodeLockPublishesNoCode) {
  using C = outC_QTXIntegration_Toplevel;
  const size_t lock = offsetof(C, analysis) + offsetof(ctl_analysis::Records, code_lock);
  const size_t secret[] = {lock + offsetof(outC_opImmoCodeLock, valid_code),
                           lock + offsetof(outC_opImmoCodeLock, displayed_code)};
  const auto table = ctl_root::RootObservableTable();
  bool auto_stop_published = false;
  for (const auto& e : table) {
    for (size_t s : secret) EXPECT_NE(e.offset, s) << e.number;
    if (e.offset ==
        offsetof(C, machine) + offsetof(ctl_machine::Records, auto_stop) + offsetof(outC_opEngineAutoStopSM, state_code))
      auto_stop_published = e.type == OBS_TYPE_INT;
  }
  EXPECT_TRUE(auto_stop_published);
}

// Each of the cab's real readings goes NaN or infinite for ten cycles on a machine whose cab
// functions all work with them (LED dimming fitted and on, the universal module scaled, the climate
// unit running): no real the root writes and no real it publishes is anything but a number. The
// reading keeps its last value and is at fault for those cycles; one of the climate unit's counts as
// the unit's module fault, which clears with the reading.
TEST(CabNonFiniteReadings, NeverReachAnOutputOrObservableAndTakeTheirFaultPath) {
  struct Reading {
    std::string name;
    size_t offset;
    float good;
    int index;  // its CabReading
  };
  std::vector<Reading> readings = {
      {"throttle", ctl_root::kRawThrottle, 30, kCabThrottle},
      {"LED curve input", ctl_root::kRawLedCurveInput, 50, kCabLedCurve},
      {"climate fan speed", ctl_root::kRawClimateFanSpeed, 45, kCabClimateFanSpeed},
      {"auxiliary-heat temperature", ctl_root::kRawClimateAuxTemp, 20, kCabClimateAuxTemp}};
  for (int i = 0; i < UNIVMOD_CURRENTS; ++i)
    readings.push_back({"universal current " + std::to_string(i),
                        ctl_root::kRawUnivCurrents + 4 * static_cast<size_t>(i),
                        12000.0f + 100.0f * static_cast<float>(i), kCabUnivCurrent0 + i});
  for (int i = 0; i < UNIVMOD_RESISTANCES; ++i)
    readings.push_back({"universal resistance " + std::to_string(i),
                        ctl_root::kRawUnivResistances + 4 * static_cast<size_t>(i), 500, kCabUnivResistance0 + i});
  for (int i = 0; i < 4; ++i)
    readings.push_back({"climate flap " + std::to_string(i), ctl_root::kRawClimateFlaps + 4 * static_cast<size_t>(i),
                        40, kCabClimateFlap0 + i});
  ASSERT_EQ(readings.size(), static_cast<size_t>(kCabReadings));

  std::vector<size_t> published;
  for (const auto& e : ctl_root::RootObservableTable())
    if (e.number != 0 && e.type == OBS_TYPE_REAL) published.push_back(e.offset);
  const float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
  for (const Reading& r : readings) {
    for (float bad : {kNaN, kInf, -kInf}) {
      SCOPED_TRACE(r.name + " " + std::to_string(bad));
      CabMachine m;
      RootPlayer& p = m.p;
      p.SetParameter("CXLEDDimmable", 1);
      for (int i = 1; i <= 6; ++i) p.SetParameter("CRACFanSpeedP" + std::to_string(i), 15.0 * i);
      for (const char* k : {"1", "2"}) {
        p.SetParameter(std::string("MRUnivResist") + k + "MaxIn", 1000);
        p.SetParameter(std::string("MRUnivResist") + k + "MaxOut", 100);
      }
      const float scaling[4] = {4000.0f, 20000.0f, 0.0f, 100.0f};
      for (int i = 0; i < UNIVMOD_SCALING; ++i)
        ctl_rt::StoreReal(ctl_rt::CellAt(lzs_D_mem, 0, ctl_root::kUnivScalingFirstCell + i), scaling[i % 4]);
      bool finite = true;
      m.before = [&](RootPlayer& q) {
        for (const Reading& s : readings) PutReal(s.offset, s.good);
        if (q.InBool("bad")) PutReal(r.offset, bad);
      };
      m.after = [&](RootPlayer& q) {
        for (size_t at : ctl_root::kRawRealOutputs) finite = finite && std::isfinite(OutReal(at));
        for (size_t at : published) {
          float v;
          std::memcpy(&v, reinterpret_cast<const char*>(&Ctx()) + at, sizeof v);
          finite = finite && std::isfinite(v);
        }
        // the universal module's values, published or not, go to the display and the telematics
        for (float v : Ctx().machine.univ.current) finite = finite && std::isfinite(v);
        for (float v : Ctx().machine.univ.resistance) finite = finite && std::isfinite(v);
        q.Record("value", Cab().reading[r.index]);
        q.Record("faulty", ((Cab().reading_faulty >> r.index) & 1u) != 0);
        q.Record("unitfault", Ctx().climate.air.errors.delay.elapsed > 0);
      };
      p.script().Set("rpm", 0, 1000).Set("lights", 0, 1).Set("bad", 20, 1).Set("bad", 30, 0);
      p.Run(80);
      EXPECT_TRUE(finite);
      const auto& t = p.table();
      EXPECT_EQ(t.Value("value", 19), std::to_string(static_cast<int>(r.good)));
      EXPECT_EQ(t.Value("value", 25), t.Value("value", 19));
      EXPECT_EQ(t.Value("faulty", 19) + t.Value("faulty", 25) + t.Value("faulty", 59), "010");
      const bool unit = ((kCabClimateReadings >> r.index) & 1u) != 0;
      EXPECT_EQ(t.Value("unitfault", 19) + t.Value("unitfault", 25) + t.Value("unitfault", 59), unit ? "010" : "000");
    }
  }
}

}  // namespace
