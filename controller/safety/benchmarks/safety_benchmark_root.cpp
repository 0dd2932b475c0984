// The safety part of the module's benchmark build: every safety operator once a cycle on moving
// inputs, so that the park brake check arms, runs and ends, the basket changes modes and grants,
// directions are withdrawn and restored and messages come and go.
#include <cstdint>

#include "benchmark_root.h"
#include "safety/FNRFunctions.h"
#include "safety/pkSBrkVlv.h"
#include "safety/pkSafetyParkBrake.h"
#include "safety/pkSafety_WE_EH.h"
#include "safety/pkWorkingBasket.h"

namespace {

// Feeds the safety operators a synthetic input pattern computed from nothing but a cycle counter,
// so every run after a reset sees the same sequence. One global context holds that counter, the
// operators' output records and the words passed from one cycle to the next. SafetyRootReset
// prepares all of it and has to run before the first SafetyRootCycle. Each cycle then derives its
// inputs from the counter and calls the operators in a fixed order, some of them using results
// produced earlier in the same cycle.
struct SafetyContext {
  uint32_t cycle;
  // Index 0 is the forward and index 1 the backward value; both pairs are outputs of the park
  // brake check that return as its inputs one cycle later.
  kcg_int stamps[2];
  kcg_int counts[2];
  outC_opSPBCheck_pkSafetyParkBrake_pkSPB_priv check;
  outC_opSPBLockCond_pkSafetyParkBrake_pkSPB_priv lock;
  outC_opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv fnr_locked;
  outC_opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv start_stop;
  outC_opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv remote;
  outC_opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv fnr_switched;
  outC_opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv symbol;
  outC_opSPBOverride_pkSPBOverride override_op;
  outC_opSBrkVlv_pkSBrkVlv brake;
  outC_opSafety_WE_WorkingBasket basket;
  outC_opSafety_WE_EH_Bucket_pkSafety_WE_EH bucket;
  outC_opSafety_WE_EH_Lift_pkSafety_WE_EH lift;
  outC_opTele_PBPValve_pkSafety_WE_EH bypass;
  outC_opTeleLLMC_Lift_pkSafety_WE_EH llmc;
  outC_opDetSysTarvo_FNRFunctions tarvo;
  // Volatile so that the compiler must store the sums, which keeps the results of the operators
  // that return a plain value in use.
  volatile kcg_int sink;
};

SafetyContext g_safety;

// Takes the record and function types as template parameters because each operator has its own
// record type; init runs before reset on the same record.
template <typename Record, typename Init, typename Reset>
void Start(Record* r, Init init, Reset reset) {
  init(r);
  reset(r);
}

// Triangle wave that starts at -amplitude, peaks halfway through the period and falls back. With
// period 200 and amplitude 8, n = 0 gives -8, n = 50 gives 0, n = 100 gives 8 and n = 150 gives 0.
float Wave(uint32_t n, uint32_t period, float amplitude) {
  const uint32_t phase = n % period;
  const float x = static_cast<float>(phase) / static_cast<float>(period);
  return amplitude * (x < 0.5f ? 4.0f * x - 1.0f : 3.0f - 4.0f * x);
}

}  // namespace

namespace ctl_bench {

void SafetyRootCycle() {
  SafetyContext& c = g_safety;
  // The old count is used, so the first cycle after a reset runs with n = 0.
  const uint32_t n = c.cycle++;
  const uint32_t phase = n % 400;
  // The park brake check every 6 s: armed with the brake closed, released, pressure built up.
  const bool closed = phase < 20;
  // Stays at 20 for ten cycles after the brake opens at phase 20, then climbs by 4 a cycle: 24 at
  // phase 31, 1496 at phase 399.
  const float pressure = phase < 30 ? 20.0f : 20.0f + static_cast<float>(phase - 30) * 4.0f;
  // Flips every 400 cycles, so successive park brake checks alternate between forward and
  // backward.
  const kcg_int direction = (n / 400) % 2 ? -1 : 1;
  // Standstill up to phase 300. As 400 is a multiple of 200, the wave is then always on its
  // falling half: 7.84 at phase 301, 0 at 350, -7.84 at 399.
  const float speed = phase > 300 ? Wave(n, 200, 8.0f) : 0.0f;
  opSPBCheck_pkSafetyParkBrake_pkSPB_priv(pressure, 0, 0.0f, kcg_true, speed, closed, c.stamps[0], c.stamps[1],
                                          static_cast<kcg_int>(n / 10), 0.0f, phase >= 5 && phase < 20, direction,
                                          c.counts[0], c.counts[1], kcg_false, 0, kcg_true, &c.check);
  // Copied only after the call, so the check always works on the values of the previous cycle.
  c.stamps[0] = c.check.StampFwd;
  c.stamps[1] = c.check.StampBwd;
  c.counts[0] = c.check.CountFwd;
  c.counts[1] = c.check.CountBwd;
  // Ramps from 300 to 2299 over 2000 cycles; the rpm > 500 inputs turn true at the 202nd cycle of
  // each ramp, when n % 2000 is 201.
  const float rpm = 300.0f + static_cast<float>(n % 2000);
  opSPBLockCond_pkSafetyParkBrake_pkSPB_priv(speed, rpm > 500.0f, rpm, phase < 40, phase > 380, 0, kcg_false,
                                             phase < 10, kcg_false, kcg_false, &c.lock);
  opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv(phase == 3, speed > 1.0f, phase == 100, kcg_false, &c.fnr_locked);
  opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv(rpm > 500.0f, kcg_false, &c.start_stop);
  opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv(kcg_false, kcg_false, kcg_false, &c.remote);
  // Over 800 cycles the input runs 1, 0, -1, 0, each for 200 cycles, so every change passes
  // through neutral.
  opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv(phase < 200 ? direction : 0, &c.fnr_switched);
  opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv(phase > 100, phase > 150, &c.symbol);
  opSPBOverride_pkSPBOverride(kcg_true, phase > 350, kcg_false, kcg_true, speed, 0, &c.override_op);
  // Needs lock.out from this cycle's opSPBLockCond call above. Plain assignment starts a new sum,
  // which is why the reset can leave sink alone.
  c.sink = opSPBState_pkSafetyParkBrake_pkSPB_priv(closed, c.lock.out, phase > 100, kcg_false, kcg_true) +
           opSPBCloseSilent_pkSafetyParkBrake_pkSPB_priv(closed, c.lock.out, kcg_false) +
           opSPBCloseEngSpd_pkSafetyParkBrake_pkSPB_priv(speed, rpm, kcg_false);

  // The first wave spans -10 to 110, the second 0 to 80; their different periods keep shifting the
  // two against each other.
  opSBrkVlv_pkSBrkVlv(kcg_false, Wave(n, 300, 60.0f) + 50.0f, 0.0f, 0, Wave(n + 70, 500, 40.0f) + 40.0f, &c.brake);

  const float lift = Wave(n, 260, 100.0f), bucket = Wave(n + 50, 180, 100.0f);
  WB_Inputs in{};
  // Each mode lasts 1000 cycles, 15 s, so going through 0, 1 and 2 takes 45 s.
  in.mode = static_cast<kcg_int>((n / 1000) % 3);
  in.lift_up = in.lift_down = in.bucket_up = in.bucket_down = 900.0f;
  in.enable = phase < 200;
  // Small deflections count as no request: at n = 0 lift is -100 and passes, while bucket is about
  // 11 and becomes 0. The bucket and lift operators further down get the unfiltered waves.
  in.lift_request = lift > 20.0f || lift < -20.0f ? lift : 0.0f;
  in.bucket_request = bucket > 30.0f || bucket < -30.0f ? bucket : 0.0f;
  in.position_a = kcg_true;
  in.selector_enabled = kcg_true;
  in.toggle = phase == 250;
  in.lift_stroke = 50.0f + lift * 0.3f;
  in.tilt_stroke = 40.0f + bucket * 0.3f;
  in.f_percent = 50.0f;
  in.block = phase == 390;
  opSafety_WE_WorkingBasket(&in, &c.basket);

  opSafety_WE_EH_Bucket_pkSafety_WE_EH(bucket, 900.0f, 800.0f, phase < 200, phase > 100, kcg_false, in.mode,
                                       &c.bucket);
  opSafety_WE_EH_Lift_pkSafety_WE_EH(lift, 1000.0f, 900.0f, phase < 250, kcg_false, phase > 50, kcg_false, in.mode,
                                     &c.lift);
  opTele_PBPValve_pkSafety_WE_EH(kcg_false, lift, 0, phase == 120, kcg_false, kcg_false, kcg_false, kcg_false,
                                 kcg_false, &c.bypass);
  opTeleLLMC_Lift_pkSafety_WE_EH(1000.0f, 900.0f, phase > 200, phase > 300, &c.llmc);
  c.sink = c.sink + static_cast<kcg_int>(opTeleBuckUpLimit_pkSafety_WE_EH(bucket, 900.0f)) +
           opSafety_WE_EH_OutputError_pkSafety_WE_EH(0, 103, 0, phase == 7 ? -1 : 0, 0, 0) +
           opBackLight_FNRFunctions(speed, direction);
  opDetSysTarvo_FNRFunctions(phase > 300, &c.tarvo);
}

void SafetyRootReset() {
  SafetyContext& c = g_safety;
  c.cycle = 0;
  // These words lie outside the operator records, so the init and reset calls below don't clear
  // them.
  c.stamps[0] = c.stamps[1] = c.counts[0] = c.counts[1] = 0;
  Start(&c.check, opSPBCheck_init_pkSafetyParkBrake_pkSPB_priv, opSPBCheck_reset_pkSafetyParkBrake_pkSPB_priv);
  Start(&c.lock, opSPBLockCond_init_pkSafetyParkBrake_pkSPB_priv, opSPBLockCond_reset_pkSafetyParkBrake_pkSPB_priv);
  Start(&c.fnr_locked, opSPBCloseFNRLocked_init_pkSafetyParkBrake_pkSPB_priv,
        opSPBCloseFNRLocked_reset_pkSafetyParkBrake_pkSPB_priv);
  Start(&c.start_stop, opSPBEngStartStop_init_pkSafetyParkBrake_pkSPB_priv,
        opSPBEngStartStop_reset_pkSafetyParkBrake_pkSPB_priv);
  Start(&c.remote, opSPBRemoteCntrl_init_pkSafetyParkBrake_pkSPB_priv, opSPBRemoteCntrl_reset_pkSafetyParkBrake_pkSPB_priv);
  Start(&c.fnr_switched, opCheckFNRSwitched_init_pkSafetyParkBrake_pkSPB_priv,
        opCheckFNRSwitched_reset_pkSafetyParkBrake_pkSPB_priv);
  Start(&c.symbol, opSPBLockSelSymbBlink_init_pkSafetyParkBrake_pkSPB_priv,
        opSPBLockSelSymbBlink_reset_pkSafetyParkBrake_pkSPB_priv);
  Start(&c.override_op, opSPBOverride_init_pkSPBOverride, opSPBOverride_reset_pkSPBOverride);
  Start(&c.brake, opSBrkVlv_init_pkSBrkVlv, opSBrkVlv_reset_pkSBrkVlv);
  Start(&c.basket, opSafety_WE_WorkingBasket_init, opSafety_WE_WorkingBasket_reset);
  Start(&c.bucket, opSafety_WE_EH_Bucket_init_pkSafety_WE_EH, opSafety_WE_EH_Bucket_reset_pkSafety_WE_EH);
  Start(&c.lift, opSafety_WE_EH_Lift_init_pkSafety_WE_EH, opSafety_WE_EH_Lift_reset_pkSafety_WE_EH);
  Start(&c.bypass, opTele_PBPValve_init_pkSafety_WE_EH, opTele_PBPValve_reset_pkSafety_WE_EH);
  Start(&c.llmc, opTeleLLMC_Lift_init_pkSafety_WE_EH, opTeleLLMC_Lift_reset_pkSafety_WE_EH);
  Start(&c.tarvo, opDetSysTarvo_init_FNRFunctions, opDetSysTarvo_reset_FNRFunctions);
}

}  // namespace ctl_bench
