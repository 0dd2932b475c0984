// The loading assistant: buckets still needed, the load for the next bucket and the load bar's
// two calm markers, with the bar's end at 110 % of the target. The remaining load, the buckets and
// the loads on the bar saturate at the int range instead of wrapping into their opposite.
#include "ctl/parameters.h"
#include "weighing/weighing_operators.h"
#include "weighing_common.h"

using ctl_rt::SafeDiv;

namespace {

// A load on the bar: the bar's last value at or above it, 0 below 0.
kcg_int LimitToBar(kcg_int v, kcg_int top) { return v >= top ? top : (v < 0 ? 0 : v); }

}  // namespace

extern "C" {

void WGHTLoadAssistSM_init_WGHTFunc(outC_WGHTLoadAssistSM_WGHTFunc *outC) {
  *outC = outC_WGHTLoadAssistSM_WGHTFunc{};
  outC->init = kcg_true;
}

void WGHTLoadAssistSM_reset_WGHTFunc(outC_WGHTLoadAssistSM_WGHTFunc *outC) { outC->init = kcg_true; }

void WGHTLoadAssistSM_WGHTFunc(kcg_int target, kcg_int loaded, kcg_int live_load, kcg_int nominal,
                               kcg_int state_code, kcg_int bucket_count, kcg_bool target_reached,
                               kcg_int loading_mode, kcg_bool top_off, outC_WGHTLoadAssistSM_WGHTFunc *outC) {
  const bool first = outC->init != 0;
  if (first || loaded != outC->previous_loaded) outC->loaded_before = first ? loaded : outC->previous_loaded;

  const kcg_int scale_top = ctl_rt::SaturateToInt32(static_cast<kcg_real>(target) * 1.1f);
  const kcg_int top = WghtSatSub(scale_top, 1);
  const kcg_int base = LimitToBar(outC->loaded_before, top);

  // The equipment's nominal load is at least 1 kg; a zero or negative one counts as 1 so that
  // the division stays defined.
  const kcg_int per_bucket = nominal < 1 ? 1 : nominal;
  const kcg_int remaining = WghtSatSub(target, loaded);
  kcg_int n = SafeDiv(remaining, per_bucket);
  if (remaining % per_bucket != 0) n = WghtSatAdd(n, 1);
  const kcg_int recommended = n >= 5 ? per_bucket : (n >= 2 ? SafeDiv(remaining, n) : remaining);

  kcg_int shown = first ? recommended : outC->previous_recommended;
  if (state_code == 5 && !first) shown = outC->previous_shown;

  const kcg_int previous_state = first ? 0 : outC->state;
  kcg_int state = 0;
  switch (previous_state) {
    case 0: state = state_code == 5 ? 1 : 0; break;
    case 1: state = top_off && state_code != 5 ? 2 : (state_code == 5 ? 1 : 0); break;
    default: state = top_off && state_code != 5 ? 2 : 1; break;
  }

  if (!top_off || first) outC->latched_live = live_load;
  const kcg_int tipped = WghtSatSub(outC->latched_live, live_load);

  const kcg_int position = LimitToBar(loaded, top);
  const kcg_int previous_position = first ? position : outC->previous_position;
  const kcg_int previous_base = first ? base : outC->previous_base;

  kcg_int first_marker = 0, second_marker = 0;
  if (state == 0) {
    first_marker = previous_position;
    const kcg_int ahead = WghtSatAdd(previous_position, recommended);
    if (loading_mode == 3)
      second_marker = previous_position;
    else if (ahead >= top)
      second_marker = top;
    else
      second_marker = ahead > previous_position ? ahead : previous_position;
  } else if (state == 1) {
    first_marker = previous_base;
    second_marker = previous_position;
  } else {
    const kcg_int latched = outC->latched_live;
    const kcg_int a = tipped < latched ? (tipped < 0 ? 0 : tipped) : latched;
    first_marker = LimitToBar(WghtSatAdd(previous_base, a), top);
    second_marker = previous_position;
  }

  const kcg_real alpha = wght_ops::UnitFactor(DRWGHTLA_PT3FiltBar);
  outC->first_marker = ctl_rt::SaturateToInt32(
      wght_ops::Smooth3(outC->stages[0], static_cast<kcg_real>(first_marker), alpha, first));
  outC->second_marker = ctl_rt::SaturateToInt32(
      wght_ops::Smooth3(outC->stages[1], static_cast<kcg_real>(second_marker), alpha, first));

  if (target_reached)
    outC->buckets_total = bucket_count;
  else if (remaining > 0)
    outC->buckets_total = WghtSatAdd(n, bucket_count);
  else if (first)
    outC->buckets_total = bucket_count;

  outC->scale_top = scale_top;
  outC->recommended = shown;
  outC->previous_loaded = loaded;
  outC->previous_position = position;
  outC->previous_base = base;
  outC->previous_recommended = recommended;
  outC->previous_shown = shown;
  outC->state = state;
  outC->init = kcg_false;
}

}  // extern "C"
