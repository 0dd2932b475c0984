// The working equipment's joystick fixing, automatic functions, telescope length, load-moment
// system link, main joystick guard and telescope safety, as steps of the main root's cycle.
#include <initializer_list>

#include "ctl/parameters.h"
#include "ctl_rt/cell_access.h"
#include "ctl_rt/runtime_interface.h"
#include "equipment_automation_steps.h"
#include "raw_io.h"

namespace ctl_root {

RootEquipChangeOutputs EquipChangeIdle() {
  RootEquipChangeOutputs o{};
  o.out1 = kcg_true;
  o.out3 = kcg_true;
  o.out6 = kcg_true;
  return o;
}

void EquipmentAutomationReset(RootEquipmentAutomation& a) {
  a.lms_started = kcg_false;
  for (auto& b : a.fix_button) {
    Start(&b, DispButton_init_Display, DispButton_reset_Display);
  }
  for (outC_DispButton_Display* b : {&a.change_next, &a.change_back, &a.bucket_return_button}) {
    DispButton_init_Display(b);
    DispButton_reset_Display(b);
  }
  a.change = EquipChangeIdle();
  for (auto& b : a.save_button) {
    Start(&b, DispButton_init_Display, DispButton_reset_Display);
  }
  for (auto& b : a.ride_mode_button) {
    Start(&b, DispButton_init_Display, DispButton_reset_Display);
  }
  Start(&a.carry_edge, RisingEdge_init_digital, RisingEdge_reset_digital);
  a.retraction_active = kcg_false;
}

namespace {

kcg_int LmsCell(int cell) { return ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 0, cell)); }

// A mapped consumer of an auxiliary axis: its request and its joystick state.
struct Consumer {
  kcg_real* request;
  kcg_int* state;
};

// The consumers the two auxiliary axes drive in this cycle, as the mapping assigned them.
void AxisConsumers(outC_AddEquipMap_pkSIWEFunctions& m, Consumer* axis_1, Consumer* axis_2) {
  if (CXTeleEnable) {
    *axis_1 = {&m.tele_request, &m.tele_state};
    *axis_2 = m.switched_over ? Consumer{&m.cc4_request, &m.cc4_state} : Consumer{&m.cc3_request, &m.cc3_state};
    return;
  }
  *axis_1 = {&m.cc3_request, &m.cc3_state};
  const bool on_circuit_4 = !CXContrlCirc5Enable || m.switched_over;
  *axis_2 = on_circuit_4 ? Consumer{&m.cc4_request, &m.cc4_state} : Consumer{&m.cc5_request, &m.cc5_state};
}

}  // namespace

// The load-moment system writes its status value and alive counter into the run-time's memory; its
// presence is a digital input. The second source counts as active while its value is not 0, from
// the root's second cycle on. Nothing on this machine blocks the commands.
void LoadMomentSystemLink(RootContext& c) {
  RootEquipmentAutomation& a = c.automation;
  ctl_working_equipment::Records& we = c.we;
  const kcg_int second_value = RawInt(kRawLmsSecondValue);
  const kcg_bool second_active = a.lms_started && second_value != 0;
  a.lms_started = kcg_true;
  a.lms_status = LmsCell(kLmsStatusCell);
  a.lms_alive = LmsCell(kLmsAliveCell);
  VXRConnection(second_active, second_value, RawBool(kRawLmsPresent), a.lms_status, a.lms_alive, kcg_false,
                &we.lms_link);
}

// Joystick fixing on machines that have it: the six display buttons through the button map choose
// a direction of circuits 3, 4 and 5 (on the telescopic machine circuits 3 and 4, the second by the
// shift input); holding the joystick at full deflection then fixes that circuit at 100 %. The
// memory fixing holds the two auxiliary axes' consumers at a stored deflection, the stored values
// kept in retained cells. The lock and the cancel key end every fixing. The mapped requests leave
// as the fixing sets them.
void JoystickFixing(RootContext& c) {
  if (!CXJSEHJoyFixEnable) return;
  RootEquipmentAutomation& a = c.automation;
  ctl_working_equipment::Records& we = c.we;
  kcg_bool pulse[JS_FIX_DIRECTIONS], held[JS_FIX_DIRECTIONS];
  for (int k = 0; k < JS_FIX_DIRECTIONS; ++k) {
    DispButton_Display(c.in.display_key, kDispFixDirection1 + k, &a.fix_button[k]);
    pulse[k] = a.fix_button[k].out;
    held[k] = c.in.display_key == kDispFixDirection1 + k;
  }
  const kcg_bool shift = RawBool(kRawFixKeys);
  kcg_bool* o = a.fix_direction;
  TeleJSFixButtonMap_pkSIWEFunctions(pulse[0], pulse[1], pulse[2], pulse[3], pulse[4], pulse[5], shift, &o[0], &o[1],
                                     &o[2], &o[3], &o[4], &o[5]);
  // The memory's button is debounced over 100 ms, which a one-cycle pulse never passes: it takes the
  // map's sixth output of the buttons as held.
  kcg_bool h[JS_FIX_DIRECTIONS];
  TeleJSFixButtonMap_pkSIWEFunctions(held[0], held[1], held[2], held[3], held[4], held[5], shift, &h[0], &h[1], &h[2],
                                     &h[3], &h[4], &h[5]);
  a.fix_memory_button = h[5];
  const kcg_bool lock = c.we.common.lock;
  a.fix_cancel = RawBool(kRawFixKeys + 1) || lock;
  JSFixPreSelect_pkSIWEFunctions(o, a.fix_cancel, &we.fix_preselect);

  outC_AddEquipMap_pkSIWEFunctions& m = c.we.aux_map;
  Consumer axis_1, axis_2;
  AxisConsumers(m, &axis_1, &axis_2);
  outC_JSFixKGMem_pkSIWEFunctions& mem = we.fix_memory;
  JSFixKGMem_pkSIWEFunctions(*axis_1.request, *axis_2.request, !lock, !lock, a.fix_memory_button, *axis_1.state,
                             *axis_2.state, Stored(c, kSlotFixStored1), Stored(c, kSlotFixStored2), a.fix_cancel, &mem);
  *axis_1.request = mem.request_1;
  *axis_2.request = mem.request_2;
  WritePersisted(c, kSlotFixStored1, mem.stored_1);
  WritePersisted(c, kSlotFixStored2, mem.stored_2);

  const Consumer circuit[3] = {
      {&m.cc3_request, &m.cc3_state}, {&m.cc4_request, &m.cc4_state}, {&m.cc5_request, &m.cc5_state}};
  for (int k = 0; k < 3; ++k) {
    outC_JSFixActivation_pkSIWEFunctions& f = we.fix_circuit[k];
    JSFixActivation_pkSIWEFunctions(*circuit[k].request, *circuit[k].state, we.fix_preselect.latch[2 * k],
                                    we.fix_preselect.latch[2 * k + 1], a.fix_cancel, !lock, &f);
    *circuit[k].request = f.request;
  }
}

// The telescopic machine has no length sensor: the estimate from the indicator switch and the
// telescope request stands for the length, its extension blocked by the load-moment control's
// lift block above 35 degrees of the last cycle. Other machines pass the fully extended length.
void TelescopeLength(RootContext& c) {
  ctl_working_equipment::Records& we = c.we;
  if (!CXTeleEnable) {
    c.in.tele_length = CRWEGeo_Z3_MAX;
    return;
  }
  TeleLength_pkSIWEFunctions(c.in.tele_indicator, c.we.aux_map.tele_request, c.we.lm_deactivation.lift_block_high,
                             &we.tele_length);
  c.in.tele_length = we.tele_length.length;
}

namespace {

// The equipment change on machines with a quick change: two display buttons, a key and the
// machine's change inputs; its state-0 outputs otherwise, the record left as it was.
void EquipmentChange(RootContext& c) {
  RootEquipmentAutomation& a = c.automation;
  ctl_working_equipment::Records& we = c.we;
  if (!CXQuickChangeEnable) {
    a.change = EquipChangeIdle();
    return;
  }
  DispButton_Display(c.in.display_key, kDispEquipChangeNext, &a.change_next);
  DispButton_Display(c.in.display_key, kDispEquipChangeBack, &a.change_back);
  outC_EquipChange_pkSafetyWEAutoFunction& e = we.equip_change;
  EquipChange_pkSafetyWEAutoFunction(RawBool(kRawEquipChange), RawBool(kRawEquipChange + 1), a.change_next.out,
                                     a.change_back.out, RawBool(kRawEquipChange + 2), RawBool(kRawEquipChange + 3), &e);
  a.change = {e.out1, e.out2, e.out3, e.out4, e.out5, e.out6, e.hold};
}

// Position saving from the display: a position is saved at standstill with both angle sensors
// sound, never during the equipment change. The values are this cycle's kinematics: lift cylinder
// position, bucket angle, bucket cylinder position, lift-arm angle, pivot height and the bucket
// cylinder position of the end-position damping. The ride-control mode and the bucket-return
// setting come back as the current values of the next cycle.
void SavePositions(RootContext& c) {
  RootEquipmentAutomation& a = c.automation;
  ctl_working_equipment::Records& we = c.we;
  const RootInputs& in = c.in;
  const kcg_int key = in.display_key;
  inC_SavePositionsEquipDisp_pkSafetyWEAutoFunction s{};
  a.save_permitted =
      in.travel_speed > -0.5f && in.travel_speed < 0.5f && in.lift_sensor_state == 0 && in.bucket_sensor_state == 0;
  for (int k = 0; k < SAVE_POSITION_REQUESTS; ++k) {
    DispButton_Display(key, kDispSavePosition1 + k, &a.save_button[k]);
    s.request[k] = a.save_button[k].out;
    s.permission[k] = a.save_permitted;
  }
  const kcg_real value[SAVE_POSITION_VALUES] = {c.we.geo.LHZ_percent, c.we.geo.SW,   c.we.geo.LKZ_percent,
                                                in.lift_angle,        c.we.geo.HSDP, c.we.geo.LKZ_percent_work};
  for (int k = 0; k < SAVE_POSITION_VALUES; ++k) s.value[k] = value[k];
  for (int k = 0; k < SAVE_POSITION_IDS; ++k) s.id[k] = kSavePositionIds[k];
  for (int k = 0; k < 3; ++k) DispButton_Display(key, kDispRideMode1 + k, &a.ride_mode_button[k]);
  outC_SavePositionsEquipDisp_pkSafetyWEAutoFunction& o = we.save_positions;
  s.ride_mode = o.ride_mode;
  s.ride_b1 = a.ride_mode_button[0].out;
  s.ride_b2 = a.ride_mode_button[1].out;
  s.ride_b3 = a.ride_mode_button[2].out;
  s.bucket_return = o.bucket_return;
  DispButton_Display(key, kDispBucketReturn, &a.bucket_return_button);
  s.bucket_return_key = a.bucket_return_button.out;
  s.enter = key == kDispEnter;
  s.block = a.change.out4;
  s.position_default = 0.0f;
  SavePositionsEquipDisp_pkSafetyWEAutoFunction(&s, &o);
}

// The telescope's retraction before a return to carry, started by the return to carry's switching
// on; a faulty boom angle, basket operation, the lock or the equipment change's hold ends it.
void TelescopeRetraction(RootContext& c) {
  RootEquipmentAutomation& a = c.automation;
  ctl_working_equipment::Records& we = c.we;
  if (!CXTeleEnable) {
    a.retraction_active = kcg_false;
    return;
  }
  RisingEdge_digital(c.we.common.carry_state, &a.carry_edge);
  const outC_AddEquipMap_pkSIWEFunctions& m = c.we.aux_map;
  TeleDnAuto_pkSafetyWEAutoFunction(a.carry_edge.out, c.in.tele_indicator, m.tele_request, m.tele_state,
                                    c.we.common.lock, c.in.lift_sensor_state != 0, c.basket_mode != 0, a.change.out5,
                                    &we.tele_retraction);
  a.retraction_active = we.tele_retraction.active;
}

}  // namespace

void AutomaticFunctions(RootContext& c) {
  EquipmentChange(c);
  SavePositions(c);
  TelescopeRetraction(c);
}

// On the telescopic machine the bucket-up current is limited at the bucket's upper angle and the
// lift currents while the load-moment control blocks the lift (up above 35 degrees, down at or
// below); these act on what leaves after the basket and current safety. The bypass valve follows a
// lowering request unless the load-moment sensing is at fault, the equipment is locked or its own
// output is at fault.
void TelescopeSafety(RootContext& c) {
  RootEquipmentAutomation& a = c.automation;
  for (int i = 0; i < 6; ++i) a.output_state[i] = RawInt(kRawWeOutputStates + 4 * i);
  const kcg_int* s = a.output_state;
  a.output_fault = opSafety_WE_EH_OutputError_pkSafety_WE_EH(s[0], s[1], s[2], s[3], s[4], s[5]);
  a.bypass_output_fault = opEqOKorBlw_pkSafety_WE_AddEq(s[5]);
  opTele_PBPValve_pkSafety_WE_EH(kcg_false, c.in.lift_request, c.lm_error, c.we.common.lock, a.bypass_output_fault,
                                 kcg_false, kcg_false, kcg_false, kcg_false, &c.safety.bypass_valve);
  if (!CXTeleEnable) return;
  c.valve_current[2] = opTeleBuckUpLimit_pkSafety_WE_EH(c.we.geo.SW, c.valve_current[2]);
  opTeleLLMC_Lift_pkSafety_WE_EH(c.valve_current[0], c.valve_current[1], c.we.lm_deactivation.lift_block_high,
                                 c.we.lm_deactivation.lift_block_low, &c.safety.lmc_lift);
  c.valve_current[0] = c.safety.lmc_lift.current_1;
  c.valve_current[1] = c.safety.lmc_lift.current_2;
}

// One ride-control valve: on the machine with electro-hydraulic working equipment opEH's request
// drives it (off while opEH does not run), on the others opAH's valve. The switched outputs pass the
// ride-control safety's distribution, whose second output stays off.
void StoreEquipmentAutomationOutputs(RootContext& c) {
  RootEquipmentAutomation& a = c.automation;
  const outC_opAH& h = c.we.switched;
  a.ride_valve = CXEHEnable ? c.eh_out.ride_control : h.ride_valve;
  kcg_bool* o = a.switched_out;
  opSafety_WE_AH_main_pkSafety_WE_AH(h.g, h.e, h.lift_off, h.ride_selected, a.ride_valve, c.we.common.lock_lamp, &o[0],
                                     &o[1], &o[2], &o[3], &o[4], &o[5], &o[6]);
  // G, E, lift-off, ride control selected, lock lamp; the valve on its own byte.
  const kcg_bool switched[5] = {o[0], o[2], o[3], o[4], o[6]};
  for (int i = 0; i < 5; ++i) ctl_rt::StoreU8(lzs_io_buffer + kRawWeSwitched + i, switched[i] ? 1 : 0);
  ctl_rt::StoreU8(lzs_io_buffer + kRawRideControl, o[5] ? 1 : 0);

  const RootEquipChangeOutputs& e = a.change;
  const kcg_bool change[6] = {e.out1, e.out2, e.out3, e.out4, e.out6, e.hold};
  for (int i = 0; i < 6; ++i) ctl_rt::StoreU8(lzs_io_buffer + kRawEquipChangeOut + i, change[i] ? 1 : 0);
  ctl_rt::StoreU32(lzs_io_buffer + kRawEquipChangeOut + 8, static_cast<uint32_t>(e.out5));
  ctl_rt::StoreU8(lzs_io_buffer + kRawBypassValve, c.safety.bypass_valve.valve_on ? 1 : 0);
  ctl_rt::StoreU8(lzs_io_buffer + kRawWeOutputFault, a.output_fault ? 1 : 0);
}

}  // namespace ctl_root
