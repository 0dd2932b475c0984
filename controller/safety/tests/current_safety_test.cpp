// Lift and bucket current safety: withdrawn directions ramp their limit down, basket limits.
#include <gtest/gtest.h>

#include <limits>

#include "safety/pkSafety_WE_EH.h"
#include "safety_roots.h"
#include "we_plant.h"

namespace safety_test {
namespace {

void Limits(RootPlayer& p) {
  p.SetParameter("CXSWEEHCheckEnable", 1);
  p.SetParameter("CREHBuckUpCurrMax", 1300);
  p.SetParameter("CREHBuckDnCurrMax", 1200);
  p.SetParameter("CREHLiftUpCurrMax", 1400);
  p.SetParameter("CREHLiftDnCurrMax", 1100);
  p.SetParameter("CREHBuckUpCurrMoveBegin", 500);
  p.SetParameter("CREHBuckDnCurrMoveBegin", 450);
  p.SetParameter("CREHLiftUpCurrMoveBegin", 600);
  p.SetParameter("CREHLiftDnCurrMoveBegin", 550);
  p.SetParameter("CRWBBuckUpCurrMaxDeltaMB", 100);
  p.SetParameter("CRWBBuckDnCurrMaxDeltaMB", 80);
  p.SetParameter("CRWBLiftUpCurrMaxDeltaMB", 120);
  p.SetParameter("CRWBLiftDnCurrMaxDeltaMB", 90);
}

struct BucketRoot {
  outC_opSafety_WE_EH_Bucket_pkSafety_WE_EH op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opSafety_WE_EH_Bucket_init_pkSafety_WE_EH, opSafety_WE_EH_Bucket_reset_pkSafety_WE_EH); },
            [this](RootPlayer& p) {
              const float request = p.InBool("nan") ? std::numeric_limits<float>::quiet_NaN() : p.InReal("req");
              opSafety_WE_EH_Bucket_pkSafety_WE_EH(request, 5000, 5000, p.InBool("pa"), p.InBool("p2"), kcg_false,
                                                   p.InInt("mode"), &op);
              p.Record("i1", op.current_1);
              p.Record("i2", op.current_2);
              p.Record("perm", static_cast<bool>(op.permission_1));
            }};
  }
};

TEST(BucketCurrentSafety, WithdrawnAtRequestZeroRampsTo300AndTheOtherDirectionRestoresAtOnce) {
  RootPlayer p;
  Limits(p);
  BucketRoot root;
  p.SetRoot(root.Make());
  // Side 1 withdrawn from cycle 2 with the request at 0; a request the other way at cycle 100.
  p.script().Set("pa", 0, 1).Set("p2", 0, 1).Set("pa", 2, 0).Set("req", 100, 20).Set("req", 110, 0)
      .Set("nan", 200, 1);
  p.Run(260);
  const auto& t = p.table();
  EXPECT_EQ(t.Column("i1", 0, 2), "1300 1300");
  // 100 ms until blocked, then 1000 ms from 1300 down to 300 (15 ms steps of 15).
  EXPECT_EQ(t.Column("i1", 2, 6), Repeat("1300", 6));
  EXPECT_EQ(t.Column("i1", 8, 2), "1285 1270");
  const auto at_300 = t.RowsWhere("i1", "300");
  ASSERT_FALSE(at_300.empty());
  EXPECT_NEAR(at_300.front(), 8 + 1000 / 15, 1);
  EXPECT_EQ(t.Value("i1", 100), "1300");  // at once
  EXPECT_EQ(t.Column("i2", 0, 260), Repeat("1200", 260));
  EXPECT_EQ(t.Value("perm", 50), "0");
  // A request that is not a number with the side withdrawn blocks it.
  EXPECT_EQ(t.Value("i1", 259), "300");
}

TEST(BucketCurrentSafety, BasketLimitsRamp500msAndNoCheckPassesTheCurrents) {
  {
    RootPlayer p;
    Limits(p);
    BucketRoot root;
    p.SetRoot(root.Make());
    p.script().Set("mode", 0, 2).Set("pa", 0, 1).Set("p2", 0, 1).Set("p2", 5, 0).Set("req", 5, 0);
    p.Run(50);
    const auto& t = p.table();
    EXPECT_EQ(t.Value("i1", 0), "600");
    EXPECT_EQ(t.Value("i2", 0), "530");
    // 530 -> 300 in 500 ms once blocked after 100 ms.
    const auto at_300 = t.RowsWhere("i2", "300");
    ASSERT_FALSE(at_300.empty());
    EXPECT_NEAR(at_300.front(), 5 + 6 + 500 / 15, 1);
  }
  {
    RootPlayer p;
    Limits(p);
    p.SetParameter("CXSWEEHCheckEnable", 0);
    BucketRoot root;
    p.SetRoot(root.Make());
    p.Run(30);
    EXPECT_EQ(p.table().Value("i1", 29), "5000");
    EXPECT_EQ(p.table().Value("i2", 29), "5000");
    EXPECT_EQ(p.table().Value("perm", 29), "0");
  }
}

TEST(LiftCurrentSafety, SecondDownPermissionLiftsTheLimitAndCurrentsStayWithinZeroToLimit) {
  RootPlayer p;
  Limits(p);
  p.Run(1);
  outC_opSafety_WE_EH_Lift_pkSafety_WE_EH op;
  Load(&op, opSafety_WE_EH_Lift_init_pkSafety_WE_EH, opSafety_WE_EH_Lift_reset_pkSafety_WE_EH);
  struct Case {
    float c1, c2;
    bool p2b;
    int mode;
    float o1, o2;
  } cases[] = {{2000, 2000, false, 0, 1400, 1100}, {2000, 2000, true, 0, 1400, 2000},
               {-5, 0, false, 0, 0, 0},            {std::numeric_limits<float>::quiet_NaN(), 700, false, 0, 0, 700},
               {2000, 2000, true, 1, 720, 640}};
  for (const Case& c : cases) {
    Load(&op, opSafety_WE_EH_Lift_init_pkSafety_WE_EH, opSafety_WE_EH_Lift_reset_pkSafety_WE_EH);
    opSafety_WE_EH_Lift_pkSafety_WE_EH(0, c.c1, c.c2, kcg_true, kcg_false, kcg_true, c.p2b, c.mode, &op);
    EXPECT_FLOAT_EQ(op.current_1, c.o1) << c.c1 << " " << c.mode;
    EXPECT_FLOAT_EQ(op.current_2, c.o2) << c.c2 << " " << c.mode;
    EXPECT_TRUE(op.permission_1 && op.permission_2);
  }
}

}  // namespace
}  // namespace safety_test

namespace safety_test {
namespace {

TEST(LiftCurrentSafetyClosedLoop, AWithdrawnDirectionStopsTheCylinder) {
  RootPlayer p;
  Limits(p);
  p.Run(1);
  outC_opSafety_WE_EH_Lift_pkSafety_WE_EH op;
  Load(&op, opSafety_WE_EH_Lift_init_pkSafety_WE_EH, opSafety_WE_EH_Lift_reset_pkSafety_WE_EH);
  we_testing::Cylinder lift;
  lift.position = 20.0f;
  // An automatic function keeps the up current at 900 with the joystick at 0; the up direction is
  // withdrawn at 1.5 s.
  float stopped_at = -1, position_at_withdrawal = 0;
  for (int cycle = 0; cycle < 400; ++cycle) {
    const bool permitted = cycle < 100;
    opSafety_WE_EH_Lift_pkSafety_WE_EH(0.0f, 900.0f, 0.0f, permitted, kcg_false, kcg_true, kcg_false, 0, &op);
    lift.Step(op.current_1, op.current_2, 1.0f, 0.015f);
    if (cycle == 100) position_at_withdrawal = lift.position;
    if (cycle > 100 && stopped_at < 0 && !lift.moving) stopped_at = static_cast<float>(cycle);
  }
  ASSERT_GT(position_at_withdrawal, 25.0f);  // it moved while permitted
  ASSERT_GT(stopped_at, 0.0f);
  // 100 ms, then the ramp from 1400 by 1100 per second passes the move-begin current (520) after
  // 0.8 s; the spool needs a little more.
  EXPECT_LT(stopped_at, 100 + (100 + 800 + 300) / 15);
  EXPECT_FLOAT_EQ(op.current_1, 300.0f);
}

}  // namespace
}  // namespace safety_test
