// Automatic return of an attachment on circuit 3: while the operator holds the return request the
// circuit is driven backwards with a request that falls with the speed-weighted return time, and
// the remaining travel of the attachment's tip is estimated from its geometry.
#include <cmath>

#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "working_equipment/pkAddEquipmentPriv.h"
#include "working_equipment/we_common.h"

namespace {
// A rising return request latches the return, and its release or the abort timer ends it. While
// latched, the weighted time replaces the incoming request by a negative one and gives the
// remaining travel. Otherwise the request passes through and the travel is 0.
constexpr kcg_int kAbortMs = 100;
constexpr kcg_real kAbortThreshold = 200.0f;
constexpr kcg_real kLeverShare = 0.35f;
constexpr kcg_real kTravelMax = 3000.0f;
}  // namespace

void BuckRetCC3_init_pkAddEquipmentPriv(outC_BuckRetCC3_pkAddEquipmentPriv *outC) {
  outC->request = outC->travel = outC->speed_factor = outC->travel_value = 0.0f;
  outC->init = kcg_true;
  outC->active = kcg_true;
  Sin_init_Trigonometrie(&outC->end_sine);
  msTimerFactReal_init_pkAddEquipmentPriv(&outC->return_time);
  Sin_init_Trigonometrie(&outC->start_sine);
  RisingEdge_init_digital(&outC->request_rising);
  TON_init_ValidatedFunctions(&outC->abort_timer);
  FallingEdge_init_digital(&outC->request_falling);
}

// Outputs keep their last values until the next call, which drops the latch through the init flag.
void BuckRetCC3_reset_pkAddEquipmentPriv(outC_BuckRetCC3_pkAddEquipmentPriv *outC) {
  outC->init = kcg_true;
  Sin_reset_Trigonometrie(&outC->end_sine);
  msTimerFactReal_reset_pkAddEquipmentPriv(&outC->return_time);
  Sin_reset_Trigonometrie(&outC->start_sine);
  RisingEdge_reset_digital(&outC->request_rising);
  TON_reset_ValidatedFunctions(&outC->abort_timer);
  FallingEdge_reset_digital(&outC->request_falling);
}

void BuckRetCC3_pkAddEquipmentPriv(kcg_real request, kcg_real abort_value, kcg_bool return_request,
                                   kcg_real lift_request, kcg_real bucket_request, kcg_real engine_speed,
                                   kcg_real length, kcg_real angle_1, kcg_real angle_2,
                                   outC_BuckRetCC3_pkAddEquipmentPriv *outC) {
  FallingEdge_digital(return_request, &outC->request_falling);
  TON_ValidatedFunctions(abort_value > kAbortThreshold, kAbortMs, &outC->abort_timer);
  RisingEdge_digital(return_request, &outC->request_rising);
  // The first cycle starts inactive whatever the inputs say. A return request already held then
  // has used up its edge and must be released and given again.
  if (outC->init) {
    outC->init = kcg_false;
    outC->active = kcg_false;
  } else {
    // Ending wins over starting. After an abort, a request that is still held does not restart the
    // return, because that takes a new rising edge.
    outC->active = (outC->active || outC->request_rising.out) &&
                   !(outC->abort_timer.out || outC->request_falling.out);
  }
  const kcg_real k = length * kLeverShare;
  const kcg_real phi = ctl_clamp_real(angle_1 - angle_2, 0.0f, 90.0f);
  Sin_Trigonometrie(phi, kcg_false, &outC->start_sine);

  // Lift and bucket movement and a low engine speed slow the return down.
  const kcg_real k1 = ScaleAI_ValidatedFunctions(std::fabs(lift_request), 20.0f, 100.0f, 1.0f, 0.45f);
  const kcg_real k2 = ScaleAI_ValidatedFunctions(std::fabs(bucket_request), 25.0f, 100.0f, 1.0f, 0.45f);
  const kcg_real k12 = k1 * k2;
  // With no other movement k12 is 1 and the factor is 1 at any engine speed. With full lift and
  // bucket requests k12 is 0.2025, giving 0.2025 at 800 and about 0.73 at 1500.
  outC->speed_factor = ScaleAI_ValidatedFunctions(engine_speed, 800.0f, 1500.0f, k12, (k12 + 2.0f) / 3.0f);
  msTimerFactReal_pkAddEquipmentPriv(return_request, outC->speed_factor, &outC->return_time);
  const kcg_real t = outC->return_time.time;
  const kcg_real t_max = CRCC3BuckRetCC3TmMax;

  const kcg_real d_phi = ScaleAI_ValidatedFunctions(t, 0.0f, t_max, 90.0f, 0.0f);
  // For phi = 60 the end angle starts at -30, reaches 15 at half the time and 60 at the end, where
  // both sines agree and the travel is 0.
  const kcg_real psi = ctl_clamp_real(phi - d_phi, -90.0f, phi);
  Sin_Trigonometrie(psi, kcg_false, &outC->end_sine);
  const kcg_real d = k * outC->start_sine.out - k * outC->end_sine.out;

  if (outC->active) {
    outC->travel_value = ctl_clamp_real(d, 0.0f, kTravelMax);
    // The request holds JoyMax up to 55 % of the time, falls to JoyMin at 75 % and becomes 0 after
    // t_max. The latch may still be set then, so the incoming request stays shut out until the
    // return ends.
    outC->request = t > t_max ? 0.0f
                              : -ScaleAI_ValidatedFunctions(t, 0.55f * t_max, 0.75f * t_max, CRCC3BuckRetCC3JoyMax,
                                                            CRCC3BuckRetCC3JoyMin);
  } else {
    outC->request = request;
    outC->travel_value = 0.0f;
  }
  outC->travel = outC->travel_value;
}
