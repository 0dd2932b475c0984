// Cab climate control.
//
// Three control states: start-up (2) while the unit reports 126, then display control (1) or basic
// control (0), switched by the display-control request. In states 0 and 1 a dispatcher substate
// (4) picks the substate that handles the working mode; a substate the dispatcher picked stays
// selected for one more cycle, then the dispatcher looks again. Each cycle first decides the fan
// step, the distribution selections and toggle 4 (first half), then the temperature step, and then
// the mode request flags, lamps and set values (second half).
#include "climate/opAirCond.h"

#include "ctl/parameters.h"
#include "operators/numeric.h"
#include "operators/vectors.h"

namespace {

// Indexed by fan step 0 to 6. The same table gives the speed for a step and turns the measured
// speed back into a step, so a changed entry affects both directions.
constexpr kcg_real kStandardFanSpeeds[AIRCOND_FAN_STEPS] = {0, 11, 30, 50, 60, 68, 90};
// Manual heating output for temperature steps 0 to 12. Konvekta's extra step -1 has no entry here;
// ManualTable answers it with 0.
constexpr kcg_real kTempManu[13] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 100};
constexpr kcg_real kTempManuKonvekta[13] = {0, 9, 18, 27, 37, 47, 56, 65, 73, 80, 86, 91, 100};
constexpr kcg_int kMaxTempStep = 12;


// A fed-back fan step moved by one and clamped to 0..6 (or 1..6): the stored value comes from
// retain memory, so any int, and the step must not overflow.
kcg_int FanStepPlus(kcg_int step, kcg_int delta, kcg_int lo) { return ctl_clamp_int(ctl_clamp_int(step, -1, 7) + delta, lo, 6); }

// Requests of HandleMode_pkHelpAirCond, by the mode they ask for.
enum Request { kOff, kMode1, kMode2, kMode3, kMode7, kMode4, kMode8, kMode5, kMode9, kMode126 };

// Key results of one cycle, copied from the key operators so that both halves of the cycle judge
// the same presses.
struct Pulses {
  bool temp_up, temp_down, fan_up, fan_down, defrost, toggle4, toggle4_held, ac, automatic;
  bool dist[3];
  bool Fan() const { return fan_up || fan_down; }
  bool Flap() const { return dist[0] || dist[1] || dist[2]; }
};

// The first half's result.
struct FirstHalf {
  // Hold and Set fill this struct by position, so the field order matters to them. They leave out
  // the last field, which then stays false until a defrost substate sets it.
  kcg_int fan_step;
  bool dist[3];
  bool toggle4;
  bool defrost_heat = false;
};

// The selections as they were handed in for this cycle, before any key is applied.
struct Fed {
  kcg_int fan_step;
  bool dist[3];
  bool toggle4;
};

// Passes the fan step through without clamping, unlike the paths that go through FanStepPlus.
FirstHalf Hold(const Fed &in) { return {in.fan_step, {in.dist[0], in.dist[1], in.dist[2]}, in.toggle4}; }

// Up wins when both keys are pressed. Without a key the step is still clamped: a stored 9 becomes
// 7, then 6.
kcg_int Stepped(const Fed &in, const Pulses &k) {
  return FanStepPlus(in.fan_step, k.fan_up ? 1 : (k.fan_down ? -1 : 0), 0);
}

// Used by the manual substates: each inequality flips a selection when its key pulse is set and
// keeps it otherwise.
FirstHalf Toggle(const Fed &in, const Pulses &k, bool konvekta) {
  FirstHalf r;
  r.fan_step = Stepped(in, k);
  r.dist[0] = in.dist[0] != k.dist[0];
  // The Konvekta unit's one flap: clearing selection 1 selects 2.
  r.dist[1] = (in.dist[1] != k.dist[1]) || (konvekta && !r.dist[0]);
  r.dist[2] = in.dist[2] != k.dist[2];
  r.toggle4 = in.toggle4 != k.toggle4;
  return r;
}

// A flap key sets its selection, never clears it.
FirstHalf Set(const Fed &in, const Pulses &k, kcg_int fan_step, bool toggle4) {
  // The caller supplies the fan step and toggle 4, because the substates that use this differ in
  // how they treat both.
  return {fan_step, {in.dist[0] || k.dist[0], in.dist[1] || k.dist[1], in.dist[2] || k.dist[2]}, toggle4};
}

// Translates the working mode into a display substate. Mode 10 is looked up in unit_mode, not in
// mode, because mode holds the stored request while heat demand or the door override is in force.
kcg_int DispatchDisplay(kcg_int mode, kcg_int unit_mode) {
  switch (mode) {
    case 0: return 0;
    case 4: return 5;
    case 7: return 1;
    case 8: return 2;
    case 5: return 6;
    case 9: return 3;
    default: return unit_mode == 10 ? 7 : AIRCOND_DISPATCH;
  }
}

// Mode 1 has a substate only without ac_force. A mode without a substate yields the dispatcher's
// own number, for which the selections are held and mode 0 is requested.
kcg_int DispatchBasic(kcg_int mode, bool ac_force) {
  if (mode == 0) return 0;
  if (mode == 1 && !ac_force) return 1;
  if (mode == 2) return 2;
  if (mode == 9 || mode == 3) return 3;
  if (mode == 10) return 5;
  return AIRCOND_DISPATCH;
}

// Substate selection of a control state: the dispatcher on entry or when no substate was fired in
// the previous cycle; the next cycle keeps a substate only when the dispatcher fired it now.
kcg_int SelectSubstate(kcg_bool *entry, kcg_int *stored, kcg_int picked) {
  // On entry the stored substate is ignored, since it may date from an earlier stay in this
  // control state.
  const kcg_int selected = *entry ? AIRCOND_DISPATCH : *stored;
  *entry = kcg_false;
  // Example: the dispatcher picks 5 and stores it; the next cycle returns 5 whatever was picked
  // now and stores the dispatcher; the cycle after that looks at the mode again. A mode change can
  // therefore be taken up one cycle late.
  if (selected != AIRCOND_DISPATCH) {
    *stored = AIRCOND_DISPATCH;
    return selected;
  }
  *stored = picked;
  return picked;
}

// The range check comes before the table access because Konvekta's lowest step is -1.
kcg_real ManualTable(kcg_int step, bool konvekta) {
  if (step < 0 || step > kMaxTempStep) return 0.0f;
  return konvekta ? kTempManuKonvekta[step] : kTempManu[step];
}

kcg_real Smaller(kcg_real a, kcg_real b) { return a < b ? a : b; }

}  // namespace

extern "C" {

// Gives each output and each nested operator a defined start. Many flags begin as true, but those
// that carry history are masked by init or the entry flags, so the first cycle does not act on
// them.
void opAirCond_init(outC_opAirCond *outC) {
  outC->mode_request = outC->previous_mode = outC->fan_step = outC->temp_step = 0;
  outC->ac_toggle = kcg_true;
  for (auto &d : outC->dist) d = kcg_true;
  outC->toggle4 = outC->engine_running = outC->condenser_fan = outC->dust_filter_fan = kcg_true;
  outC->spare_bool_1 = outC->standard_unit = outC->toggle4_standard = outC->spare_bool_2 = kcg_true;
  outC->condenser_fan_fitted = outC->spare_bool_3 = outC->condenser_fan_standard = kcg_true;
  outC->temp_set = outC->fan_speed_set = outC->scr_reference = outC->spare_real_1 = 0.0f;
  for (auto &v : outC->dist_set) v = 0.0f;
  outC->spare_real_2 = outC->toggle4_set = 0.0f;
  outC->forced_mode = outC->spare_int_1 = outC->spare_int_2 = 0;
  outC->power_dry = kcg_true;
  for (auto &v : outC->flap_leds) v = 0;
  for (auto &v : outC->mode_leds) v = 0;
  outC->temp_leds[0] = outC->temp_leds[1] = outC->fan_leds[0] = outC->fan_leds[1] = 0;
  outC->toggle4_key_lamp = kcg_true;
  outC->outside_temp = 0.0f;
  outC->display_active = outC->ac_indicator = outC->not_defrost = outC->display_running = kcg_true;
  outC->auto_lamp = outC->konvekta_feedback = kcg_true;
  outC->temp_display = 0.0f;
  outC->temp_at_min = outC->temp_at_max = kcg_true;
  outC->fan_led_step = 0;
  for (auto &l : outC->dist_lamps) l = kcg_true;
  outC->toggle4_lamp = outC->defrost_lamp = outC->any_key = kcg_true;
  outC->outside_filtered = 0.0f;
  outC->outside_valid = kcg_true;
  outC->pass_through = 0.0f;
  outC->aux_heater_standard = outC->switch_enabled = kcg_true;
  // With init set the next cycle runs start-up whatever next_state holds; the entry flags make
  // both control states begin with their dispatcher.
  outC->init = outC->entry_1 = outC->entry_0 = kcg_true;
  outC->defrost_latch = outC->aux_pulse_previous = kcg_true;
  outC->sub_0 = outC->sub_1 = AIRCOND_DISPATCH;
  outC->next_state = AIRCOND_STARTUP;
  outC->next_entry = kcg_true;
  outC->waiting_outside = outC->outside_not_zero = kcg_true;
  _ACOffDelay_init_pkHelpAirCond(&outC->condenser_delay);
  ErrorHandling_init_pkHelpAirCond(&outC->errors);
  PT1FilterInit_init_pkHelpAirCond(&outC->outside_filter);
  HandleMode_init_pkHelpAirCond(&outC->handle_mode);
  DispButtonwithOn1_init_Display(&outC->toggle4_held);
  DispButton1_init_Display(&outC->defrost_key);
  ModeFeedbLEDs_init_pkHelpAirCond(&outC->mode_feedback);
  CalcFlapFeedbValues_init_pkHelpAirCond(&outC->flap_feedback);
  _ACOnDelay_init_pkHelpAirCond(&outC->aux_pulses);
  RisingEdge_init_digital(&outC->defrost_heat_edge);
  DispButton1_init_Display(&outC->toggle4_key);
  DispButton1_init_Display(&outC->ac_key);
  DispButtonwithHold1_init_Display(&outC->temp_up_key);
  DispButtonwithHold1_init_Display(&outC->temp_down_key);
  DispButton1_init_Display(&outC->auto_key);
  DispButton1_init_Display(&outC->dist3_key);
  DispButton1_init_Display(&outC->dist2_key);
  DispButton1_init_Display(&outC->dist1_key);
  DispButtonwithHold1_init_Display(&outC->fan_down_key);
  DispButtonwithHold1_init_Display(&outC->fan_up_key);
  AuxiliaryHeatProt_init_pkHelpAirCond(&outC->aux_protection);
  ModeSelect_init_pkHelpAirCond(&outC->mode_select);
}

// Leaves outputs and stored states as they are: init masks next_state, defrost_latch,
// aux_pulse_previous and temp_at_max, and the entry flags mask sub_0 and sub_1. An operator with
// memory that is added to the struct needs its reset here as well, or its old history would
// survive.
void opAirCond_reset(outC_opAirCond *outC) {
  outC->init = outC->entry_1 = outC->entry_0 = kcg_true;
  _ACOffDelay_reset_pkHelpAirCond(&outC->condenser_delay);
  ErrorHandling_reset_pkHelpAirCond(&outC->errors);
  PT1FilterInit_reset_pkHelpAirCond(&outC->outside_filter);
  HandleMode_reset_pkHelpAirCond(&outC->handle_mode);
  DispButtonwithOn1_reset_Display(&outC->toggle4_held);
  DispButton1_reset_Display(&outC->defrost_key);
  ModeFeedbLEDs_reset_pkHelpAirCond(&outC->mode_feedback);
  CalcFlapFeedbValues_reset_pkHelpAirCond(&outC->flap_feedback);
  _ACOnDelay_reset_pkHelpAirCond(&outC->aux_pulses);
  RisingEdge_reset_digital(&outC->defrost_heat_edge);
  DispButton1_reset_Display(&outC->toggle4_key);
  DispButton1_reset_Display(&outC->ac_key);
  DispButtonwithHold1_reset_Display(&outC->temp_up_key);
  DispButtonwithHold1_reset_Display(&outC->temp_down_key);
  DispButton1_reset_Display(&outC->auto_key);
  DispButton1_reset_Display(&outC->dist3_key);
  DispButton1_reset_Display(&outC->dist2_key);
  DispButton1_reset_Display(&outC->dist1_key);
  DispButtonwithHold1_reset_Display(&outC->fan_down_key);
  DispButtonwithHold1_reset_Display(&outC->fan_up_key);
  AuxiliaryHeatProt_reset_pkHelpAirCond(&outC->aux_protection);
  ModeSelect_reset_pkHelpAirCond(&outC->mode_select);
}

// One control cycle. The mode request, A/C toggle, steps and selections are not remembered inside:
// their new values are computed from the parameters, so the caller has to hand back the previous
// cycle's outputs. Without that a key press would last one cycle. Several outputs use the
// parameters and others the new values, which makes some of them follow a key one cycle later.
void opAirCond(kcg_int mode_request, kcg_int previous_mode, kcg_bool ac_toggle, kcg_int fan_step, kcg_int temp_step,
               kcg_bool dist_1, kcg_bool dist_2, kcg_bool dist_3, kcg_bool toggle4, kcg_bool module_fault,
               kcg_bool toggle4_status_1, kcg_bool compressor_running, kcg_bool /*unused_13*/,
               kcg_bool availability_2, kcg_bool ac_force, kcg_bool aux_heater_running, kcg_bool toggle4_status_2,
               kcg_bool /*unused_18*/, kcg_bool door_open, kcg_real pass_through, kcg_real actual_fan_speed,
               kcg_real outside_temp, kcg_real /*unused_23*/, kcg_real /*unused_24*/, kcg_real aux_watch_temp,
               kcg_real flap_1, kcg_real flap_2, kcg_real flap_3, kcg_real /*unused_29*/, kcg_real toggle4_flap,
               kcg_int unit_mode, kcg_bool kb_temp_up, kcg_bool kb_temp_down, kcg_bool kb_fan_up,
               kcg_bool kb_fan_down, kcg_bool kb_defrost, kcg_bool kb_toggle4, kcg_bool kb_ac, kcg_bool kb_auto,
               kcg_bool kb_dist_1, kcg_bool kb_dist_3, kcg_bool kb_dist_2, kcg_bool engine_running,
               kcg_real scr_reference, kcg_bool scr_defrosting, kcg_int display_key, kcg_bool display_switch_key,
               kcg_bool display_at_start, kcg_bool extra_ac_force, kcg_bool aux_protection_enabled,
               kcg_real aux_protection_threshold, kcg_bool konvekta_in, kcg_real scr_threshold,
               kcg_real scr_ramp_low, kcg_real scr_ramp_high, kcg_real scr_share_low, outC_opAirCond *outC) {
  // Read once up front, because init is cleared halfway through while later steps still need to
  // know that this is the first cycle.
  const bool first = outC->init != 0;
  const bool konvekta = CXACSysKonvekta != 0;

  // Start of the cycle: pass-through and constant outputs.
  outC->pass_through = pass_through;
  outC->outside_temp = outside_temp;
  outC->scr_reference = scr_reference;
  outC->engine_running = engine_running;
  outC->spare_bool_1 = outC->spare_bool_2 = outC->spare_bool_3 = kcg_false;
  outC->spare_real_1 = outC->spare_real_2 = 0.0f;
  outC->spare_int_1 = outC->spare_int_2 = 0;

  // Has to run before the control state is chosen, since its request decides between display and
  // basic control.
  ModeSelect_pkHelpAirCond(module_fault, availability_2, display_switch_key, display_at_start, extra_ac_force,
                           &outC->mode_select);
  const bool requested = outC->mode_select.request != 0;
  outC->switch_enabled = outC->mode_select.switch_enabled;

  // Control state: strong transitions of the state selected at the end of the previous cycle.
  const kcg_int selected = first ? AIRCOND_STARTUP : outC->next_state;
  const bool selected_entry = first ? false : outC->next_entry != 0;
  kcg_int state = selected;
  // The change takes effect in this same cycle. Setting the entry flag makes the new state
  // dispatch on the current mode instead of continuing with an old substate.
  if (selected == AIRCOND_BASIC && requested) {
    state = AIRCOND_DISPLAY;
    outC->entry_1 = kcg_true;
  } else if (selected == AIRCOND_DISPLAY && !requested) {
    state = AIRCOND_BASIC;
    outC->entry_0 = kcg_true;
  } else if (selected == AIRCOND_DISPLAY && selected_entry) {
    outC->entry_1 = kcg_true;
  }

  kcg_bool scr_demand;
  kcg_real scr_limit;
  SCRisDefrosting_pkHelpAirCond(scr_defrosting, scr_reference, scr_threshold, scr_ramp_low, scr_ramp_high,
                                scr_share_low, &scr_demand, &scr_limit);

  // Both stay false for Konvekta, so neither heat demand nor the temperature step can be driven by
  // the auxiliary heater there.
  bool aux_latch = false, aux_heating = false;
  if (!konvekta) {
    // temp_at_max is the previous cycle's value: this cycle's step is worked out further down and
    // itself depends on the heating result from here.
    AuxiliaryHeatProt_pkHelpAirCond(aux_watch_temp, aux_heater_running, first ? kcg_false : outC->temp_at_max,
                                    aux_protection_enabled, aux_protection_threshold, &outC->aux_protection);
    aux_latch = outC->aux_protection.latch != 0;
    aux_heating = outC->aux_protection.heating != 0;
    outC->aux_heater_standard = aux_heater_running;
  } else {
    outC->aux_heater_standard = kcg_false;
  }

  // Either source forces mode 2 in HandleMode, and it wins over the door override, which forces 0.
  const bool heat_demand = scr_demand || aux_latch;
  const bool door_override = door_open && CXACOffWhenDoorOpen;
  // While a mode is forced, the unit's reported mode need not be the driver's choice. With request
  // 7 and heat demand the unit is sent 2, but substates and lamps go on working with 7.
  const kcg_int working = heat_demand || door_override ? mode_request : unit_mode;

  // Every key operator, every cycle.
  Pulses k;
  // The key operators keep their own state, so they run in each control state; which presses count
  // is decided later by the substate.
  DispButtonwithHold1_Display(display_key, kb_temp_up, AIRCOND_KEY_TEMP_UP, AIRCOND_REPEAT_MS, &outC->temp_up_key);
  DispButtonwithHold1_Display(display_key, kb_temp_down, AIRCOND_KEY_TEMP_DOWN, AIRCOND_REPEAT_MS,
                              &outC->temp_down_key);
  DispButtonwithHold1_Display(display_key, kb_fan_up, AIRCOND_KEY_FAN_UP, AIRCOND_REPEAT_MS, &outC->fan_up_key);
  DispButtonwithHold1_Display(display_key, kb_fan_down, AIRCOND_KEY_FAN_DOWN, AIRCOND_REPEAT_MS, &outC->fan_down_key);
  DispButton1_Display(display_key, kb_defrost, AIRCOND_KEY_DEFROST, &outC->defrost_key);
  DispButton1_Display(display_key, kb_toggle4, AIRCOND_KEY_TOGGLE4, &outC->toggle4_key);
  // The same key feeds two operators: toggle4_key gives the normal press, this one the long hold
  // that requests mode 126.
  DispButtonwithOn1_Display(display_key, kb_toggle4, AIRCOND_KEY_TOGGLE4, AIRCOND_TOGGLE4_HOLD_MS,
                            &outC->toggle4_held);
  DispButton1_Display(display_key, kb_ac, AIRCOND_KEY_AC, &outC->ac_key);
  DispButton1_Display(display_key, kb_auto, AIRCOND_KEY_AUTO, &outC->auto_key);
  DispButton1_Display(display_key, kb_dist_1, AIRCOND_KEY_DIST1, &outC->dist1_key);
  // Mind the order: the parameter list has kb_dist_3 before kb_dist_2, while the keys and
  // selections here go 1, 2, 3.
  DispButton1_Display(display_key, kb_dist_2, AIRCOND_KEY_DIST2, &outC->dist2_key);
  DispButton1_Display(display_key, kb_dist_3, AIRCOND_KEY_DIST3, &outC->dist3_key);
  k.temp_up = outC->temp_up_key.out;
  k.temp_down = outC->temp_down_key.out;
  k.fan_up = outC->fan_up_key.out;
  k.fan_down = outC->fan_down_key.out;
  k.defrost = outC->defrost_key.out;
  k.toggle4 = outC->toggle4_key.out;
  k.toggle4_held = outC->toggle4_held.out;
  k.ac = outC->ac_key.out;
  k.automatic = outC->auto_key.out;
  k.dist[0] = outC->dist1_key.out;
  k.dist[1] = outC->dist2_key.out;
  k.dist[2] = outC->dist3_key.out;

  kcg_real fan_table[AIRCOND_FAN_STEPS];
  if (konvekta) {
    // Filled on each call, so a changed parameter applies in the next cycle. Step 0 is fixed at
    // speed 0.
    const kcg_real p[AIRCOND_FAN_STEPS] = {0.0f,           CRACFanSpeedP1, CRACFanSpeedP2, CRACFanSpeedP3,
                                           CRACFanSpeedP4, CRACFanSpeedP5, CRACFanSpeedP6};
    for (int i = 0; i < AIRCOND_FAN_STEPS; ++i) fan_table[i] = p[i];
  } else {
    for (int i = 0; i < AIRCOND_FAN_STEPS; ++i) fan_table[i] = kStandardFanSpeeds[i];
  }
  // Uses the handed-in toggle4, so a key press reaches this output one cycle after outC->toggle4.
  outC->toggle4_set = konvekta && toggle4 ? 100.0f : 0.0f;
  const kcg_int actual_step = FanSpeedIs_pkHelpAirCond(actual_fan_speed, fan_table);
  const bool previous_latch = !first && outC->defrost_latch;
  // While defrost heat is latched the driver sees the maximum, so a temperature key counts from
  // there: with a stored step of 5, down gives 11, not 4. Without a key the stored 5 is kept for
  // after the defrost.
  const kcg_int temp_base = previous_latch && (k.temp_up || k.temp_down) ? kMaxTempStep : temp_step;

  // The new A/C toggle, seen by the second half.
  const bool ac = ac_force || outC->mode_select.force_copy || (ac_toggle != k.ac);
  // A forced value is stored like a pressed one: when forcing ends, the fed-back toggle is still
  // on until the A/C key flips it.
  outC->ac_toggle = ac;

  // First half.
  const Fed fed = {fan_step, {dist_1 != 0, dist_2 != 0, dist_3 != 0}, toggle4 != 0};
  FirstHalf h;
  // Lowest temperature step. Konvekta gets the extra step -1 in start-up and display control;
  // basic control keeps 0.
  kcg_int lower = 0;
  kcg_int sub = AIRCOND_DISPATCH;
  if (state == AIRCOND_STARTUP) {
    h = Hold(fed);
    lower = konvekta ? -1 : 0;
  } else if (state == AIRCOND_DISPLAY) {
    lower = konvekta ? -1 : 0;
    sub = SelectSubstate(&outC->entry_1, &outC->sub_1, DispatchDisplay(working, unit_mode));
    switch (sub) {
      case 0: {
        // Fan up starts at step 1. A flap key with the fan at 0 gives step 2, since the manual
        // mode it requests would be switched off again at step 0.
        const kcg_int f = k.fan_up ? 1 : (fan_step == 0 && k.Flap() ? 2 : fan_step);
        h = Set(fed, k, f, fed.toggle4);
        break;
      }
      case 1:
      case 2: {
        // Without a fan key the stored step follows the measured one, so a press continues from
        // the running speed: measured 4 last cycle, up now gives 5. The lower bound of 1 keeps a
        // fan-down press from handing step 0 to the manual mode, which would request off.
        const kcg_int f = k.fan_up || k.fan_down ? FanStepPlus(fan_step, k.fan_up ? 1 : -1, 1) : ctl_clamp_int(actual_step, 1, 6);
        h = Set(fed, k, f, fed.toggle4 != k.toggle4);
        break;
      }
      case 3:
        // Fan down does not lower the step here, though it still requests leaving defrost in the
        // second half.
        h = Set(fed, k, FanStepPlus(fan_step, k.fan_up ? 1 : 0, 0), fed.toggle4);
        h.defrost_heat = CXACHeatInDefrost != 0;
        break;
      case 5:
      case 6: h = Toggle(fed, k, konvekta); break;
      default: h = Hold(fed); break;
    }
  } else {
    // Basic control has its own entry flag and stored substate, so the two control states cannot
    // pick up each other's substate.
    sub = SelectSubstate(&outC->entry_0, &outC->sub_0, DispatchBasic(working, ac_force));
    switch (sub) {
      case 0: {
        const bool any = k.temp_down || k.automatic || k.temp_up || k.Flap() || k.ac;
        // As in display control, but the temperature, automatic and A/C keys also wake the fan to
        // step 2, because modes 1 and 2 request off at step 0.
        const kcg_int f = k.fan_up ? 1 : (fan_step == 0 && any ? 2 : fan_step);
        h = Set(fed, k, f, fed.toggle4);
        break;
      }
      case 1:
      case 2: h = Toggle(fed, k, konvekta); break;
      case 3:
        // Fan keys leave the step alone here; in the second half they request the return to mode 1
        // or 2.
        h = Set(fed, k, fan_step, fed.toggle4);
        h.defrost_heat = CXACHeatInDefrost != 0;
        break;
      default: h = Hold(fed); break;
    }
  }
  outC->fan_step = h.fan_step;
  for (int i = 0; i < 3; ++i) outC->dist[i] = h.dist[i];
  outC->toggle4 = h.toggle4;

  // Defrost heat and the auxiliary-heat pulses.
  RisingEdge_digital(h.defrost_heat, &outC->defrost_heat_edge);
  // The first cycle clears the latch even if defrost heat is already present. The edge operator
  // above has run by then, so its history is current.
  if (first) {
    outC->defrost_latch = kcg_false;
    outC->init = kcg_false;
    outC->waiting_outside = kcg_true;
    outC->aux_pulse_previous = kcg_false;
  } else {
    // Set by the start of defrost heat, held while it lasts and dropped by a temperature key.
    // After that key press it does not return during the same defrost, because a new rising edge
    // is needed.
    outC->defrost_latch = (outC->defrost_latch || outC->defrost_heat_edge.out) && h.defrost_heat &&
                          !(k.temp_up || k.temp_down);
    outC->waiting_outside = outC->waiting_outside && !outC->outside_not_zero;
  }
  // The delay's own output, one cycle old, removes its input. Each pulse therefore lasts one cycle
  // and the count starts again, which gives a repeated pulse for as long as heating lasts.
  _ACOnDelay_pkHelpAirCond(aux_heating && !outC->aux_pulse_previous, AIRCOND_AUX_STEP_MS, &outC->aux_pulses);
  const bool aux_pulse = outC->aux_pulses.out != 0;
  outC->aux_pulse_previous = aux_pulse;

  // Temperature step.
  kcg_int step = temp_base;
  // An auxiliary-heat pulse acts like temperature up. The comparison before adding keeps any
  // stored int from overflowing.
  if (k.temp_up || aux_pulse) {
    step = temp_base >= kMaxTempStep ? kMaxTempStep : temp_base + 1;
  } else if (k.temp_down && !aux_heating) {
    step = temp_base <= lower ? lower : temp_base - 1;
  }
  // Also corrects a stored value when no key is pressed: 40 becomes 12, and Konvekta's -1 becomes
  // 0 on the change to basic control.
  step = step >= kMaxTempStep ? kMaxTempStep : (step < lower ? lower : step);
  outC->temp_step = step;
  // The latch overrides what is shown and sent, not the stored step, so the driver's setting comes
  // back when the latch drops.
  const kcg_int effective = outC->defrost_latch ? kMaxTempStep : step;
  outC->temp_at_max = effective == kMaxTempStep;
  outC->temp_at_min = effective == lower;

  // Indicators the second half reads.
  CalcFlapFeedbValues_pkHelpAirCond(konvekta_in, flap_1, flap_2, flap_3, &outC->flap_feedback);
  // Works with the same mode as the substates, so the LEDs do not jump to a mode forced by heat
  // demand or the door.
  ModeFeedbLEDs_pkHelpAirCond(working, toggle4_status_1, toggle4_flap, toggle4_status_2, ac_force, kb_toggle4,
                              k.toggle4, kb_auto, &outC->mode_feedback);

  // Second half: request flags, lamps and the next state.
  kcg_bool b[12] = {};
  // The index is the place in Request, not the mode number. HandleMode takes the lowest set index,
  // so off beats every other request and mode 126 comes last.
  b[kMode126] = k.toggle4_held;
  b[10] = heat_demand;
  b[11] = door_override;
  // Chooses by the new toggle, so an A/C press that starts the unit from off already counts.
  auto ac_variant = [&](Request off, Request on) { b[ac ? on : off] = kcg_true; };
  // Substates that call neither helper below, such as off and defrost, leave these four lamps
  // dark.
  bool lamps[4] = {false, false, false, false};
  auto show_new = [&] {
    for (int i = 0; i < 3; ++i) lamps[i] = h.dist[i];
    lamps[3] = h.toggle4;
  };
  auto show_feedback = [&] {
    lamps[0] = outC->flap_feedback.flag_1;
    // The crossing is deliberate in effect: flag_3 goes to the second lamp and flag_2 to the
    // third, as CalcFlapSetValues further down also takes dist_3 before dist_2.
    lamps[1] = outC->flap_feedback.flag_3;
    lamps[2] = outC->flap_feedback.flag_2;
    lamps[3] = outC->mode_feedback.toggle4_status;
  };
  // Standard steps 0 to 12 show 16 to 28. Konvekta's -1 to 11 show 16 to 28 as well, and its step
  // 12 jumps to 31.
  const kcg_real display_value =
      konvekta ? (outC->temp_at_max ? 31.0f : static_cast<kcg_real>(effective + 17)) : static_cast<kcg_real>(effective + 16);
  const kcg_real manual = ManualTable(effective, konvekta);
  if (state == AIRCOND_STARTUP) {
    // A stored request outside 0 to 9, such as 126, would otherwise be kept by HandleMode, which
    // repeats the current request when no flag is set.
    b[kOff] = mode_request < 0 || mode_request > 9;
    outC->display_active = outC->display_running = requested;
    outC->ac_indicator = ac;
    outC->fan_led_step = 0;
    // Start-up hands over to display control even without a request; the transition at the top of
    // the next cycle then moves to basic control before any display substate runs.
    outC->next_state = unit_mode == AIRCOND_MODE_STARTUP ? AIRCOND_STARTUP : AIRCOND_DISPLAY;
    outC->next_entry = unit_mode != AIRCOND_MODE_STARTUP;
    outC->temp_display = requested ? display_value : static_cast<kcg_real>(effective);
    outC->temp_set = requested ? display_value : manual;
  } else if (state == AIRCOND_DISPLAY) {
    outC->display_active = kcg_true;
    outC->display_running = working != 0;
    outC->next_state = AIRCOND_DISPLAY;
    outC->next_entry = kcg_false;
    outC->fan_led_step = 0;
    switch (sub) {
      case 0:
        // Both groups can fire in one cycle. With A/C off, fan up and temperature up set kMode4
        // and kMode7; kMode7 has the lower index, so mode 7 is requested.
        if (k.fan_up || k.Flap()) ac_variant(kMode4, kMode5);
        if (k.temp_down || k.automatic || k.temp_up || k.ac) ac_variant(kMode7, kMode8);
        if (k.defrost) b[kMode9] = kcg_true;
        outC->ac_indicator = ac;
        break;
      case 1:
        if (k.Fan() || k.Flap()) b[kMode4] = kcg_true;
        if (k.ac || ac_force) b[kMode8] = kcg_true;
        if (k.defrost) b[kMode9] = kcg_true;
        if (k.automatic) b[kOff] = kcg_true;
        outC->ac_indicator = kcg_false;
        outC->fan_led_step = actual_step;
        show_feedback();
        break;
      case 2:
        if (k.Fan() || k.Flap()) b[kMode5] = kcg_true;
        // While ac_force is set the A/C key cannot leave mode 8.
        if (k.ac && !ac_force) b[kMode7] = kcg_true;
        if (k.defrost) b[kMode9] = kcg_true;
        if (k.automatic) b[kOff] = kcg_true;
        outC->ac_indicator = kcg_true;
        outC->fan_led_step = actual_step;
        show_feedback();
        break;
      case 3:
        // A second press on defrost goes back: to off if the mode before was 0, otherwise to mode
        // 7 or 8 by the next test.
        if (k.defrost && previous_mode == 0) b[kOff] = kcg_true;
        if (k.automatic || (k.defrost && previous_mode != 0)) ac_variant(kMode7, kMode8);
        if (k.Fan() || k.Flap()) ac_variant(kMode4, kMode5);
        outC->ac_indicator = ac_force;
        outC->fan_led_step = actual_step;
        break;
      case 5:
        // Tests the handed-in step, so stepping from 1 down to 0 requests off one cycle later.
        if (fan_step == 0) b[kOff] = kcg_true;
        if (k.automatic) b[kMode7] = kcg_true;
        if (k.ac || ac_force) b[kMode5] = kcg_true;
        if (k.defrost) b[kMode9] = kcg_true;
        outC->ac_indicator = kcg_false;
        outC->fan_led_step = h.fan_step;
        show_new();
        break;
      case 6:
        if (fan_step == 0) b[kOff] = kcg_true;
        if (k.automatic) b[kMode8] = kcg_true;
        if (k.ac && !ac_force) b[kMode4] = kcg_true;
        if (k.defrost) b[kMode9] = kcg_true;
        outC->ac_indicator = kcg_true;
        outC->fan_led_step = h.fan_step;
        show_new();
        break;
      case AIRCOND_DISPATCH: b[kOff] = kcg_true; break;
      default: break;  // 7: the unit's mode 10
    }
    outC->temp_display = display_value;
    // The output changes its scale with heat demand: normally it is the displayed value, under
    // demand a heating share. At step 12 with an SCR limit of 40 it is 40.
    outC->temp_set = heat_demand ? Smaller(scr_limit, manual) : display_value;
  } else {
    outC->display_active = kcg_false;
    outC->display_running = kcg_false;
    outC->next_state = AIRCOND_BASIC;
    outC->next_entry = kcg_false;
    outC->fan_led_step = 0;
    switch (sub) {
      case 0:
        if (k.fan_up || k.temp_down || k.automatic || k.temp_up || k.Flap() || k.ac) ac_variant(kMode1, kMode2);
        if (k.defrost) b[kMode3] = kcg_true;
        outC->ac_indicator = ac;
        break;
      case 1:
        if (k.automatic || fan_step == 0) b[kOff] = kcg_true;
        if (k.ac || ac_force) b[kMode2] = kcg_true;
        if (k.defrost) b[kMode3] = kcg_true;
        outC->ac_indicator = kcg_false;
        outC->fan_led_step = h.fan_step;
        show_new();
        break;
      case 2:
        if (k.automatic || fan_step == 0) b[kOff] = kcg_true;
        if (k.ac && !ac_force) b[kMode1] = kcg_true;
        if (k.defrost) b[kMode3] = kcg_true;
        outC->ac_indicator = kcg_true;
        outC->fan_led_step = h.fan_step;
        show_new();
        break;
      case 3:
        if (k.defrost && previous_mode == 0) b[kOff] = kcg_true;
        // Unlike display control, basic control has no separate modes for manual and automatic, so
        // all these keys lead to the same pair.
        if (k.automatic || (k.defrost && previous_mode != 0) || k.Fan() || k.Flap()) ac_variant(kMode1, kMode2);
        outC->ac_indicator = ac_force;
        outC->fan_led_step = actual_step;
        break;
      case AIRCOND_DISPATCH: b[kOff] = kcg_true; break;
      default: break;  // 5: the unit's mode 10
    }
    outC->temp_display = static_cast<kcg_real>(effective);
    // Without an SCR demand the limit is 100, so the manual value passes unchanged.
    outC->temp_set = Smaller(scr_limit, manual);
  }
  for (int i = 0; i < 3; ++i) outC->dist_lamps[i] = lamps[i];
  outC->toggle4_lamp = lamps[3];
  // Must follow the substate switch, because it reads the flags set there.
  HandleMode_pkHelpAirCond(mode_request, previous_mode, b, &outC->handle_mode);
  outC->mode_request = outC->handle_mode.mode_request;
  outC->previous_mode = outC->handle_mode.previous_mode;
  outC->forced_mode = outC->handle_mode.forced_mode;
  outC->not_defrost = working != 9 && working != 3 && !ac_force && !extra_ac_force;

  // Temperature LEDs show the step fed back from the previous cycle.
  if (working != 0) {
    // Each LED stands for two steps: step 6 lights the three of the first group and none of the
    // second.
    const kcg_bool l1[3] = {temp_step >= 1, temp_step >= 3, temp_step >= 5};
    const kcg_bool l2[3] = {temp_step >= 7, temp_step >= 9, temp_step >= 11};
    outC->temp_leds[0] = BoolVect2Int_digital_3(l1);
    outC->temp_leds[1] = BoolVect2Int_digital_3(l2);
  } else {
    outC->temp_leds[0] = outC->temp_leds[1] = 0;
  }

  // Uses the step decided in this cycle, so a fan key acts on the speed at once; working mode 0 is
  // passed on as not running.
  outC->fan_speed_set = FanSpeedSet_pkHelpAirCond(working != 0, outC->fan_step, fan_table);
  FanSpeed2LED_pkHelpAirCond(outC->fan_led_step, &outC->fan_leds[0], &outC->fan_leds[1]);

  // Takes the handed-in selections, so a flap key moves the set values one cycle after its
  // selection changes. The order is 1, 3, 2.
  CalcFlapSetValues_pkHelpAirCond(konvekta_in, dist_1, dist_3, dist_2, &outC->dist_set[0], &outC->dist_set[1],
                                  &outC->dist_set[2]);
  outC->flap_leds[0] = outC->flap_feedback.pattern_1;
  outC->flap_leds[1] = outC->flap_feedback.pattern_2;
  outC->flap_leds[2] = outC->flap_feedback.pattern_3;
  outC->konvekta_feedback = outC->flap_feedback.konvekta;

  outC->mode_leds[0] = outC->mode_feedback.led_1;
  outC->mode_leds[1] = outC->mode_feedback.led_2;
  outC->mode_leds[2] = outC->mode_feedback.led_3;
  outC->mode_leds[3] = outC->mode_feedback.led_4;
  outC->toggle4_key_lamp = outC->mode_feedback.key_lamp;
  outC->auto_lamp = outC->mode_feedback.automatic;
  outC->defrost_lamp = outC->mode_feedback.defrost;

  // Outside temperature: a value that is not finite counts as not valid.
  const bool finite = outside_temp - outside_temp == 0.0f;
  outC->outside_valid = finite && !(outside_temp <= -127.9f) && (requested || konvekta);
  // Resetting before the call makes the output equal the input. While the reading has been 0 since
  // the start, the filter therefore follows it directly instead of creeping up from 0.
  if (!outC->outside_valid || outC->waiting_outside) PT1FilterInit_reset_pkHelpAirCond(&outC->outside_filter);
  PT1FilterInit_pkHelpAirCond(outside_temp, outside_temp, 1.0f, CRACDispOutTempFiltT, &outC->outside_filter);
  // An invalid value is never the filter's history: the first valid value starts it afresh.
  if (!outC->outside_valid) PT1FilterInit_reset_pkHelpAirCond(&outC->outside_filter);
  outC->outside_filtered = outC->outside_filter.y;
  // Read in the next cycle: the first reading other than 0 still passes straight through, and
  // smoothing begins from it one cycle later.
  outC->outside_not_zero = outside_temp != 0.0f;

  // Runs even when the fan is tied to the engine, so the delay's state stays current if that
  // parameter changes.
  _ACOffDelay_pkHelpAirCond(compressor_running, CDACCondenserFanDelayOff, &outC->condenser_delay);
  outC->condenser_fan = CXACCondenserFanOn ? engine_running : (outC->condenser_delay.out && CXACCondenserFan);
  outC->dust_filter_fan = CXACDustFilterFan && actual_fan_speed > 0.0f && actual_fan_speed != 128.0f;
  outC->standard_unit = !konvekta;
  outC->toggle4_standard = toggle4 && !konvekta;
  outC->power_dry = CXARArodaDryOn && !konvekta;
  outC->condenser_fan_standard = CXACCondenserFan && !konvekta;
  outC->condenser_fan_fitted = CXACCondenserFan || CXACCondenserFanOn;
  // Counts the keyboard inputs themselves, held or just pressed; keys arriving through display_key
  // are not included.
  outC->any_key = kb_temp_up || kb_temp_down || kb_fan_up || kb_fan_down || kb_defrost || kb_toggle4 || kb_ac ||
                  kb_auto || kb_dist_1 || kb_dist_3 || kb_dist_2;
  ErrorHandling_pkHelpAirCond(module_fault, &outC->errors);
}

}  // extern "C"
