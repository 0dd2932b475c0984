// Blocking limit, hand inch and rimpull reduction of the travel pump.
#include "drive/pump_limits.h"

#include <cstring>

#include "ctl/parameters.h"
#include "drive/drive_curve.h"
#include "operators/math_functions.h"
#include "operators/numeric.h"

namespace {

// Computes three reductions of the travel pump on a scale where 1000 means no reduction. The
// blocking limit filters a mix of measured and demanded engine speed, sends it through a ramp and
// looks it up in an eight-point current curve. Hand inch keeps a blocking limit instance of its
// own, run with fixed inputs, whose result is the lower end of the lever range. Rimpull turns a
// level and the machine speed into a factor. Each operator keeps its state in its output struct
// and needs its init before the first cycle; the blocking limit and hand inch also treat the cycle
// after a reset as the first.
constexpr kcg_real kFull = 1000.0f;
constexpr kcg_int kNoPedalCurveClass = 201;
constexpr kcg_real kFirstSupportOffset = 30.0f;
constexpr kcg_real kStandstillPedal = 0.5f;
constexpr kcg_real kStandstillKmh = 0.2f;
constexpr kcg_int kStandstillMs = 1750;
constexpr kcg_real kIdleRaise = 250.0f;
constexpr kcg_int kIdleMs = 100;
constexpr kcg_real kIdleEndDemand = 1250.0f;
constexpr kcg_real kTrackBand = 10.0f;
constexpr kcg_real kMinCurveSpeedRange = 400.0f;
constexpr kcg_real kSafetyPedal = 0.1f;
constexpr kcg_real kSafetyBack = 2.0f;
constexpr kcg_real kMinSafetyRange = 100.0f;
constexpr kcg_real kRimpullFullKmh = 0.3f;
constexpr kcg_real kRimpullNoneKmh = 4.0f;


bool RegenerationEngine(kcg_int type) { return type == 10 || (type >= 101 && type <= 104); }

}  // namespace

extern "C" {

// Scales a current to its place between minimum and maximum: 500 between 200 and 800 gives 500.
// Negative results and values that are not a number become 0, but there is no upper cap, so 900 in
// the same range gives about 1167.
kcg_real opPumpBlocCurrToFac_privDrive_pkPump(kcg_real current, kcg_real minimum, kcg_real maximum) {
  const kcg_real f = DivSave2_mathFunction((current - minimum) * kFull, maximum - minimum, -1.0f);
  return f >= 0.0f ? f : 0.0f;
}

// ---- blocking curve -------------------------------------------------------------------------------

void opPumpBlocCrv_init_privDrive_pkPump(outC_opPumpBlocCrv_privDrive_pkPump *outC) {
  outC->limit = 0.0f;
  Ramp1Time_init(&outC->pedal_ramp);
}

void opPumpBlocCrv_reset_privDrive_pkPump(outC_opPumpBlocCrv_privDrive_pkPump *outC) {
  Ramp1Time_reset(&outC->pedal_ramp);
}

void opPumpBlocCrv_privDrive_pkPump(kcg_real engine_speed, kcg_real pedal, kcg_int class_code, kcg_bool block_manual,
                                    kcg_bool pedal_curve, outC_opPumpBlocCrv_privDrive_pkPump *outC) {
  const kcg_real span = CRPumpMinCurPdlPressPdlPos;
  // The pedal rises with an up time of 0 and falls with the configured time, so the lifted first
  // curve point sinks gradually after the pedal is released.
  Ramp1Time(ctl_clamp_real_or_lo(pedal, 0.0f, span), 0, CDPumpMinCurPdlPressRmpDn, span, &outC->pedal_ramp);
  const kcg_real p = ctl_clamp_real_or_lo(outC->pedal_ramp.out, 0.0f, span);
  // A pedal span of zero would divide by zero; the first point then stays at the minimum current.
  const kcg_real share = span == 0.0f ? 0.0f : p / span;
  const kcg_real imin = CRPumpMinCurrent;
  const bool manual = block_manual && pedal_curve;
  // The pedal lifts only the first point, and even at full travel it stays 30 below the second.
  // With a minimum of 200, a second point of 430 and half travel, it is 200 + 0.5 * (400 - 200) =
  // 300. Manual blocking swaps the last three points, and only together with the pedal curve.
  const kcg_real currents[8] = {
      pedal_curve && class_code != kNoPedalCurveClass
          ? imin + share * ((CRDrPmpBlockCrv930Crr - kFirstSupportOffset) - imin)
          : imin,
      CRDrPmpBlockCrv930Crr,
      CRDrPmpBlockCrv1300Crr,
      CRDrPmpBlockCrv1600Crr,
      CRDrPmpBlockCrv1900Crr,
      manual ? CRDrPmpBlockCrv2200CrrBlockMan : CRDrPmpBlockCrv2200Crr,
      manual ? CRDrPmpBlockCrv2400CrrBlockMan : CRDrPmpBlockCrv2400Crr,
      manual ? CRPumpMaxCurrent : CRDrPmpBlockCrv2450Crr};
  kcg_real ys[8];
  for (int k = 0; k < 8; ++k) ys[k] = opPumpBlocCurrToFac_privDrive_pkPump(currents[k], imin, CRPumpMaxCurrent);
  const kcg_real xs[8] = {CRDrPmpBlockCrvRPM_X1, CRDrPmpBlockCrvRPM_X2, CRDrPmpBlockCrvRPM_X3,
                          CRDrPmpBlockCrvRPM_X4, CRDrPmpBlockCrvRPM_X5, CRDrPmpBlockCrvRPM_X6,
                          CRDrPmpBlockCrvRPM_X7, CRDrPmpBlockCrvRPM_X8};
  outC->limit = opCurve_privDrive(engine_speed, xs, ys, 8);
}

// ---- blocking limit -------------------------------------------------------------------------------

void opPumpCalcBloc_init_privDrive_pkPump(outC_opPumpCalcBloc_privDrive_pkPump *outC) {
  // Wiping the struct must come before the nested inits and before the captured limit, which
  // starts at 1000 rather than 0.
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  outC->captured_limit = kFull;
  Ramp1Time_init(&outC->curve_speed_ramp);
  Ramp1Time_init(&outC->limit_ramp);
  opPumpBlocCrv_init_privDrive_pkPump(&outC->curve);
  opPumpBlocCrv_init_privDrive_pkPump(&outC->direction_curve);
  RisingEdge_init_digital(&outC->safety_rises);
  FallingHysteresis_init_pwlinear_real(&outC->slow);
  msg_put_init_QTX_Lib(&outC->raised_idle_message);
  RisingHysteresis_init_pwlinear_real(&outC->regeneration_speed_ok);
  TON_init_ValidatedFunctions(&outC->standstill_timer);
  TON_init_ValidatedFunctions(&outC->idle_timer);
}

// The filtered speed, latches and limits are not cleared here; the init flag makes the next cycle
// replace or ignore them.
void opPumpCalcBloc_reset_privDrive_pkPump(outC_opPumpCalcBloc_privDrive_pkPump *outC) {
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->curve_speed_ramp);
  Ramp1Time_reset(&outC->limit_ramp);
  opPumpBlocCrv_reset_privDrive_pkPump(&outC->curve);
  opPumpBlocCrv_reset_privDrive_pkPump(&outC->direction_curve);
  RisingEdge_reset_digital(&outC->safety_rises);
  FallingHysteresis_reset_pwlinear_real(&outC->slow);
  msg_put_reset_QTX_Lib(&outC->raised_idle_message);
  RisingHysteresis_reset_pwlinear_real(&outC->regeneration_speed_ok);
  TON_reset_ValidatedFunctions(&outC->standstill_timer);
  TON_reset_ValidatedFunctions(&outC->idle_timer);
}

void opPumpCalcBloc_privDrive_pkPump(kcg_real machine_speed, kcg_real pedal, kcg_real engine_speed,
                                     kcg_bool regeneration, kcg_bool regeneration_limitation,
                                     kcg_bool raised_idle_cancel, kcg_bool block_manual, kcg_bool standstill_enable,
                                     kcg_bool pedal_curve, kcg_int class_code,
                                     outC_opPumpCalcBloc_privDrive_pkPump *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  outC->pedal = pedal;
  outC->machine_speed = machine_speed;
  const kcg_real n_min = CREngMinSpeed, n_max = CREngMaxSpeed;

  // The engine speed the pedal asks for, and its mix with the measured speed over the machine speed.
  outC->demanded_speed = n_min + ctl_clamp_real_or_lo(pedal, 0.0f, 100.0f) / 100.0f * (n_max - n_min);
  // The mix is used only when the pedal asks for less than the engine is turning; otherwise the
  // measured speed is taken as it is.
  outC->demand_below = outC->demanded_speed < engine_speed;
  outC->speed_weight = Lut1D2Point_ValidatedFunctions(
      ctl_clamp_real_or_lo(machine_speed, CRPumpEngSpdCalcX1, CRPumpEngSpdCalcX2), CRPumpEngSpdCalcX1, CRPumpEngSpdCalcX2,
      CRPumpEngSpdCalcY1, CRPumpEngSpdCalcY2);
  // The weight is the measured speed's share out of 1000, the demand getting the rest. With weight
  // 400, engine 2000 and demand 1500, the parts are 800 and 900, together 1700.
  outC->weighted_engine =
      DivSave2_mathFunction(outC->speed_weight * ctl_clamp_real_or_lo(engine_speed, n_min, n_max), kFull, 0.0f);
  outC->weighted_demand = DivSave2_mathFunction(outC->demanded_speed * (kFull - outC->speed_weight), kFull, 0.0f);
  kcg_real source = outC->demand_below ? outC->weighted_engine + outC->weighted_demand : engine_speed;
  const kcg_real filter_time = outC->demand_below ? CRPmpBlocPT1_AccPdl : CRPmpBlocPT1;
  // An infinite engine speed always lies above the demand and so reaches the mix only clamped.
  if (!(source >= 0.0f)) source = 0.0f;

  outC->regeneration_limitation = regeneration_limitation || (regeneration && RegenerationEngine(CDEngSpecType));
  TON_ValidatedFunctions(pedal <= kStandstillPedal && machine_speed <= kStandstillKmh, kStandstillMs,
                         &outC->standstill_timer);
  TON_ValidatedFunctions(engine_speed >= n_min + kIdleRaise, kIdleMs, &outC->idle_timer);
  RisingHysteresis_pwlinear_real(CRPumpAccPdlDPFY2 + 50.0f, engine_speed, CRPumpAccPdlDPFY2, kcg_false,
                                 &outC->regeneration_speed_ok);
  // Keeps last cycle's value, because the latches below compare against it before the ramp
  // overwrites it.
  const kcg_real previous_curve_speed = first ? 0.0f : outC->curve_speed;
  if (first) {
    outC->standstill_latch = outC->raised_idle = kcg_false;
    outC->filtered_speed = 0.0f;
  } else {
    const bool idle_ends = raised_idle_cancel || outC->demanded_speed > kIdleEndDemand;
    // The latch sets after the standstill time and lets go on pedal use, a cancel or a demand
    // above 1250. The setting condition wins if both are true.
    outC->standstill_latch =
        (standstill_enable && !outC->regeneration_limitation && outC->standstill_timer.out) ||
        (outC->standstill_latch && !(idle_ends || pedal > kStandstillPedal));
    // Uses the latch as just updated, but does not depend on it once set. A light pedal drops the
    // standstill latch while the raised idle stays until the demand passes 1250 or a cancel
    // arrives.
    outC->raised_idle = (outC->idle_timer.out && outC->standstill_latch) || (outC->raised_idle && !idle_ends);
  }
  const bool normal = !outC->raised_idle && (!outC->regeneration_limitation || outC->regeneration_speed_ok.out);

  // First-order filter; it snaps to its source once within dt (seconds, compared with rpm as the
  // controller has always done).
  const kcg_real dt = GetCycleTime();
  // A filter time shorter than the cycle counts as one cycle, so the gain is at most 0.5. With dt
  // 0.01 and time 0.09 the gain is 0.1, and a step from 1000 to 1500 first gives 1050.
  const kcg_real k = dt / (dt + ctl_max_real(filter_time, dt));
  kcg_real filtered = outC->filtered_speed + k * (source - outC->filtered_speed);
  if (ctl_abs_real(source - filtered) < dt) filtered = source;
  outC->filtered_speed = filtered;

  // The curve starts at the lower of the first blocking speed and the engine minimum, so a
  // released pedal can lead down to the first curve point.
  outC->regeneration_speed = ctl_clamp_real_or_lo(
      Lut1D2Point_ValidatedFunctions(ctl_clamp_real_or_lo(pedal, CRPumpAccPdlDPFX1, CRPumpAccPdlDPFX2), CRPumpAccPdlDPFX1,
                                     CRPumpAccPdlDPFX2,
                                     CRDrPmpBlockCrvRPM_X1 < n_min ? CRDrPmpBlockCrvRPM_X1 : n_min, CRPumpAccPdlDPFY2),
      0.0f, n_max);

  if (first) {
    outC->normal_latch = outC->limit_latch = kcg_false;
  } else {
    // After a change of source the ramp runs until the curve speed is within 10 of the new one;
    // then the latch holds. Only one of the two latches can stand at a time, so each change of
    // source clears the old one and lets the ramp work again.
    outC->normal_latch =
        normal && (outC->normal_latch || ctl_abs_real(filtered - previous_curve_speed) < kTrackBand);
    outC->limit_latch = !normal && (outC->limit_latch ||
                                    ctl_abs_real(outC->regeneration_speed - previous_curve_speed) < kTrackBand);
  }
  if (outC->normal_latch || outC->limit_latch) Ramp1Time_reset(&outC->curve_speed_ramp);
  // The range is the distance between both sources but at least 400, which keeps it well away from
  // zero when they lie close together.
  Ramp1Time(normal ? filtered : outC->regeneration_speed, CDPumpAccPdlDPFTup, CDPumpAccPdlDPFTdown,
            ctl_max_real(ctl_abs_real(filtered - outC->regeneration_speed), kMinCurveSpeedRange), &outC->curve_speed_ramp);
  outC->curve_speed = outC->curve_speed_ramp.out;

  msg_put_QTX_Lib(outC->raised_idle, PUMP_RAISED_IDLE_MESSAGE, group_applicat_QTX_Lib, subgroup_applicat_drive_QTX_Lib,
                  priority_04_info_QTX_Lib, engine_speed, 0.0f, &outC->raised_idle_message);

  FallingHysteresis_pwlinear_real(5.0f, machine_speed, 5.5f, kcg_true, &outC->slow);
  const bool safety = CXPumpMachSpdSftyRmp && pedal <= kSafetyPedal && outC->slow.out;
  opPumpBlocCrv_privDrive_pkPump(outC->curve_speed, pedal, class_code, block_manual, pedal_curve, &outC->curve);
  outC->curve_limit = outC->curve.limit;
  const kcg_real previous_ramped = outC->ramped_limit;
  // Stays active after the condition ends until the ramped limit is within 2 of the curve limit,
  // so the way back uses the safety ramp times too. A limit of 600 against a curve of 640 still
  // holds it.
  outC->safety_active =
      !first && (safety || (outC->safety_active &&
                            !(!safety && ctl_abs_real(previous_ramped - outC->curve_limit) <= kSafetyBack)));
  RisingEdge_digital(safety, &outC->safety_rises);
  // The limit at the moment the condition begins sets the ramp range, so it must be taken after
  // the curve has been evaluated in this cycle.
  if (outC->safety_rises.out) {
    outC->captured_limit = outC->curve_limit;
  } else if (first) {
    outC->captured_limit = kFull;
  }
  // Fixed inputs make this the blocking limit at the direction selection speed, independent of
  // pedal and class. It is the target while the safety condition holds.
  opPumpBlocCrv_privDrive_pkPump(CREngMinSpeedDirSel, 0.0f, 0, kcg_false, kcg_false, &outC->direction_curve);
  // Outside the safety phase both ramp times are 0.
  const kcg_int up = outC->safety_active ? CDPumpMachSpdSftyRmpTup : 0;
  const kcg_int down = outC->safety_active ? CDPumpMachSpdSftyRmpTdwn : 0;
  Ramp1Time(safety ? outC->direction_curve.limit : outC->curve_limit, up, down,
            safety ? ctl_max_real(outC->captured_limit, kMinSafetyRange) : kFull, &outC->limit_ramp);
  outC->ramped_limit = outC->limit_ramp.out > kFull ? kFull : outC->limit_ramp.out;

  // The smaller of curve and ramped limit applies, and a curve limit at or below zero gives zero.
  // The fraction is then cut off, so 742.9 becomes 742.
  const kcg_real limit = outC->curve_limit >= outC->ramped_limit ? outC->ramped_limit
                         : outC->curve_limit <= 0.0f         ? 0.0f
                                                             : outC->curve_limit;
  outC->limit = ctl_trunc_to_int(limit);
}

// ---- hand inch ------------------------------------------------------------------------------------

void opHandInch_init_privDrive_pkPump(outC_opHandInch_privDrive_pkPump *outC) {
  // The nested blocking limit must be initialised after the wipe, as its init leaves values other
  // than zero.
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  Ramp1Time_init(&outC->lever_ramp);
  Ramp1Time_init(&outC->active_ramp);
  Ramp1Time_init(&outC->engine_ramp);
  opPumpCalcBloc_init_privDrive_pkPump(&outC->blocking);
}

void opHandInch_reset_privDrive_pkPump(outC_opHandInch_privDrive_pkPump *outC) {
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->lever_ramp);
  Ramp1Time_reset(&outC->active_ramp);
  Ramp1Time_reset(&outC->engine_ramp);
  opPumpCalcBloc_reset_privDrive_pkPump(&outC->blocking);
}

void opHandInch_privDrive_pkPump(kcg_real lever, kcg_bool sensor_error, kcg_bool inhibit, kcg_real lower_engine_speed,
                                 kcg_real engine_speed, outC_opHandInch_privDrive_pkPump *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  const kcg_real x1 = CRHandInchPosX1, x2 = CRHandInchPosX2, top = CRHandInchPmpFactMax;
  const kcg_real x = ctl_clamp_real_or_lo(lever, x1, x2);
  // Has to run every cycle because the instance holds filters and ramps of its own. The pedal
  // value of 5 lies above the standstill and safety thresholds, so neither of those functions
  // starts here although the machine speed is given as 0.
  opPumpCalcBloc_privDrive_pkPump(0.0f, 5.0f, ctl_max_real(CRHandInchPmpFctMnEngSpd, lower_engine_speed), kcg_false,
                                  kcg_false, kcg_false, kcg_false, kcg_false, kcg_false, 0, &outC->blocking);
  const kcg_real b = static_cast<kcg_real>(outC->blocking.limit);
  outC->limit_at_minimum = b;
  // Interpolates between the blocking limit and the top factor: with 200, 1000 and a lever
  // halfway, the result is 600. Equal lever end positions would divide by zero and give the
  // blocking limit instead.
  const kcg_real lever_factor = b + (x2 == x1 ? 0.0f : (x - x1) / (x2 - x1)) * (top - b);
  // A broken lever sensor moves slowly to no reduction.
  if (!sensor_error) Ramp1Time_reset(&outC->lever_ramp);
  Ramp1Time(sensor_error ? kFull : lever_factor, CDPumpInchSensErrRmpTUp, 0, CRPumpFNR_N_RampStep, &outC->lever_ramp);
  const kcg_real lever_ramp = outC->lever_ramp.out;

  // With a top of 1000, inching starts below 950 and ends above 980, so a lever near its end does
  // not toggle it. The inhibit blocks both changes and therefore holds the current state.
  outC->active = !first && ((!inhibit && lever_ramp < top - 50.0f) ||
                            (outC->active && !(!inhibit && lever_ramp > top - 20.0f)));
  Ramp1Time(outC->active ? lever_ramp : kFull, 10000, 2000, kFull, &outC->active_ramp);
  const kcg_real f = ctl_clamp_real_or_lo(static_cast<kcg_real>(ctl_trunc_to_int(outC->active_ramp.out)), 0.0f, kFull);

  const kcg_real low = lower_engine_speed, high = CREngMaxSpeed;
  Ramp1Time(engine_speed, 0, CDHandInchEngSpdRmpBrk, high - low, &outC->engine_ramp);
  const kcg_real e = ctl_clamp_real_or_lo(outC->engine_ramp.out, low, high);
  const kcg_real xs[] = {low, low + (high - low) * CRHandInchEngSpdMidFactX, high};
  // The reduction grows with engine speed, from none at the low end to the full lever factor at
  // the top. With a lever factor of 400 and a middle factor of 0.5, the middle point is 700.
  const kcg_real ys[] = {kFull, kFull - (kFull - f) * CRHandInchEngSpdMidFact, f};
  outC->factor = ctl_trunc_to_int(opCurve_privDrive(e, xs, ys, 3));

  const kcg_real shown = top == b ? 0.0f : (ctl_clamp_real_or_lo(f, b, top) - b) / (top - b) * 100.0f;
  // The displayed value moves only on changes above 0.25, which keeps the rounded figure steady.
  // The self-comparison is true only for a value that is not a number, which would otherwise fail
  // the difference test forever.
  if (first || ctl_abs_real(shown - outC->held_percent) > 0.25f || !(outC->held_percent == outC->held_percent)) {
    outC->held_percent = shown;
  }
  outC->lever_percent = Round_math(outC->held_percent);
}

// ---- rimpull --------------------------------------------------------------------------------------

void opRimpull_init_privDrive_pkPump(outC_opRimpull_privDrive_pkPump *outC) {
  // There is no first-cycle flag here, because the level comes in as an input each cycle and only
  // the button edge is remembered.
  std::memset(outC, 0, sizeof *outC);
  RisingEdge_init_digital(&outC->button);
}

void opRimpull_reset_privDrive_pkPump(outC_opRimpull_privDrive_pkPump *outC) { RisingEdge_reset_digital(&outC->button); }

void opRimpull_privDrive_pkPump(kcg_bool button, kcg_int current_level, kcg_real machine_speed, kcg_bool block,
                                kcg_int block_selector, outC_opRimpull_privDrive_pkPump *outC) {
  const kcg_int level = current_level >= 0 && current_level <= 3 ? current_level : 0;
  RisingEdge_digital(button, &outC->button);
  // Each press adds one step. From level 3 it gives 4, which matches no reduction and so means 100
  // percent; a 4 passed back in counts as level 0.
  outC->level = outC->button.out ? level + 1 : level;
  outC->level_copy = outC->level;
  const kcg_real reduction = outC->level == 1   ? CRRimpullRed1
                             : outC->level == 2 ? CRRimpullRed2
                             : outC->level == 3 ? CRRimpullRed3
                                                : 100.0f;
  const bool enabled = CXRimpullRedEnable && !(block && block_selector == 1);
  kcg_int factor = 1000;
  if (enabled) {
    // The reduction is full up to 0.3 km/h and fades out at 4. With 60 percent the factor is 600
    // at the bottom, 800 at 2.15 km/h and 1000 at the top.
    const kcg_real fade = (ctl_clamp_real_or_lo(machine_speed, kRimpullFullKmh, kRimpullNoneKmh) - kRimpullFullKmh) /
                          (kRimpullNoneKmh - kRimpullFullKmh);
    factor = ctl_trunc_to_int(reduction * 10.0f + fade * (kFull - reduction * 10.0f));
  }
  outC->factor = factor < 0 ? 0 : factor > 1000 ? 1000 : factor;
  // Follows the level and the enable, not the speed, so it remains true above 4 km/h where the
  // factor is back at 1000.
  outC->active = enabled && reduction < 100.0f;
}

}  // extern "C"
