// The weighing part of the module's benchmark build: every main-task weighing operator on the lift
// plant, each cycle. The plant loads, lifts through the weighing window, holds and tips out in a
// loading cycle of 600 main cycles (9 s); the live estimation records and estimates against a
// curve set of the plant; the dump detection, the loading assistant, the statistics, the
// equipment editor and the calibration sequence run beside it with keys pressed in turn, so that
// every operator walks through its states.
#include <cstdint>

#include "lift_plant.h"
#include "weighing/weighing_operators.h"
#include "weighing_benchmark_root.h"

namespace {

constexpr uint32_t kLoadingCycle = 600;
constexpr double kCycleSeconds = 0.015;

struct WeighingContext {
  uint32_t cycle = 0;
  weighing_test::LiftPlant plant;
  outC_opCalcEstimation_WGHTAlgorithm estimation;
  outC_opWGHTDumpCond_WGHTAlgorithm dump;
  outC_opWGHTCalibrate_WGHTAlgorithm calibration;
  outC_WGHTAdjustEquipment_WGHTFunc equipment;
  outC_WGHTLoadAssistSM_WGHTFunc assistant;
  outC_opWGHTStatistics statistics;
  wght_statistics_stored_t stored;
  kcg_int loaded = 0;
  kcg_int buckets = 0;
};

WeighingContext g_weighing;

// The plant's curve for a payload: its steady force along the lift at the usual lift speed.
_wght_crv_t PlantCurve(const weighing_test::LiftPlant& plant, float payload) {
  const double mass = plant.config().arm_mass + payload;
  const double g = 9.81e-3 * mass;
  return {static_cast<int32_t>(payload),
          {static_cast<float>(-0.00004 * g), static_cast<float>(0.006 * g),
           static_cast<float>(g + plant.config().drag * plant.config().top_speed)}};
}

// The operator's hands over one loading cycle: lower and fill, lift, hold, tip out, roll back.
void Drive(WeighingContext& c, uint32_t step) {
  weighing_test::LiftPlant& p = c.plant;
  if (step == 0) p.Fill(1000.0 + 500.0 * static_cast<double>((c.cycle / kLoadingCycle) % 9));
  if (step < 100) {
    p.SetLift(p.out().position > 10.0 ? -100.0 : 0.0);
    p.SetBucket(p.out().bucket < 95.0 ? 100.0 : 0.0);
  } else if (step < 420) {
    p.SetLift(p.out().position < 85.0 ? 100.0 : 0.0);
    p.SetBucket(0.0);
  } else if (step < 470) {
    p.SetLift(0.0);
  } else if (step < 530) {
    p.SetBucket(p.out().bucket > 10.0 ? -100.0 : 0.0);
  } else {
    p.SetBucket(100.0);
  }
}

}  // namespace

namespace ctl_bench {

void WeighingRootReset() {
  WeighingContext& c = g_weighing;
  c.cycle = 0;
  c.plant = weighing_test::LiftPlant();
  c.plant.SetOil(45.0);
  c.plant.PlaceAt(10.0, 95.0);
  opCalcEstimation_init_WGHTAlgorithm(&c.estimation);
  opCalcEstimation_reset_WGHTAlgorithm(&c.estimation);
  opWGHTDumpCond_init_WGHTAlgorithm(&c.dump);
  opWGHTCalibrate_init_WGHTAlgorithm(&c.calibration);
  WGHTAdjustEquipment_init_WGHTFunc(&c.equipment);
  WGHTLoadAssistSM_init_WGHTFunc(&c.assistant);
  opWGHTStatistics_init(&c.statistics);
  c.stored = wght_statistics_stored_t{};
  c.loaded = 0;
  c.buckets = 0;
  _wght_crv_data_t set{};
  const float payloads[4] = {0.0f, 2000.0f, 4000.0f, 6000.0f};
  for (int k = 0; k < 4; ++k) set.curves[k] = PlantCurve(c.plant, payloads[k]);
  set.count = 4;
  set.speed[1] = 0.5f;
  set.id = 2;
  wght::PublishCurves(&c.estimation.library, set);
}

void WeighingRootCycle() {
  WeighingContext& c = g_weighing;
  const uint32_t n = c.cycle++;
  const uint32_t step = n % kLoadingCycle;
  Drive(c, step);
  c.plant.Step(kCycleSeconds);
  const weighing_test::LiftPlantOutputs& o = c.plant.out();

  // Every third loading cycle is a calibration lift, so that the sequence's mode runs too.
  const bool calibrating = (n / kLoadingCycle) % 3 == 2;
  const kcg_int command = calibrating ? c.calibration.command : 1;
  opCalcEstimation_WGHTAlgorithm(command, static_cast<float>(o.force), step >= 100 && step < 420 ? 100.0f : 0.0f,
                                 0.0f, static_cast<float>(o.position), static_cast<float>(o.bucket),
                                 static_cast<float>(o.speed), static_cast<float>(o.pressure), kcg_false,
                                 c.equipment.lower_bound, c.equipment.upper_bound, &c.estimation);
  const outC_opCalcEstimation_WGHTAlgorithm& e = c.estimation;
  const bool weighed = step == 440;
  opWGHTDumpCond_WGHTAlgorithm(static_cast<float>(o.bucket), static_cast<float>(o.dump_signal), e.estimate,
                               e.estimate_valid, e.held_estimate, weighed, &c.dump);

  static const kcg_int kKeys[] = {0x1912, 0x192F, 0x1914, 0x1913, 0x1915, 0x1917, 0x1928, 0x1930, 0x6720, 0x6723};
  const kcg_int key = n % 37 < 2 ? kKeys[(n / 37) % 10] : 0;
  opWGHTCalibrate_WGHTAlgorithm(0, 3, key, 4000, e.step_code, e.bucket_in_position, weighed, (n / 600) % 2 == 0, 0,
                                100, &c.calibration);
  WGHTAdjustEquipment_WGHTFunc(c.equipment.init ? 30.0f : c.equipment.lower_bound,
                               c.equipment.init ? 40.0f : c.equipment.width, c.equipment.nominal, key, 3000,
                               &c.equipment);

  if (weighed) {
    c.loaded += e.held_estimate;
    ++c.buckets;
    if (c.loaded > 30000) c.loaded = c.buckets = 0;
  }
  WGHTLoadAssistSM_WGHTFunc(24000, c.loaded, e.estimate, c.equipment.nominal, weighed ? 5 : 4, c.buckets,
                            c.loaded >= 24000, 0, step > 470 && step < 530, &c.assistant);
  opWGHTStatistics(&c.stored, key, weighed, e.held_estimate, 4, static_cast<kcg_int>(n / 100),
                   static_cast<kcg_int>((n % 100) * 10000), static_cast<kcg_int>(n / 1000), 0, &c.statistics);
  c.stored = c.statistics.sets;
}

}  // namespace ctl_bench
