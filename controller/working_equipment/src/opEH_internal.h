// The phases of the electro-hydraulic working-equipment operator that live in their own files.
#pragma once

#include "working_equipment/opEH.h"

namespace opeh {

// What the bucket end-position damping and parallel-guidance block hands on.
struct EpdResult {
  kcg_real request;
  kcg_bool boost_release;
};

// The bucket end-position damping and parallel guidance of one cycle on the compensated bucket
// request q; stores the two lift-speed reductions for the next cycle's lift.
EpdResult BucketEpdBlock(const inC_opEH &in, kcg_real q, outC_opEH *outC);

void InitEpdBlock(outC_opEH *outC);
void ResetEpdBlock(outC_opEH *outC);

}  // namespace opeh
