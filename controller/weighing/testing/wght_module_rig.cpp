// The weighing module's test root, the external unit model and the evaluation stand-in.
#include "wght_module_rig.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/qtx_values.h"
#include "weighing/retain_records.h"

namespace weighing_test {

// Copies the cells through a word array into the struct. This copy takes the struct's size and
// WriteStored the array's, so wght_module_stored_t must fill exactly kModuleCells words.
void ReadStored(wght_module_stored_t* stored) {
  int32_t words[kModuleCells];
  for (int i = 0; i < kModuleCells; ++i) words[i] = RetainRead_Int_QTX_Lib(kModuleFirstCell + i);
  std::memcpy(stored, words, sizeof *stored);
}

void WriteStored(const wght_module_stored_t& stored) {
  int32_t words[kModuleCells];
  std::memcpy(words, &stored, sizeof words);
  for (int i = 0; i < kModuleCells; ++i) RetainWrite_Int_QTX_Lib(kModuleFirstCell + i, words[i]);
}

namespace {

// Turns a byte offset in the stored struct into a cell index, for example 8 into 2.
constexpr int Word(size_t offset) { return static_cast<int>(offset / sizeof(int32_t)); }

}  // namespace

// Describes each stored word as a DINT cell, floats included, since the check compares only bit
// patterns.
int CheckStoredRecords() {
  static retain_cell_t cells[kModuleCells];
  for (int i = 0; i < kModuleCells; ++i)
    cells[i] = {RETAIN_AREA_D, static_cast<uint16_t>(kModuleFirstCell + i), IEC_DINT, 0u};
  // The memory selections and the entered count come back as 1, the three-way selection as 1.
  cells[Word(offsetof(wght_module_stored_t, memories.entered_count))].reset_bits = 1;
  cells[Word(offsetof(wght_module_stored_t, memories.selected))].reset_bits = 1;
  cells[Word(offsetof(wght_module_stored_t, selection))].reset_bits = 1;
  // Each bound is the offset of the first field after the record it is named for. Reordering
  // wght_module_stored_t moves these borders, so they must be changed together.
  const int sums = Word(offsetof(wght_module_stored_t, zero_offset));
  const int zero = Word(offsetof(wght_module_stored_t, lower));
  const int equipment = Word(offsetof(wght_module_stored_t, background));
  const int background = Word(offsetof(wght_module_stored_t, saved_state));
  const int saved = Word(offsetof(wght_module_stored_t, calibration_time));
  const int stamp = Word(offsetof(wght_module_stored_t, switch_on_count));
  // Takes a half-open range, so the end of one record is the start of the next and no cell is left
  // out or checked twice.
  auto record = [](int first, int end) {
    return retain_record_t{cells + first, static_cast<uint16_t>(end - first)};
  };
  // Sums, zero point, equipment settings, background statistics, saved state, calibration stamp,
  // the counts with the three-way selection.
  const retain_record_t records[7] = {record(0, sums),          record(sums, zero),
                                      record(zero, equipment),  record(equipment, background),
                                      record(background, saved), record(saved, stamp),
                                      record(stamp, kModuleCells)};
  const int refused = RetainRecordsCheck(records, 7);
  return refused;
}

// ---- unit model ----

UnitModel::UnitModel() { v_.state = 2; }

// The load is remembered so that command 3 can take it back and a top-off can replace it.
void UnitModel::Add(int load) {
  v_.total += load;
  v_.count += 1;
  last_bucket_ = load;
}

// Advances the model by one step: faults first, then the command, then the lift's passage through
// the middle. The two fault branches return early, so a command that appears during them still
// counts as new afterwards.
void UnitModel::Step(int command, int equipment_index, const LiftPlantOutputs& plant, double seconds) {
  time_ += seconds;
  v_.refuses_equipment = faults_.refuse_equipment;
  if (!faults_.refuse_equipment && equipment_index >= 0 && equipment_index < 5) equipment_ = equipment_index;
  v_.recording_possible = true;
  v_.in_position = plant.bucket > 50.0;
  for (kcg_bool& e : v_.errors) e = kcg_false;
  if (faults_.stuck_starting) {
    v_.state = 1;
    return;
  }
  if (faults_.error_flags) {
    v_.state = 9;
    v_.errors[0] = v_.errors[1] = v_.errors[5] = true;
    return;
  }
  // State 2 lasts until one second of model time; states 1 and 9 end in the first step without
  // their fault.
  if (v_.state == 1 || v_.state == 9 || (v_.state == 2 && time_ >= 1.0)) v_.state = 4;
  // A command acts once, when it appears.
  if (command != previous_command_ && command != 0 && !faults_.ignore_commands) {
    switch (command) {
      case 1:
      case 5:
        v_.total = 0;
        v_.count = 0;
        break;
      case 2:
        if (v_.state == 4) v_.state = 3;
        break;
      case 3:
        if (v_.state == 5) {
          v_.total -= last_bucket_;
          v_.count -= 1;
          v_.state = 4;
        }
        break;
      case 4:
        if (v_.state == 5) {
          v_.top_off = true;
          v_.state = 4;
        }
        break;
      case 6: v_.state = 7; break;
      case 7:
        if (v_.state == 7) v_.state = 4;
        break;
      default: break;
    }
  }
  // Updated even when commands are ignored, so a command held through that fault does not act
  // late.
  previous_command_ = command;
  // Rounds to the nearest 50 kg: 1,270 becomes 1,250 and 1,280 becomes 1,300.
  const int load = static_cast<int>(std::lround(plant.payload / 50.0)) * 50;
  // True only in the step that crosses 50 upwards, so holding the arm above it does not weigh the
  // bucket again.
  const bool passing = previous_position_ < 50.0 && plant.position >= 50.0;
  previous_position_ = plant.position;
  // In state 3 the passage is used up without adding a load.
  if (passing && v_.state == 3) {
    v_.state = 4;
  } else if (passing && v_.state == 4 && v_.top_off) {
    // Only the difference is booked and the count stays: a bucket of 3,000 corrected to 2,200
    // lowers the total by 800.
    v_.total += load - last_bucket_;
    last_bucket_ = load;
    v_.top_off = false;
    v_.state = 5;
  } else if (passing && v_.state == 4 && load >= 100) {
    Add(load);
    v_.state = 5;
  } else if (v_.state == 5 && plant.bucket < 20.0) {
    v_.state = 4;  // tipped onto the truck
  }
  v_.live = v_.state == 5 || v_.top_off ? load : 0;
}

// ---- evaluation stand-in ----

void EvaluatorStandIn::Step(bool request, double truth_now) {
  // The payload is latched at the request, so later tipping does not alter the answer. Further
  // requests are ignored while one is pending. With a delay of 3 the answer comes three steps
  // after the request, with 0 in the same step.
  if (request && countdown < 0) {
    countdown = delay_cycles;
    truth = truth_now;
  }
  if (countdown == 0) {
    // The counter advances for a refused evaluation too; only `accepted` tells the two apart.
    counter += 1;
    accepted = status == 0;
    payload = static_cast<int>(std::lround(truth)) + empty_reading;
  }
  if (countdown >= 0) --countdown;
}

// ---- the root ----

void ModuleRig::Load() {
  // The stored cells are checked before the first Call reads them. Load also clears `in`, so
  // inputs must be set after it.
  refused = CheckStoredRecords();
  std::memset(static_cast<void*>(&op), 0, sizeof op);
  opWGHTModule_init(&op);
  opWGHTModule_reset(&op);
  in = wght_module_in_t{};
  previous_fill = 0;
}

void ModuleRig::Call() {
  // The stored column travels through the retained cells on every call, so a change made directly
  // to in.stored is overwritten here; use WriteStored instead.
  ReadStored(&in.stored);
  opWGHTModule(&in, &op);
  WriteStored(op.out.stored);
}

}  // namespace weighing_test
