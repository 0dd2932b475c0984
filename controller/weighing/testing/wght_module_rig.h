// The weighing module as the machine's main root calls it (test code, shared by the weighing tests,
// the fuzz target and the benchmark): its stored column lives in retained cells from
// kModuleFirstCell on, checked as records when the root loads, read before and written back after
// every call. The other inputs come from the player's script, and optionally from the lift plant,
// a stand-in for the event task's evaluation and the external weighing unit model below.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lift_plant.h"
#include "weighing/wght_module.h"

namespace machine_testing {
class RootPlayer;
}

namespace weighing_test {

constexpr int kModuleFirstCell = 600;
constexpr int kModuleCells = static_cast<int>(sizeof(wght_module_stored_t) / sizeof(int32_t));
static_assert(sizeof(wght_module_stored_t) % sizeof(int32_t) == 0, "the stored column is whole cells");

// The stored column from its cells and back.
void ReadStored(wght_module_stored_t* stored);
void WriteStored(const wght_module_stored_t& stored);
// The stored column's records (sums; zero point; equipment settings; background statistics;
// calibration stamp; saved state and counts), checked once at start. Returns the refused ones.
int CheckStoredRecords();

// An external weighing unit of ours. It weighs by itself on the plant: it zeroes on the empty lift
// after command 2, weighs a bucket when the lift passes 50 percent going up, re-weighs the remainder
// after a top-off, counts an emptied bucket when the bucket tips out, undoes, clears and switches
// on command; its equipment follows output 50. Faults on demand.
class UnitModel {
 public:
  struct Faults {
    bool stuck_starting = false;   // stays in state 1
    bool error_flags = false;      // state 9 with error flags 63-68
    bool ignore_commands = false;
    bool refuse_equipment = false; // input 69
  };

  UnitModel();
  Faults& faults() { return faults_; }
  // One cycle: the module's command and equipment index of the previous cycle, the plant now.
  void Step(int command, int equipment_index, const LiftPlantOutputs& plant, double seconds);
  const wght_unit_values_t& values() const { return v_; }
  int equipment() const { return equipment_; }
  int state() const { return v_.state; }

 private:
  void Add(int load);
  Faults faults_;
  wght_unit_values_t v_{};
  double time_ = 0.0;
  double previous_position_ = 0.0;
  int last_bucket_ = 0;
  int equipment_ = 0;
  int previous_command_ = 0;
};

// The event task's answer to an evaluation request, a few cycles later: counter + 1, accepted, the
// payload the plant carried at the request plus the empty bucket's reading.
struct EvaluatorStandIn {
  int delay_cycles = 4;
  int empty_reading = 120;  // kg the empty bucket weighs on the curves
  int status = 0;
  int counter = 0, payload = 0;
  bool accepted = false;
  int countdown = -1;
  double truth = 0.0;
  void Step(bool request, double truth_now);
};

struct ModuleRig {
  outC_opWGHTModule op;
  wght_module_in_t in;
  int refused = 0;
  LiftPlant* plant = nullptr;
  UnitModel* unit = nullptr;
  EvaluatorStandIn* evaluator = nullptr;
  double cycle_s = 0.015;
  std::function<void(ModuleRig&)> before;  // each cycle before the inputs are taken (an operator's moves)
  bool script_drives_plant = true;       // else `before` commands the plant and sets in.lift_command
  int equipment_override = 0;            // input 2 when not 0, else output 2 of the previous cycle
  bool event_task = false;               // the event task's cells answer (inputs 95-98), not `evaluator`
  int previous_fill = 0;

  void Load();
  void Cycle(machine_testing::RootPlayer& p);
  // One module call on `in` with the stored column from and back to the retained cells.
  void Call();
};

}  // namespace weighing_test
