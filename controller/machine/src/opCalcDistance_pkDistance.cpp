// A forward and reverse counter pair driven by the signed speed, zeroed by the display button.
#include "machine/pkDistance.h"

extern "C" {

void opCalcDistance_init_pkDistance(outC_opCalcDistance_pkDistance *outC) {
  outC->forward_km = outC->forward_um = outC->reverse_km = outC->reverse_um = 0;
  outC->forward = outC->reverse = outC->total = 0.0f;
  DispButton_init_Display(&outC->reset_button);
}

void opCalcDistance_reset_pkDistance(outC_opCalcDistance_pkDistance *outC) {
  DispButton_reset_Display(&outC->reset_button);
}

// The counts are not carried over here: each cycle starts from the values passed in and puts out
// the new ones.
void opCalcDistance_pkDistance(kcg_int forward_km, kcg_int forward_um, kcg_int reverse_km, kcg_int reverse_um,
                               kcg_real speed_kmh, kcg_int pressed_key, outC_opCalcDistance_pkDistance *outC) {
  DispButton_Display(pressed_key, DISTANCE_TRIP_RESET_KEY, &outC->reset_button);
  // A speed of 0 takes the reverse branch and adds no distance to it.
  if (speed_kmh > 0.0f) {
    opSumDist_pkDistance(forward_km, forward_um, speed_kmh, &outC->forward_km, &outC->forward_um);
    outC->reverse_km = reverse_km;
    outC->reverse_um = DistanceRemainder(reverse_um);
  } else {
    // The sign is turned so that the reverse pair counts upwards too: -7.2 km/h is summed as 7.2.
    opSumDist_pkDistance(reverse_km, reverse_um, -speed_kmh, &outC->reverse_km, &outC->reverse_um);
    outC->forward_km = forward_km;
    outC->forward_um = DistanceRemainder(forward_um);
  }
  // Zeroing after the sums also drops this cycle's distance, and doing it before the conversion
  // makes all three readings 0 in the same cycle. It clears both directions.
  if (outC->reset_button.out) outC->forward_km = outC->forward_um = outC->reverse_km = outC->reverse_um = 0;
  outC->forward = opCalcRealVal_pkDistance(outC->forward_km, outC->forward_um);
  outC->reverse = opCalcRealVal_pkDistance(outC->reverse_km, outC->reverse_um);
  outC->total = outC->forward + outC->reverse;
}

}  // extern "C"
