// Distance and track measurement: the total counters are never reset, the trip counters only when
// the function is enabled.
#include "ctl/parameters.h"
#include "machine/pkDistance.h"

extern "C" {

void opDistance_init(outC_opDistance *outC) {
  outC->total_forward_km = outC->total_forward_um = outC->total_reverse_km = outC->total_reverse_um = 0;
  outC->trip_forward_km = outC->trip_forward_um = outC->trip_reverse_km = outC->trip_reverse_um = 0;
  outC->total_forward = outC->total_reverse = outC->total = outC->total_copy = 0.0f;
  outC->trip_forward = outC->trip_reverse = outC->trip_total = 0.0f;
  outC->trip_enabled = kcg_true;
  outC->last_distance_m = outC->last_average_kmh = outC->last_top_kmh = 0.0f;
  outC->run_distance_m = outC->run_top_kmh = outC->run_average_kmh = 0.0f;
  opCalcDistance_init_pkDistance(&outC->total_counter);
  opCalcTrack_init_pkDistance(&outC->track);
  opCalcDistance_init_pkDistance(&outC->trip_counter);
}

// Restarts the three nested blocks only. The outputs keep their last values until the next call of
// opDistance.
void opDistance_reset(outC_opDistance *outC) {
  opCalcDistance_reset_pkDistance(&outC->total_counter);
  opCalcTrack_reset_pkDistance(&outC->track);
  opCalcDistance_reset_pkDistance(&outC->trip_counter);
}

// The counter readings come in as arguments and leave as outputs in each call, so the caller has
// to carry them from one cycle to the next. The total counter and the track run in every cycle,
// the trip counter depends on CXMDistanceEnable.
void opDistance(kcg_int total_forward_km, kcg_int total_forward_um, kcg_int total_reverse_km,
                kcg_int total_reverse_um, kcg_int trip_forward_km, kcg_int trip_forward_um, kcg_int trip_reverse_km,
                kcg_int trip_reverse_um, kcg_real speed_kmh, kcg_int pressed_key, outC_opDistance *outC) {
  outC_opCalcDistance_pkDistance *total = &outC->total_counter;
  // The 0 stands where the trip counter below gets pressed_key, so no key press reaches the total
  // counter.
  opCalcDistance_pkDistance(total_forward_km, total_forward_um, total_reverse_km, total_reverse_um, speed_kmh, 0,
                            total);
  outC->total_forward_km = total->forward_km;
  outC->total_forward_um = total->forward_um;
  outC->total_forward = total->forward;
  outC->total_reverse_km = total->reverse_km;
  outC->total_reverse_um = total->reverse_um;
  outC->total_reverse = total->reverse;
  outC->total = outC->total_copy = total->total;

  outC_opCalcTrack_pkDistance *track = &outC->track;
  // Needs only the speed, and does not depend on the trip function being enabled.
  opCalcTrack_pkDistance(speed_kmh, track);
  outC->last_distance_m = track->last_distance;
  outC->last_average_kmh = track->last_average;
  outC->last_top_kmh = track->last_top;
  outC->run_distance_m = track->current_distance;
  outC->run_top_kmh = track->current_top;
  outC->run_average_kmh = track->current_average;

  // Read in every cycle, so a changed parameter takes effect in the next call.
  outC->trip_enabled = CXMDistanceEnable;
  if (CXMDistanceEnable) {
    outC_opCalcDistance_pkDistance *trip = &outC->trip_counter;
    opCalcDistance_pkDistance(trip_forward_km, trip_forward_um, trip_reverse_km, trip_reverse_um, speed_kmh,
                              pressed_key, trip);
    outC->trip_forward_km = trip->forward_km;
    outC->trip_forward_um = trip->forward_um;
    outC->trip_reverse_km = trip->reverse_km;
    outC->trip_reverse_um = trip->reverse_um;
    outC->trip_forward = trip->forward;
    outC->trip_reverse = trip->reverse;
    outC->trip_total = trip->total;
  } else {
    // With the function off the trip counter is not called. Its stored readings pass through
    // unchanged, so a caller that stores the outputs keeps them and counting can go on from there
    // once the function is enabled again.
    outC->trip_forward_km = trip_forward_km;
    outC->trip_forward_um = trip_forward_um;
    outC->trip_reverse_km = trip_reverse_km;
    outC->trip_reverse_um = trip_reverse_um;
    // Only these derived values show 0 while the function is off. The kilometre and um readings
    // above are kept.
    outC->trip_forward = outC->trip_reverse = outC->trip_total = 0.0f;
  }
}

}  // extern "C"
