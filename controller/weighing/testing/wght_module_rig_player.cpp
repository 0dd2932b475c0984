// The weighing module's test root on the root player: inputs from the script, the plant, the
// evaluation stand-in and the unit model; a cycle table of the outputs that the tests read.
#include <string>

#include "ctl_host/host_runtime.h"
#include "root_player.h"
#include "wght_module_rig.h"

namespace weighing_test {

// Runs one machine cycle: the `before` hook, then the inputs from the script, plant, evaluation
// answer and weighing unit, then one module call, then the table row. The order matters because
// `o` refers to `op.out`: until `Call()` it still holds the previous cycle's outputs, so the
// evaluator and the unit react one cycle late, and afterwards it holds the new ones that are
// recorded.
void ModuleRig::Cycle(machine_testing::RootPlayer& p) {
  if (before) before(*this);
  const wght_module_out_t& o = op.out;
  // A nonzero override wins; otherwise the module's own last output is fed back, with 0 replaced
  // by 1. Output 3 gives 3, output 0 gives 1, and override 2 gives 2 in both cases.
  in.equipment_external =
      equipment_override != 0 ? equipment_override : (o.equipment_number == 0 ? 1 : o.equipment_number);
  in.equipment_1 = !p.InBool("eq2");
  in.invalidate_zero = p.InBool("inval");
  in.calibration_permitted = p.InBool("permit");
  in.sensor_faults[0] = p.InInt("fault");
  in.temperature_fault = p.InInt("tfault");
  in.reset_button = p.InBool("rbtn");
  in.sum_button = p.InBool("btn");
  in.reject_last = p.InBool("reject");
  in.keyboard_key = p.InInt("kb");
  in.external_request = p.InBool("ext");
  in.zeroing_request = p.InBool("zreq");
  in.display_key = p.InInt("key");
  in.display_value = p.InInt("value");
  in.loading_mode = p.InInt("mode");
  in.oil_temperature = p.InReal("oil");
  if (plant != nullptr) {
    // When `before` drives the plant, nothing here touches `in.lift_command`, so the hook must
    // keep it in step with what it commands.
    if (script_drives_plant) {
      in.lift_command = p.InReal("liftcmd");
      plant->SetLift(in.lift_command);
      plant->SetBucket(p.InReal("bucketcmd"));
      const int fill = p.InInt("fill");
      // Fills on a change of the script value, not on its level: 3000, 3000, 0, 3000 calls
      // Fill(3000), Fill(0), Fill(3000). Two equal fills in a row therefore need another value
      // between them.
      if (fill != previous_fill) plant->Fill(fill);
      previous_fill = fill;
    }
    // Stepped after the commands and before the sensor values are copied, so the module sees the
    // plant's reaction to this cycle's commands.
    plant->Step(cycle_s);
    const LiftPlantOutputs& x = plant->out();
    in.lift_position = static_cast<float>(x.position);
    in.bucket_position = static_cast<float>(x.bucket);
    in.dump_signal = static_cast<float>(x.dump_signal);
    in.piston_pressure = static_cast<float>(x.pressure);
    in.lift_speed = static_cast<float>(x.speed);
    in.end_stop_pressure = static_cast<float>(x.pressure);
  } else {
    // Without a plant the two pressures and the lift speed are not written here; a test that needs
    // them sets them in `in`.
    in.lift_command = p.InReal("liftcmd");
    in.lift_position = p.InReal("pos");
    in.bucket_position = p.InReal("bucket");
    in.dump_signal = p.InReal("dump");
  }
  ctl_host::IecMemory& m = p.rt().Memory();
  // The event task's cells take precedence: an attached `evaluator` is not stepped while this is
  // set.
  if (event_task) {
    in.evaluation_accepted = m.ReadByte(ctl_host::Area::X, 0, 93);
    in.evaluation_counter = m.ReadInt(ctl_host::Area::D, 0, 162);
    in.evaluated_payload = m.ReadInt(ctl_host::Area::D, 0, 143);
    in.evaluation_status = m.ReadInt(ctl_host::Area::D, 0, 272);
  } else if (evaluator != nullptr) {
    // The request comes from the previous call, the payload from the plant as just stepped, or 0
    // without a plant.
    evaluator->Step(o.evaluation_request, plant != nullptr ? plant->out().payload : 0.0);
    in.evaluation_accepted = evaluator->accepted;
    in.evaluation_counter = evaluator->counter;
    in.evaluated_payload = evaluator->payload;
    in.evaluation_status = evaluator->status;
  } else {
    in.evaluation_accepted = p.InBool("acc");
    in.evaluation_counter = p.InInt("counter");
    in.evaluated_payload = p.InInt("payload");
    in.evaluation_status = p.InInt("status");
  }
  if (unit != nullptr) {
    LiftPlantOutputs none;
    unit->Step(o.unit_command, o.unit_equipment_index, plant != nullptr ? plant->out() : none, cycle_s);
    in.unit = unit->values();
  } else {
    in.unit.state = p.InInt("u_state");
    in.unit.total = p.InInt("u_total");
    in.unit.live = p.InInt("u_live");
    in.unit.count = p.InInt("u_count");
    in.unit.top_off = p.InBool("u_topoff");
    in.unit.refuses_equipment = p.InBool("u_refuse");
    // Index 5 is flag 68, as the flags run from 63.
    in.unit.errors[5] = p.InBool("u_err68");
    in.unit.in_position = p.InBool("u_inpos");
    in.unit.recording_possible = p.InBool("u_rec");
    in.unit.assistant_override = p.InBool("u_override");
    in.unit.expiry_warning = p.InBool("u_expiry");
    const int hint = p.InInt("u_hint");  // 20 to 24: that hint flag
    // Sets at most one flag and clears the others: 22 sets `hints[2]`, and a value outside 20 to
    // 24 clears all five.
    for (int k = 0; k < 5; ++k) in.unit.hints[k] = hint == 20 + k;
  }
  Call();
  // Written after the call, so the task gets this cycle's request; its answer can reach the module
  // in the next cycle at the earliest.
  if (event_task) {
    // The request, value and command for the event task, and its trigger, as the root hands them.
    m.WriteByte(ctl_host::Area::X, 0, 94, o.evaluation_request);
    m.WriteInt(ctl_host::Area::D, 0, 275, o.weighing_value);
    m.WriteInt(ctl_host::Area::D, 0, 274, o.weighing_command);
    m.WriteInt(ctl_host::Area::D, 2, 122, o.equipment_number);
    *static_cast<uint8_t*>(p.rt().Vars().Data("MXTriggerEventTask")) = o.evaluation_request;
  }
  const wght_module_stored_t& s = o.stored;
  p.Record("st", o.state_code);
  p.Record("hint", o.hint_code);
  p.Record("cmd", o.unit_command);
  p.Record("cnt", s.bucket_count);
  p.Record("tot", s.total);
  p.Record("zo", s.zero_offset);
  // Records only whether the time is zero, so tests need not know the clock value.
  p.Record("zt0", s.zero_time == 0);
  p.Record("sel", s.memories.selected);
  p.Record("sum", o.selected_sum);
  p.Record("part", o.selected_partial);
  std::string sums;
  for (int k = 0; k < WGHT_MEMORIES; ++k) sums += (k ? "/" : "") + std::to_string(s.memories.sums[k]);
  p.Record("sums", sums);
  p.Record("trucks", s.memories.trucks);
  p.Record("target", o.selected_target);
  p.Record("ecount", s.memories.entered_count);
  const wght_background_t& b = s.background;
  // Both counters in one cell, as count:tonnes and kilograms: 3 buckets with 12 t 500 kg and 1
  // with 4 t 0 kg read "3:12t500,1:4t0".
  p.Record("bg", std::to_string(b.count_1) + ":" + std::to_string(b.tonnes_1) + "t" + std::to_string(b.kilograms_1) +
                     "," + std::to_string(b.count_2) + ":" + std::to_string(b.tonnes_2) + "t" +
                     std::to_string(b.kilograms_2));
  p.Record("saved", s.saved_state);
  p.Record("mode", o.loading_mode);
  p.Record("three", s.selection);
  // One digit each for zeroing, step and fault, in that order: "010" is the step buzzer alone.
  p.Record("buzz", std::to_string(int(o.buzzer_zeroing)) + std::to_string(int(o.buzzer_step)) +
                       std::to_string(int(o.buzzer_fault)));
  p.Record("eqn", o.equipment_display);
  p.Record("eqout", o.equipment_number);
  p.Record("nom", std::to_string(s.nominal[0]) + "/" + std::to_string(s.nominal[1]));
  p.Record("emptied", o.bucket_emptied != 0);
  p.Record("req", o.evaluation_request != 0);
  p.Record("due", o.zeroing_due != 0);
  p.Record("live", o.live_load);
  p.Record("last", s.last_payload);
  p.Record("astat", o.assistant_status);
  p.Record("swon", s.switch_on_count);
  p.Record("topoff", o.top_off != 0);
  p.Record("bcode", o.button_code);
  p.Record("cal", o.calibration_active != 0);
  p.Record("next", op.internal.next_state);  // the internal branch's state for the next cycle
}

}  // namespace weighing_test
