// The working-equipment part of the module's benchmark build, at its worst case: three valve
// output stages at filter order 6 with boosts, the current compensations, the joystick filter at
// order 6, both end-position damping forms with the speed-table inversion, the parallel-guidance
// and lift helpers, the current limits, the small operators, the alternative joystick and the
// angle sensors with a teach-in run kept going.
#include <cstdint>

#include "benchmark_root.h"
#include "working_equipment/EHFunctions.h"
#include "working_equipment/PaEx.h"
#include "working_equipment/pkSIWE.h"
#include "working_equipment/opWE_Geo.h"
#include "working_equipment/pkCalcGeoLF.h"
#include "working_equipment/pkValveControl.h"

namespace {

// One record per operator instance, kept from cycle to cycle because filters, hystereses and ramps
// depend on their past. A record added here also needs a Start call in WorkingEquipmentRootReset.
struct WorkingEquipmentContext {
  // The only time base: every input signal is computed from it, so a reset replays the same
  // sequence.
  uint32_t cycle;
  outC_ValveControl_pkValveControl valves[3];
  outC_HystComp_pkValveControl hysteresis;
  outC_TeleLiftCurrComp_EHFunctions tele_lift;
  outC_JoyReqFilt_LookF_EHFunctions joystick_filter;
  outC_EPDPoly2_EHFunctions epd_poly;
  outC_EPDContAcc_EHFunctions epd_table;
  outC_SWTarget_PaEx sw_target;
  outC_ReduceLiftSpd_PaEx reduce;
  outC_Lift_Automatic_EHFunctions lift_automatic;
  outC_LiftDnFilter_HLPos_EHFunctions lift_down;
  outC_LiftCurrMax_EHFunctions lift_max;
  outC_ImpulsGenLowStart_EHFunctions impulse;
  outC_SigFiltVarCycles_EHFunctions average;
  outC_CheckMechStop_EHFunctions mech_stop;
  outC_JSRR_pkSIWE jsrr;
  outC_AngleSensorsWE_pkSIWE sensors;
  outC_opWE_Geo geometry;
  outC_Gamma_OmegaLF_pkCalcGeoLF look_ahead;
  outC_LKZ_SW_MinMax_pkCalcGeoLF limits[2];
  outC_BucketUpEPDAuto_EHFunctions bucket_up;
};

// Static storage, so a cycle needs no allocation for its contexts. WorkingEquipmentRootReset has
// to run before the first cycle, since zeroed memory alone does not replace the init and reset
// calls.
WorkingEquipmentContext g_we;

// Runs init before reset for any operator. The record type is deduced from the pointer, so pairing
// a record with another operator's functions fails to compile.
template <typename Record, typename Init, typename Reset>
void Start(Record* r, Init init, Reset reset) {
  init(r);
  reset(r);
}

// Triangle wave that begins at -amplitude: with period 400 and amplitude 100, n = 100 gives 0, n =
// 200 gives 100 and n = 300 is back at 0.
float Stroke(uint32_t n, uint32_t period, float amplitude) {
  const uint32_t phase = n % period;
  const float x = static_cast<float>(phase) / static_cast<float>(period);
  return amplitude * (x < 0.5f ? 4.0f * x - 1.0f : 3.0f - 4.0f * x);
}

}  // namespace

namespace ctl_bench {

// Runs one cycle in data-flow order. Results computed early are inputs further down, so calls
// cannot be moved freely: the valves come last because they take the lift, bucket and
// current-limit results of the same cycle.
void WorkingEquipmentRootCycle() {
  WorkingEquipmentContext& c = g_we;
  const uint32_t n = c.cycle++;
  // Different periods, and a 90-cycle lead for the bucket, keep the three requests from repeating
  // in the same combination.
  const float lift = Stroke(n, 400, 100.0f), bucket = Stroke(n + 90, 260, 100.0f), tele = Stroke(n, 700, 80.0f);
  // A sawtooth from 900 to 2499 that drops back every 1600 cycles.
  const float rpm = 900.0f + static_cast<float>(n % 1600);

  JSRR_pkSIWE(lift * 9.0f, bucket * 9.0f, n % 1000 < 20 ? 0x90 : 0, 0, 0, 0, 0, n % 50 < 3, kcg_false, kcg_true,
              kcg_true, 50, &c.jsrr);
  // The teach-in: request and key every 40 s, so that a run is under way most of the time.
  const kcg_real set[4] = {12000, 12000, 4000.0f + (bucket + 100.0f) * 80.0f, 20000.0f - (bucket + 100.0f) * 80.0f};
  const kcg_bool flags[4] = {0, 0, 0, 0};
  const kcg_bool valid[4] = {1, 1, 1, 1};
  // 2667 cycles of 15 ms are about 40 s. The request is held for cycles 0 to 4 and the key value
  // 7000 comes in cycle 10 alone, after the request has gone. Meanwhile the last two entries of
  // set move between 4000 and 20000 in opposite directions and add up to 24000; with the bucket
  // request at 0 both are 12000.
  AngleSensorsWE_pkSIWE(set, flags, 0, 0, set, 0, kcg_true, kcg_true, kcg_false, n % 2667 < 5, kcg_true, set, valid,
                        kcg_false, n % 2667 == 10 ? 7000 : 0, &c.sensors);

  // First link of the lift chain: the filtered joystick goes through the hysteresis compensation,
  // the lift automatic and the lowering filter, and ends as the request of valve 0.
  JoyReqFilt_LookF_EHFunctions(lift, 0.1f, 0.6f, 6, kcg_false, &c.joystick_filter);
  HystComp_pkValveControl(c.joystick_filter.out, 20.0f, 5.0f, 300, &c.hysteresis);
  TeleLiftCurrComp_EHFunctions(lift, rpm, 120.0f, 1100.0f, kcg_false, &c.tele_lift);
  LiftCurrMax_EHFunctions(rpm, 0, 80.0f, &c.lift_max);
  kcg_real bucket_up_max = 0, bucket_down_max = 0;
  BucketCurrMax_EHFunctions(1.0f, 1.1f, rpm, &bucket_up_max, &bucket_down_max);
  // The position 50 + lift / 2 maps the request of -100..100 onto 0..100. The pulse at cycle 300
  // of every 900 comes in the first cycle after the flag that covers cycles 0 to 299 has dropped.
  Lift_Automatic_EHFunctions(c.hysteresis.out, 50.0f + lift * 0.5f, n % 900 < 300, kcg_false, n % 1800 < 900,
                             n % 900 == 300, rpm, 80.0f, 20.0f, 0.0f, 1500.0f, 0.0f, &c.lift_automatic);
  LiftDnFilter_HLPos_EHFunctions(c.lift_automatic.out, 50.0f + lift * 0.5f, 0, 0, 30.0f, &c.lift_down);

  const float bucket_pos = 50.0f + bucket * 0.5f;
  EPDPoly2_EHFunctions(bucket, bucket_pos, bucket_pos, 1, 1, 2, 16, 10, 60, 2, 16, 10, 60, 2, 16, 10, 60, 2, 16, 10,
                       60, &c.epd_poly);
  EPDContAcc_EHFunctions(bucket, bucket_pos, 0, 0, 100, 5, 20, 20, 5, 20, 30, 0.5f, 30, 60, 1, 1, 1, &c.epd_table);
  SWTarget_PaEx(lift, bucket, bucket_pos, 10.0f, 90.0f, &c.sw_target);
  // Works on the distance still to go, so SWTarget must have produced its target in this cycle.
  ReduceLiftSpd_PaEx(c.sw_target.target - bucket_pos, bucket_pos, lift, lift, &c.reduce);
  // Limits the bucket request to the range the polynomial damping allows. The upper bound is
  // tested first, so it wins if the two bounds ever cross.
  const float bucket_request = bucket < c.epd_poly.upper ? (bucket > c.epd_poly.lower ? bucket : c.epd_poly.lower)
                                                         : c.epd_poly.upper;
  SigFiltVarCycles_EHFunctions(bucket_pos, 10, &c.average);
  ImpulsGenLowStart_EHFunctions(bucket_request, n % 600 < 200, 80.0f, 20.0f, 300, 150, &c.impulse);
  CheckMechStop_EHFunctions(n % 3000 < 40, 50.0f, c.sensors.lift_angle, 0, &c.mech_stop);

  // The kinematics: the geometry operator, the look-ahead, the limits at the present and the
  // predicted lift angle and the bucket-up automatic.
  opWE_Geo(lift * 0.4f, 60.0f + bucket * 0.3f, n % 5000 < 3, 0.2f, 0.8f, 150, 40, 90, 20, 1000, &c.geometry);
  Gamma_OmegaLF_pkCalcGeoLF(50, lift, 50, c.geometry.LHZ_percent, c.geometry.LKZ, &c.look_ahead);
  LKZ_SW_MinMax_pkCalcGeoLF(lift * 0.01f, &c.limits[0]);
  // Needs the look-ahead's gamma of this cycle, while the call above uses the present lift angle.
  LKZ_SW_MinMax_pkCalcGeoLF(c.look_ahead.gamma, &c.limits[1]);
  BucketUpEPDAuto_EHFunctions(bucket_pos, 30, lift * 0.01f, 0.5f, 40, kcg_false, 20, &c.bucket_up);

  // In order: the lift request after its automatic and filter, the bucket request after damping
  // and impulse generator, and the unprocessed telescope request.
  const float requests[3] = {c.lift_down.out, c.impulse.out, tele};
  for (int v = 0; v < 3; ++v) {
    // All three valves share the lift's move-begin and maximum currents, so these vary with engine
    // speed and request instead of staying constant, and the output stage has to follow them.
    ValveControl_pkValveControl(requests[v], kcg_true, kcg_true, 6, 60, 60, 45, 45, 0.5f, 0.8f, 0.5f, 0.8f, 0.6f,
                                0.6f, 0.2f, 200, c.tele_lift.up_move_begin, c.lift_max.up_max, 200,
                                c.tele_lift.dn_move_begin, c.lift_max.down_max, 100, 100, 900, 850, 5, 5,
                                &c.valves[v]);
  }
}

// Puts every stateful record and the cycle counter back to the start, so that two runs after a
// reset see identical inputs from identical states.
void WorkingEquipmentRootReset() {
  WorkingEquipmentContext& c = g_we;
  c.cycle = 0;
  for (auto& v : c.valves) Start(&v, ValveControl_init_pkValveControl, ValveControl_reset_pkValveControl);
  Start(&c.hysteresis, HystComp_init_pkValveControl, HystComp_reset_pkValveControl);
  Start(&c.tele_lift, TeleLiftCurrComp_init_EHFunctions, TeleLiftCurrComp_reset_EHFunctions);
  Start(&c.joystick_filter, JoyReqFilt_LookF_init_EHFunctions, JoyReqFilt_LookF_reset_EHFunctions);
  Start(&c.epd_poly, EPDPoly2_init_EHFunctions, EPDPoly2_reset_EHFunctions);
  Start(&c.epd_table, EPDContAcc_init_EHFunctions, EPDContAcc_reset_EHFunctions);
  Start(&c.sw_target, SWTarget_init_PaEx, SWTarget_reset_PaEx);
  Start(&c.reduce, ReduceLiftSpd_init_PaEx, ReduceLiftSpd_reset_PaEx);
  Start(&c.lift_automatic, Lift_Automatic_init_EHFunctions, Lift_Automatic_reset_EHFunctions);
  Start(&c.lift_down, LiftDnFilter_HLPos_init_EHFunctions, LiftDnFilter_HLPos_reset_EHFunctions);
  Start(&c.lift_max, LiftCurrMax_init_EHFunctions, LiftCurrMax_reset_EHFunctions);
  Start(&c.impulse, ImpulsGenLowStart_init_EHFunctions, ImpulsGenLowStart_reset_EHFunctions);
  Start(&c.average, SigFiltVarCycles_init_EHFunctions, SigFiltVarCycles_reset_EHFunctions);
  Start(&c.mech_stop, CheckMechStop_init_EHFunctions, CheckMechStop_reset_EHFunctions);
  Start(&c.jsrr, JSRR_init_pkSIWE, JSRR_reset_pkSIWE);
  Start(&c.sensors, AngleSensorsWE_init_pkSIWE, AngleSensorsWE_reset_pkSIWE);
  Start(&c.geometry, opWE_Geo_init, opWE_Geo_reset);
  Start(&c.look_ahead, Gamma_OmegaLF_init_pkCalcGeoLF, Gamma_OmegaLF_reset_pkCalcGeoLF);
  for (auto& l : c.limits) Start(&l, LKZ_SW_MinMax_init_pkCalcGeoLF, LKZ_SW_MinMax_reset_pkCalcGeoLF);
  Start(&c.bucket_up, BucketUpEPDAuto_init_EHFunctions, BucketUpEPDAuto_reset_EHFunctions);
}

}  // namespace ctl_bench
