// The travel-drive part of the module's benchmark build: every drive operator in a machine's
// numbers on the drive plant, two instances where the machine's root has two (sample triggers,
// bypass checks, roll-away watches, fast-drain stores). The inputs follow a cycle count so that
// the fill-point adjustment and the fast-drain run prepare, step and finish, the drive shifts,
// rattles and rolls. The hydraulic motor, pump and drive-range operators run on the hydrostatic
// plant: the motor's adjustment run searches and unwinds, the machine drives, shifts, rolls
// downhill and stands, and the driver changes range, rimpull level and the hand-inch lever.
#include <cstdint>

#include "benchmark_root.h"
#include "drive/clutch_adjust.h"
#include "drive/clutch_couple.h"
#include "drive/clutch_fast_drain.h"
#include "drive/drive_range.h"
#include "drive/ep_motor_adjust.h"
#include "drive/ep_motor_factor.h"
#include "drive/ep_motor_roll.h"
#include "drive/gear_decision.h"
#include "drive/max_speed.h"
#include "drive/pump_freeze.h"
#include "drive/pump_limits.h"
#include "drive/pump_sum.h"
#include "drive/roll_away.h"
#include "drive/shift_monitoring.h"
#include "drive_plant.h"
#include "hydro_plant.h"

namespace {

// Closes the loop between the drive operators and two simulated plants, one cycle per call. Each
// cycle function reads the plant as the last step left it, runs the operators so that later ones
// can use outputs computed just before, turns the results into currents and an engine demand, and
// then steps the plant. States, counters and currents that an operator needs back in the next
// cycle stay in two global contexts. The matching reset function has to run before the first
// cycle, because it alone calls the operators' init functions and sets the start values.
struct DriveContext {
  uint32_t cycle;
  drive_testing::DrivePlant plant;
  kcg_tag_tCoupleState couple_state;
  // The process operators take their state as an argument and return the new one in their record,
  // so it is copied here between cycles.
  kcg_tag_tAdjClutchState adjust_state;
  kcg_int clutch_ma, mode, stamp, up, down, count_a, count_b;
  float pump_ma, motor_ma;
  // Set after the adjustment and the fast drain have run, so both see the value of the cycle
  // before.
  kcg_bool switching;
  outC_opClutchProcess_privDrive_pkDrive2p1_pkClutch couple;
  outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch setter;
  outC_opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch adjust_start;
  outC_opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch adjust;
  outC_opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch drain_start;
  outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch drain;
  // One record per instance: two calls sharing a record would overwrite each other's results.
  outC_opClutchFastDrainSaveValue_privDrive_pkDrive2p1 drain_save[2];
  outC_opGSGearChoice_privDrive_pkDriveShiftOnFly choice;
  outC_opGSGearDetermine_privDrive_pkDriveShiftOnFly determine;
  outC_opGSGearError_privDrive_pkDriveShiftOnFly gear_error;
  outC_opGSRattleDetect_privDrive_pkDriveShiftOnFly rattle;
  outC_opCheckClutchSOF_privDrive_pkDriveShiftOnFly uncouple;
  outC_opBypassPulse_privDrive_pkDriveShiftOnFly bypass;
  outC_opBypassCheck_privDrive_pkDriveShiftOnFly bypass_check[2];
  outC_opSoFSampleTrigger_privDrive_pkDriveShiftOnFly sampling[2];
  outC_opVmax_privDrive vmax;
  outC_opAvoidUnRollOut_privDrive roll[2];
  outC_opDirPersonInVicinityDir_privDrive stopping;
  float sink;
};

// DriveRootReset and DriveRootCycle share this without a lock, so their calls must not overlap.
DriveContext g_drive;

struct HydroContext {
  uint32_t cycle;
  drive_testing::HydroPlant plant;
  kcg_tag_tAdjEPMotState adjust_state;
  // Both go back to their operators as the current value in the next cycle.
  kcg_int level, range;
  // The adjustment and roll operators read factor before the cycle computes it again, which is why
  // HydroRootReset gives it a start value.
  float factor, pump_ma;
  outC_AdjustEpMot_privDrive_pkEPMot adjust;
  outC_opChooseEPFactor_privDrive_pkEPMot choose;
  outC_opEPMotHiPressController_privDrive_pkEPMot high_pressure;
  outC_opEPMotRollAway_privDrive_pkEPMot roll_away;
  outC_opEPMotDwnHillRollOut_privDrive_pkEPMot roll_out;
  outC_opPumpCalcBloc_privDrive_pkPump blocking;
  outC_opHandInch_privDrive_pkPump inch;
  outC_opRimpull_privDrive_pkPump rimpull;
  outC_opPumpCurFreeze_privDrive_pkPump freeze;
  outC_opPumpSumFac_privDrive_pkPump sum;
  outC_opDesigRamp_privDrive_pkPump designation;
  // Runs on scripted inputs alone; its factor goes to the sink and not into the pump sum.
  outC_opDRampCF force_back;
  outC_opSelectDriveRange_privDrive_pkCast select;
  outC_opDriveDispGear_privDrive_privQTXDisplay gear;
  outC_opRotateLight_pkSeatBeltSwPriv beacon;
  float sink;
};

HydroContext g_hydro;

// Runs init before reset on the same record. Both callables must accept a Record*, so functions
// belonging to another record type fail to compile.
template <typename Record, typename Init, typename Reset>
void Start(Record* r, Init init, Reset reset) {
  init(r);
  reset(r);
}

}  // namespace

namespace ctl_bench {

// The service runs come first because their demands can override the clutch, pump, motor and
// engine values chosen after them. The mode changes only at the end, so the operators that take it
// see one value throughout a cycle.
void DriveRootCycle() {
  DriveContext& c = g_drive;
  const uint32_t n = c.cycle;
  drive_testing::DrivePlant& plant = c.plant;
  // Sawtooth from 40 to just under 60 over 20000 cycles: n = 5000 gives 45.0.
  const float oil = 40.0f + static_cast<float>(n % 20000) / 1000.0f;
  const bool running = plant.engine_speed > 500.0f;

  // Service runs: the adjustment is requested for 60 s of every 90 s, the fast drain in between.
  const bool adjust_request = n % 6000 < 4000;
  // Has to precede the process call, which takes permitted and abort from this same cycle.
  opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch(adjust_request, kcg_false, kcg_true, running, oil,
                                                             plant.machine_speed, kcg_false, 50.0f, &c.adjust_start);
  // The currents are those given to the last plant step, so they belong to the pressure and engine
  // speed read here.
  opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch(c.adjust_state, plant.high_pressure, c.adjust_start.permitted,
                                                      c.adjust_start.abort, c.pump_ma, c.motor_ma,
                                                      static_cast<float>(c.clutch_ma), c.switching, plant.engine_speed,
                                                      0, 0, 0, &c.adjust);
  c.adjust_state = c.adjust.state;
  // These have no initial value; the abort call must write them before the demand selection reads
  // them.
  kcg_tag_tDemandInfluence pump, motor, engine;
  kcg_bool flag_1, flag_2;
  // The adjustment's pump, motor and engine demands are used only as this call hands them on,
  // whereas its clutch current is taken straight from c.adjust.
  opAdjustClutchAbort_privDrive_pkDrive2p1_pkClutch(c.adjust.preparing_or_adjusting, &c.adjust.pump, &c.adjust.motor,
                                                    &c.adjust.engine, c.adjust.found, c.adjust.preparing_or_adjusting,
                                                    &flag_1, &pump, &motor, &engine, &flag_2);
  // Requests the fast drain in cycles 4201 to 5999 of each 6000, about 27 s. Cycles 4000 to 4200
  // request neither run, a gap of some 3 s. c.drain.valid is the previous cycle's result, as the
  // drain itself is called next.
  opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch(n % 6000 > 4200, c.drain.valid, kcg_false, kcg_false,
                                                           kcg_true, running, oil, plant.machine_speed <= 0.5f,
                                                           kcg_false, 50.0f, &c.drain_start);
  opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch(c.drain_start.active, plant.high_pressure, c.pump_ma,
                                                        c.motor_ma, c.switching, plant.engine_speed, c.clutch_ma, oil,
                                                        &c.drain);
  // Only the first two elements are given; the remaining ones are zero by aggregate
  // initialisation.
  const kcg_real values[FAST_DRAIN_STORED_VALUES] = {static_cast<kcg_real>(c.drain.fill_time), c.drain.temperature};
  // The rows have no number in common, so the two instances are given different cells.
  static const kcg_int cells[2][FAST_DRAIN_STORED_VALUES] = {
      {2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009, 2010},
      {2011, 2012, 2013, 2014, 2015, 2016, 2017, 2018, 2019, 2020}};
  // The store request alternates with the 6000-cycle period: n = 5500 is period 0 and selects
  // instance 0, n = 11500 is period 1 and selects instance 1. The other instance is still called,
  // with a false request.
  for (int i = 0; i < 2; ++i)
    opClutchFastDrainSaveValue_privDrive_pkDrive2p1(c.drain.valid && (n / 6000) % 2 == static_cast<uint32_t>(i),
                                                    values, cells[i], &c.drain_save[i]);

  // The couple sequence while no service run overrides the clutch.
  opClutchProcess_privDrive_pkDrive2p1_pkClutch(n % 3000 == 0 ? COUPLE_NOT_COUPLED : c.couple_state, n % 3000 > 10,
                                                plant.machine_speed * 5.0f, 200, c.clutch_ma, plant.machine_speed,
                                                &c.couple);
  // Stored before the setter call, which thereby gets this cycle's state. The sequence restarts
  // every 3000 cycles: COUPLE_NOT_COUPLED replaces the stored state at the first of them, and the
  // request stays off for the first 11.
  c.couple_state = c.couple.state;
  const bool drain_clutch = c.drain.clutch.active != 0;
  // The override flag and its value must follow the same precedence, drain before adjustment;
  // otherwise the flag of one run could be paired with the current of the other.
  opClutchSetCur_privDrive_pkDrive2p1_pkClutch(c.couple_state, plant.machine_speed, c.clutch_ma, 300, c.mode, 0,
                                               drain_clutch || c.adjust.active,
                                               drain_clutch ? c.drain.clutch.value : c.adjust.clutch_current,
                                               &c.setter);
  // The adjustment, drain and couple calls above used the old current; they see this one in the
  // next cycle.
  c.clutch_ma = c.setter.current;
  // The fast drain's demands take precedence over those of the adjustment.
  c.pump_ma = c.drain.pump.active ? c.drain.pump.value : pump.active ? pump.value : 300.0f;
  // Falls back to 500 when neither run demands a motor current. The no-load speed and the
  // roll-away watches below already use the new value.
  c.motor_ma = c.drain.motor.active ? c.drain.motor.value : motor.active ? motor.value : 500.0f;
  // Either run can report switching; both get the combined flag back in the next cycle.
  c.switching = c.drain.switching || flag_2;
  const float engine_demand = c.drain.engine.active ? c.drain.engine.value : engine.active ? engine.value : 1400.0f;

  // Gear decision and monitoring.
  const float pedal = static_cast<float>(n % 1000) / 10.0f;
  // Alternates every 200 cycles, 3 s, between speeding up and slowing down, so the gear decision
  // gets both signs.
  const float acceleration = n % 400 < 200 ? 0.5f : -1.5f;
  // Must run before opGSGearDetermine, which takes its held, automatic and range outputs. The date
  // stamp makes a round trip through c.stamp.
  opGSGearChoice_privDrive_pkDriveShiftOnFly(1, oil, c.mode, static_cast<float>(n) * 1e-4f, c.stamp, kcg_false,
                                             &c.choice);
  c.stamp = c.choice.date_stamp;
  // The requested mode is not applied here but after the plant step, so the monitoring calls below
  // still work with the old mode.
  opGSGearDetermine_privDrive_pkDriveShiftOnFly(running, c.choice.first_gear_held, c.choice.automatic, c.mode, 0,
                                                acceleration, kcg_false, kcg_false, pedal, plant.machine_speed,
                                                kcg_false, 40.0f, 1500.0f, 0, kcg_false, 0, kcg_false, kcg_true,
                                                kcg_false, kcg_false, kcg_false, c.choice.range_is_4,
                                                plant.high_pressure, &c.determine);
  opGSGearError_privDrive_pkDriveShiftOnFly(kcg_false, running, c.mode, plant.switch_a, plant.switch_b, oil,
                                            &c.gear_error);
  opGSRattleDetect_privDrive_pkDriveShiftOnFly(plant.gear_position, c.mode, c.up, c.down, kcg_false, kcg_false,
                                               &c.rattle);
  // The counts are kept outside the record and go back in as arguments; without this copy each
  // cycle would count from the same value.
  c.up = c.rattle.up_count;
  c.down = c.rattle.down_count;
  opCheckClutchSOF_privDrive_pkDriveShiftOnFly(c.mode, c.mode == 0, c.mode == 3, plant.switch_a, plant.switch_b,
                                               plant.engine_speed, 1500.0f, plant.high_pressure, c.count_a, c.count_b,
                                               n % 500 == 0, &c.uncouple);
  c.count_a = c.uncouple.counter_a;
  c.count_b = c.uncouple.counter_b;
  // True only strictly between the two ends of the travel: position 50 counts as shifting, 1 and
  // 99 do not.
  const bool shifting = plant.gear_position > 1.0f && plant.gear_position < 99.0f;
  opBypassPulse_privDrive_pkDriveShiftOnFly(shifting, &c.bypass);
  for (int i = 0; i < 2; ++i) {
    // Restarts both checks every 1000 cycles, 15 s, so that they run from their reset state again
    // and again.
    if (n % 1000 == 0) opBypassCheck_reset_privDrive_pkDriveShiftOnFly(&c.bypass_check[i]);
    opBypassCheck_privDrive_pkDriveShiftOnFly(c.bypass.valve, plant.high_pressure, &c.bypass_check[i]);
    // Instance 0 is triggered in mode 3 and instance 1 in mode 0, so the two are never triggered
    // in the same cycle.
    opSoFSampleTrigger_privDrive_pkDriveShiftOnFly(i == 0 ? c.mode == 3 : c.mode == 0, 0, &c.sampling[i]);
  }
  // The operator has no record; its return value goes to the sink, whose sum has no meaning as a
  // number.
  c.sink += opOutputSpdNoLoad_privDrive_pkDriveShiftOnFly(c.motor_ma, plant.engine_speed, 0, c.pump_ma);

  // The first argument is true for 10000 cycles and false for the next 10000, 150 s each.
  opVmax_privDrive(n % 20000 < 10000, c.mode, kcg_true, 20.0f, 0, 0, 70.0f, 0, plant.machine_speed, pedal, &c.vmax);

  // Two roll-away watches: forward and reverse direction.
  for (int i = 0; i < 2; ++i)
    opAvoidUnRollOut_privDrive(i == 0 ? DIRECTION_NEUTRAL : DIRECTION_REVERSE, 0.0f, plant.machine_speed, 90.0f,
                               plant.machine_speed, kcg_false, kcg_false, kcg_true, plant.high_pressure, 0, 0,
                               800.0f, c.motor_ma, &c.roll[i]);
  const kcg_tag_tRealState speed{plant.machine_speed, 1};
  opDirPersonInVicinityDir_privDrive(kcg_true, &speed, 5, 0, &c.stopping);

  // Built from this cycle's results after the operators have run, so the plant answers them with a
  // delay of one cycle.
  drive_testing::PlantInputs in;
  in.clutch_ma = static_cast<float>(c.clutch_ma);
  in.pump_ma = c.pump_ma;
  in.motor_ma = c.motor_ma;
  in.engine_demand_rpm = engine_demand;
  in.gearshift_mode = c.mode;
  // Changes sign every 2000 cycles, 30 s, and is set before the step so that it counts in the same
  // cycle.
  plant.slope_kmh_per_s = n % 4000 < 2000 ? 0.3f : -0.3f;
  // With a step of 15 ms, 4000 cycles make the 60 s of the adjustment request; another step would
  // change all periods given in cycles.
  plant.Step(in, 15);
  // Comes after the step: the plant was given the old mode, and the operators see the new one from
  // the next cycle on.
  c.mode = c.determine.requested_mode;
  c.sink += c.vmax.pump_factor + c.roll[0].hold_pressure + static_cast<float>(c.stopping.stopping_time);
  // Unsigned, so it wraps to 0 without undefined behaviour, but 6000 does not divide 2^32 and the
  // service periods would jump once at that point.
  ++c.cycle;
}

// Brings the context back to one fixed start, so the scripted inputs repeat from n = 0.
void DriveRootReset() {
  DriveContext& c = g_drive;
  // Has to come first: it clears the whole context and would wipe out any start value or operator
  // record set before it.
  c = DriveContext{};
  c.plant.drive_kmh_per_ma = 0.002f;
  c.couple_state = COUPLE_COUPLED;
  c.adjust_state = ADJ_CLUTCH_IDLE;
  Start(&c.couple, opClutchProcess_init_privDrive_pkDrive2p1_pkClutch, opClutchProcess_reset_privDrive_pkDrive2p1_pkClutch);
  Start(&c.setter, opClutchSetCur_init_privDrive_pkDrive2p1_pkClutch, opClutchSetCur_reset_privDrive_pkDrive2p1_pkClutch);
  Start(&c.adjust_start, opAdjustClutchStartCondition_init_privDrive_pkDrive2p1_pkClutch,
        opAdjustClutchStartCondition_reset_privDrive_pkDrive2p1_pkClutch);
  Start(&c.adjust, opAdjustClutchProcess_init_privDrive_pkDrive2p1_pkClutch,
        opAdjustClutchProcess_reset_privDrive_pkDrive2p1_pkClutch);
  Start(&c.drain_start, opAdjustFastDrainStartCond_init_privDrive_pkDrive2p1_pkClutch,
        opAdjustFastDrainStartCond_reset_privDrive_pkDrive2p1_pkClutch);
  Start(&c.drain, opAdjustClutchFastDrain_init_privDrive_pkDrive2p1_pkClutch,
        opAdjustClutchFastDrain_reset_privDrive_pkDrive2p1_pkClutch);
  // Array members need a Start for each element, since every instance keeps its own record.
  for (auto& s : c.drain_save)
    Start(&s, opClutchFastDrainSaveValue_init_privDrive_pkDrive2p1, opClutchFastDrainSaveValue_reset_privDrive_pkDrive2p1);
  Start(&c.choice, opGSGearChoice_init_privDrive_pkDriveShiftOnFly, opGSGearChoice_reset_privDrive_pkDriveShiftOnFly);
  Start(&c.determine, opGSGearDetermine_init_privDrive_pkDriveShiftOnFly,
        opGSGearDetermine_reset_privDrive_pkDriveShiftOnFly);
  Start(&c.gear_error, opGSGearError_init_privDrive_pkDriveShiftOnFly, opGSGearError_reset_privDrive_pkDriveShiftOnFly);
  Start(&c.rattle, opGSRattleDetect_init_privDrive_pkDriveShiftOnFly, opGSRattleDetect_reset_privDrive_pkDriveShiftOnFly);
  Start(&c.uncouple, opCheckClutchSOF_init_privDrive_pkDriveShiftOnFly, opCheckClutchSOF_reset_privDrive_pkDriveShiftOnFly);
  Start(&c.bypass, opBypassPulse_init_privDrive_pkDriveShiftOnFly, opBypassPulse_reset_privDrive_pkDriveShiftOnFly);
  for (auto& b : c.bypass_check)
    Start(&b, opBypassCheck_init_privDrive_pkDriveShiftOnFly, opBypassCheck_reset_privDrive_pkDriveShiftOnFly);
  for (auto& s : c.sampling)
    Start(&s, opSoFSampleTrigger_init_privDrive_pkDriveShiftOnFly, opSoFSampleTrigger_reset_privDrive_pkDriveShiftOnFly);
  Start(&c.vmax, opVmax_init_privDrive, opVmax_reset_privDrive);
  for (auto& r : c.roll) Start(&r, opAvoidUnRollOut_init_privDrive, opAvoidUnRollOut_reset_privDrive);
  Start(&c.stopping, opDirPersonInVicinityDir_init_privDrive, opDirPersonInVicinityDir_reset_privDrive);
}


// The motor factor passes through a chain: the roll operators, the choice among their factors,
// then the high-pressure controller. The pump current follows from the limits, their sum and the
// freeze. An adjustment run overrides parts of both.
void HydroRootCycle() {
  HydroContext& c = g_hydro;
  const uint32_t n = c.cycle;
  drive_testing::HydroPlant& plant = c.plant;
  // Steps through modes 0, 1, 3 and 4, 800 cycles each: n = 2000 gives 2000 / 800 = 2 and so mode
  // 3.
  const kcg_tag_tGearshiftMode mode = (n / 800) % 4 == 1 ? 1 : (n / 800) % 4 == 3 ? 4 : (n / 800) % 4 == 2 ? 3 : 0;
  // Ramps from 0 to 99.9 in 1000 cycles, twice in full and once up to 49.9, then rests at 0 for
  // 1500 cycles.
  const float pedal = n % 4000 < 2500 ? static_cast<float>(n % 1000) / 10.0f : 0.0f;
  // Also true at the foot of each ramp: cycle 30 gives exactly 3.0 and still counts as released,
  // cycle 31 does not.
  const bool released = pedal <= 3.0f;

  // An adjustment run in the first minute of every four.
  const bool adjusting = n % 16000 < 4000;
  // Gives each run a fresh record, so that nothing remains from the run four minutes earlier.
  if (n % 16000 == 0) AdjustEpMot_reset_privDrive_pkEPMot(&c.adjust);
  if (adjusting) {
    // r3 is the operator's own output of the previous cycle, and so are the factor and the pump
    // current, which reflect what the last plant step was given.
    AdjustEpMot_privDrive_pkEPMot(c.adjust_state, kcg_true, kcg_false, plant.coupled ? 1 : 0, c.factor, 100.0f,
                                  plant.engine_speed, 1500.0f, plant.motor_speed, static_cast<kcg_int>(c.pump_ma),
                                  c.adjust.r3, 5.0f, 680.0f, 580.0f, 10.0f, 550.0f, kcg_true, &c.adjust);
    c.adjust_state = c.adjust.state;
  } else {
    // Leaves the state ready for the next run, even if the last one had not finished within its
    // 4000 cycles.
    c.adjust_state = ADJ_EPMOT_START;
  }
  // The adjustment is not called outside a run and its outputs keep their last values, so r2
  // counts only together with adjusting. The same holds for r1, r3 and r4 below.
  const bool adjust_max = adjusting && c.adjust.r2;

  // Both roll operators work with the factor of the previous cycle and must run before the choice,
  // which takes their active flags and factors.
  opEPMotRollAway_privDrive_pkEPMot(plant.machine_speed, kcg_false, pedal, released, kcg_false, c.factor, kcg_false,
                                    mode, kcg_false, plant.high_pressure, &c.roll_away);
  opEPMotDwnHillRollOut_privDrive_pkEPMot(plant.machine_speed, released, kcg_false, plant.engine_speed, c.factor,
                                          plant.acceleration, 0, 60.0f, kcg_false, mode, kcg_false, kcg_false,
                                          kcg_false, &c.roll_out);
  opChooseEPFactor_privDrive_pkEPMot(mode, plant.engine_speed, 1800.0f, kcg_false, kcg_false, 0,
                                     mode == 0 || mode == 4, mode == 1 || mode == 3, kcg_false, kcg_false,
                                     adjust_max, c.roll_away.active, c.roll_out.active, kcg_false, 60.0f, 40.0f,
                                     50.0f, c.roll_away.factor, c.roll_out.factor, 100.0f, 50.0f, n % 3000 < 100,
                                     n % 5000 < 200, kcg_false, &c.choose);
  opEPMotHiPressController_privDrive_pkEPMot(c.choose.factor, plant.machine_speed, kcg_false, plant.acceleration,
                                             mode, kcg_false, kcg_false, plant.high_pressure, &c.high_pressure);
  // The factor after the high-pressure controller, not the chosen one, drives the motor current
  // and goes into the next cycle.
  c.factor = c.high_pressure.factor;
  c.sink += static_cast<float>(opEPMotControlInfluence_privDrive_pkEPMot(
      kcg_false, c.roll_out.active, kcg_false, mode == 1 || mode == 3, mode == 0, adjust_max, c.roll_away.active,
      kcg_false, kcg_false));

  opPumpCalcBloc_privDrive_pkPump(plant.machine_speed, pedal, plant.engine_speed, kcg_false, kcg_false, kcg_false,
                                  kcg_false, kcg_true, kcg_true, 0, &c.blocking);
  // The lever moves from 0 to 99.95 in 2000 cycles: n = 1000 gives 50.
  opHandInch_privDrive_pkPump(static_cast<float>(n % 2000) / 20.0f, kcg_false, n % 6000 > 3000, 800.0f,
                              plant.engine_speed, &c.inch);
  // The first argument is true for 5 cycles in every 700; the level it leads to is carried in
  // c.level.
  opRimpull_privDrive_pkPump(n % 700 < 5, c.level, plant.machine_speed, kcg_false, 0, &c.rimpull);
  c.level = c.rimpull.level;
  opDesigRamp_privDrive_pkPump(kcg_true, n % 2000 < 50, n % 1500 < 5, mode == 4, released, kcg_false, kcg_false,
                               static_cast<kcg_int>(plant.engine_speed), 1500, kcg_false, &c.designation);
  // Runs after the limit, inch, rimpull and designation calls, whose outputs of this cycle it
  // combines. The designation values are passed in the order d2, d3, d1.
  opPumpSumFac_privDrive_pkPump(c.blocking.limit, c.inch.factor, 600, 1000, 1000, c.rimpull.factor, 300, 200, 1000,
                                kcg_false, kcg_false, kcg_false, c.designation.d2, c.designation.d3, c.designation.d1,
                                &c.sum);
  opDRampCF(n % 3000 < 1500, 400.0f, 300.0f, 600.0f, 200.0f, 1000.0f, 1500, 1500, 1500, 1500, &c.force_back);
  // Maps the sum to a current: a factor of 0 gives 300 mA, 1000 gives 600 mA.
  const float demand = 300.0f + 0.3f * static_cast<float>(c.sum.factor);
  opPumpCurFreeze_privDrive_pkPump(mode, demand, plant.machine_speed, 380.0f, plant.high_pressure,
                                   plant.acceleration, plant.acceleration, released, kcg_false, kcg_false,
                                   plant.machine_speed < 0.5f, &c.freeze);
  // The freeze is called during a run as well, so its record stays up to date; only its current is
  // replaced while r3 is set.
  c.pump_ma = adjusting && c.adjust.r3 ? 600.0f : c.freeze.pump_current;

  opSelectDriveRange_privDrive_pkCast(c.range, n % 900 < 3, 0, n % 9000 < 300, &c.select);
  c.range = c.select.applied;
  opDriveDispGear_privDrive_privQTXDisplay(mode == 3 ? 2 : 1, c.factor, &c.gear);
  opRotateLight_pkSeatBeltSwPriv(n % 1000 < 500, plant.machine_speed, &c.beacon);

  drive_testing::HydroInputs in;
  // Outside the adjustment's demand the pedal sets the speed: 0 gives 800 rpm, 50 gives 1500 rpm.
  in.engine_demand_rpm = adjusting && c.adjust.r4 ? 1500.0f : 800.0f + pedal * 14.0f;
  in.pump_ma = c.pump_ma;
  // Linear in the factor: 0 gives 200 mA, the start value of 100 gives 630 mA.
  in.motor_ma = 200.0f + 4.3f * c.factor;
  in.clutch_open_request = adjusting && c.adjust.r1;
  in.braked = adjusting;
  // Level for 4000 cycles, then sloped for 4000. An adjustment run takes the first 4000 of 16000
  // and therefore falls on level ground.
  plant.slope_kmh_per_s = n % 8000 < 4000 ? 0.0f : 0.4f;
  plant.Step(in, 15);
  // A stalled engine would otherwise end the drive for the rest of the benchmark. Only the plant
  // starts afresh; the operators keep their records and the cycle count goes on.
  if (plant.stalled) plant = drive_testing::HydroPlant{};
  c.sink += c.force_back.factor + static_cast<float>(c.gear.gear + c.beacon.moving_with_open_switch);
  ++c.cycle;
}

// Follows the same order as DriveRootReset: clear the context, set start values, then start the
// operator records.
void HydroRootReset() {
  HydroContext& c = g_hydro;
  c = HydroContext{};
  c.range = 1;
  // Used by the first cycle's adjustment and roll calls, before the high-pressure controller has
  // produced a factor.
  c.factor = 100.0f;
  Start(&c.adjust, AdjustEpMot_init_privDrive_pkEPMot, AdjustEpMot_reset_privDrive_pkEPMot);
  Start(&c.choose, opChooseEPFactor_init_privDrive_pkEPMot, opChooseEPFactor_reset_privDrive_pkEPMot);
  Start(&c.high_pressure, opEPMotHiPressController_init_privDrive_pkEPMot,
        opEPMotHiPressController_reset_privDrive_pkEPMot);
  Start(&c.roll_away, opEPMotRollAway_init_privDrive_pkEPMot, opEPMotRollAway_reset_privDrive_pkEPMot);
  Start(&c.roll_out, opEPMotDwnHillRollOut_init_privDrive_pkEPMot, opEPMotDwnHillRollOut_reset_privDrive_pkEPMot);
  Start(&c.blocking, opPumpCalcBloc_init_privDrive_pkPump, opPumpCalcBloc_reset_privDrive_pkPump);
  Start(&c.inch, opHandInch_init_privDrive_pkPump, opHandInch_reset_privDrive_pkPump);
  Start(&c.rimpull, opRimpull_init_privDrive_pkPump, opRimpull_reset_privDrive_pkPump);
  Start(&c.freeze, opPumpCurFreeze_init_privDrive_pkPump, opPumpCurFreeze_reset_privDrive_pkPump);
  Start(&c.sum, opPumpSumFac_init_privDrive_pkPump, opPumpSumFac_reset_privDrive_pkPump);
  Start(&c.designation, opDesigRamp_init_privDrive_pkPump, opDesigRamp_reset_privDrive_pkPump);
  Start(&c.force_back, opDRampCF_init, opDRampCF_reset);
  Start(&c.select, opSelectDriveRange_init_privDrive_pkCast, opSelectDriveRange_reset_privDrive_pkCast);
  Start(&c.gear, opDriveDispGear_init_privDrive_privQTXDisplay, opDriveDispGear_reset_privDrive_privQTXDisplay);
  Start(&c.beacon, opRotateLight_init_pkSeatBeltSwPriv, opRotateLight_reset_pkSeatBeltSwPriv);
}

}  // namespace ctl_bench
