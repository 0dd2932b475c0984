// The safety part of the module's benchmark build: every safety operator once a cycle on moving
// inputs, so that the park brake check arms, runs and ends, the basket changes modes and grants,
// directions are withdrawn and restored and messages come and go.
#include <cstdint>

#include "safety/records.h"
#include "safety_benchmark_root.h"

namespace {

struct SafetyContext {
  uint32_t cycle;
  // Outputs of the park brake check that are fed back as its inputs one cycle later; index 0 is
  // forward, 1 backward.
  kcg_int stamps[2];
  kcg_int counts[2];
  ctl_safety::Records r;
  // Volatile, so the compiler has to perform the stores and cannot drop the operators whose
  // results end up here.
  volatile kcg_int sink;
};

// The operators' init functions run through SafetyRootReset, which therefore has to come before
// the first cycle.
SafetyContext g_safety;

// A triangle from -amplitude up to +amplitude at half the period and back. With period 260 and
// amplitude 100, n = 0 gives -100, 65 gives 0 and 130 gives 100. The period must not be 0.
float Wave(uint32_t n, uint32_t period, float amplitude) {
  const uint32_t phase = n % period;
  const float x = static_cast<float>(phase) / static_cast<float>(period);
  return amplitude * (x < 0.5f ? 4.0f * x - 1.0f : 3.0f - 4.0f * x);
}

}  // namespace

namespace ctl_bench {

void SafetyRootCycle() {
  SafetyContext& c = g_safety;
  const uint32_t n = c.cycle++;
  // Most inputs repeat every 400 cycles; the phase windows below overlap on purpose of the
  // conditions they switch.
  const uint32_t phase = n % 400;
  // The park brake check every 6 s: armed with the brake closed, released, pressure built up.
  const bool closed = phase < 20;
  // Constant at 20 up to phase 30, then 4 more per cycle, reaching 1496 at phase 399.
  const float pressure = phase < 30 ? 20.0f : 20.0f + static_cast<float>(phase - 30) * 4.0f;
  const kcg_int direction = (n / 400) % 2 ? -1 : 1;
  // At rest up to phase 300, then a jump to 7.84 and a fall through 0 to -7.84 at phase 399, so
  // both signs occur.
  const float speed = phase > 300 ? Wave(n, 200, 8.0f) : 0.0f;
  opSPBCheck_pkSafetyParkBrake_pkSPB_priv(pressure, 0, 0.0f, kcg_true, speed, closed, c.stamps[0], c.stamps[1],
                                          static_cast<kcg_int>(n / 10), 0.0f, phase >= 5 && phase < 20, direction,
                                          c.counts[0], c.counts[1], kcg_false, 0, kcg_true, &c.r.park_check);
  // Copied after the call, so the check sees its own stamps and counts again in the next cycle.
  c.stamps[0] = c.r.park_check.StampFwd;
  c.stamps[1] = c.r.park_check.StampBwd;
  c.counts[0] = c.r.park_check.CountFwd;
  c.counts[1] = c.r.park_check.CountBwd;
  // Runs from 300 to 2299, so rpm > 500 is false for the first 201 of every 2000 cycles.
  const float rpm = 300.0f + static_cast<float>(n % 2000);
  opSPBLockCond_pkSafetyParkBrake_pkSPB_priv(speed, rpm > 500.0f, rpm, phase<40, phase> 380, 0, kcg_false, phase < 10,
                                             kcg_false, kcg_false, &c.r.park_lock);
  opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv(phase == 3, speed > 1.0f, phase == 100, kcg_false,
                                                   &c.r.park_fnr_locked);
  opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv(rpm > 500.0f, kcg_false, &c.r.park_start_stop);
  opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv(kcg_false, kcg_false, kcg_false, &c.r.park_remote);
  opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv(phase < 200 ? direction : 0, &c.r.park_fnr);
  opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv(phase > 100, phase > 150, &c.r.park_symbol_blink);
  opSPBOverride_pkSPBOverride(kcg_true, phase > 350, kcg_false, kcg_true, speed, 0, &c.r.park_override);
  c.sink = opSPBState_pkSafetyParkBrake_pkSPB_priv(closed, c.r.park_lock.out, phase > 100, kcg_false, kcg_true) +
           opSPBCloseSilent_pkSafetyParkBrake_pkSPB_priv(closed, c.r.park_lock.out, kcg_false) +
           opSPBCloseEngSpd_pkSafetyParkBrake_pkSPB_priv(speed, rpm, kcg_false);

  opSBrkVlv_pkSBrkVlv(kcg_false, Wave(n, 300, 60.0f) + 50.0f, 0.0f, 0, Wave(n + 70, 500, 40.0f) + 40.0f,
                      &c.r.brake_valves);

  const float lift = Wave(n, 260, 100.0f), bucket = Wave(n + 50, 180, 100.0f);
  WB_Inputs in{};
  // Each mode lasts 1000 cycles. The counter sets it, and the basket's mode_out is not fed back.
  in.mode = static_cast<kcg_int>((n / 1000) % 3);
  in.lift_up = in.lift_down = in.bucket_up = in.bucket_down = 900.0f;
  in.enable = phase < 200;
  // The dead band yields an exact 0 for several cycles, which the one-direction logic needs before
  // it grants a movement; the bare triangle could step over 0.
  in.lift_request = lift > 20.0f || lift < -20.0f ? lift : 0.0f;
  in.bucket_request = bucket > 30.0f || bucket < -30.0f ? bucket : 0.0f;
  in.position_a = kcg_true;
  in.selector_enabled = kcg_true;
  in.toggle = phase == 250;
  // The strokes follow the full waves and keep moving while the requests are held at 0 in their
  // dead bands.
  in.lift_stroke = 50.0f + lift * 0.3f;
  in.tilt_stroke = 40.0f + bucket * 0.3f;
  in.f_percent = 50.0f;
  // One cycle of block in 400 provides the falling edge that can release the basket's stop latch.
  in.block = phase == 390;
  opSafety_WE_WorkingBasket(&in, &c.r.basket);

  // Side 1 is permitted up to phase 199 and side 2 from 101, so each is withdrawn and restored and
  // both overlap in between.
  opSafety_WE_EH_Bucket_pkSafety_WE_EH(bucket, 900.0f, 800.0f, phase<200, phase> 100, kcg_false, in.mode,
                                       &c.r.bucket_safety);
  opSafety_WE_EH_Lift_pkSafety_WE_EH(lift, 1000.0f, 900.0f, phase<250, kcg_false, phase> 50, kcg_false, in.mode,
                                     &c.r.lift_safety);
  opTele_PBPValve_pkSafety_WE_EH(kcg_false, lift, 0, phase == 120, kcg_false, kcg_false, kcg_false, kcg_false,
                                 kcg_false, &c.r.bypass_valve);
  opTeleLLMC_Lift_pkSafety_WE_EH(1000.0f, 900.0f, phase > 200, phase > 300, &c.r.lmc_lift);
  // At phase 7 the state -1 makes the output check report a fault; otherwise its states are only 0
  // and 103.
  c.sink = c.sink + static_cast<kcg_int>(opTeleBuckUpLimit_pkSafety_WE_EH(bucket, 900.0f)) +
           opSafety_WE_EH_OutputError_pkSafety_WE_EH(0, 103, 0, phase == 7 ? -1 : 0, 0, 0) +
           opBackLight_FNRFunctions(speed, direction);
  opDetSysTarvo_FNRFunctions(phase > 300, &c.r.person_lock);
}

// The counter and the fed-back values return to 0 along with the records, so each run starts with
// the same input sequence.
void SafetyRootReset() {
  SafetyContext& c = g_safety;
  c.cycle = 0;
  c.stamps[0] = c.stamps[1] = c.counts[0] = c.counts[1] = 0;
  ctl_safety::Start(c.r);
}

}  // namespace ctl_bench
