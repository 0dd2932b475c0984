// Lift look-ahead and bucket-angle limits: the request filter's coefficient range, the choice of the
// look-ahead time, the stroke limit before the backward transform, the predicted pose and the range at
// the ends of the F range on the point model's Z-bar, and the telescope's fixed range and largest
// bucket angle.
#include <gtest/gtest.h>

#include <string>

#include "ctl/parameters.h"
#include "ctl_host/machine_data.h"
#include "we_geometry_checks.h"
#include "we_roots.h"
#include "working_equipment/pkCalcGeoLF.h"

namespace we_test {
namespace {

struct LookRoot {
  outC_Gamma_OmegaLF_pkCalcGeoLF op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, Gamma_OmegaLF_init_pkCalcGeoLF, Gamma_OmegaLF_reset_pkCalcGeoLF); },
            [this](RootPlayer& p) {
              Gamma_OmegaLF_pkCalcGeoLF(50, p.InReal("req"), 50, p.InReal("stroke"), 1700, &op);
              p.Record("r", op.request);
              p.Record("t", op.look_ahead);
              p.Record("pred", op.stroke);
              p.Record("gamma", op.gamma);
            }};
  }
};

// Lift speed = request / 4 in stroke percent per second; look-ahead 1 s at rest, 0.5 s at 100 %.
void LookSetup(RootPlayer& p, LookRoot& root, double filter = 0) {
  const std::pair<const char*, double> values[] = {
      {"CREHPaEx_PTxFilt", filter}, {"CDPaExLiftSpdTableID", 4700}, {"CREHPaEx_LookFTmJoyPos", 100},
      {"CREHEPDBuckDnF_LookFTmMax", 1.0}, {"CREHEPDBuckDnF_LookFTm", 0.5}, {"CRWEGeo_K01", 1.8e6},
      {"CRWEGeo_K02", 2.61e6}, {"CRWEGeo_gamma0", 0.5}, {"CRWEGeo_Z0", 1000}, {"CRWEGeo_ZMAX", 1900},
      {"CREH_Length_Fmin", 500}, {"CREH_Length_Fmax", 1100}};
  for (const auto& [name, value] : values) p.SetParameter(name, value);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Parse("table 4700\naxis 0 100\naxis -100 100\naxis 0 100\nvalues -25 -25 25 25 -25 -25 25 25\n");
  data.Install(p.rt());
  p.SetRoot(root.Make());
}

double Num(const RootPlayer& p, const char* column, int row) { return std::stod(p.table().Value(column, row)); }

TEST(LiftLookAhead, TheFilterCoefficientIsLimitedToZeroToOne) {
  struct Case {
    double filter, second;
  } cases[] = {{1.5, 0}, {-0.2, 50}, {0.5, 25}};
  for (const Case& c : cases) {
    RootPlayer p;
    LookRoot root;
    LookSetup(p, root, c.filter);
    p.script().Set("stroke", 0, 50).Set("req", 1, 50);
    p.Run(2);
    // One stage at 0.5 gives 25; three stages give 50 / 8.
    const double expected = c.filter == 0.5 ? 50.0 / 8 : c.second;
    EXPECT_NEAR(Num(p, "r", 1), expected, 1e-4) << c.filter;
  }
}

TEST(LiftLookAhead, TheLookAheadTimeFollowsTheRequestUnlessTheTopEndIsNearer) {
  struct Case {
    double req, stroke, time, predicted;
  } cases[] = {
      {40, 50, 0.8, 58},       // t = 1 − 0.4 · 0.5; the top end is 5 s away
      {40, 95, 0.5, 100},      // the top end in 0.5 s
      {40, 99.5, 0.15, 100},   // 0.05 s to the end: at least 0.15 s, the stroke limited to 100
      {-40, 99.5, 0.8, 91.5},  // lowering: always the request's time
      {0, 50, 1.0, 50},        // at rest: the end lies "infinitely" far
  };
  for (const Case& c : cases) {
    RootPlayer p;
    LookRoot root;
    LookSetup(p, root);
    p.script().Set("req", 0, c.req).Set("stroke", 0, c.stroke);
    p.Run(1);
    EXPECT_NEAR(Num(p, "t", 0), c.time, 1e-4) << c.req << " " << c.stroke;
    EXPECT_NEAR(Num(p, "pred", 0), c.predicted, 1e-3) << c.req << " " << c.stroke;
  }
  // A predicted stroke of 100 % is the lift cylinder at its longest.
  RootPlayer p;
  LookRoot root;
  LookSetup(p, root);
  p.script().Set("req", 0, 40).Set("stroke", 0, 99.5);
  p.Run(1);
  outC_Rueck_LHZ2Gamma_geoF_Z at_max;
  Rueck_LHZ2Gamma_init_geoF_Z(&at_max);
  Rueck_LHZ2Gamma_geoF_Z(1900, &at_max);
  EXPECT_EQ(p.table().Value("gamma", 0), G(at_max.gamma));
}

TEST(BucketAngleLimits, TheTelescopicMachineHasAFixedRangeWhateverTheLiftAngle) {
  RootPlayer p;
  p.SetParameter("CXTeleEnable", 1);
  p.SetParameter("CRWEGeo_ZZ0", 100);
  p.SetParameter("CRWEGeo_ZZMAX", 900);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  outC_LKZ_SW_MinMax_pkCalcGeoLF op;
  p.SetRoot({[&] { LKZ_SW_MinMax_init_pkCalcGeoLF(&op); },
             [&](RootPlayer& rp) {
               LKZ_SW_MinMax_pkCalcGeoLF(static_cast<float>(rp.cycle()) * 0.3f - 0.6f, &op);
               rp.Record("min", op.SW_min);
               rp.Record("max", op.SW_max);
               rp.Record("lkz_min", op.LKZ_percent_Fmin);
             }});
  p.Run(5);
  EXPECT_EQ(p.table().Column("min"), "-90 -90 -90 -90 -90");
  EXPECT_EQ(p.table().Column("max"), "90 90 90 90 90");
  EXPECT_EQ(p.table().Column("lkz_min"), "0 0 0 0 0");
}

// At rest the look-ahead stays where the arm is: the predicted angles and F are the point model's pose
// at the present lengths of the Z-bar.
TEST(LiftLookAhead, AtRestThePredictedPoseIsThePointModelsOnTheGrid) {
  using namespace geometry_checks;
  const we_testing::GeometryGrid grid = Grid("zbar", 21 * 21);
  const int lhz = grid.Column("LHZ"), lkz = grid.Column("LKZ"), gamma = grid.Column("gamma"),
            omega = grid.Column("omega"), f = grid.Column("F");
  Worst worst;
  InCycle("zbar", [&](RootPlayer&) {
    CREH_Length_Fmin = 500;
    CREH_Length_Fmax = 1100;
    outC_Gamma_OmegaLF_pkCalcGeoLF op;
    for (const auto& pt : grid.points) {
      Load(&op, Gamma_OmegaLF_init_pkCalcGeoLF, Gamma_OmegaLF_reset_pkCalcGeoLF);
      const double stroke = 100 * (pt[lhz] - CRWEGeo_Z0) / (CRWEGeo_ZMAX - CRWEGeo_Z0);
      Gamma_OmegaLF_pkCalcGeoLF(50, 0, 50, F32(stroke), F32(pt[lkz]), &op);
      worst.Add("stroke", op.stroke - stroke, pt);
      worst.Add("gamma", (op.gamma - pt[gamma]) * kDeg, pt);
      worst.Add("omega", (op.omega - pt[omega]) * kDeg, pt);
      worst.Add("F percent", op.F_percent - 100 * (pt[f] - 500) / 600, pt);
    }
  });
  worst.ExpectAtMost("stroke", 1e-4);
  worst.ExpectAtMost("gamma", 0.05);
  worst.ExpectAtMost("omega", 0.05);
  worst.ExpectAtMost("F percent", 0.2);  // 1 mm of F
}

// On the point model's Z-bar, an F range ending at a pose's F gives at its lift-arm angle that pose's
// bucket angle and tilt stroke; on its telescope, the largest bucket angle (above the parallel
// bucket's) at a pose's bucket angle gives that pose's tilt stroke.
TEST(BucketAngleLimits, TheRangeEndsAreThePointModelsPosesOnTheGrid) {
  using namespace geometry_checks;
  for (const char* family : {"zbar", "tele"}) {
    const bool tele = std::string(family) == "tele";
    const we_testing::GeometryGrid grid = Grid(family, tele ? 21 * 21 * 5 : 21 * 21);
    const int lkz = grid.Column("LKZ"), gamma = grid.Column("gamma"), sw = grid.Column("SW");
    Worst worst;
    InCycle(family, [&](RootPlayer&) {
      CXTeleEnable = tele;
      CRWEGeo_SW_Buck_parallel = 0.1f;
      const double stroke = CRWEGeo_ZZMAX - CRWEGeo_ZZ0;
      outC_LKZ_SW_MinMax_pkCalcGeoLF op;
      LKZ_SW_MinMax_init_pkCalcGeoLF(&op);
      for (const auto& pt : grid.points) {
        if (tele && pt[grid.Column("L")] != 0) continue;  // the extension moves only the pivot's height
        if (tele) {
          DRWETeleBucketAngleMax = F32((pt[sw] - CRWEGeo_SW_Buck_parallel) * kDeg);
        } else {
          CREH_Length_Fmin = CREH_Length_Fmax = F32(pt[grid.Column("F")]);
        }
        LKZ_SW_MinMax_pkCalcGeoLF(F32(pt[gamma]), &op);
        worst.Add("stroke at the upper end", op.LKZ_percent_Fmax - 100 * (pt[lkz] - CRWEGeo_ZZ0) / stroke, pt);
        if (tele) {
          worst.Add("fixed range", std::fabs(op.SW_max - 90) + std::fabs(op.SW_min + 90) + op.LKZ_percent_Fmin, pt);
          continue;
        }
        worst.Add("stroke at the lower end", op.LKZ_percent_Fmin - 100 * (pt[lkz] - CRWEGeo_ZZ0) / stroke, pt);
        worst.Add("SW max", op.SW_max - pt[sw] * kDeg, pt);
        worst.Add("SW min", op.SW_min - pt[sw] * kDeg, pt);
      }
    });
    SCOPED_TRACE(family);
    worst.ExpectAtMost("stroke at the upper end", 0.2);
    if (tele) {
      worst.ExpectAtMost("fixed range", 0);
      continue;
    }
    worst.ExpectAtMost("stroke at the lower end", 0.2);
    worst.ExpectAtMost("SW max", 0.05);
    worst.ExpectAtMost("SW min", 0.05);
  }
}

}  // namespace
}  // namespace we_test
