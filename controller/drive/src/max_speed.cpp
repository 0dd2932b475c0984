// Maximum travel speed limitation of the 2+1 drive.
#include "drive/max_speed.h"

#include <cstring>
#include <initializer_list>

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "operators/numeric.h"

namespace {

// A wheel of radius r covers 2 pi r metres per turn, and 60/1000 converts metres per minute to
// km/h. With r = 1 m, 100 rpm gives about 37.7 km/h.
constexpr kcg_real kKmhPerMetreRpm = 0.3769911184308f;  // 0.12 pi: m x rpm -> km/h
constexpr kcg_real kShiftSpeedMax = 45.0f;
constexpr kcg_real kFullFactor = 100.0f;
// Top of the pump scale, meaning no limitation; it is also the range handed to the ramp.
constexpr kcg_real kPumpFree = 1000.0f;
constexpr kcg_real kReferenceShaftRpm = 2490.0f;
constexpr kcg_int kPedalHeldMs = 300;
constexpr kcg_real kFullPedal = 98.0f;


// Flow factor of a gear: the share of the motor's displacement the request needs at its shaft speed.
kcg_real FlowFactor(kcg_real shaft_speed) {
  // If CREpMotVgMax times the shaft speed is twice CREpMotVmaxQMax, the factor is 50. At lower
  // speeds the quotient passes 100 and is clamped to exactly kFullFactor, which the pump
  // limitation later tests for with ==.
  return ctl_clamp_real(kFullFactor * DivSave_mathFunction(CREpMotVmaxQMax, CREpMotVgMax * shaft_speed), 0.0f, kFullFactor);
}

// One gear of the pump limitation: free (1000) unless the motor of that gear is at full flow.
void PumpGear(bool active, bool runs, kcg_real e, kcg_real t, kcg_real share, outC_PIDControl_Regler *controller,
              outC_Ramp1Time *ramp, kcg_real *correction, kcg_real *factor) {
  // The second argument holds the controller at reset while runs is false. Its output of -5 to 5
  // becomes a correction of -500 to 500 on the pump scale.
  PIDControl_Regler(e, !runs, CRVmax_Pump_P, CRVmax_Pump_I, 0.0f, -5.0f, 5.0f, controller);
  *correction = 100.0f * controller->out;
  // t blends from free to share as v nears the request. With share 600, t 0.5 and a correction of
  // -50 the target is 1000 - 200 - 50 = 750.
  const kcg_real target =
      active ? ctl_clamp_real(kPumpFree + t * (share - kPumpFree) + *correction, 0.0f, kPumpFree) : kPumpFree;
  // The ramp is still called after this reset, so factor receives a value in inactive cycles too.
  if (!active) Ramp1Time_reset(ramp);
  // A falling target is ramped with CDVmax_Pump_Rmp so the limit sets in gradually; a rising one
  // has no ramp time.
  Ramp1Time(target, 0, CDVmax_Pump_Rmp, kPumpFree, ramp);
  *factor = ramp->out;
}

}  // namespace

extern "C" {

// Divides speed by the km/h that one shaft turn per minute yields. With a radius of 0.5 m and a
// ratio of 20, 18.85 km/h means 100 rpm at the wheel and 2000 rpm at the shaft.
kcg_real opVelocityToMachSpdRpm_privDrive(kcg_real speed) {
  return DivSave_ValidatedFunctions(
      speed, DivSave_ValidatedFunctions(CRSDCMachWheelRadius * kKmhPerMetreRpm, CRSDCTransmShaft2WheelSpd));
}

// ---- KG motor factors ---------------------------------------------------------------------------------

void opVmaxEPMot_KG_init_privDrive(outC_opVmaxEPMot_KG_privDrive *outC) {
  // Clears the plain outputs as well; it must precede the controller inits or their state would be
  // lost.
  std::memset(outC, 0, sizeof *outC);
  PIDControl_init_Regler(&outC->first_controller);
  PIDControl_init_Regler(&outC->second_controller);
}

void opVmaxEPMot_KG_reset_privDrive(outC_opVmaxEPMot_KG_privDrive *outC) {
  PIDControl_reset_Regler(&outC->first_controller);
  PIDControl_reset_Regler(&outC->second_controller);
}

// Computes both gears each cycle, but a gear's controller runs only in its own mode, 3 for second
// and 0 for first, and near the request at sufficient pedal. Outside that, the gear falls back to
// its flow factor.
void opVmaxEPMot_KG_privDrive(kcg_tag_tGearshiftMode mode, kcg_real v, kcg_real p, kcg_real request, kcg_real,
                              kcg_real n1, kcg_real n2, outC_opVmaxEPMot_KG_privDrive *outC) {
  // Positive while the machine is slower than requested.
  const kcg_real e = request - v;
  outC->first_flow = FlowFactor(n1);
  outC->second_flow = FlowFactor(n2);
  const bool near = p >= CRVmax_Cntrl_AccPdl && e < CRVmax_Cntrl_vDiff;
  PIDControl_Regler(e, !(near && mode == 3), CRVmax_P, CRVmax_I, 0.0f, -5.0f, 5.0f, &outC->second_controller);
  outC->second_correction = 10.0f * outC->second_controller.out;
  PIDControl_Regler(e, !(near && mode == 0), CRVmax_P, CRVmax_I, 0.0f, -5.0f, 5.0f, &outC->first_controller);
  outC->first_correction = 10.0f * outC->first_controller.out;
  // The correction is subtracted, so a positive controller output lowers the factor: a flow of 80
  // with an output of 1.5 gives 80 - 15 = 65.
  outC->first_factor = ctl_clamp_real(outC->first_flow - outC->first_correction, 0.0f, kFullFactor);
  outC->second_factor = ctl_clamp_real(outC->second_flow - outC->second_correction, 0.0f, kFullFactor);
}

// ---- KG pump factors ------------------------------------------------------------------------------------

void opVmaxPump_KG_init_privDrive(outC_opVmaxPump_KG_privDrive *outC) {
  std::memset(outC, 0, sizeof *outC);
  Ramp1Time_init(&outC->first_ramp);
  Ramp1Time_init(&outC->second_ramp);
  PIDControl_init_Regler(&outC->first_controller);
  PIDControl_init_Regler(&outC->second_controller);
  TON_init_ValidatedFunctions(&outC->first_pedal);
  TON_init_ValidatedFunctions(&outC->second_pedal);
}

void opVmaxPump_KG_reset_privDrive(outC_opVmaxPump_KG_privDrive *outC) {
  Ramp1Time_reset(&outC->first_ramp);
  Ramp1Time_reset(&outC->second_ramp);
  PIDControl_reset_Regler(&outC->first_controller);
  PIDControl_reset_Regler(&outC->second_controller);
  TON_reset_ValidatedFunctions(&outC->first_pedal);
  TON_reset_ValidatedFunctions(&outC->second_pedal);
}

// Expects the uncorrected flow factors of the KG motor block. The limit itself depends on active
// alone, while the controller also needs the gear's mode, the held pedal and v within half the
// band.
void opVmaxPump_KG_privDrive(kcg_tag_tGearshiftMode mode, kcg_real request, kcg_real p, kcg_real v, kcg_real n1,
                             kcg_real n2, kcg_bool enable, kcg_real first_flow, kcg_real second_flow,
                             outC_opVmaxPump_KG_privDrive *outC) {
  const kcg_real e = request - v;
  const kcg_real half_band = CRVmax_Cntrl_vDiff * 0.5f;
  const kcg_real a = request - half_band;
  // Position of v in the lower half band, from 0 at a to 1 at the request. For a request of 40 and
  // a CRVmax_Cntrl_vDiff of 4, a is 38 and v = 39 gives 0.5. The equality test avoids a division
  // by zero when the band is 0.
  const kcg_real t = a == request ? 0.0f : (ctl_clamp_real(v, a, request) - a) / (request - a);
  auto share = [](kcg_real n) {
    // Relates the flow a motor at full displacement takes at speed n to what the pump delivers at
    // kReferenceShaftRpm. CRVmax_Pump_Fact is applied after the clamp, and PumpGear clamps the
    // final target once more.
    return ctl_clamp_real(kPumpFree * DivSave_mathFunction(CREpMotVgMax * n / kReferenceShaftRpm, CRPumpVgMax), 0.0f,
                 kPumpFree) *
           CRVmax_Pump_Fact;
  };
  // The pedal must stay pressed for 300 ms before a controller may start, so a brief press has no
  // effect.
  TON_ValidatedFunctions(p >= CRVmax_Cntrl_AccPdl, kPedalHeldMs, &outC->second_pedal);
  TON_ValidatedFunctions(p >= CRVmax_Cntrl_AccPdl, kPedalHeldMs, &outC->first_pedal);
  // A gear's pump is limited only while its motor runs at exactly full flow.
  const bool active2 = second_flow == kFullFactor && enable;
  const bool active1 = first_flow == kFullFactor && enable;
  PumpGear(active2, active2 && e < half_band && outC->second_pedal.out && mode == 3, e, t, share(n2),
           &outC->second_controller, &outC->second_ramp, &outC->second_correction, &outC->second_factor);
  PumpGear(active1, active1 && e < half_band && outC->first_pedal.out && mode == 0, e, t, share(n1),
           &outC->first_controller, &outC->first_ramp, &outC->first_correction, &outC->first_factor);
}

// ---- MG motor factor -----------------------------------------------------------------------------------

void opVmaxEPMot_MG_init_privDrive(outC_opVmaxEPMot_MG_privDrive *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  PIDControl_init_Regler(&outC->controller);
  RisingEdge_init_digital(&outC->enable_rises);
  RisingEdge_init_digital(&outC->settled);
  FallingEdge_init_digital(&outC->enable_falls);
}

void opVmaxEPMot_MG_reset_privDrive(outC_opVmaxEPMot_MG_privDrive *outC) {
  outC->init = kcg_true;
  PIDControl_reset_Regler(&outC->controller);
  RisingEdge_reset_digital(&outC->enable_rises);
  RisingEdge_reset_digital(&outC->settled);
  FallingEdge_reset_digital(&outC->enable_falls);
}

void opVmaxEPMot_MG_privDrive(kcg_real p, kcg_real request, kcg_real v, kcg_bool enable,
                              outC_opVmaxEPMot_MG_privDrive *outC) {
  const kcg_real e = request - v;
  // The controller works only close to the request and at nearly full pedal; elsewhere it is held
  // at reset, so no integral builds up during acceleration.
  const bool runs = enable && p >= kFullPedal && ctl_abs_real(e) < 4.5f && v >= 4.0f;
  PIDControl_Regler(e, !runs, 0.0f, CRVmax_I, 0.0f, -100.0f, 100.0f, &outC->controller);
  // Integral action only, since the proportional gain is 0. Running slower than requested drives
  // the correction negative and lowers the factor: an output of 2 gives -20.
  outC->correction = -10.0f * outC->controller.out;

  const bool first = outC->init != 0;
  outC->init = kcg_false;
  RisingEdge_digital(enable, &outC->enable_rises);
  FallingEdge_digital(enable, &outC->enable_falls);
  // The request is captured when enable rises and kept while it lasts, so curve_factor stays
  // constant during one activation and only the correction moves.
  if (first || outC->enable_falls.out) {
    outC->captured_request = 0.0f;
  } else if (outC->enable_rises.out) {
    outC->captured_request = request;
  }
  outC->curve_factor = Lut1D2Point_ValidatedFunctions(outC->captured_request, CRVmaxCurveMachSpdX1,
                                                      CRVmaxCurveMachSpdX2, CRVmaxCurveFactorY1, CRVmaxCurveFactorY2);
  const kcg_real raw = enable ? outC->curve_factor + outC->correction : 0.0f;

  // Detects that the speed has settled within 0.5 of the request after the correction has taken
  // away at least 10.
  RisingEdge_digital(enable && ctl_abs_real(e) <= 0.5f && outC->correction <= -10.0f, &outC->settled);
  if (outC->settled.out) {
    // The settled value becomes a floor. With a curve factor of 70 and a correction of -15 it is
    // 55, so a later raw value of 50 still yields 55. It lasts until enable falls or the speed
    // settles anew.
    outC->lower_bound = raw;
  } else if (outC->enable_falls.out || first) {
    outC->lower_bound = 0.0f;
  }
  outC->factor = raw >= kFullFactor ? kFullFactor : (raw > outC->lower_bound ? raw : outC->lower_bound);
}

// ---- limitation ---------------------------------------------------------------------------------------------

void opVmax_init_privDrive(outC_opVmax_privDrive *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  opVmaxEPMot_KG_init_privDrive(&outC->kg_motor);
  opVmaxPump_KG_init_privDrive(&outC->kg_pump);
  opVmaxEPMot_MG_init_privDrive(&outC->mg_motor);
  PIDControl_init_Regler(&outC->first_gear_controller);
  for (outC_RisingEdge_digital *r :
       {&outC->shift_rises, &outC->first_gear_rises, &outC->low_request_rises, &outC->band_rises})
    RisingEdge_init_digital(r);
  for (outC_FallingEdge_digital *f : {&outC->switch_falls, &outC->shift_falls, &outC->first_gear_falls})
    FallingEdge_init_digital(f);
}

// latch, low_request and band keep their bits here, but the next cycle masks or clears them
// through init, so none of them carries over.
void opVmax_reset_privDrive(outC_opVmax_privDrive *outC) {
  outC->init = kcg_true;
  opVmaxEPMot_KG_reset_privDrive(&outC->kg_motor);
  opVmaxPump_KG_reset_privDrive(&outC->kg_pump);
  opVmaxEPMot_MG_reset_privDrive(&outC->mg_motor);
  PIDControl_reset_Regler(&outC->first_gear_controller);
  for (outC_RisingEdge_digital *r :
       {&outC->shift_rises, &outC->first_gear_rises, &outC->low_request_rises, &outC->band_rises})
    RisingEdge_reset_digital(r);
  for (outC_FallingEdge_digital *f : {&outC->switch_falls, &outC->shift_falls, &outC->first_gear_falls})
    FallingEdge_reset_digital(f);
}

void opVmax_privDrive(kcg_bool kg_class, kcg_tag_tGearshiftMode mode, kcg_bool switched_on, kcg_real request,
                      kcg_bool, kcg_bool, kcg_real first_gear_hold, kcg_real, kcg_real v, kcg_real p,
                      outC_opVmax_privDrive *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  FallingEdge_digital(switched_on, &outC->switch_falls);
  // A changed request clears the latch for a cycle; 0 and the machine's maximum never set it.
  const bool previous_latch = !first && outC->latch;
  // Taken before low_request is updated further down. g3 clears low_request in the same cycle, so
  // this copy carries the flag into the first cycle of second gear.
  const bool previous_low = !first && outC->low_request;
  // Holds itself until switched_on falls or the request changes. Going from 20 to 25 drops it for
  // one cycle; that also drops g0 and shift, so their captured values are taken afresh once it
  // returns.
  outC->latch = !first &&
                (previous_latch ||
                 (switched_on && CXActDrive2p1 && request != 0.0f && request != CRDCMaxAllowedVelocity)) &&
                !outC->switch_falls.out && request == outC->previous_request;

  const bool g3 = mode == 3 && (outC->latch || previous_low);
  const bool g0 = mode == 0 && outC->latch;
  // Requests from CRGSSpdSwUp + 2 upwards are handled here during mode 6; lower ones set
  // low_request instead.
  const bool shift = mode == 6 && outC->latch && request >= CRGSSpdSwUp + 2.0f;

  RisingEdge_digital(shift, &outC->shift_rises);
  FallingEdge_digital(shift, &outC->shift_falls);
  if (first || outC->shift_falls.out) {
    outC->captured_speed = 0.0f;
  } else if (outC->shift_rises.out) {
    outC->captured_speed = request;
  }
  // Lifted to CRGSSpdSwUp first and capped second, so 45 wins if the two conflict; a captured
  // request of 50 gives 45.
  kcg_real shift_speed = outC->captured_speed < CRGSSpdSwUp ? CRGSSpdSwUp : outC->captured_speed;
  if (shift_speed > kShiftSpeedMax) shift_speed = kShiftSpeedMax;
  outC->shift_speed = shift ? shift_speed : 0.0f;

  // For the KG class a request below the maximum is enough while switched on, without waiting for
  // the latch.
  outC->limiting = (kg_class && switched_on && request < CRDCMaxAllowedVelocity) || shift || g3 || g0;

  // The MG and KG blocks both run whatever the class is, which keeps their state and edges
  // current; the choice between them comes later.
  opVmaxEPMot_MG_privDrive(p, request, v, g3, &outC->mg_motor);
  // Based on the requested speed, not the actual one, so n1 and n2 are the speeds the motors would
  // have at the limit.
  const kcg_real shaft = opVelocityToMachSpdRpm_privDrive(request);
  const kcg_real n1 = shaft * CRClutchG1Transmission;
  const kcg_real n2 = shaft * CRClutchG2Transmission;
  opVmaxEPMot_KG_privDrive(mode, v, p, request, 0.0f, n1, n2, &outC->kg_motor);

  RisingEdge_digital(g0, &outC->first_gear_rises);
  FallingEdge_digital(g0, &outC->first_gear_falls);
  if (first || outC->first_gear_falls.out) {
    // Outside first-gear limiting the factor rests at 100; when g0 rises it is frozen at
    // first_gear_hold until g0 falls.
    outC->captured_first_factor = kFullFactor;
  } else if (outC->first_gear_rises.out) {
    outC->captured_first_factor = first_gear_hold;
  }
  // Runs only in second gear at full pedal, so while g0 holds its output is 0; kept as the
  // machine's root has it.
  PIDControl_Regler(request - v, !(g3 && p >= kFullPedal), 0.0f, CRVmax_I, 0.0f, -100.0f, 100.0f,
                    &outC->first_gear_controller);
  if (kg_class) {
    outC->first_factor = outC->kg_motor.first_factor;
    outC->second_factor = outC->kg_motor.second_factor;
  } else {
    outC->first_factor =
        g0 ? outC->captured_first_factor - 10.0f * outC->first_gear_controller.out : kFullFactor;
    outC->second_factor = outC->mg_motor.factor;
  }

  // Must follow the KG motor block, whose flow factors of this cycle it reads. These are the
  // values before the speed correction, so the controller cannot switch the pump limitation on or
  // off.
  opVmaxPump_KG_privDrive(mode, request, p, v, n1, n2, switched_on, outC->kg_motor.first_flow,
                          outC->kg_motor.second_flow, &outC->kg_pump);
  outC->first_pump = outC->kg_pump.first_factor;
  outC->second_pump = outC->kg_pump.second_factor;
  // Modes other than 3, including 6, use the first-gear value.
  outC->pump_factor = mode == 3 ? outC->second_pump : outC->first_pump;

  // Remembers a shift made with a low request. The flag outlives the latch and is cleared by g3 or
  // by the first cycle.
  RisingEdge_digital(mode == 6 && outC->latch && request < CRGSSpdSwUp + 2.0f, &outC->low_request_rises);
  if (first) {
    outC->low_request = kcg_false;
  } else if (g3) {
    outC->low_request = kcg_false;
  } else if (outC->low_request_rises.out) {
    outC->low_request = kcg_true;
  }
  // Looks at the entry into second gear, either after a low request or with a request near the
  // switching speed: for CRGSSpdSwUp = 20 that is 18 to 24.
  RisingEdge_digital(g3 && (previous_low || (request >= CRGSSpdSwUp - 2.0f && request <= CRGSSpdSwUp + 4.0f)),
                     &outC->band_rises);
  // Set by the edge and then held as long as the latch stands, so a changed request ends it.
  outC->band = !first && (outC->band_rises.out || (outC->band && outC->latch));
  // Written last, because the latch compares against the request of the previous cycle.
  outC->previous_request = request;
}

}  // extern "C"
