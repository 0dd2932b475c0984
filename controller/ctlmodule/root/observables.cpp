// The main root's part of the observables table (numbers 1 to 1,602): one list of the context's
// fields, each with its number or in list order, and the context's spare fields for the numbers
// no field takes, so that the table keeps 575 booleans, 305 integers and 722 reals.
#include "observables.h"

#include <cstddef>

#include "main_root.h"

namespace ctl_root {
namespace {

using Context = outC_QTXIntegration_Toplevel;

#define ROOT_OBS(number, type, field) {number, offsetof(Context, field), type}
#define ROOT_B(field) ROOT_OBS(0, OBS_TYPE_BOOL, field)
#define ROOT_I(field) ROOT_OBS(0, OBS_TYPE_INT, field)
#define ROOT_R(field) ROOT_OBS(0, OBS_TYPE_REAL, field)

// Numbers the working equipment's tools know: the load torque of the telescopic boom and the
// cylinder forces. Every other field takes the next free number in list order.
constexpr RootObservable kFields[] = {
    ROOT_OBS(84, OBS_TYPE_REAL, load_torque.factor),
    ROOT_OBS(85, OBS_TYPE_REAL, load_torque.allowed.load),
    ROOT_OBS(86, OBS_TYPE_REAL, load_torque.allowed.allowed_load_safety),
    ROOT_OBS(87, OBS_TYPE_REAL, load_torque.allowed.allowed_load),
    ROOT_OBS(1236, OBS_TYPE_REAL, geo.forces.lift_force_percent),
    ROOT_OBS(1237, OBS_TYPE_REAL, geo.forces.lift_force),
    ROOT_OBS(1238, OBS_TYPE_REAL, geo.forces.tilt_force_percent),
    ROOT_OBS(1239, OBS_TYPE_REAL, geo.forces.tilt_force),
    ROOT_OBS(1240, OBS_TYPE_REAL, geo.forces.bucket_force_percent),
    ROOT_OBS(1241, OBS_TYPE_REAL, geo.forces.bucket_force),
    ROOT_OBS(1242, OBS_TYPE_REAL, geo.forces.tilt_torque_percent),
    ROOT_OBS(1243, OBS_TYPE_REAL, geo.forces.tilt_torque),
    // inputs and supervision
    ROOT_B(can_reader.done), ROOT_I(cycle), ROOT_I(records_checked), ROOT_I(can_reader.count),
    ROOT_I(safety_answer[0]), ROOT_I(safety_answer[1]), ROOT_I(safety_answer[2]), ROOT_I(safety_answer[3]),
    ROOT_I(supply_voltage_byte), ROOT_B(in.eh_enable), ROOT_R(in.lift_angle), ROOT_R(in.tilt_angle),
    ROOT_R(in.lift_request), ROOT_R(in.bucket_request), ROOT_R(in.engine_speed), ROOT_R(in.travel_speed),
    ROOT_R(in.supply_voltage),
    // park brake check
    ROOT_B(park_check.CheckActive), ROOT_B(park_check.CheckHoldBrake), ROOT_B(park_check.PassPulse),
    ROOT_B(park_check.FailBrakeClosed), ROOT_I(park_check.StampFwd), ROOT_I(park_check.StampBwd),
    ROOT_I(park_check.CountFwd), ROOT_I(park_check.CountBwd),
    // the operator's switches, ride control and the switched outputs
    ROOT_B(common.lock), ROOT_B(common.ride_active), ROOT_B(common.ride_selection), ROOT_B(common.e_state),
    ROOT_B(common.g_state), ROOT_B(common.lift_off_state), ROOT_B(common.carry_state), ROOT_I(common.lock_led),
    ROOT_I(common.ride_led), ROOT_B(switched.g), ROOT_B(switched.e), ROOT_B(switched.lift_off),
    ROOT_B(switched.ride_valve), ROOT_B(switched.monitoring_timeout),
    // auxiliary axes, telescope and additional circuits
    ROOT_R(aux_map.tele_request), ROOT_I(aux_map.tele_state), ROOT_R(aux_map.cc3_request), ROOT_R(aux_map.cc4_request),
    ROOT_R(aux_map.cc5_request), ROOT_B(aux_map.switched_over), ROOT_I(lm_error), ROOT_R(lm_filter.out),
    ROOT_B(lm_deactivation.deactivated), ROOT_I(lm_deactivation.state), ROOT_R(tele.curr_up), ROOT_R(tele.curr_dn),
    ROOT_R(tele.lift_up_limit), ROOT_R(tele.lift_dn_limit), ROOT_R(tele.bucket_reduction),
    ROOT_R(tele.bucket_dn_limit), ROOT_R(tele.cc_limit), ROOT_R(circuits.cc3_curr_a), ROOT_R(circuits.cc3_curr_b),
    ROOT_R(circuits.cc4_curr_a), ROOT_R(circuits.cc4_curr_b), ROOT_R(circuits.cc5_curr_a), ROOT_R(circuits.cc5_curr_b),
    ROOT_R(circuits.return_travel),
    // angle sensors
    ROOT_R(in.lift_signal[0]), ROOT_R(in.lift_signal[1]), ROOT_R(in.bucket_signal[0]), ROOT_R(in.bucket_signal[1]),
    ROOT_I(angle_sensors.lift_status), ROOT_I(angle_sensors.status), ROOT_B(angle_sensors.adjust_running),
    ROOT_R(angle_sensors.lift_to_horizontal), ROOT_R(angle_sensors.bucket_difference),
    ROOT_R(angle_sensors.lift_difference),
    // service brake valves
    ROOT_B(in.service_brake_option), ROOT_R(in.brake_request), ROOT_B(brake_valves.BrakeVlvEnable),
    ROOT_R(brake_valves.BrakeVlv1Curr), ROOT_R(brake_valves.BrakeVlv2Curr), ROOT_R(brake_valves.BrakePressReq),
    ROOT_B(in.person_detected), ROOT_B(person_lock.LockBackward), ROOT_B(backing_light),
    // kinematics
    ROOT_R(geo.LHZ), ROOT_R(geo.LHZ_percent), ROOT_R(geo.SW), ROOT_R(geo.LKZ), ROOT_R(geo.LKZ_percent),
    ROOT_R(geo.LKZ_percent_work), ROOT_R(geo.HSDP), ROOT_R(geo.F), ROOT_R(geo.F_percent), ROOT_R(geo.LAGZ),
    ROOT_R(load_torque.torque), ROOT_R(load_torque.allowed_torque), ROOT_R(load_torque.utilisation),
    // payload weighing
    ROOT_I(weighing.out.state_code), ROOT_I(weighing.out.hint_code), ROOT_I(weighing.out.live_load),
    ROOT_I(weighing.out.selected_sum), ROOT_I(weighing.out.selected_target), ROOT_I(weighing.out.buckets_needed),
    ROOT_I(weighing.out.recommended_load), ROOT_B(weighing.out.evaluation_request), ROOT_I(weighing.out.weighing_command),
    ROOT_B(weighing.out.calibration_active), ROOT_B(weighing.out.zeroing_due), ROOT_I(weighing_stored.bucket_count),
    ROOT_I(weighing_stored.total), ROOT_I(weighing_stored.last_payload), ROOT_R(weighing.lift_force),
    ROOT_R(weighing_statistics.current_tonnes), ROOT_R(weighing_statistics.start_tonnes),
    ROOT_I(weighing_statistics.sets.life_tonnes),
    // opEH: outputs and intermediate signals
    ROOT_R(eh.LiftUpCurr), ROOT_R(eh.LiftDnCurr), ROOT_R(eh.BuckUpCurr), ROOT_R(eh.BuckDnCurr),
    ROOT_B(eh.RideCtrlReq), ROOT_R(eh.LiftCylVel), ROOT_R(eh.BuckCylVel), ROOT_R(eh.BuckAngleVel),
    ROOT_R(eh.FPosVel), ROOT_B(eh.MechStop), ROOT_R(eh.LiftValvePct), ROOT_R(eh.BuckValvePct),
    ROOT_R(eh.TotIncFactor), ROOT_B(eh.EPDResetActive), ROOT_I(eh.EPDModeLiftUp), ROOT_I(eh.EPDModeBuckUp),
    ROOT_I(eh.EPDModeBuckDn), ROOT_R(eh.TankPreloadCurr), ROOT_I(eh.BuckCylOverload),
    ROOT_R(eh.lift_up_epd_limit), ROOT_R(eh.lift_valve_pct), ROOT_R(eh.sw_error), ROOT_R(eh.sw_target),
    ROOT_R(eh.pg_cyl_vel_req), ROOT_R(eh.buck_signal_req), ROOT_R(eh.ff_buck_req), ROOT_R(eh.pid_out),
    ROOT_R(eh.pg_buck_req), ROOT_R(eh.lift_red_1), ROOT_R(eh.lift_red_2), ROOT_R(eh.sw_error_filt),
    ROOT_R(eh.lkz_target_look_pct), ROOT_R(eh.lkz_target_now_pct), ROOT_R(eh.pg_correction),
    ROOT_R(eh.buck_ret_distance), ROOT_R(eh.buck_ret_req), ROOT_R(eh.buck_valve_pct), ROOT_B(eh.lp_reached),
    ROOT_B(eh.rc_spd_fwd), ROOT_B(eh.rc_spd_bwd), ROOT_B(eh.sw_window_reached), ROOT_B(eh.lp_spd_fwd),
    ROOT_R(eh.curr_lift_up), ROOT_R(eh.curr_lift_dn), ROOT_R(eh.curr_buck_up), ROOT_R(eh.curr_buck_dn),
    ROOT_R(eh.lift_travel_ms), ROOT_R(eh.buck_travel_ms),
    // what leaves for the valves
    ROOT_R(eh_out.lift_up), ROOT_R(eh_out.lift_down), ROOT_R(eh_out.bucket_up), ROOT_R(eh_out.bucket_down),
    ROOT_R(eh_out.tank_preload), ROOT_B(eh_out.ride_control),
    // valve adjustment
    ROOT_B(valve_adjust.active), ROOT_I(valve_adjust.running_step), ROOT_B(valve_adjust.step_event),
    ROOT_B(valve_adjust.abort_event), ROOT_B(cells.valve_adjust_request),
    // basket and current safety
    ROOT_I(basket.mode_out), ROOT_B(basket.up_release), ROOT_B(basket.down_release), ROOT_B(basket.stopped),
    ROOT_B(basket.selector_attention), ROOT_B(lift_safety.permission_1), ROOT_B(lift_safety.permission_2),
    ROOT_B(bucket_safety.permission_1), ROOT_R(valve_current[0]), ROOT_R(valve_current[1]),
    ROOT_R(valve_current[2]), ROOT_R(valve_current[3]),
    // engine communication
    ROOT_R(engine_fuel.fuel_rate), ROOT_B(engine_fuel.timeout), ROOT_B(engine_dm1.timeout),
    ROOT_B(engine_dm1.stop_lamp), ROOT_B(engine_dm1.warning_lamp), ROOT_B(engine_shutdown.wait_to_start),
    ROOT_B(engine_shutdown.timeout), ROOT_R(engine_scr.trip_fluid), ROOT_R(engine_scr.total_fluid),
    ROOT_B(engine_scr.timeout), ROOT_I(rx_dm1.reported_faults),
    ROOT_B(engine_running.out), ROOT_R(fan.current), ROOT_B(fan.reversal_selected), ROOT_I(fan.interval),
    ROOT_B(fan.reversing_valve),
    // machine data
    ROOT_R(machine_data.engine_hours), ROOT_I(machine_data.engine_hours_rounded), ROOT_I(machine_data.op_state_code),
    ROOT_I(machine_data.engine_seconds), ROOT_I(machine_data.trip_seconds), ROOT_R(machine_data.fuel_percent),
    ROOT_R(machine_data.fuel_volume), ROOT_B(machine_data.fuel_reserve_1), ROOT_B(machine_data.tank_full),
    // central greasing
    ROOT_I(grease.mode), ROOT_I(grease.countdown), ROOT_I(grease.remaining_pulses), ROOT_B(grease.pump),
    ROOT_B(grease.lamp1), ROOT_B(grease.lamp2), ROOT_B(grease.lamp3), ROOT_B(grease.level_ok),
    ROOT_B(grease.error),
    // buzzer
    ROOT_B(buzzer.buzzer), ROOT_B(buzzer.alarm_sounding), ROOT_I(buzzer.state),
    // immobiliser
    ROOT_B(immobiliser.permit), ROOT_B(immobiliser.accepted), ROOT_B(immobiliser.on), ROOT_B(immobiliser.checking),
    ROOT_B(immobiliser.no_accepted_key), ROOT_I(immobiliser.serial_high), ROOT_I(immobiliser.serial_low),
    ROOT_I(immobiliser.key_type), ROOT_B(immobiliser.busy),
    // cab display
    ROOT_I(display.page), ROOT_R(display.backlight), ROOT_B(display.blank_phase), ROOT_B(display.enable),
    // cab functions (the code lock publishes its state and counters, never a code)
    ROOT_B(cab.activity.active), ROOT_B(cab.auto_stop.stopping_command), ROOT_I(cab.auto_stop.state_code),
    ROOT_I(cab.auto_stop.remaining_s), ROOT_I(cab.auto_stop.status_symbol), ROOT_I(cab.auto_stop.counter_store),
    ROOT_B(cab.auto_stop.start_request), ROOT_B(cab.seat_belt.warning), ROOT_B(cab.seat_belt.unbelted_moving),
    ROOT_I(cab.profiles.state_code), ROOT_I(cab.profiles.profile_count), ROOT_B(cab.profiles.busy),
    ROOT_I(cab.profiles.script_result), ROOT_I(cab.service_due), ROOT_I(cab.service_remaining),
    ROOT_B(cab.service_window), ROOT_B(cab.service_due_now), ROOT_B(cab.service_overdue),
    ROOT_B(cab.service_customer_next), ROOT_R(cab.led.duty[0]), ROOT_R(cab.led.duty[1]), ROOT_R(cab.led.duty[2]),
    ROOT_R(cab.led.duty[3]), ROOT_R(cab.led.duty[4]), ROOT_I(cab.led.level), ROOT_R(cab.distance.total_forward),
    ROOT_R(cab.distance.total_reverse), ROOT_R(cab.distance.total), ROOT_R(cab.distance.trip_total),
    ROOT_R(cab.distance.last_distance_m), ROOT_R(cab.distance.last_average_kmh), ROOT_R(cab.distance.last_top_kmh),
    ROOT_R(cab.distance.run_distance_m), ROOT_I(cab.air.mode_request), ROOT_I(cab.air.forced_mode),
    ROOT_I(cab.air.fan_step), ROOT_I(cab.air.temp_step), ROOT_R(cab.air.temp_set), ROOT_R(cab.air.fan_speed_set),
    ROOT_B(cab.air.condenser_fan), ROOT_B(cab.air.display_active), ROOT_R(cab.univ.current[0]),
    ROOT_R(cab.univ.current[1]), ROOT_R(cab.univ.current[2]), ROOT_R(cab.univ.current[3]),
    ROOT_R(cab.univ.resistance[0]), ROOT_R(cab.univ.resistance[1]), ROOT_R(cab.univ.frequency[0]),
    ROOT_R(cab.univ.frequency[1]), ROOT_R(cab.inertial.a_slope_1), ROOT_R(cab.inertial.a_slope_2),
    ROOT_R(cab.inertial.b_slope_1), ROOT_R(cab.inertial.b_slope_2), ROOT_I(cab.inertial.a_source_address),
    ROOT_I(cab.inertial.b_source_address), ROOT_I(cab.regeneration.mode_stamp), ROOT_R(cab.regeneration.end_soot),
    ROOT_B(cab.code_lock.unlocked), ROOT_I(cab.code_lock.wrong_total), ROOT_I(cab.code_lock.wrong_in_a_row),
    ROOT_B(cab.code_lock.locked_out), ROOT_B(cab.machine_released),
    // machine analysis of the hydrostatic drive
    ROOT_I(cab.drive_quadrant), ROOT_I(cab.drive_configuration), ROOT_R(cab.drive_sof.dp),
    ROOT_R(cab.drive_sof.output_torque), ROOT_R(cab.drive_sof.motor_flow), ROOT_R(cab.drive_sof.pump_angle),
    ROOT_R(cab.drive_sof.torque_a), ROOT_R(cab.drive_sof.torque_b), ROOT_R(cab.drive_2p1.dp),
    ROOT_R(cab.drive_2p1.output_torque), ROOT_R(cab.drive_2p1.total_flow), ROOT_R(cab.drive_2p1.pump_angle),
    ROOT_R(cab.drive_2p1.motor1_angle), ROOT_R(cab.drive_2p1.motor1_torque), ROOT_R(cab.drive_2p1.motor2_torque),
    // service access
    ROOT_B(sa_receive.read), ROOT_B(sa_receive.write), ROOT_B(sa_receive.new_request), ROOT_I(sa_receive.did),
    ROOT_B(sa_class_check.unknown), ROOT_I(sa_poke.operating_time_s), ROOT_B(sa_poke.refused_sender),
    ROOT_I(stored_operating_time_s),
    // load-moment system link, main joystick guard, joystick fixing, automatic functions, telescope
    // length and retraction, telescope safety and the ride-control valve
    ROOT_I(automation.lms_link.selected), ROOT_B(automation.lms_link.source_active),
    ROOT_B(automation.lms_link.lm_active), ROOT_I(automation.lms_status), ROOT_I(automation.lms_alive),
    ROOT_R(automation.main_axes.value[0]), ROOT_R(automation.main_axes.value[1]),
    ROOT_I(automation.main_axes.state[0]), ROOT_I(automation.main_axes.state[1]),
    ROOT_B(automation.fix_preselect.latch[0]), ROOT_B(automation.fix_preselect.latch[1]),
    ROOT_B(automation.fix_preselect.latch[2]), ROOT_B(automation.fix_preselect.latch[3]),
    ROOT_B(automation.fix_preselect.latch[4]), ROOT_B(automation.fix_preselect.latch[5]),
    ROOT_B(automation.fix_circuit[0].latched), ROOT_B(automation.fix_circuit[1].latched),
    ROOT_B(automation.fix_circuit[2].latched), ROOT_I(automation.fix_memory.state),
    ROOT_R(automation.fix_memory.stored_1), ROOT_R(automation.fix_memory.stored_2),
    ROOT_I(automation.equip_change.state), ROOT_I(automation.change.out5), ROOT_B(automation.change.hold),
    ROOT_I(automation.save_positions.ride_mode), ROOT_B(automation.save_positions.busy),
    ROOT_B(automation.save_positions.saved), ROOT_B(automation.save_positions.refused),
    ROOT_B(automation.save_positions.bucket_return), ROOT_R(automation.tele_length.length),
    ROOT_R(automation.tele_length.extension), ROOT_B(automation.retraction_active),
    ROOT_B(automation.tele_retraction.abort), ROOT_B(automation.bypass_valve.valve_on),
    ROOT_R(automation.lmc_lift.current_1), ROOT_R(automation.lmc_lift.current_2), ROOT_B(automation.output_fault),
    ROOT_B(automation.ride_valve),
    // travel drive
    ROOT_I(drive.mode), ROOT_I(drive.target_mode), ROOT_I(drive.couple_state), ROOT_I(drive.clutch_ma),
    ROOT_R(drive.pump_ma), ROOT_R(drive.motor_ma), ROOT_R(drive.motor_factor), ROOT_I(drive.motor_influence),
    ROOT_I(drive.range), ROOT_I(drive.rimpull_level), ROOT_R(drive.in.pedal), ROOT_R(drive.in.inch_pedal),
    ROOT_R(drive.in.high_pressure), ROOT_R(drive.in.motor_speed), ROOT_R(drive.in.acceleration),
    ROOT_R(drive.engine_demand), ROOT_B(drive.engine_demand_active), ROOT_B(drive.park_request),
    ROOT_B(drive.bypass_valve), ROOT_B(drive.adjust_running[0]), ROOT_B(drive.adjust_running[1]),
    ROOT_B(drive.adjust_running[2]), ROOT_B(drive.adjust_running[3]), ROOT_I(drive.adjust_state),
    ROOT_I(drive.motor_adjust_state), ROOT_I(drive.drain.fill_time), ROOT_B(drive.gear_error.error),
    ROOT_R(drive.vmax.shift_speed), ROOT_B(drive.vmax.limiting), ROOT_I(drive.pump_sum.factor),
    ROOT_I(drive.pump_blocking.limit), ROOT_I(drive.display_gear.gear), ROOT_R(drive.output_speed_no_load),
    ROOT_B(drive.roll[0].rolling), ROOT_R(drive.roll[0].hold_pressure), ROOT_I(drive.stopping.stopping_time),
    // park brake
    ROOT_B(park_brake.close), ROOT_I(park_brake.state), ROOT_B(park_brake.close_fnr_locked),
    ROOT_B(park_brake.lock_condition), ROOT_B(park_brake.close_silent), ROOT_B(park_brake.override_active),
    // engine state
    ROOT_R(engine.speed.value), ROOT_B(engine.speed.error), ROOT_R(engine.oil_pressure.value),
    ROOT_R(engine.coolant.value), ROOT_R(engine.fuel_temperature.value), ROOT_B(engine.state.idle),
    ROOT_B(engine.state.oil_pressure_low), ROOT_B(engine.state.over_speed), ROOT_B(engine.state.charge_indication),
    ROOT_R(engine.state.min_oil_pressure),
};

#undef ROOT_B
#undef ROOT_I
#undef ROOT_R
#undef ROOT_OBS

constexpr int CountOfType(uint32_t type) {
  int n = 0;
  for (const RootObservable& f : kFields) n += f.type == type ? 1 : 0;
  return n;
}
static_assert(CountOfType(OBS_TYPE_BOOL) <= kRootBools, "more boolean fields than observables");
static_assert(CountOfType(OBS_TYPE_INT) <= kRootInts, "more integer fields than observables");
static_assert(CountOfType(OBS_TYPE_REAL) <= kRootReals, "more real fields than observables");

}  // namespace

std::vector<RootObservable> RootObservableTable() {
  std::vector<RootObservable> table(OBS_MAIN_ROOT_FIELDS + 1);  // by number; entry 0 unused
  for (const RootObservable& f : kFields)
    if (f.number != 0) table[f.number] = f;
  uint32_t next = 1;
  for (const RootObservable& f : kFields) {
    if (f.number != 0) continue;
    while (table[next].type != 0) ++next;
    table[next] = f;
    table[next].number = next;
  }
  // The free numbers take spare fields: booleans first, then integers, then reals.
  int left[3] = {kRootBools - CountOfType(OBS_TYPE_BOOL), kRootInts - CountOfType(OBS_TYPE_INT),
                 kRootReals - CountOfType(OBS_TYPE_REAL)};
  int used[3] = {0, 0, 0};
  for (uint32_t n = 1; n <= OBS_MAIN_ROOT_FIELDS; ++n) {
    if (table[n].type != 0) continue;
    const int k = left[0] > 0 ? 0 : left[1] > 0 ? 1 : 2;
    --left[k];
    const int i = used[k]++;
    if (k == 0) table[n] = {n, offsetof(Context, spare_bool) + i * sizeof(kcg_bool), OBS_TYPE_BOOL};
    if (k == 1) table[n] = {n, offsetof(Context, spare_int) + i * sizeof(kcg_int), OBS_TYPE_INT};
    if (k == 2) table[n] = {n, offsetof(Context, spare_real) + i * sizeof(kcg_real), OBS_TYPE_REAL};
  }
  return table;
}

}  // namespace ctl_root

extern "C" void ctl_main_root_observables(observable_slot_t fields[OBS_MAIN_ROOT_FIELDS], const void** context,
                                          size_t* context_size) {
  const auto base = reinterpret_cast<uintptr_t>(&Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel);
  const std::vector<ctl_root::RootObservable> table = ctl_root::RootObservableTable();
  for (uint32_t n = 1; n <= OBS_MAIN_ROOT_FIELDS; ++n) fields[n - 1] = {base + table[n].offset, table[n].type};
  *context = &Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel;
  *context_size = sizeof Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel;
}
