// One movement at a time in basket mode 2, the lift first; a movement is granted only when its
// request starts from exactly 0.
#include <cmath>

#include "safety/pkWorkingBasket.h"

void Execute1Direction_init_pkWorkingBasket(outC_Execute1Direction_pkWorkingBasket *outC) {
  outC->lift_up = kcg_true;
  outC->lift_down = kcg_true;
  outC->bucket_up = kcg_true;
  outC->bucket_down = kcg_true;
  outC->init = kcg_true;
  outC->previous_lift = 0.0f;
  outC->previous_bucket = 0.0f;
  outC->bucket_or_block = kcg_true;
}

// The grants may stay as they are, because init makes the next cycle clear them.
void Execute1Direction_reset_pkWorkingBasket(outC_Execute1Direction_pkWorkingBasket *outC) { outC->init = kcg_true; }

void Execute1Direction_pkWorkingBasket(kcg_real lift_request, kcg_real bucket_request, kcg_bool block,
                                       outC_Execute1Direction_pkWorkingBasket *outC) {
  // A failed request moves nothing and never counts as the 0 a new grant starts from.
  const bool lift_ok = std::isfinite(lift_request);
  const bool bucket_ok = std::isfinite(bucket_request);
  // The first cycle grants nothing but still stores the requests below, so a request already
  // present at the start has to return to 0 first.
  if (outC->init) {
    outC->lift_up = outC->lift_down = outC->bucket_up = outC->bucket_down = kcg_false;
    outC->init = kcg_false;
  } else {
    const bool lift_from_0 = outC->previous_lift == 0.0f;
    const bool bucket_from_0 = outC->previous_bucket == 0.0f;
    const bool up = lift_ok && lift_request > 0.0f;
    const bool down = lift_ok && lift_request < 0.0f;
    // A grant starts from 0 and lasts while the sign stays: 0, 40, 30 keeps lift_up, but 40 to -40
    // ends it without granting lift_down. bucket_or_block comes from the previous cycle, so a
    // bucket already moving keeps the lift out.
    outC->lift_up = (outC->lift_up || (up && lift_from_0)) && up && !outC->bucket_or_block;
    outC->lift_down = (outC->lift_down || (down && lift_from_0)) && down && !outC->bucket_or_block;
    // This uses the lift grants of the present cycle, so the lift wins when both requests start
    // together.
    const bool lift_or_block = outC->lift_up || outC->lift_down || block;
    const bool b_up = bucket_ok && bucket_request > 0.0f;
    const bool b_down = bucket_ok && bucket_request < 0.0f;
    outC->bucket_up = (outC->bucket_up || (b_up && bucket_from_0)) && b_up && !lift_or_block;
    outC->bucket_down = (outC->bucket_down || (b_down && bucket_from_0)) && b_down && !lift_or_block;
  }
  // Any value other than 0 would do here: it keeps a recovering request from looking like a start
  // from 0.
  outC->previous_lift = lift_ok ? lift_request : 1.0f;
  outC->previous_bucket = bucket_ok ? bucket_request : 1.0f;
  outC->bucket_or_block = outC->bucket_up || outC->bucket_down || block;
}
