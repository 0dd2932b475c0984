// Track measurement: distance, average and top speed of each uninterrupted run in one direction.
#include "machine/pkDistance.h"
#include "operators/numeric.h"
#include "operators/timers.h"
#include "platform/qtx_values.h"

namespace {

// One cycle of a run: the distance grows, the extreme speed follows, the run time counts.
void RunStep(kcg_real speed_kmh, bool forward, bool restart, kcg_real *distance, kcg_real *extreme,
             kcg_int *time_ms) {
  // Clearing comes before the sum, so the cycle that starts a run already counts towards its
  // distance and time.
  if (restart) {
    *distance = 0.0f;
    *extreme = 0.0f;
    *time_ms = 0;
  }
  *distance += speed_kmh / 3.6f * GetCycleTime();
  // The extreme starts at 0 and moves away from it: up for a forward run, down to negative values
  // for a reverse one.
  if (forward ? speed_kmh > *extreme : speed_kmh < *extreme) *extreme = speed_kmh;
  *time_ms = ctl_wrap_add(*time_ms, ProcessCycleTime_QTX_Lib());
}

kcg_real Average(kcg_real distance, kcg_int time_ms) {
  // A run time of 0 (a run-time that reports no cycle time) shows no average.
  if (time_ms <= 0) return 0.0f;
  // Metres over seconds, then to km/h: 50 m in 10000 ms is 5 m/s, shown as 18. The sign of the
  // distance is kept.
  return distance / (static_cast<kcg_real>(time_ms) / 1000.0f) * 3.6f;
}

}  // namespace

extern "C" {

void opCalcTrack_init_pkDistance(outC_opCalcTrack_pkDistance *outC) {
  outC->last_distance = outC->current_distance = 0.0f;
  outC->last_average = outC->current_average = 0.0f;
  outC->last_top = outC->current_top = 0.0f;
  outC->reset_reverse = outC->reset_forward = kcg_true;
  outC->init = kcg_true;
  outC->reverse_time_ms = outC->forward_time_ms = 0;
  outC->reverse_min_speed = outC->reverse_distance = 0.0f;
  outC->forward_max_speed = outC->forward_distance = 0.0f;
  outC->state = TRACK_STANDSTILL;
  outC->state_reset = kcg_false;
}

// The outputs stay as they are until the next cycle, which clears the last run and starts again
// from standstill.
void opCalcTrack_reset_pkDistance(outC_opCalcTrack_pkDistance *outC) {
  outC->init = kcg_true;
  outC->reset_reverse = outC->reset_forward = kcg_true;
}

// Leaving standstill acts within the same cycle, so no distance is lost at the start of a run. A
// stop or a change of direction is noted at the end of the cycle and acts in the next one.
void opCalcTrack_pkDistance(kcg_real speed_kmh, outC_opCalcTrack_pkDistance *outC) {
  if (outC->init) {
    outC->state = TRACK_STANDSTILL;
    outC->state_reset = kcg_false;
    outC->last_distance = outC->last_average = outC->last_top = 0.0f;
    outC->init = kcg_false;
  }
  kcg_int state = outC->state;
  // Set by the cycle before when the direction turned without a stop, so that the new run starts
  // from 0.
  bool restart = outC->state_reset != 0;
  bool strong = false;
  if (state == TRACK_STANDSTILL) {
    if (speed_kmh < 0.0f) {
      state = TRACK_REVERSE;
      restart = strong = true;
    } else if (speed_kmh > 0.0f) {
      state = TRACK_FORWARD;
      restart = strong = true;
    }
  }

  kcg_int next = state;
  bool next_reset = false;
  switch (state) {
    case TRACK_FORWARD:
      // reset_forward forces a fresh start in the first forward cycle after a reset, whatever the
      // old run left behind.
      RunStep(speed_kmh, true, restart || outC->reset_forward, &outC->forward_distance, &outC->forward_max_speed,
              &outC->forward_time_ms);
      outC->reset_forward = kcg_false;
      outC->current_distance = outC->forward_distance;
      outC->current_top = outC->forward_max_speed;
      outC->current_average = Average(outC->forward_distance, outC->forward_time_ms);
      // The speed that ends the run has already gone into it; the run in the other direction
      // begins with the next cycle.
      if (!strong && speed_kmh < 0.0f) {
        next = TRACK_REVERSE;
        next_reset = true;
      } else if (!strong && speed_kmh == 0.0f) {
        next = TRACK_STANDSTILL;
      }
      break;
    case TRACK_REVERSE:
      RunStep(speed_kmh, false, restart || outC->reset_reverse, &outC->reverse_distance, &outC->reverse_min_speed,
              &outC->reverse_time_ms);
      outC->reset_reverse = kcg_false;
      outC->current_distance = outC->reverse_distance;
      // The reverse extreme is negative and is shown as a positive speed: -7.2 gives 7.2. The
      // average is turned likewise, while the distance stays negative.
      outC->current_top = -outC->reverse_min_speed;
      outC->current_average = -Average(outC->reverse_distance, outC->reverse_time_ms);
      if (!strong && speed_kmh > 0.0f) {
        next = TRACK_FORWARD;
        next_reset = true;
      } else if (!strong && speed_kmh == 0.0f) {
        next = TRACK_STANDSTILL;
      }
      break;
    default:
      outC->current_distance = outC->current_average = outC->current_top = 0.0f;
      break;
  }
  // A start from standstill changes state before next is copied from it, so the two are equal here
  // and the last run is not overwritten by the new one.
  if (next != state) {  // a run ended: it becomes the last run
    outC->last_distance = outC->current_distance;
    outC->last_average = outC->current_average;
    outC->last_top = outC->current_top;
  }
  outC->state = next;
  outC->state_reset = next_reset;
}

}  // extern "C"
