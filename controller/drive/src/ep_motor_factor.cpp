// Factor choice of the hydraulic motor, limit-load control, slow-range ramp and high-pressure
// control.
#include "drive/ep_motor_factor.h"

#include <cstring>

#include "ctl/parameters.h"
#include "drive/drive_curve.h"
#include "operators/numeric.h"

namespace {

constexpr kcg_real kFull = 100.0f;
constexpr kcg_real kAdjustMax = 100.0f;
constexpr kcg_real kAdjustMin = 30.0f;
constexpr kcg_int kOverspeedHoldMs = 350;
// Smallest range given to the slow-range ramp, so it keeps moving when the base is already near
// 100.
constexpr kcg_real kSlowRangeMin = 10.0f;
// Distance to the input at which a frozen high-pressure factor counts as returned.
constexpr kcg_real kFreezeBand = 1.0f;

// The two modes in which limit-load and high-pressure control may act.
bool ControlMode(kcg_tag_tGearshiftMode mode) { return mode == 0 || mode == 3; }

bool SpeedLimitInForce(kcg_tag_tGearshiftMode mode, bool speed_limit) {
  return mode == 3 && speed_limit && CXActDrive2p1;
}


}  // namespace

extern "C" {

void opGLR_init_privDrive_pkEPMot(outC_opGLR_privDrive_pkEPMot *outC) {
  std::memset(outC, 0, sizeof *outC);
  PIDControlDirLim_init_Regler(&outC->pid);
  Ramp1Time_init(&outC->demand_ramp);
}

void opGLR_reset_privDrive_pkEPMot(outC_opGLR_privDrive_pkEPMot *outC) {
  PIDControlDirLim_reset_Regler(&outC->pid);
  Ramp1Time_reset(&outC->demand_ramp);
}

// Turns engine speed into a gain for opChooseEPFactor. The ramped demand less a speed-dependent
// droop is the set point, so an engine faster than that gives a negative error. The controller
// runs in every mode; only its use is restricted below.
void opGLR_privDrive_pkEPMot(kcg_real engine_speed, kcg_real engine_demand, kcg_tag_tGearshiftMode mode,
                             outC_opGLR_privDrive_pkEPMot *outC) {
  Ramp1Time(engine_demand, CDGLRRmpTon, CDGLRRmpToff, CRGLRRmpStep, &outC->demand_ramp);
  outC->ramped_demand = outC->demand_ramp.out;
  // opCurve_privDrive expects ascending support points, so the four speed parameters must be kept
  // in that order.
  const kcg_real speeds[] = {CRGLRPIDEngSpeed1, CRGLRPIDEngSpeed2, CRGLRPIDEngSpeed3, CRGLRPIDEngSpeed4};
  const kcg_real droops[] = {CRGLRPIDEngDiff1, CRGLRPIDEngDiff2, CRGLRPIDEngDiff3, CRGLRPIDEngDiff4};
  outC->set_point = outC->ramped_demand - opCurve_privDrive(outC->ramped_demand, speeds, droops, 4);
  outC->error = outC->set_point - engine_speed;
  PIDControlDirLim_Regler(outC->error, kcg_false, CRGLR_P, CRGLR_Iup, CRGLR_Idown, CRGLR_D, 0.0f, 1.0f, 0.0f,
                          &outC->pid);
  outC->controller = outC->pid.out;
  // A gain of 1 is the neutral value here: the caller then computes a limit-load factor of 100,
  // whatever factor was chosen.
  outC->gain = ControlMode(mode) && engine_speed > CRGLREngSpdAct ? outC->controller : 1.0f;
}

void opChooseEPFactor_init_privDrive_pkEPMot(outC_opChooseEPFactor_privDrive_pkEPMot *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  Ramp1Time_init(&outC->slow_ramp);
  OffDelay_init(&outC->overspeed_hold);
  opGLR_init_privDrive_pkEPMot(&outC->glr);
  Ramp1Time_init(&outC->freeze_ramp);
}

void opChooseEPFactor_reset_privDrive_pkEPMot(outC_opChooseEPFactor_privDrive_pkEPMot *outC) {
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->slow_ramp);
  OffDelay_reset(&outC->overspeed_hold);
  opGLR_reset_privDrive_pkEPMot(&outC->glr);
  Ramp1Time_reset(&outC->freeze_ramp);
}

// Picks one factor by priority, blends it with the limit-load gain and lays the slow-range ramp
// over the result. The order is needed because the slow ramp starts from, and returns to, the
// blended base.
void opChooseEPFactor_privDrive_pkEPMot(
    kcg_tag_tGearshiftMode mode, kcg_real engine_speed, kcg_real engine_demand, kcg_bool overspeed,
    kcg_bool slow_in_range_1, kcg_tag_tDirveRange range, kcg_bool group_a, kcg_bool group_b, kcg_bool group_c,
    kcg_bool adjust_min, kcg_bool adjust_max, kcg_bool roll_away, kcg_bool roll_out, kcg_bool speed_limit,
    kcg_real factor_a, kcg_real factor_b, kcg_real factor_c, kcg_real roll_away_factor, kcg_real roll_out_factor,
    kcg_real overspeed_factor, kcg_real speed_limit_factor, kcg_bool reverse_freeze, kcg_bool slow_request,
    kcg_bool slow_release, outC_opChooseEPFactor_privDrive_pkEPMot *outC) {
  // Group C outranks B and B outranks A; with none active the factor is 0.
  const kcg_real group = group_c ? factor_c : group_b ? factor_b : group_a ? factor_a : 0.0f;

  // Reversing in the driving gear: the factor jumps to the freeze position and ramps back after.
  const bool freeze = reverse_freeze && mode == (CXActDrive2p1 ? 3 : 0);
  // Resetting the ramp in each freezing cycle is what makes the factor jump; once freezing ends,
  // the ramp runs back towards 100.
  if (freeze) Ramp1Time_reset(&outC->freeze_ramp);
  const kcg_real freeze_target = freeze ? (speed_limit ? CREPMotFreezeRevPozVmax : CREPMotFreezeRevPoz) : kFull;
  Ramp1Time(freeze_target, CDEPMotFreezeRevOffTup, CDEPMotFreezeRevOffTdwn, kFull, &outC->freeze_ramp);
  outC->reverse_freeze_factor = outC->freeze_ramp.out;

  kcg_real chosen;
  // The adjustment factors come first, so that no driving function can disturb an adjustment; if
  // both are requested, the maximum wins.
  if (adjust_max) {
    chosen = kAdjustMax;
  } else if (adjust_min) {
    chosen = kAdjustMin;
  } else if (overspeed) {
    chosen = overspeed_factor;
  } else if (roll_away && roll_out) {
    chosen = ctl_max_real(roll_away_factor, roll_out_factor);
  } else if (roll_out) {
    chosen = roll_out_factor;
  } else if (roll_away) {
    chosen = roll_away_factor;
  } else if (SpeedLimitInForce(mode, speed_limit)) {
    // Chosen ahead of the group factors, and therefore not capped by the reverse freeze factor.
    chosen = speed_limit_factor;
  } else if (group < outC->reverse_freeze_factor) {
    // Takes the smaller of the group and freeze factors, but not less than 0. With a freeze factor
    // of 60, a group of 80 gives 60 and one of -5 gives 0; without freezing the cap is 100.
    chosen = group > 0.0f ? group : 0.0f;
  } else {
    chosen = outC->reverse_freeze_factor;
  }

  opGLR_privDrive_pkEPMot(engine_speed, engine_demand, mode, &outC->glr);
  // Moves the chosen factor towards 100 by the gain: 40 with a gain of 0.25 gives 40 + 60 * 0.25 =
  // 55.
  outC->limit_load_factor = chosen + (kFull - chosen) * outC->glr.gain;
  const kcg_real base = CXGLRAct ? outC->limit_load_factor : chosen;

  const bool slow = (range == 0 && slow_in_range_1) || slow_request;
  if (outC->init) {
    outC->init = kcg_false;
    outC->slow_latch = kcg_false;
  } else {
    // Outlasts the request so that the ramp can run back to base. back_at_base comes from the
    // previous cycle, and slow_release ends the latch without waiting for the ramp; a slow request
    // still present outranks both.
    outC->slow_latch = slow || (outC->slow_latch && !slow_release && !outC->back_at_base);
  }
  // While unlatched the ramp is kept at the base, so the next slow phase starts from the factor in
  // force.
  if (!outC->slow_latch) Ramp1Time_reset(&outC->slow_ramp);
  OffDelay(engine_speed > CREPMotEngOverSpdDecrease, kOverspeedHoldMs, &outC->overspeed_hold);
  // Scales the ramp to the span left up to 100: a base of 70 gives 30, a base of 95 gives the
  // minimum of 10. If the engine overspeeds during a slow request, 0 is passed instead.
  const kcg_real slow_range =
      slow && outC->overspeed_hold.out ? 0.0f : ctl_max_real(kFull - base, kSlowRangeMin);
  Ramp1Time(slow ? kFull : base, CDStereoToTurtelTup, CDStereoToTurtelTdown, slow_range, &outC->slow_ramp);
  outC->factor = outC->slow_latch ? outC->slow_ramp.out : base;
  outC->back_at_base = outC->slow_ramp.out <= base;
  outC->special_active = roll_away || roll_out || overspeed || SpeedLimitInForce(mode, speed_limit) ||
                         outC->slow_latch;
}

void opEPMotHiPressController_init_privDrive_pkEPMot(outC_opEPMotHiPressController_privDrive_pkEPMot *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  Ramp1Time_init(&outC->ramp);
}

void opEPMotHiPressController_reset_privDrive_pkEPMot(outC_opEPMotHiPressController_privDrive_pkEPMot *outC) {
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->ramp);
}

// Raises the factor towards 100 under high pressure, holds it at medium pressure and lets it
// return to the input afterwards. Both reactions need acceleration inside a window whose upper
// limit depends on machine speed.
void opEPMotHiPressController_privDrive_pkEPMot(kcg_real factor, kcg_real machine_speed, kcg_bool block_1,
                                                kcg_real acceleration, kcg_tag_tGearshiftMode mode, kcg_bool block_2,
                                                kcg_bool block_3, kcg_real high_pressure,
                                                outC_opEPMotHiPressController_privDrive_pkEPMot *outC) {
  const kcg_real xs[] = {CRHPCMachAccMaxX1, CRHPCMachAccMaxX2, CRHPCMachAccMaxX3};
  const kcg_real ys[] = {CRHPCMachAccMaxY1, CRHPCMachAccMaxY2, CRHPCMachAccMaxY3};
  const kcg_real ceiling = opCurve_privDrive(machine_speed, xs, ys, 3);
  const bool window = !block_1 && !block_2 && !block_3 && ControlMode(mode) && CRHPCMachAccMin <= acceleration &&
                      acceleration <= ceiling;
  const bool raise = window && high_pressure > CRHPCGearPressIncrease;
  const bool freeze = window && high_pressure > CRHPCGearPressFreeze;

  const bool first = outC->init != 0;
  outC->init = kcg_false;
  // After a reset the stored output and input are stale, so the first cycle puts 0 and the current
  // input in their place.
  const kcg_real previous_out = first ? 0.0f : outC->factor;
  const kcg_real previous_in = first ? factor : outC->previous_input;
  // Once set, the latch stays until the pressure is down and the last output lies within
  // kFreezeBand of the input; dropping it sooner would reset the ramp and make the factor jump.
  outC->freeze_latch = !first && (freeze || (outC->freeze_latch &&
                                            !(ctl_abs_real(previous_out - factor) <= kFreezeBand && !freeze)));
  if (!raise && !outC->freeze_latch) Ramp1Time_reset(&outC->ramp);
  // A frozen factor keeps its last output but still follows an input that rises above it.
  const kcg_real target = raise ? kFull : freeze ? ctl_max_real(previous_out, factor) : factor;
  // With no raise wanted, a rising input is followed without ramp time.
  const kcg_int up = outC->freeze_latch && !raise ? 0 : CDHPCEPMotIncCurrTup;
  // A falling input leaves faster the more it fell.
  const kcg_real range =
      !raise && factor < previous_in ? kFull + ctl_abs_real(factor - previous_in) * CRHPCOffFact : kFull;
  Ramp1Time(target, up, CDHPCEPMotIncCurrTdown, range, &outC->ramp);
  outC->factor = outC->ramp.out;
  outC->raised = outC->factor > factor;
  outC->previous_input = factor;
}

kcg_int opEPMotControlInfluence_privDrive_pkEPMot(kcg_bool in1, kcg_bool in2, kcg_bool in3, kcg_bool in4,
                                                  kcg_bool in5, kcg_bool in6, kcg_bool in7, kcg_bool in8,
                                                  kcg_bool in9) {
  // The codes number the ranks, not the inputs: in6 ranks behind in8 and reports 8, so in6 and in7
  // together give 6. The first input that is on wins.
  const struct {
    kcg_bool on;
    kcg_int code;
  } order[] = {{in1, 1}, {in2, 2}, {in3, 3}, {in4, 4}, {in5, 5}, {in7, 6}, {in8, 7}, {in6, 8}, {in9, 9}};
  for (const auto &o : order) {
    if (o.on) return o.code;
  }
  return 0;
}

}  // extern "C"
