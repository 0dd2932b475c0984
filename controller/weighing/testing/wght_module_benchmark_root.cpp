// The weighing module's part of the module's benchmark build: `opWGHTModule` in its internal branch
// as the machine's root calls it (stored column read from retained cells and written back), on the
// lift plant through a loading cycle of 1,400 main cycles (21 s) (fill, lift through the window, hold, tip
// out), the event task's answer a few cycles after each request, the sum-memory keys and buttons
// in turn and the loading assistant on a target.
#include <cstdint>
#include <cstring>

#include "ctl/parameters.h"
#include "lift_plant.h"
#include "weighing/wght_module.h"
#include "weighing_benchmark_root.h"
#include "wght_module_rig.h"

namespace {

constexpr uint32_t kLoadingCycle = 1400;

struct ModuleContext {
  uint32_t cycle = 0;
  weighing_test::LiftPlant plant;
  weighing_test::ModuleRig rig;
  weighing_test::EvaluatorStandIn evaluator;
};

ModuleContext* g_module = nullptr;

// The operator over one loading cycle: lower and roll back, fill, lift through the window, hold,
// tip out; and the keys of the sum memories in turn.
void Drive(ModuleContext& c, uint32_t n) {
  weighing_test::LiftPlant& p = c.plant;
  const uint32_t step = n % kLoadingCycle;
  // Every sixth lift with the bucket empty, as when the zero point is due.
  const uint32_t lift_number = n / kLoadingCycle;
  if (step == 440) p.Fill(lift_number % 6 == 0 ? 0.0 : 1000.0 + 500.0 * static_cast<double>(lift_number % 6));
  double lift = 0.0, bucket = 0.0;
  if (step < 450) {
    lift = p.out().position > 10.0 ? -100.0 : 0.0;
    bucket = p.out().bucket < 95.0 ? 100.0 : 0.0;
  } else if (step < 950) {
    lift = p.out().position < 85.0 ? 100.0 : 0.0;
  } else if (step >= 1000 && step < 1200) {
    bucket = p.out().bucket > 1.0 ? -100.0 : 0.0;
    if (p.out().bucket <= 1.0) p.Fill(0.0);
  } else if (step >= 1200) {
    bucket = 100.0;
  }
  p.SetLift(lift);
  p.SetBucket(bucket);
  wght_module_in_t& in = c.rig.in;
  in.lift_command = static_cast<float>(lift);
  static const kcg_int kKeys[] = {0x1934, 0x1932, 0x193C, 0x1905, 0x1933, 0x190C, 0x1906, 0x6727};
  in.display_key = n % 53 < 3 ? kKeys[(n / 53) % 8] : 0;
  in.display_value = 24000;
  in.sum_button = (n / 1000) % 7 == 3 && n % 1000 < 200;
  in.loading_mode = 2;
}

// The machine's weighing settings: a 3 t bucket, the window's limits, the estimation's thresholds.
void Parameters() {
  CXWGHTInternAlgEna = 1;
  CXWEBoomPressSensor = 1;
  CXWGHTBuzzerEna = 1;
  CDWGHTBuckNormFact = 3000;
  CDWGHTTargetTol = 100;
  CDWGHTBucketNullMax_WGHTAlgorithm = 500;
  CDWGHTAlgBucketEvalMin_WGHTAlgorithm = 200;
  CDWGHTNullMaxTimeout = 36000;
  CRWEGeo_DK = 100.93f;
  CRWEGeo_DKS = 0.0f;
  CRWGHTAlgInputFltAlpha_WGHTAlgorithm = 0.3f;
  CRWGHTAlgPCTOTThrHi_WGHTAlgorithm = 220.0f;
  CRWGHTAlgVMax4PCTOT_WGHTAlgorithm = 0.5f;
  CRWGHTEstForceMaxDiff_WGHTAlgorithm = 30.0f;
  CRWGHTEstLiftAngleSigMin_WGHTAlgorithm = 20.0f;
  CRWGHTEstLiftAngleSigMax_WGHTAlgorithm = 90.0f;
  CRWGHTEstBucketPosMin_WGHTAlgorithm = 50.0f;
  CRWGHTAlgBucketCylLenMin_WGHTAlgorithm = 80.0f;
  CRWGHTEstBuckMaxChg_WGHTAlgorithm = 5.0f;
  CRWGHTAlgLiftAngleDelta_WGHTAlgorithm = 25.0f;
  CRWGHTAlgLiftCylPercMin_WGHTAlgorithm = 10.0f;
  CRWGHTAlgLiftCylPercMax_WGHTAlgorithm = 90.0f;
  CRWGHTAlgBucketCylLenDmp_WGHTAlgorithm = 5.0f;
}

}  // namespace

namespace ctl_bench {

// The inputs of the last call, stored column included (for timing the call alone).
const wght_module_in_t* WGHTModuleRootInputs() { return &g_module->rig.in; }

void WGHTModuleRootReset() {
  static ModuleContext context;
  g_module = &context;
  ModuleContext& c = context;
  c.cycle = 0;
  c.plant = weighing_test::LiftPlant();
  c.plant.SetOil(45.0);
  c.plant.PlaceAt(10.0, 95.0);
  c.evaluator = weighing_test::EvaluatorStandIn();
  c.rig.plant = &c.plant;
  c.rig.evaluator = &c.evaluator;
  Parameters();
  c.rig.Load();
  wght_module_stored_t stored;
  weighing_test::ReadStored(&stored);
  stored.memories.selected = stored.memories.entered_count = stored.selection = 1;
  stored.saved_state = 2004;
  stored.lower[0] = stored.lower[1] = 30.0f;
  stored.width[0] = stored.width[1] = 40.0f;
  weighing_test::WriteStored(stored);
  c.rig.in.oil_temperature = 45.0f;
}

void WGHTModuleRootCycle() {
  // The parameter image was copied before the root: the weighing settings of this machine.
  Parameters();
  ModuleContext& c = *g_module;
  const uint32_t n = c.cycle++;
  Drive(c, n);
  c.plant.Step(0.015);
  const weighing_test::LiftPlantOutputs& o = c.plant.out();
  wght_module_in_t& in = c.rig.in;
  in.lift_position = static_cast<float>(o.position);
  in.bucket_position = static_cast<float>(o.bucket);
  in.dump_signal = static_cast<float>(o.dump_signal);
  in.piston_pressure = static_cast<float>(o.pressure);
  in.lift_speed = static_cast<float>(o.speed);
  in.end_stop_pressure = static_cast<float>(o.pressure);
  c.evaluator.Step(c.rig.op.out.evaluation_request, o.payload);
  in.evaluation_accepted = c.evaluator.accepted;
  in.evaluation_counter = c.evaluator.counter;
  in.evaluated_payload = c.evaluator.payload;
  in.evaluation_status = c.evaluator.status;
  c.rig.Call();
}

}  // namespace ctl_bench
