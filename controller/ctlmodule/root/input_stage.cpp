// The main root's input guards: the raw image's real readings and the joystick axes' consumers.
#include "input_stage.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "ctl/parameters.h"
#include "ctl_rt/cell_access.h"
#include "ctl_rt/runtime_interface.h"
#include "raw_io.h"

namespace ctl_root {

// Turns the raw operator inputs into values that later steps can compute with, in three stages
// that share the guard record and the working-equipment records. GuardRawInputs replaces
// non-finite readings in place and notes which ones were bad. Joysticks then turns those notes
// into axis states, runs the error handlers and overwrites the lift and bucket requests with those
// of the joystick in use. GuardAxisConsumers finally filters the mapped circuit requests, so it
// has to follow the mapping made in Joysticks.
void InputGuardReset(RootInputGuard& g) { std::memset(&g, 0, sizeof g); }

void GuardRawInputs(outC_QTXIntegration_Toplevel& c) {
  RootInputs& in = c.in;
  RootInputGuard& g = c.input_guard;
  // The position in this table is the GuardedInput value: an entry out of order would restore
  // another sensor's last reading and set that sensor's fault bit.
  kcg_real* const measured[kInAnalog0] = {&in.lift_piston,
                                          &in.lift_rod,
                                          &in.tilt_1,
                                          &in.tilt_2,
                                          &in.tele_length,
                                          &in.comp_piston,
                                          &in.comp_rod,
                                          &in.engine_speed,
                                          &in.travel_speed,
                                          &in.supply_voltage,
                                          &in.brake_request,
                                          &in.fuel_level,
                                          &in.drive_pressure,
                                          &in.charge_air_temp,
                                          &in.hydraulic_oil_temp,
                                          &in.coolant_temp,
                                          &in.outside_temp,
                                          &in.drive_high_pressure,
                                          &in.motor_speed,
                                          &in.engine_high_pressure};
  // Cleared every cycle, so a fault bit lasts only as long as the bad reading, while the kept
  // values carry over.
  g.faulty = 0;
  for (int i = 0; i < kGuardedInputs; ++i) {
    kcg_real* value = i < kInAnalog0 ? measured[i] : &in.analog[i - kInAnalog0];
    // A NaN in tele_length (index 4) sets bit 0x10, which InputFaulty tests later; the highest
    // index, 30, still fits the 32-bit word.
    if (GuardReading(value, &g.last[i])) g.faulty |= 1u << i;
  }
  // A joystick axis has no last value worth keeping: it stands at neutral while it is not a number.
  kcg_real* const axis[kGuardedAxes] = {&in.lift_request, &in.bucket_request, &in.aux_axis[0], &in.aux_axis[1]};
  for (int k = 0; k < kGuardedAxes; ++k) {
    // The flag must be taken before the value is zeroed, since 0 would pass as a sound reading.
    g.axis_faulty[k] = !std::isfinite(*axis[k]);
    if (g.axis_faulty[k]) *axis[k] = 0.0f;
  }
  // A reported code other than 0 is kept; 0 with a non-finite value becomes 101. Joysticks takes
  // these two states from here, but forms those of lift and bucket itself.
  for (int k = 0; k < 2; ++k)
    in.aux_axis_state[k] = AxisState(g, static_cast<GuardedAxis>(kAxisAux1 + k), in.aux_axis_state[k]);
  // The driver's drive commands, likewise: at rest while not a number.
  for (kcg_real* command : {&in.pedal, &in.inch_pedal, &in.hand_inch, &in.speed_request})
    if (!std::isfinite(*command)) *command = 0.0f;
}

namespace {

// One axis through its single-axis handler: the guarded request.
kcg_real Guarded(ctl_working_equipment::Records& a, AxisHandler k, kcg_int state, kcg_real value) {
  // Each handler index has its own record, so a fault held on one axis does not block another.
  JoystickErrorHandler_pkSIWEFunctions(state, value, &a.handler[k]);
  return a.handler[k].out;
}

}  // namespace

void Joysticks(outC_QTXIntegration_Toplevel& c) {
  RootInputs& in = c.in;
  const RootInputGuard& g = c.input_guard;
  outC_SRCErrorHandler_pkSIWEFunctions& main = c.we.main_axes;
  // Copied before the requests are overwritten below, so the handler works on the main joystick's
  // own axes.
  const kcg_real value[SRC_AXES] = {in.lift_request, in.bucket_request, in.aux_axis[0], in.aux_axis[1]};
  const kcg_int state[SRC_AXES] = {AxisState(g, kAxisLift, RawInt(kRawMainAxisStates)),
                                   AxisState(g, kAxisBucket, RawInt(kRawMainAxisStates + 4)), in.aux_axis_state[0],
                                   in.aux_axis_state[1]};
  SRCErrorHandler_pkSIWEFunctions(value, state, &main);

  ctl_working_equipment::Records& a = c.we;
  outC_JSRR_pkSIWE& alt = a.alternative;
  constexpr size_t kMini = kRawAltJoystick + 12, kKeys = kRawAltJoystick + 28;
  JSRR_pkSIWE(RawReal(kRawAltJoystick), RawReal(kRawAltJoystick + 4), RawInt(kRawAltJoystick + 8), RawReal(kMini),
              RawReal(kMini + 4), RawReal(kMini + 8), RawReal(kMini + 12), RawBool(kKeys), RawBool(kKeys + 1),
              CXJSEHUseJSAlt, RawBool(kKeys + 2), RawInt(kRawAltJoystick + 32), &alt);
  // All four handlers run whichever joystick is selected, so their state keeps following the axes.
  const kcg_real x = Guarded(a, kHandlerAltX, alt.x_status, alt.x_request);
  const kcg_real y = Guarded(a, kHandlerAltY, alt.y_status, alt.y_request);
  const kcg_real mini_1 = Guarded(a, kHandlerMini1, alt.mini_status_1, alt.mini_request_1);
  const kcg_real mini_2 = Guarded(a, kHandlerMini2, alt.mini_status_2, alt.mini_request_2);

  // The joystick in use: its fore-and-aft axis lifts, its side axis tilts the bucket.
  in.lift_request = CXJSEHUseJSAlt ? y : main.value[0];
  in.bucket_request = CXJSEHUseJSAlt ? x : main.value[1];
  // The mini-joystick counts only together with the alternative joystick; its own switch alone
  // leaves the auxiliary axes on the main one.
  const bool mini = CXJSEHUseJSAlt && CXJSEHUseJSMini;
  const kcg_real aux[2] = {mini ? mini_1 : main.value[2], mini ? mini_2 : main.value[3]};
  // Chosen by the same condition as the values, so a request is not paired with the other
  // joystick's state.
  const kcg_int aux_state[2] = {mini ? alt.mini_status_1 : main.state[2], mini ? alt.mini_status_2 : main.state[3]};
  AddEquipMap_pkSIWEFunctions(aux[0], aux[1], aux_state[0], aux_state[1], kcg_false, in.switch_over_button,
                              &c.we.aux_map);
}

void GuardAxisConsumers(outC_QTXIntegration_Toplevel& c) {
  outC_AddEquipMap_pkSIWEFunctions& m = c.we.aux_map;
  const struct {
    AxisHandler handler;
    kcg_real* request;
    kcg_int state;
  } circuit[3] = {{kHandlerCircuit3, &m.cc3_request, m.cc3_state},
                  {kHandlerCircuit4, &m.cc4_request, m.cc4_state},
                  {kHandlerCircuit5, &m.cc5_request, m.cc5_state}};
  // Written back into the mapping record, where AdditionalEquipment picks the requests up later in
  // the cycle; the states stay as mapped and switch a circuit off when not 0.
  for (const auto& k : circuit) *k.request = Guarded(c.we, k.handler, k.state, *k.request);
}

}  // namespace ctl_root
