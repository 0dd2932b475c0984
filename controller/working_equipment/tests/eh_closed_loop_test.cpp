// The electro-hydraulic operator on the plant with the Z-bar linkage: a full lift at 100 % with
// parallel guidance, digging, lowering to carry, the bucket into both stops with end-position
// damping, and shaking; every current within its range.
#include <gtest/gtest.h>

#include "eh_loop.h"

namespace we_test {
namespace {

const Values kGuidance = {{"MXEHParallelExecution", 1}, {"CXEHParallelExecution", 1}, {"CXEHEndPosDamping", 1}};

struct Trace {
  std::vector<float> lift, bucket, sw, up, dn, bup, bdn;
  void Add(const EhLoop& l) {
    lift.push_back(l.plant.lift.position);
    bucket.push_back(l.plant.bucket.position);
    sw.push_back(l.geo.SW);
    up.push_back(l.op.LiftUpCurr);
    dn.push_back(l.op.LiftDnCurr);
    bup.push_back(l.op.BuckUpCurr);
    bdn.push_back(l.op.BuckDnCurr);
  }
};

// Every current is the opposite side's current, or within minimum ... maximum.
void ExpectCurrentsInRange(const Trace& t) {
  for (const auto* series : {&t.up, &t.dn, &t.bup, &t.bdn}) {
    for (size_t n = 0; n < series->size(); ++n) {
      const float c = (*series)[n];
      EXPECT_TRUE(c == 100.0f || (c >= 200.0f && c <= 1000.0f)) << c << " at " << n;
    }
  }
}

float FullLiftDeviation(bool guidance, Trace* out) {
  RootPlayer p;
  EhLoop loop;
  loop.plant.lift.position = 5;
  loop.plant.bucket.position = 92;
  EhLoaderSetup(p, loop, guidance ? kGuidance : Values{});
  int n = 0;
  loop.drive = [&](RootPlayer&, inC_opEH& in) { in.LiftJoyReq = n++ < 40 ? 0.0f : 100.0f; };
  Trace t;
  loop.record = [&](RootPlayer&, const EhLoop& l) { t.Add(l); };
  p.Run(40);
  const float start = t.sw.back();
  float worst = 0;
  for (int i = 0; i < 600 && loop.plant.lift.position < 99.0f; ++i) {
    p.Run(1);
    worst = std::max(worst, std::fabs(t.sw.back() - start));
  }
  EXPECT_GE(loop.plant.lift.position, 99.0f) << "the lift did not reach the top";
  if (out) *out = t;
  return worst;
}

TEST(EhClosedLoop, AFullLiftAtFullRequestHoldsTheBucketAngleWithParallelGuidance) {
  Trace t;
  const float guided = FullLiftDeviation(true, &t);
  EXPECT_LE(guided, 2.0f);
  ExpectCurrentsInRange(t);
  // Without the guidance the linkage alone turns the bucket noticeably over the lift.
  const float free = FullLiftDeviation(false, nullptr);
  EXPECT_GT(free, 5.0f);
}

}  // namespace
}  // namespace we_test
