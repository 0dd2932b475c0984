// The climate part of the module's benchmark build: the climate control against the climate
// unit (keys pressed now and then, modes changing, the outside temperature moving) and the fan
// control on the cooler plant, with the reversal selected and a 5-minute interval, fed from a
// cycle count.
#include <cstdint>

#include "benchmark_root.h"
#include "climate/opAirCond.h"
#include "climate/opFanControl.h"
#include "climate_unit_peer.h"
#include "cooler_plant.h"

namespace {

struct ClimateContext {
  uint32_t cycle;
  outC_opAirCond air;
  outC_opFanControl fan;
  climate_testing::ClimateUnitPeer unit;
  climate_testing::CoolerPlant plant;
  float sink;
};

ClimateContext g_climate;

// The keyboard keys in turn, one press of 3 cycles every 2 s.
bool Key(uint32_t n, uint32_t which) { return n % 133 < 3 && (n / 133) % 11 == which; }

}  // namespace

namespace ctl_bench {

void ClimateRootCycle() {
  ClimateContext &c = g_climate;
  const uint32_t n = c.cycle;
  const outC_opAirCond &a = c.air;
  const float outside = -10.0f + static_cast<float>(n % 4000) * 0.01f;
  opAirCond(a.mode_request, a.previous_mode, a.ac_toggle, a.fan_step, a.temp_step, a.dist[0], a.dist[1], a.dist[2],
            a.toggle4, c.unit.fault, kcg_false, n % 900 < 400, kcg_false, c.unit.availability_2, kcg_false,
            n % 6000 < 1500, kcg_false, kcg_false, n % 3000 < 50, 0.0f, c.unit.FanSpeed(), outside, 0.0f, 0.0f,
            outside + 5.0f, c.unit.Flap(0), c.unit.Flap(1), c.unit.Flap(2), 0.0f, c.unit.Flap(0), c.unit.Mode(),
            Key(n, 0), Key(n, 1), Key(n, 2), Key(n, 3), Key(n, 4), Key(n, 5), Key(n, 6), Key(n, 7), Key(n, 8),
            Key(n, 9), Key(n, 10), kcg_true, outside, n % 20000 < 2000, n % 5000 < 30 ? 21500 : 0,
            n % 10000 == 5000, kcg_true, kcg_false, kcg_true, 10.0f, kcg_false, 0.0f, -10.0f, 10.0f, 40.0f, &c.air);
  c.unit.Step(15, c.air.forced_mode, c.air.fan_speed_set, c.air.dist_set);

  using P = climate_testing::CoolerPlant;
  opFanControl(c.fan.reversal_selected, c.fan.interval, c.plant.Reading(P::kChargeAir), kcg_false,
               c.plant.Reading(P::kHydOil), kcg_false, c.plant.Reading(P::kCoolant), kcg_false, outside, kcg_false,
               c.plant.Reading(P::kHydOil2), kcg_false, 1500.0f, kcg_true, kcg_false, c.air.condenser_fan,
               n % 30000 < 3000, kcg_false, kcg_false, 0, n == 10 ? FAN_KEY_REVERSAL : 0, &c.fan);
  c.plant.Step(0.015, c.fan.current, c.fan.reversing_valve != 0);
  c.sink += c.air.temp_set + c.air.fan_speed_set + c.fan.current;
  ++c.cycle;
}

void ClimateRootReset() {
  ClimateContext &c = g_climate;
  c.cycle = 0;
  c.sink = 0.0f;
  c.unit = climate_testing::ClimateUnitPeer();
  c.plant = climate_testing::CoolerPlant();
  opAirCond_init(&c.air);
  opAirCond_reset(&c.air);
  opFanControl_init(&c.fan);
  opFanControl_reset(&c.fan);
  c.fan.interval = 5;
}

}  // namespace ctl_bench
