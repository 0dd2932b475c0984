// The travel-drive part of the module's benchmark build: every drive operator in a machine's
// numbers on the drive plant, two instances where the machine's root has two (sample triggers,
// bypass checks, roll-away watches, fast-drain stores). The inputs follow a cycle count so that
// the fill-point adjustment and the fast-drain run prepare, step and finish, the drive shifts,
// rattles and rolls. The hydraulic motor, pump and drive-range operators run on the hydrostatic
// plant: the motor's adjustment run searches and unwinds, the machine drives, shifts, rolls
// downhill and stands, and the driver changes range, rimpull level and the hand-inch lever.
#include <cstdint>

#include "drive/records.h"
#include "drive_benchmark_root.h"
#include "drive_plant.h"
#include "hydro_plant.h"

namespace {

// State that outlives a cycle. The fields beside r and plant feed outputs back as inputs, so calls
// placed ahead of an update see last cycle's value and calls placed after it see the new one; sink
// collects results that nothing else in the cycle reads.
struct DriveContext {
  uint32_t cycle;
  drive_testing::DrivePlant plant;
  kcg_tag_tCoupleState couple_state;
  kcg_tag_tAdjClutchState adjust_state;
  kcg_int clutch_ma, mode, stamp, up, down, count_a, count_b;
  float pump_ma, motor_ma;
  kcg_bool switching;
  ctl_drive::Records r;
  float sink;
};

DriveContext g_drive;

struct HydroContext {
  uint32_t cycle;
  drive_testing::HydroPlant plant;
  kcg_tag_tAdjEPMotState adjust_state;
  kcg_int level, range;
  float factor, pump_ma;
  ctl_drive::Records r;
  float sink;
};

HydroContext g_hydro;

}  // namespace

namespace ctl_bench {

void DriveRootCycle() {
  DriveContext& c = g_drive;
  const uint32_t n = c.cycle;
  drive_testing::DrivePlant& plant = c.plant;
  const float oil = 40.0f + static_cast<float>(n % 20000) / 1000.0f;
  // The plant is stepped at the end of the cycle, so this is last cycle's speed. After a reset it
  // starts at 0; with the 1400 rpm fallback demand five steps bring it to about 573 rpm, and only
  // then does this turn true.
  const bool running = plant.engine_speed > 500.0f;

  // Service runs: the adjustment is requested for 60 s of every 90 s, the fast drain in between.
  const bool adjust_request = n % 6000 < 4000;
  opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch(adjust_request, kcg_false, kcg_true, running, oil,
                                                             plant.machine_speed, kcg_false, 50.0f, &c.r.adjust_start);
  opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch(
      c.adjust_state, plant.high_pressure, c.r.adjust_start.permitted, c.r.adjust_start.abort, c.pump_ma, c.motor_ma,
      static_cast<float>(c.clutch_ma), c.switching, plant.engine_speed, 0, 0, 0, &c.r.adjust);
  c.adjust_state = c.r.adjust.state;
  kcg_tag_tDemandInfluence pump, motor, engine;
  kcg_bool flag_1, flag_2;
  // The found flag serves as the release: it clears the active flags of the copied demands but
  // leaves their values, so the selections below have to test active and not the value.
  opAdjustClutchAbort_privDrive_pkDrive2p1_pkClutch(
      c.r.adjust.preparing_or_adjusting, &c.r.adjust.pump, &c.r.adjust.motor, &c.r.adjust.engine, c.r.adjust.found,
      c.r.adjust.preparing_or_adjusting, &flag_1, &pump, &motor, &engine, &flag_2);
  // Requests the drain in cycles 4201 to 5999 of each 6000, about 3 s after the adjustment request
  // has dropped. The valid flag passed in is last cycle's, because the drain itself runs after
  // this call.
  opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch(n % 6000 > 4200, c.r.drain.valid, kcg_false, kcg_false,
                                                           kcg_true, running, oil, plant.machine_speed <= 0.5f,
                                                           kcg_false, 50.0f, &c.r.drain_start);
  opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch(c.r.drain_start.active, plant.high_pressure, c.pump_ma,
                                                        c.motor_ma, c.switching, plant.engine_speed, c.clutch_ma, oil,
                                                        &c.r.drain);
  // Only the first two values come from the drain; aggregate initialisation fills the rest of the
  // array with zeros.
  const kcg_real values[FAST_DRAIN_STORED_VALUES] = {static_cast<kcg_real>(c.r.drain.fill_time), c.r.drain.temperature};
  static const kcg_int cells[2][FAST_DRAIN_STORED_VALUES] = {
      {2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009, 2010},
      {2011, 2012, 2013, 2014, 2015, 2016, 2017, 2018, 2019, 2020}};
  // The stores take turns by 90 s period: n = 4500 lies in period 0 and goes to store 0, n = 10500
  // lies in period 1 and goes to store 1. Both operators run each cycle, the idle one with a false
  // trigger.
  for (int i = 0; i < 2; ++i)
    opClutchFastDrainSaveValue_privDrive_pkDrive2p1(c.r.drain.valid && (n / 6000) % 2 == static_cast<uint32_t>(i),
                                                    values, cells[i], &c.r.store[i]);

  // The couple sequence while no service run overrides the clutch.
  opClutchProcess_privDrive_pkDrive2p1_pkClutch(n % 3000 == 0 ? COUPLE_NOT_COUPLED : c.couple_state, n % 3000 > 10,
                                                plant.machine_speed * 5.0f, 200, c.clutch_ma, plant.machine_speed,
                                                &c.r.couple);
  // Every 3000 cycles the call above is given COUPLE_NOT_COUPLED instead of this stored state, and
  // its second input stays false for the first 11 cycles, so the sequence is put back to uncoupled
  // every 45 s.
  c.couple_state = c.r.couple.state;
  const bool drain_clutch = c.r.drain.clutch.active != 0;
  opClutchSetCur_privDrive_pkDrive2p1_pkClutch(
      c.couple_state, plant.machine_speed, c.clutch_ma, 300, c.mode, 0, drain_clutch || c.r.adjust.active,
      drain_clutch ? c.r.drain.clutch.value : c.r.adjust.clutch_current, &c.r.clutch_setter);
  c.clutch_ma = c.r.clutch_setter.current;
  // The fast drain's demands take precedence over those of the adjustment.
  c.pump_ma = c.r.drain.pump.active ? c.r.drain.pump.value : pump.active ? pump.value : 300.0f;
  c.motor_ma = c.r.drain.motor.active ? c.r.drain.motor.value : motor.active ? motor.value : 500.0f;
  c.switching = c.r.drain.switching || flag_2;
  const float engine_demand = c.r.drain.engine.active ? c.r.drain.engine.value : engine.active ? engine.value : 1400.0f;

  // Gear decision and monitoring.
  const float pedal = static_cast<float>(n % 1000) / 10.0f;
  const float acceleration = n % 400 < 200 ? 0.5f : -1.5f;
  opGSGearChoice_privDrive_pkDriveShiftOnFly(1, oil, c.mode, static_cast<float>(n) * 1e-4f, c.stamp, kcg_false,
                                             &c.r.gear_choice);
  c.stamp = c.r.gear_choice.date_stamp;
  // Takes this cycle's gear choice, but its requested mode is copied to c.mode only after the
  // plant step, so the calls that take c.mode and the plant all work with one mode per cycle.
  opGSGearDetermine_privDrive_pkDriveShiftOnFly(
      running, c.r.gear_choice.first_gear_held, c.r.gear_choice.automatic, c.mode, 0, acceleration, kcg_false,
      kcg_false, pedal, plant.machine_speed, kcg_false, 40.0f, 1500.0f, 0, kcg_false, 0, kcg_false, kcg_true, kcg_false,
      kcg_false, kcg_false, c.r.gear_choice.range_is_4, plant.high_pressure, &c.r.gear_determine);
  opGSGearError_privDrive_pkDriveShiftOnFly(kcg_false, running, c.mode, plant.switch_a, plant.switch_b, oil,
                                            &c.r.gear_error);
  opGSRattleDetect_privDrive_pkDriveShiftOnFly(plant.gear_position, c.mode, c.up, c.down, kcg_false, kcg_false,
                                               &c.r.rattle);
  c.up = c.r.rattle.up_count;
  c.down = c.r.rattle.down_count;
  opCheckClutchSOF_privDrive_pkDriveShiftOnFly(c.mode, c.mode == 0, c.mode == 3, plant.switch_a, plant.switch_b,
                                               plant.engine_speed, 1500.0f, plant.high_pressure, c.count_a, c.count_b,
                                               n % 500 == 0, &c.r.uncouple);
  c.count_a = c.r.uncouple.counter_a;
  c.count_b = c.r.uncouple.counter_b;
  // At 200 units per second a 15 ms step moves the gear 3 units, so a full shift takes 34 steps
  // and this holds after 32 of them; positions up to 1 and from 99 count as settled.
  const bool shifting = plant.gear_position > 1.0f && plant.gear_position < 99.0f;
  opBypassPulse_privDrive_pkDriveShiftOnFly(shifting, &c.r.bypass);
  for (int i = 0; i < 2; ++i) {
    // Both instances are reset together every 15 s, ahead of the check, so the check in that cycle
    // already starts from the reset state.
    if (n % 1000 == 0) opBypassCheck_reset_privDrive_pkDriveShiftOnFly(&c.r.bypass_check[i]);
    opBypassCheck_privDrive_pkDriveShiftOnFly(c.r.bypass.valve, plant.high_pressure, &c.r.bypass_check[i]);
    opSoFSampleTrigger_privDrive_pkDriveShiftOnFly(i == 0 ? c.mode == 3 : c.mode == 0, 0, &c.r.sampling[i]);
  }
  c.sink += opOutputSpdNoLoad_privDrive_pkDriveShiftOnFly(c.motor_ma, plant.engine_speed, 0, c.pump_ma);

  opVmax_privDrive(n % 20000 < 10000, c.mode, kcg_true, 20.0f, 0, 0, 70.0f, 0, plant.machine_speed, pedal, &c.r.vmax);

  // Two roll-away watches: forward and reverse direction.
  for (int i = 0; i < 2; ++i)
    opAvoidUnRollOut_privDrive(i == 0 ? DIRECTION_NEUTRAL : DIRECTION_REVERSE, 0.0f, plant.machine_speed, 90.0f,
                               plant.machine_speed, kcg_false, kcg_false, kcg_true, plant.high_pressure, 0, 0, 800.0f,
                               c.motor_ma, &c.r.roll[i]);
  const kcg_tag_tRealState speed{plant.machine_speed, 1};
  opDirPersonInVicinityDir_privDrive(kcg_true, &speed, 5, 0, &c.r.stopping);

  // The plant runs last, on the currents just formed; the pressures, speeds and switches it leaves
  // are what the operators read next cycle.
  drive_testing::PlantInputs in;
  in.clutch_ma = static_cast<float>(c.clutch_ma);
  in.pump_ma = c.pump_ma;
  in.motor_ma = c.motor_ma;
  in.engine_demand_rpm = engine_demand;
  in.gearshift_mode = c.mode;
  // Matters only while the clutch is not carrying: the speed then drifts by 0.0045 km/h per step,
  // for 30 s one way and 30 s the other, so the machine can roll in both directions.
  plant.slope_kmh_per_s = n % 4000 < 2000 ? 0.3f : -0.3f;
  plant.Step(in, 15);
  c.mode = c.r.gear_determine.requested_mode;
  c.sink += c.r.vmax.pump_factor + c.r.roll[0].hold_pressure + static_cast<float>(c.r.stopping.stopping_time);
  ++c.cycle;
}

void DriveRootReset() {
  DriveContext& c = g_drive;
  // Assigning a fresh context also discards the records, so it has to come first; the plant
  // setting, the states and the effect of Start below would otherwise be lost.
  c = DriveContext{};
  // A fifth of the plant's default, so the fallback pump current of 300 mA settles a carrying
  // drive at 0.6 km/h instead of 3.
  c.plant.drive_kmh_per_ma = 0.002f;
  c.couple_state = COUPLE_COUPLED;
  c.adjust_state = ADJ_CLUTCH_IDLE;
  ctl_drive::Start(c.r);
}


void HydroRootCycle() {
  HydroContext& c = g_hydro;
  const uint32_t n = c.cycle;
  drive_testing::HydroPlant& plant = c.plant;
  // Blocks of 800 cycles, 12 s each, step through modes 0, 1, 3 and 4: n = 1700 is block 2 and
  // gives mode 3.
  const kcg_tag_tGearshiftMode mode = (n / 800) % 4 == 1 ? 1 : (n / 800) % 4 == 3 ? 4 : (n / 800) % 4 == 2 ? 3 : 0;
  const float pedal = n % 4000 < 2500 ? static_cast<float>(n % 1000) / 10.0f : 0.0f;
  const bool released = pedal <= 3.0f;

  // An adjustment run in the first minute of every four.
  const bool adjusting = n % 16000 < 4000;
  if (n % 16000 == 0) AdjustEpMot_reset_privDrive_pkEPMot(&c.r.motor_adjust);
  if (adjusting) {
    AdjustEpMot_privDrive_pkEPMot(c.adjust_state, kcg_true, kcg_false, plant.coupled ? 1 : 0, c.factor, 100.0f,
                                  plant.engine_speed, 1500.0f, plant.motor_speed, static_cast<kcg_int>(c.pump_ma),
                                  c.r.motor_adjust.r3, 5.0f, 680.0f, 580.0f, 10.0f, 550.0f, kcg_true,
                                  &c.r.motor_adjust);
    c.adjust_state = c.r.motor_adjust.state;
  } else {
    // Puts the state back between runs, so the next window begins from ADJ_EPMOT_START wherever
    // the last one stopped.
    c.adjust_state = ADJ_EPMOT_START;
  }
  // Outside the window the operator is not called and its record keeps old outputs, so each use of
  // r1 to r4 outside the branch above is gated by adjusting.
  const bool adjust_max = adjusting && c.r.motor_adjust.r2;

  opEPMotRollAway_privDrive_pkEPMot(plant.machine_speed, kcg_false, pedal, released, kcg_false, c.factor, kcg_false,
                                    mode, kcg_false, plant.high_pressure, &c.r.motor_roll_away);
  opEPMotDwnHillRollOut_privDrive_pkEPMot(plant.machine_speed, released, kcg_false, plant.engine_speed, c.factor,
                                          plant.acceleration, 0, 60.0f, kcg_false, mode, kcg_false, kcg_false,
                                          kcg_false, &c.r.motor_roll_out);
  // Runs after the roll-away and roll-out calls because it takes their active flags and factors;
  // the high-pressure controller below then has the last word on the factor.
  opChooseEPFactor_privDrive_pkEPMot(mode, plant.engine_speed, 1800.0f, kcg_false, kcg_false, 0, mode == 0 || mode == 4,
                                     mode == 1 || mode == 3, kcg_false, kcg_false, adjust_max,
                                     c.r.motor_roll_away.active, c.r.motor_roll_out.active, kcg_false, 60.0f, 40.0f,
                                     50.0f, c.r.motor_roll_away.factor, c.r.motor_roll_out.factor, 100.0f, 50.0f,
                                     n % 3000 < 100, n % 5000 < 200, kcg_false, &c.r.motor_choice);
  opEPMotHiPressController_privDrive_pkEPMot(c.r.motor_choice.factor, plant.machine_speed, kcg_false,
                                             plant.acceleration, mode, kcg_false, kcg_false, plant.high_pressure,
                                             &c.r.motor_high_pressure);
  c.factor = c.r.motor_high_pressure.factor;
  c.sink += static_cast<float>(opEPMotControlInfluence_privDrive_pkEPMot(
      kcg_false, c.r.motor_roll_out.active, kcg_false, mode == 1 || mode == 3, mode == 0, adjust_max,
      c.r.motor_roll_away.active, kcg_false, kcg_false));

  opPumpCalcBloc_privDrive_pkPump(plant.machine_speed, pedal, plant.engine_speed, kcg_false, kcg_false, kcg_false,
                                  kcg_false, kcg_true, kcg_true, 0, &c.r.pump_blocking);
  opHandInch_privDrive_pkPump(static_cast<float>(n % 2000) / 20.0f, kcg_false, n % 6000 > 3000, 800.0f,
                              plant.engine_speed, &c.r.hand_inch);
  opRimpull_privDrive_pkPump(n % 700 < 5, c.level, plant.machine_speed, kcg_false, 0, &c.r.rimpull);
  c.level = c.r.rimpull.level;
  opDesigRamp_privDrive_pkPump(kcg_true, n % 2000 < 50, n % 1500 < 5, mode == 4, released, kcg_false, kcg_false,
                               static_cast<kcg_int>(plant.engine_speed), 1500, kcg_false, &c.r.pump_designation);
  opPumpSumFac_privDrive_pkPump(c.r.pump_blocking.limit, c.r.hand_inch.factor, 600, 1000, 1000, c.r.rimpull.factor, 300,
                                200, 1000, kcg_false, kcg_false, kcg_false, c.r.pump_designation.d2,
                                c.r.pump_designation.d3, c.r.pump_designation.d1, &c.r.pump_sum);
  opDRampCF(n % 3000 < 1500, 400.0f, 300.0f, 600.0f, 200.0f, 1000.0f, 1500, 1500, 1500, 1500, &c.r.pump_force_back);
  // Maps the factor onto the plant's pump range: 0 gives pump_min_ma of 300, 1000 gives
  // pump_max_ma of 600.
  const float demand = 300.0f + 0.3f * static_cast<float>(c.r.pump_sum.factor);
  opPumpCurFreeze_privDrive_pkPump(mode, demand, plant.machine_speed, 380.0f, plant.high_pressure, plant.acceleration,
                                   plant.acceleration, released, kcg_false, kcg_false, plant.machine_speed < 0.5f,
                                   &c.r.pump_freeze);
  c.pump_ma = adjusting && c.r.motor_adjust.r3 ? 600.0f : c.r.pump_freeze.pump_current;

  opSelectDriveRange_privDrive_pkCast(c.range, n % 900 < 3, 0, n % 9000 < 300, &c.r.select_range);
  c.range = c.r.select_range.applied;
  opDriveDispGear_privDrive_privQTXDisplay(mode == 3 ? 2 : 1, c.factor, &c.r.display_gear);
  opRotateLight_pkSeatBeltSwPriv(n % 1000 < 500, plant.machine_speed, &c.r.beacon);

  drive_testing::HydroInputs in;
  in.engine_demand_rpm = adjusting && c.r.motor_adjust.r4 ? 1500.0f : 800.0f + pedal * 14.0f;
  in.pump_ma = c.pump_ma;
  // Spans the motor's Imin to Imax: factor 0 gives 200 mA, factor 100 gives 630 mA and full
  // displacement.
  in.motor_ma = 200.0f + 4.3f * c.factor;
  in.clutch_open_request = adjusting && c.r.motor_adjust.r1;
  in.braked = adjusting;
  // The flat half comes first, so the adjustment window of cycles 0 to 3999 lies wholly on the
  // flat.
  plant.slope_kmh_per_s = n % 8000 < 4000 ? 0.0f : 0.4f;
  plant.Step(in, 15);
  // A stalled plant restarts only on the starter, which this root never sets, so without a fresh
  // plant the engine would stay at 0. The slope lost here is written again before the next step.
  if (plant.stalled) plant = drive_testing::HydroPlant{};
  c.sink += c.r.pump_force_back.factor + static_cast<float>(c.r.display_gear.gear + c.r.beacon.moving_with_open_switch);
  ++c.cycle;
}

void HydroRootReset() {
  HydroContext& c = g_hydro;
  c = HydroContext{};
  c.range = 1;
  // The adjustment, roll-away and roll-out calls read the factor before the first cycle has
  // computed one, so it starts at 100, which stands for full motor displacement.
  c.factor = 100.0f;
  ctl_drive::Start(c.r);
}

}  // namespace ctl_bench
