// Driver activity: pedal, operator requests or a changed selection.
#include "machine/pkSeatBeltSwPriv.h"
#include "operators/numeric.h"

namespace {

// Shared by the pedal and the three requests, and compared strictly: exactly 10 is no activity.
constexpr kcg_real kThreshold = 10.0f;

}  // namespace

extern "C" {

void opDetectDriverActivity_init(outC_opDetectDriverActivity *outC) {
  outC->active = outC->pedal_above = kcg_true;
  outC->init = kcg_true;
  outC->previous_selection = 0;
}

void opDetectDriverActivity_reset(outC_opDetectDriverActivity *outC) { outC->init = kcg_true; }

void opDetectDriverActivity(kcg_real pedal, kcg_int selection, kcg_real request_1, kcg_real request_2,
                            kcg_real request_3, kcg_bool, outC_opDetectDriverActivity *outC) {
  // In the first cycle after init or reset the selection is compared with itself, so its starting
  // value does not count as a change.
  const kcg_int previous = outC->init ? selection : outC->previous_selection;
  outC->init = kcg_false;
  outC->previous_selection = selection;
  outC->pedal_above = pedal > kThreshold;
  // Requests count in both directions, the pedal only upwards: -12 is activity as a request but
  // not as a pedal value.
  outC->active = outC->pedal_above || ctl_abs_real(request_1) > kThreshold ||
                 ctl_abs_real(request_2) > kThreshold || ctl_abs_real(request_3) > kThreshold ||
                 selection != previous;
}

}  // extern "C"
