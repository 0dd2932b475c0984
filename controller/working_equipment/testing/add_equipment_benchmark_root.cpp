// The additional equipment and the operator's working-equipment functions in the module's benchmark
// build, every instance the machine's root runs: seven single-axis and one four-axis joystick error
// handler, the auxiliary axes' mapping, the fixing buttons, preselection, three fixing activations
// and the fixing with memory, the operator's switches, ride control and switched outputs, the
// equipment change, position saving, the telescope retraction and the three additional circuits
// with the bucket return. Inputs move so that keys are pressed and held, faults come and go,
// saves are confirmed (and write correction values) and returns run to their end.
#include <cstdint>

#include "add_equipment_benchmark_root.h"
#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"
#include "working_equipment/pkAddEquipmentPriv.h"
#include "working_equipment/pkLFD.h"
#include "working_equipment/pkReturnToCarry.h"
#include "working_equipment/pkSafetyWEAutoFunction.h"
#include "working_equipment/records.h"

namespace {

struct AddEquipmentContext {
  uint32_t cycle;
  ctl_working_equipment::Records r;
  inC_opWE_CommonFunctions common_in;
  inC_opAH switched_in;
  inC_SavePositionsEquipDisp_pkSafetyWEAutoFunction save_in;
  inC_opAddEquipment circuits_in;
  kcg_real retained[2];
};

AddEquipmentContext g_add;

float Wave(uint32_t n, uint32_t period, float amplitude) {
  const uint32_t phase = n % period;
  const float x = static_cast<float>(phase) / static_cast<float>(period);
  return amplitude * (x < 0.5f ? 4.0f * x - 1.0f : 3.0f - 4.0f * x);
}

bool Pressed(uint32_t n, uint32_t period, uint32_t length) { return n % period < length; }

}  // namespace

namespace ctl_bench {

void AddEquipmentRootCycle() {
  AddEquipmentContext& c = g_add;
  const uint32_t n = c.cycle++;

  // The joystick axes through their error handlers; a fault every 40 s on some of them.
  kcg_real guarded[7];
  for (int k = 0; k < 7; ++k) {
    const kcg_int state = Pressed(n + 300u * static_cast<uint32_t>(k), 2667, 3) ? 101 : 0;
    JoystickErrorHandler_pkSIWEFunctions(state, Wave(n + 37u * static_cast<uint32_t>(k), 500, 100.0f), &c.r.handler[k]);
    guarded[k] = c.r.handler[k].out;
  }
  const kcg_real four_values[SRC_AXES] = {Wave(n, 300, 100), Wave(n, 410, 80), Wave(n, 520, 60), Wave(n, 630, 40)};
  const kcg_int four_states[SRC_AXES] = {0, Pressed(n, 1000, 2) ? 11 : 0, 0, 0};
  SRCErrorHandler_pkSIWEFunctions(four_values, four_states, &c.r.main_axes);
  AddEquipMap_pkSIWEFunctions(guarded[0], guarded[1], 0, 0, kcg_false, Pressed(n, 700, 10), &c.r.aux_map);

  // Fixing: the buttons pressed in turn, the activations on three axes, the memory on two.
  kcg_bool b[6];
  for (int k = 0; k < 6; ++k) b[k] = (n / 200) % 6 == static_cast<uint32_t>(k) && n % 200 == 0;
  kcg_bool pulses[JS_FIX_DIRECTIONS];
  TeleJSFixButtonMap_pkSIWEFunctions(b[0], b[1], b[2], b[3], b[4], b[5], Pressed(n, 900, 450), &pulses[0], &pulses[1],
                                     &pulses[2], &pulses[3], &pulses[4], &pulses[5]);
  JSFixPreSelect_pkSIWEFunctions(pulses, Pressed(n, 5000, 1), &c.r.fix_preselect);
  for (int k = 0; k < 3; ++k)
    JSFixActivation_pkSIWEFunctions(guarded[2 + k], 0, c.r.fix_preselect.latch[2 * k],
                                    c.r.fix_preselect.latch[2 * k + 1], kcg_false, kcg_true, &c.r.fix_circuit[k]);
  JSFixKGMem_pkSIWEFunctions(guarded[5], Pressed(n, 1300, 600) ? 0.0f : guarded[6], kcg_true, kcg_true,
                             Pressed(n, 400, 20), 0, 0, c.retained[0], c.retained[1], kcg_false, &c.r.fix_memory);
  c.retained[0] = c.r.fix_memory.stored_1;
  c.retained[1] = c.r.fix_memory.stored_2;

  // The operator's switches and the switched outputs.
  inC_opWE_CommonFunctions& ci = c.common_in;
  ci.enable_key = !Pressed(n, 3000, 200);
  ci.ride_key = Pressed(n, 800, n % 1600 < 800 ? 40 : 200);
  ci.lock_key = Pressed(n + 100, 1500, 20);
  ci.lock_hold = Pressed(n + 500, 4000, 200);
  ci.lock_l35 = Pressed(n + 50, 2000, 300);
  ci.special_key = Pressed(n, 9000, 800);
  ci.lift_off_key = Pressed(n + 30, 600, 20);
  ci.g_key = Pressed(n + 60, 600, 20);
  ci.e_key = Pressed(n + 90, 600, 20);
  ci.carry_key = Pressed(n + 120, 600, 20);
  ci.lift_off_level = Pressed(n, 1100, 300);
  ci.ride_forward_on = Pressed(n, 6000, 100) ? 5.2f : 10.0f;
  opWE_CommonFunctions(&ci, &c.r.common);
  inC_opAH& ai = c.switched_in;
  ai.locked = c.r.common.lock;
  ai.g_state = c.r.common.g_state;
  ai.g_release = kcg_true;
  ai.monitored_key = Pressed(n, 1200, 5);
  ai.e_state = c.r.common.e_state;
  ai.lift_off_state = c.r.common.lift_off_state;
  ai.lift_off_release = kcg_true;
  ai.e_release = ci.lock_key;
  ai.ride_active = c.r.common.ride_active;
  ai.travel_speed = Wave(n, 3000, 25.0f);
  ai.ride_mode = c.r.common.ride_mode[0];
  opAH(&ai, &c.r.switched);

  // Equipment change, saving positions (a confirmed save every 20 s), telescope retraction.
  EquipChange_pkSafetyWEAutoFunction(kcg_true, Pressed(n, 2500, 300), n % 1000 == 500, n % 1000 == 0,
                                     Pressed(n + 200, 1000, 5), Pressed(n, 3100, 50), &c.r.equip_change);
  inC_SavePositionsEquipDisp_pkSafetyWEAutoFunction& si = c.save_in;
  for (int k = 0; k < SAVE_POSITION_REQUESTS; ++k) {
    si.request[k] = n % 1333 == static_cast<uint32_t>(k) * 200u;
    si.permission[k] = kcg_true;
  }
  for (int k = 0; k < SAVE_POSITION_VALUES; ++k) si.value[k] = Wave(n + static_cast<uint32_t>(k), 700, 50);
  si.enter = n % 1333 == 100 || n % 1333 == 310;
  si.bucket_return_key = n % 1333 == 700;
  si.block = c.r.equip_change.out4;
  SavePositionsEquipDisp_pkSafetyWEAutoFunction(&si, &c.r.save_positions);
  TeleDnAuto_pkSafetyWEAutoFunction(c.r.common.carry_state, Pressed(n, 2000, 100), c.r.aux_map.tele_request, 0,
                                    kcg_false, kcg_false, kcg_false, 0, &c.r.tele_retraction);

  // The three circuits with the bucket return held for 5 s every 12 s.
  inC_opAddEquipment& ei = c.circuits_in;
  ei.block = c.r.common.lock;
  ei.request[0] = c.r.aux_map.cc3_request;
  ei.request[1] = c.r.aux_map.cc4_request;
  ei.request[2] = c.r.fix_circuit[0].request;
  ei.return_request = Pressed(n, 800, 333);
  ei.engine_speed = 700.0f + static_cast<float>(n % 1500);
  ei.lift_request = guarded[2];
  ei.bucket_request = guarded[3];
  ei.angle_1 = 60.0f + Wave(n, 900, 20);
  ei.angle_2 = 10.0f;
  ei.limit_1[0] = Pressed(n, 1000, 100);
  opAddEquipment(&ei, &c.r.circuits);
}

void AddEquipmentRootReset() {
  AddEquipmentContext& c = g_add;
  c.cycle = 0;
  c.retained[0] = c.retained[1] = 0.0f;
  ctl_working_equipment::Start(c.r);
  c.common_in = inC_opWE_CommonFunctions{};
  c.common_in.ride_forward_on = c.common_in.ride_backward_on = 10.0f;
  c.common_in.ride_forward_off = c.common_in.ride_backward_off = 5.0f;
  c.switched_in = inC_opAH{};
  c.save_in = inC_SavePositionsEquipDisp_pkSafetyWEAutoFunction{};
  const kcg_int ids[SAVE_POSITION_IDS] = {2017, 2015, 2016, 1949, 1991, 1990, 1988, 1955};
  for (int k = 0; k < SAVE_POSITION_IDS; ++k) c.save_in.id[k] = ids[k];
  c.circuits_in = inC_opAddEquipment{};
  for (int k = 0; k < ADD_EQUIP_CIRCUITS; ++k) {
    c.circuits_in.speed_factor_a[k] = c.circuits_in.speed_factor_b[k] = 1.0f;
    c.circuits_in.limit_2[k] = kcg_true;
  }
  c.circuits_in.length = 1000.0f;
  c.circuits_in.limit = 40.0f;
}

}  // namespace ctl_bench
