// Machine data: fuel, remote access, database script, operating times, start information and GPS,
// in this order every main cycle.
#include "ctl/parameters.h"
#include "machine_data/privMachineData.h"
#include "operators/numeric.h"

extern "C" {

// Besides starting the nested operators, this gives the outputs defined values for a reader that
// comes before the first cycle.
void opMachineData_init(outC_opMachineData *outC) {
  for (kcg_tag_tOpTimePair_privMachineData &p : outC->pairs) p = {0.0f, 0};
  outC->engine_hours_rounded = 0;
  outC->engine_hours = 0.0f;
  outC->gps_valid = kcg_false;
  outC->gps_part_2 = outC->gps_part_3 = outC->gps_part_4 = outC->gps_part_1 = 0;
  outC->gps_counter = 0;
  outC->op_state_code = OPSTATE_START_UP;
  outC->op_state_changed = kcg_false;
  outC->counter_reset_edge = kcg_false;
  outC->engine_seconds = 0;
  outC->engine_hours_rounded_copy = 0;
  outC->trip_seconds = 0;
  outC->remote_access = kcg_false;
  outC->script_busy = kcg_false;
  outC->pass_through = kcg_false;
  outC->start_info_sent = kcg_false;
  outC->fuel_percent_int = 0;
  outC->fuel_percent = 0.0f;
  outC->fuel_reserve_1 = kcg_false;
  outC->fuel_reserve_2 = kcg_false;
  outC->fuel_display_enabled = kcg_false;
  outC->fuel_volume = 0.0f;
  outC->tank_full = kcg_false;
  outC->fuel_percent_2 = 0.0f;
  outC->tank_capacity = 0.0f;
  outC->script_error = kcg_false;
  outC->script_result = 0;
  FuelCapacity_init_privMachineData(&outC->fuel);
  OperationTimes2_init_privMachineData_MachineState(&outC->times);
  opCreateStartInfoMsg_init_privMachineData(&outC->start_info);
  msg_put_EdgeIntInt_init_QTX_Lib(&outC->remote_message);
  RisingEdge_init_digital(&outC->script_start);
  DatabaseScript_init_QTX_Lib(&outC->script);
}

// Outputs keep their last values until the next cycle overwrites them. Operating times continue,
// because the pairs are inputs, but the state starts over and the start information can be sent
// again.
void opMachineData_reset(outC_opMachineData *outC) {
  FuelCapacity_reset_privMachineData(&outC->fuel);
  OperationTimes2_reset_privMachineData_MachineState(&outC->times);
  opCreateStartInfoMsg_reset_privMachineData(&outC->start_info);
  msg_put_EdgeIntInt_reset_QTX_Lib(&outC->remote_message);
  RisingEdge_reset_digital(&outC->script_start);
  DatabaseScript_reset_QTX_Lib(&outC->script);
}

// The caller keeps the operating-time pairs and the GPS position: it passes in the previous
// outputs each cycle, and without that feedback the counters would not advance. The ms and s
// arguments come in the order engine, engine off, idle, not counted, working, trip.
void opMachineData(kcg_bool second_kind_sensor, kcg_real ms_1, kcg_int s_1, kcg_real ms_2, kcg_int s_2, kcg_real ms_3,
                   kcg_int s_3, kcg_real ms_4, kcg_int s_4, kcg_real ms_5, kcg_int s_5, kcg_real ms_6, kcg_int s_6,
                   kcg_bool unused_14, kcg_int part_4, kcg_int part_2, kcg_int part_3, kcg_int part_1,
                   kcg_int gps_counter, kcg_bool counter_reset, kcg_bool engine_running, kcg_bool machine_idle,
                   kcg_int pressed_key, kcg_bool remote_access_request, kcg_bool script_start, kcg_bool pass_through,
                   kcg_real fuel_level, outC_opMachineData *outC) {
  // Fuel.
  FuelCapacity_privMachineData(second_kind_sensor, fuel_level, &outC->fuel);
  outC->pass_through = pass_through;

  // Remote access: the message on each rising edge of the request.
  const kcg_bool request = remote_access_request || CXRemoteAccessAlwOn;
  // Called in each cycle, also without a request, so that the falling level is seen and the next
  // rise counts as a new edge. With CXRemoteAccessAlwOn set the request never falls, which leaves
  // one message per start.
  msg_put_EdgeIntInt_QTX_Lib(request, kcg_false, MSG_REMOTE_ACCESS, group_applicat_QTX_Lib,
                             subgroup_applicat_service_QTX_Lib, priority_04_info_QTX_Lib, 0, 0, &outC->remote_message);
  RemoteAccessSet_QTX_Lib(request);
  // Reads back the run-time's answer instead of copying the request, so the output can be false
  // while access is requested.
  outC->remote_access = RemoteAccessGet_QTX_Lib();

  RisingEdge_digital(script_start, &outC->script_start);
  // The script operator gets only the edge, so a held input does not start it again. It is still
  // called in the other cycles, because busy, error and result are taken from it each time.
  DatabaseScript_QTX_Lib(MACHINE_DATA_SCRIPT, outC->script_start.out, &outC->script);
  outC->script_busy = outC->script.busy;
  outC->script_error = outC->script.error;
  outC->script_result = outC->script.result;

  outC->fuel_display_enabled = outC->fuel.display_enabled;
  outC->fuel_volume = outC->fuel.volume;
  outC->tank_full = outC->fuel.tank_full;
  outC->fuel_percent = outC->fuel_percent_2 = outC->fuel.percent;
  outC->tank_capacity = outC->fuel.capacity;
  // Both limits are inclusive, and the first reserve implies the second: 13.0 sets only the
  // second, 7.0 sets both, 13.1 neither.
  outC->fuel_reserve_1 = outC->fuel.percent <= 7.0f;
  outC->fuel_reserve_2 = outC->fuel.percent <= 13.0f;
  // The fraction is cut off, not rounded: 7.69 percent gives 7.
  outC->fuel_percent_int = ctl_trunc_to_int(outC->fuel.percent);

  // Operating times.
  const kcg_tag_tOpTimePair_privMachineData pairs[OPTIME_PAIRS] = {{ms_1, s_1}, {ms_2, s_2}, {ms_3, s_3},
                                                                   {ms_4, s_4}, {ms_5, s_5}, {ms_6, s_6}};
  // Has to come before the start information, which sends the hours computed here.
  OperationTimes2_privMachineData_MachineState(pairs, counter_reset, engine_running, machine_idle, pressed_key,
                                               &outC->times);
  const outC_OperationTimes2_privMachineData_MachineState &t = outC->times;
  for (int i = 0; i < OPTIME_PAIRS; ++i) outC->pairs[i] = t.pairs[i];
  outC->engine_hours_rounded = t.engine_hours_rounded;
  outC->engine_hours = t.engine_hours;
  outC->op_state_code = t.op_state_code;
  outC->op_state_changed = t.op_state_changed;
  outC->counter_reset_edge = t.reset_edge;
  outC->engine_seconds = t.engine_seconds;
  outC->engine_hours_rounded_copy = t.engine_hours_rounded_copy;
  outC->trip_seconds = t.trip_seconds;

  // In the first cycle after an init or reset nothing is sent, even with the engine running. For
  // 5400 s the message carries 2 and the bits of 1.5f, 0x3FC00000.
  opCreateStartInfoMsg_privMachineData(engine_running, t.engine_hours_rounded, t.engine_hours, &outC->start_info);
  outC->start_info_sent = outC->start_info.sent;

  // Part 1 comes after part 4 in both the input and the output list. The parts share one type, so
  // the compiler would not notice a swap. Without a valid fix the inputs are returned unchanged.
  opHandleGPSData_privMachineData(unused_14, part_2, part_3, part_4, part_1, gps_counter, &outC->gps_valid,
                                  &outC->gps_part_2, &outC->gps_part_3, &outC->gps_part_4, &outC->gps_part_1,
                                  &outC->gps_counter);
}

}  // extern "C"
