// The bucket end-position block's parallel guidance on the loader: degenerate tilt stroke, filter
// orders outside 1 ... 6, the joystick blend over the guidance request, the PID reset on a sign
// change of the feed-forward.
#include <gtest/gtest.h>

#include "eh_loop.h"

namespace we_test {
namespace {

const Values kGuidance = {{"MXEHParallelExecution", 1}, {"CXEHParallelExecution", 1}, {"CXEHEndPosDamping", 1}};

// The loader lifting at full request with the bucket held, after 40 cycles at rest.
struct Lifting {
  RootPlayer p;
  EhLoop loop;
  explicit Lifting(const Values& extra = {}) {
    loop.plant.lift.position = 5;
    loop.plant.bucket.position = 92;
    Values all = kGuidance;
    all.insert(all.end(), extra.begin(), extra.end());
    EhLoaderSetup(p, loop, all);
    p.Run(40);
    loop.in.LiftJoyReq = 100;
  }
  const outC_opEH& op() const { return loop.op; }
};

TEST(EhGuidance, ATiltStrokeWithoutLengthGivesTargetPercentagesOfZero) {
  Lifting l({{"CRWEGeo_ZZ0", 1500}, {"CRWEGeo_ZZMAX", 1500}});
  l.p.Run(10);
  EXPECT_EQ(l.op().lkz_target_look_pct, 0.0f);
  EXPECT_EQ(l.op().lkz_target_now_pct, 0.0f);
  EXPECT_TRUE(std::isfinite(l.op().pg_buck_req));
}

TEST(EhGuidance, FilterOrdersOutsideOneToSixPassTheSignal) {
  for (int order : {0, 7, 2}) {
    Lifting l({{"DDEHPaExSWDiffPTxSize", order}, {"DREHPaExSWDiffPTxAlpha", 0.8}, {"DDEHPaExCylLenPTxSize", order},
               {"DREHPaExCylLenPTxAlpha", 0.8}});
    bool differed = false;
    for (int n = 0; n < 60; ++n) {
      l.p.Run(1);
      differed = differed || l.op().sw_error_filt != l.op().sw_error;
    }
    EXPECT_EQ(differed, order == 2) << order;
  }
}

TEST(EhGuidance, TheJoystickBlendsFromTheGuidanceAtRestToFullAuthority) {
  struct Case {
    float q;
    const char* what;
  } cases[] = {{0, "at rest the guidance"}, {100, "full up"}, {-100, "full down"}, {50, "halfway up"}};
  for (const Case& c : cases) {
    Lifting l;
    l.loop.in.BuckJoyReq = c.q;
    l.p.Run(20);
    const outC_opEH& op = l.op();
    ASSERT_TRUE(op.sw_target_op.request_held) << c.what;
    ASSERT_FALSE(op.sw_target_op.below_min) << c.what;
    const float g = op.pg_buck_req;
    const float expected = c.q >= 0 ? g + c.q / 100.0f * (100.0f - g) : g + (-c.q) / 100.0f * (-100.0f - g);
    EXPECT_NEAR(op.prev_buck_req, expected, 1e-3f) << c.what;
  }
}

TEST(EhGuidance, ASignChangeOfTheFeedForwardResetsThePidForOneCycle) {
  Lifting l({{"CREHPaEx_PID_P", 8.0}});
  l.p.Run(30);
  ASSERT_NE(l.op().ff_buck_req, 0.0f);
  ASSERT_NE(l.op().pid_out, 0.0f);
  // Last cycle's feed-forward of the other sign: this cycle's sign change resets the controller.
  l.loop.op.prev_ff = l.op().ff_buck_req > 0 ? -1.0f : 1.0f;
  l.p.Run(1);
  EXPECT_EQ(l.op().pid_out, 0.0f);
  l.p.Run(1);
  EXPECT_NE(l.op().pid_out, 0.0f);
}

TEST(EhGuidance, WithoutParallelExecutionTheReductionsAreZeroAndTheGuidanceRests) {
  RootPlayer p;
  EhLoop loop;
  loop.plant.lift.position = 5;
  loop.plant.bucket.position = 92;
  EhLoaderSetup(p, loop, {{"CXEHEndPosDamping", 1}, {"CXEHParallelExecution", 1}});
  loop.in.LiftJoyReq = 100;
  p.Run(40);
  EXPECT_EQ(loop.op.stored_red_1, 0.0f);
  EXPECT_EQ(loop.op.stored_red_2, 0.0f);
  EXPECT_EQ(loop.op.pg_buck_req, 0.0f);
  EXPECT_TRUE(loop.op.ff_init);  // the guidance never ran
}

TEST(EhBucketUpAutomatic, NeverRaisesTheRequestBeyondTheSecondUpperLimit) {
  RootPlayer p;
  EhLoop loop;
  loop.plant.lift.position = 5;
  loop.plant.bucket.position = 88;
  // Table damping over the last 10 % of the tilt stroke toward F max, 20 % at the end; the
  // automatic aims at F max.
  EhLoaderSetup(p, loop,
                {{"CXEHEndPosDamping", 1}, {"CXEHEPDBucketTable", 1}, {"CDEHEPDBucketTableID", 4500},
                 {"CXEHEPDBuckUpAutoEnable", 1}, {"CREHEPDBuckDn_FreqLookF", 100}, {"CREHEPDBuckCylUpL_D", 5},
                 {"CREHEPDBuckCylUpLred", 10}, {"CREHEPDBuckCylUpJMin", 20}},
                "table 4500\naxis 0 20\nvalues 0 100\n");
  loop.in.EPDModeBuckUpIn = 2;
  loop.in.LiftAutoReq1 = kcg_true;
  p.Run(20);
  const outC_opEH& op = loop.op;
  ASSERT_TRUE(op.en_epd_table);
  ASSERT_TRUE(op.bucket_up_auto.active);
  ASSERT_GT(op.bucket_up_auto.signal, op.epd_table.raw_upper + 5.0f);
  EXPECT_FLOAT_EQ(op.prev_buck_req, op.epd_table.raw_upper);
}

TEST(EhBucketUpAutomatic, AwayFromTheEndItsRequestWinsOverTheJoystickAtRest) {
  RootPlayer q;
  EhLoop free;
  free.plant.lift.position = 5;
  free.plant.bucket.position = 60;
  EhLoaderSetup(q, free,
                {{"CXEHEndPosDamping", 1}, {"CXEHEPDBuckUpAutoEnable", 1}, {"CREHEPDBuckDn_FreqLookF", 100},
                 {"CREHEPDBuckUpF_D", -1000}, {"CREHEPDBuckUpFred", 1}, {"CREHEPDBuckUpJMin", 100}});
  free.in.EPDModeBuckUpIn = 0;
  free.in.LiftAutoReq1 = kcg_true;
  q.Run(5);
  ASSERT_TRUE(free.op.bucket_up_auto.active);
  EXPECT_FLOAT_EQ(free.op.prev_buck_req, free.op.bucket_up_auto.signal);
  EXPECT_GT(free.op.prev_buck_req, 0.0f);
}

}  // namespace
}  // namespace we_test
