// Outside input through the weighing module: every cycle a vector of all its inputs (keys, entered
// values, the external unit's values, sensor reals with NaN and infinities among them, the event
// task's answers) taken raw from the fuzz input, the stored column fed back from the outputs and
// now and then overwritten by a random word, for 500 cycles; the branch chosen by the parameters
// and switched half-way. Nothing may fault (the sanitizers watch); the stored values stay in their
// domains. Needs an active host run-time; false when an output left its domain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ctl/parameters.h"
#include "fuzz_cycles.h"
#include "weighing/records.h"

namespace weighing_fuzz {

constexpr int kModuleFuzzCycles = 500;
// The inputs after the stored column, raw, then a word index and a value for the corruption.
constexpr size_t kModuleInputBytes = sizeof(wght_module_in_t) - offsetof(wght_module_in_t, equipment_external);
constexpr size_t kModuleCycleBytes = kModuleInputBytes + 8;

// Values the module limits whenever it writes them; values it passes through (targets not entered
// in this run, the inactive equipment) are checked only while no stored word was damaged.
inline bool ModuleOutputsSound(const wght_module_out_t& o, bool internal, bool damaged) {
  const wght_module_stored_t& s = o.stored;
  bool ok = s.memories.selected >= 1 && s.memories.selected <= 5;
  ok = ok && s.memories.entered_count >= 1 && s.memories.entered_count <= 20;
  ok = ok && o.active_nominal >= 1 && o.active_nominal <= 99999;
  for (int k = 0; k < WGHT_MEMORIES && !damaged; ++k)
    ok = ok && s.memories.targets[k] >= 0 && s.memories.targets[k] <= 99999999;
  ok = ok && (damaged || (s.nominal[0] >= 1 && s.nominal[0] <= 99999 && s.nominal[1] >= 1 && s.nominal[1] <= 99999));
  ok = ok && s.selection >= 1 && s.selection <= 3;
  ok = ok && o.unit_command >= 0 && o.unit_command <= 7;
  ok = ok && (o.button_code == 0 || o.button_code == 1 || o.button_code == 3 || o.button_code == 7);
  if (internal) {
    const kcg_int c = o.state_code;
    ok = ok && (c == 2 || c == 3 || c == 4 || c == 5 || c == 6 || c == 7 || c == 9);
    ok = ok && o.unit_equipment_index == 0 && (o.equipment_number == 1 || o.equipment_number == 2);
  } else {
    ok = ok && o.equipment_number >= 1 && o.equipment_number <= 5;
    ok = ok && o.unit_equipment_index >= 0 && o.unit_equipment_index <= 4;
  }
  return ok;
}

// `cycles` cycles with the branch switch half-way (the libFuzzer program passes fewer than the
// replays, so that it runs more inputs a second).
inline bool RunWeighingModuleCycles(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size, int cycles) {
  static auto records = std::make_unique<ctl_weighing::Records>();
  std::memset(static_cast<void*>(records.get()), 0, sizeof *records);
  ctl_weighing::Start(*records);
  outC_opWGHTModule& op = records->module;
  machine_fuzz::ProgramCycleTime(rt, data, size);
  const uint8_t mode = size > 1 ? data[1] : 0;
  CXWGHTInternAlgEna = mode & 1;
  CXWEBoomPressSensor = 1;
  CXWGHTEquipmentSelEna = (mode >> 2) & 1;
  CXWGHTBuzzerEna = (mode >> 3) & 1;
  int32_t values[6] = {3000, 100, 500, 200, 3600, 120};
  if (size >= 2 + sizeof values && (mode & 0x10)) std::memcpy(values, data + 2, sizeof values);
  CDWGHTBuckNormFact = values[0];
  CDWGHTTargetTol = values[1];
  CDWGHTBucketNullMax_WGHTAlgorithm = values[2];
  CDWGHTAlgBucketEvalMin_WGHTAlgorithm = values[3];
  CDWGHTNullMaxTimeout = values[4];
  CRWEGeo_DK = static_cast<float>(values[5]);
  CRWEGeo_DKS = 60.0f;
  const size_t body = size > 2 + sizeof values ? 2 + sizeof values : size;
  const size_t cycles_bytes = size - body;
  wght_module_in_t in{};
  in.stored.memories.selected = in.stored.memories.entered_count = in.stored.selection = 1;
  // Both equipments start with the nominal load the editors would give them.
  in.stored.nominal[0] = in.stored.nominal[1] = 3000;
  bool ok = true, damaged = false;
  for (int n = 0; n < cycles && ok; ++n) {
    if (n == cycles / 2 && (mode & 2)) CXWGHTInternAlgEna = !CXWGHTInternAlgEna;
    if (cycles_bytes >= kModuleCycleBytes) {
      const size_t at = body + (static_cast<size_t>(n) % (cycles_bytes / kModuleCycleBytes)) * kModuleCycleBytes;
      std::memcpy(reinterpret_cast<uint8_t*>(&in) + offsetof(wght_module_in_t, equipment_external), data + at,
                  kModuleInputBytes);
      uint32_t word = 0;
      int32_t value = 0;
      std::memcpy(&word, data + at + kModuleInputBytes, 4);
      std::memcpy(&value, data + at + kModuleInputBytes + 4, 4);
      // Now and then a stored word as a damaged cell or an outside writer may leave it.
      constexpr uint32_t kWords = sizeof(wght_module_stored_t) / 4;
      damaged = damaged || word % 16 == 0;
      if (word % 16 == 0) std::memcpy(reinterpret_cast<uint8_t*>(&in.stored) + 4 * ((word / 16) % kWords), &value, 4);
    }
    opWGHTModule(&in, &op);
    ok = ModuleOutputsSound(op.out, CXWGHTInternAlgEna && CXWEBoomPressSensor, damaged);
    in.stored = op.out.stored;
  }
  pGlobWghtCalc = nullptr;
  return ok;
}

inline bool RunWeighingModule(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  return RunWeighingModuleCycles(rt, data, size, kModuleFuzzCycles);
}

}  // namespace weighing_fuzz
