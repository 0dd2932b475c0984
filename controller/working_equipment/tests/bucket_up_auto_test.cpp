// Bucket-up automatic: the cylinder target of the set F (also on the point model's Z-bar), the speed
// target over the closing time, the signal limited to 0 ... 95 and the 500 ms hold of the active flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ctl/parameters.h"
#include "ctl_host/machine_data.h"
#include "we_geometry_checks.h"
#include "we_roots.h"
#include "working_equipment/EHFunctions.h"

namespace we_test {
namespace {

struct UpRoot {
  outC_BucketUpEPDAuto_EHFunctions op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, BucketUpEPDAuto_init_EHFunctions, BucketUpEPDAuto_reset_EHFunctions); },
            [this](RootPlayer& p) {
              BucketUpEPDAuto_EHFunctions(p.InReal("pos"), 30, 0.3f, p.InReal("time"), p.InReal("p2"),
                                          p.InBool("hold"), p.InReal("look"), &op);
              p.Record("signal", op.signal);
              p.Record("copy", op.signal_copy);
              p.Record("speed", op.speed_target);
              p.Record("active", static_cast<bool>(op.active));
            }};
  }
};

// A Z-bar's F triangle and tilt chain, and a bucket speed table with speed = signal / 2.
void UpSetup(RootPlayer& p, UpRoot& root) {
  const std::pair<const char*, double> values[] = {
      {"CRWEGeo_K28", 3.5},   {"CRWEGeo_K29", 740000}, {"CRWEGeo_K30", 700000}, {"CRWEGeo_K12", 300},
      {"CRWEGeo_K13", 2.4},   {"CRWEGeo_K17", 2.05e6}, {"CRWEGeo_K18", 840000}, {"CRWEGeo_K14", 400},
      {"CRWEGeo_K15", 650000}, {"CRWEGeo_K16", 560000}, {"CRWEGeo_wHA0", -0.5},  {"CRWEGeo_ZZ0", 1380},
      {"CRWEGeo_ZZMAX", 2110}, {"CREH_Length_Fmin", 500}, {"CREH_Length_Fmax", 1100},
      {"CREHEPDBuckDn_FreqLookF", 50}, {"CDPaExBuckSpdTableID", 4600}};
  for (const auto& [name, value] : values) p.SetParameter(name, value);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Parse("table 4600\naxis 0 100\naxis 0 100\naxis -100 100\nvalues -50 50 -50 50 -50 50 -50 50\n");
  data.Install(p.rt());
  p.SetRoot(root.Make());
}

double Num(const RootPlayer& p, const char* column, int row) { return std::stod(p.table().Value(column, row)); }

TEST(BucketUpAuto, TheSignalClosesTheDistanceToTheCylinderTargetOfTheSetF) {
  // The set F is 500 + 50 % of 600 = 800; the cylinder target follows from the linkage at γ = 0.3.
  double target = 0;
  {
    RootPlayer p;
    UpRoot root;
    UpSetup(p, root);
    p.script().Set("pos", 0, 0).Set("time", 0, 100).Set("p2", 0, 10);
    p.Run(1);
    target = Num(p, "speed", 0) * 100;
    outC_Rueck_F2Omega_geoF_Z omega;
    outC_Vor_Omega_Gama2LKZ_geoF_Z lkz;
    Rueck_F2Omega_init_geoF_Z(&omega);
    Vor_Omega_Gama2LKZ_init_geoF_Z(&lkz);
    Rueck_F2Omega_geoF_Z(800, &omega);
    Vor_Omega_Gama2LKZ_geoF_Z(0.3f, omega.omega, &lkz);
    EXPECT_NEAR(target, std::clamp((lkz.LKZ - 1380.0) / (2110.0 - 1380.0) * 100, 0.0, 100.0), 1e-3);
    ASSERT_GT(target, 5.0);
    ASSERT_LT(target, 95.0);
  }
  struct Case {
    double pos, time, signal;
  } cases[] = {{0, 4, 0}, {0, 0, 95}, {100, 4, 0}, {0, 1000, 0}};
  cases[0].signal = std::min(95.0, 2 * target / 4);  // speed = signal / 2
  cases[3].signal = 2 * target / 1000;
  for (const Case& c : cases) {
    RootPlayer p;
    UpRoot root;
    UpSetup(p, root);
    p.script().Set("pos", 0, c.pos).Set("time", 0, c.time).Set("p2", 0, 10);
    p.Run(2);
    EXPECT_NEAR(Num(p, "signal", 1), c.signal, 1e-3) << c.pos << " " << c.time;
    EXPECT_EQ(p.table().Value("copy", 1), p.table().Value("signal", 1));
  }
}

// On the point model's Z-bar: with the set F at a pose's F, the cylinder target at that pose's
// lift-arm angle is the pose's tilt stroke (read as the speed target over 100 s from 0 %).
TEST(BucketUpAuto, TheCylinderTargetIsThePointModelsTiltStrokeAtTheSetF) {
  using namespace geometry_checks;
  const we_testing::GeometryGrid grid = Grid("zbar", 21 * 21);
  const int lkz = grid.Column("LKZ"), gamma = grid.Column("gamma"), f = grid.Column("F");
  Worst worst;
  InCycle("zbar", [&](RootPlayer&) {
    CREHEPDBuckDn_FreqLookF = 50;
    outC_BucketUpEPDAuto_EHFunctions op;
    for (const auto& pt : grid.points) {
      Load(&op, BucketUpEPDAuto_init_EHFunctions, BucketUpEPDAuto_reset_EHFunctions);
      CREH_Length_Fmin = F32(pt[f] - 300);
      CREH_Length_Fmax = F32(pt[f] + 300);
      BucketUpEPDAuto_EHFunctions(0, 30, F32(pt[gamma]), 100, 10, kcg_false, 0, &op);
      worst.Add("target", op.speed_target * 100 - 100 * (pt[lkz] - CRWEGeo_ZZ0) / (CRWEGeo_ZZMAX - CRWEGeo_ZZ0), pt);
    }
  });
  worst.ExpectAtMost("target", 0.2);
}

// The hold comes from the second operating point above 0 or from the hold request, each falling at
// cycle 5.
TEST(BucketUpAuto, TheActiveFlagHoldsFor500msBelowTheLookAheadParameter) {
  for (bool by_request : {false, true}) {
    for (double look : {20.0, 60.0}) {
      SCOPED_TRACE(::testing::Message() << (by_request ? "hold request" : "operating point") << " look " << look);
      RootPlayer p;
      UpRoot root;
      UpSetup(p, root);
      p.script().Set("pos", 0, 0).Set("time", 0, 4).Set("look", 0, look);
      if (by_request) {
        p.script().Set("p2", 0, 0).Set("hold", 0, 1).Set("hold", 5, 0);
      } else {
        p.script().Set("p2", 0, 10).Set("p2", 5, 0);
      }
      p.Run(50);
      const auto active = p.table().RowsWhere("active", "1");
      if (look >= 50) {
        EXPECT_TRUE(active.empty());
        continue;
      }
      ASSERT_FALSE(active.empty());
      EXPECT_EQ(active.front(), 1);  // the off delay is off in its first cycle
      // 500 ms after the fall at cycle 5: 33 cycles of 15 ms still on.
      EXPECT_EQ(active.back(), 5 + 32);
      EXPECT_EQ(active.size(), 37u);
    }
  }
}

}  // namespace
}  // namespace we_test
