// Cylinder forces: the pressure-to-force sums, the held tilt force near the stroke ends, the F end
// flags and the protected divisions.
#include <gtest/gtest.h>

#include <cmath>

#include "ctl_host/machine_data.h"
#include "we_roots.h"
#include "working_equipment/pkgeoF.h"

namespace we_test {
namespace {

struct ForcesRoot {
  outC_calcForces_pkgeoF op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, calcForces_init_pkgeoF, calcForces_reset_pkgeoF); },
            [this](RootPlayer& p) {
              calcForces_pkgeoF(p.InReal("lp"), p.InReal("lr"), p.InReal("tp"), p.InReal("tr"), p.InReal("a"),
                                p.InReal("b"), p.InReal("stroke"), p.InReal("f"), &op);
              p.Record("lift", op.lift_force);
              p.Record("lift_pc", op.lift_force_percent);
              p.Record("tilt", op.tilt_force);
              p.Record("tilt_pc", op.tilt_force_percent);
              p.Record("torque", op.tilt_torque);
              p.Record("torque_pc", op.tilt_torque_percent);
              p.Record("bucket", op.bucket_force);
              p.Record("bucket_pc", op.bucket_force_percent);
            }};
  }
};

void ForcesSetup(RootPlayer& p, ForcesRoot& root, double max_scale = 1) {
  p.SetParameter("CRWEGeo_DK", 100);
  p.SetParameter("CRWEGeo_DKS", 60);
  p.SetParameter("CRWEGeo_DDK", 120);
  p.SetParameter("CRWEGeo_DDKS", 70);
  p.SetParameter("CRWEGeo_K14", 500);
  p.SetParameter("CRWEGeo_K22", 1000);
  p.SetParameter("CRWEGeo_FHZmax", 200 * max_scale);
  p.SetParameter("CRWEGeo_FKZmax", 300 * max_scale);
  p.SetParameter("CRWEGeo_FVBLmax", 150 * max_scale);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  p.SetRoot(root.Make());
}

double Force(double piston, double rod, double d, double ds) {
  const double area = d * d * M_PI / 4;
  return (piston * area - rod * (area - ds * ds * M_PI / 4)) * 1e-4;
}

double Num(const RootPlayer& p, const char* column, int row) { return std::stod(p.table().Value(column, row)); }

TEST(CylinderForces, ForcesTorqueAndBucketForceFollowThePressuresAndAngles) {
  RootPlayer p;
  ForcesRoot root;
  ForcesSetup(p, root);
  p.script().Set("lp", 0, 200).Set("lr", 0, 50).Set("tp", 0, 150).Set("tr", 0, 20);
  p.script().Set("a", 0, M_PI / 2).Set("b", 0, M_PI / 6).Set("stroke", 0, 50).Set("f", 0, 50);
  p.Run(1);
  const double lift = Force(200, 50, 100, 60), tilt = Force(150, 20, 120, 70);
  const double torque = tilt * 500 * 0.001, bucket = torque / (1000 * 0.5 * 0.0005);
  EXPECT_NEAR(Num(p, "lift", 0), lift, 1e-3 * lift);
  EXPECT_NEAR(Num(p, "lift_pc", 0), lift / 200 * 100, 1e-3 * lift);
  EXPECT_NEAR(Num(p, "tilt", 0), tilt, 1e-3 * tilt);
  EXPECT_NEAR(Num(p, "tilt_pc", 0), tilt / 300 * 100, 1e-3 * tilt);
  EXPECT_NEAR(Num(p, "torque", 0), torque, 1e-3 * torque);
  EXPECT_NEAR(Num(p, "torque_pc", 0), torque / (300 * 0.5) * 100, 1e-3 * torque);
  EXPECT_NEAR(Num(p, "bucket", 0), bucket, 1e-3 * bucket);
  EXPECT_NEAR(Num(p, "bucket_pc", 0), bucket / 150 * 100, 1e-3 * bucket);
}

TEST(CylinderForces, TheTorqueHoldsTheForceNearTheStrokeEndsUnlessFIsAtItsEnd) {
  RootPlayer p;
  ForcesRoot root;
  ForcesSetup(p, root);
  // Torque = force used x 0.5 at angle A = 90°; the tilt pressure doubles at cycle 2.
  p.script().Set("a", 0, M_PI / 2).Set("b", 0, M_PI / 2).Set("f", 0, 50).Set("tp", 0, 100).Set("tp", 2, 200);
  p.script().Set("stroke", 0, 50).Set("stroke", 1, 98.5)  // upper band on: hold the 100 bar force
      .Set("stroke", 3, 96.5)                              // still at or above 96: held
      .Set("stroke", 4, 95)                                // released
      .Set("stroke", 5, 3).Set("stroke", 6, 1.5)           // lower band from below 2, held while <= 4
      .Set("tp", 6, 300).Set("stroke", 7, 4).Set("stroke", 8, 4.5);
  p.Run(9);
  const double f100 = Force(100, 0, 120, 70), f200 = Force(200, 0, 120, 70), f300 = Force(300, 0, 120, 70);
  const double expected[] = {f100, f100, f100, f100, f200, f200, f200, f200, f300};
  for (int row = 0; row < 9; ++row) {
    EXPECT_NEAR(Num(p, "torque", row), expected[row] * 0.5, 0.01) << row << "\n" << p.table().Print();
  }
  // The percentage of the tilt force always follows the current pressure.
  EXPECT_NEAR(Num(p, "tilt_pc", 3), f200 / 3, 0.01);
}

TEST(CylinderForces, FAtItsEndTakesTheCurrentForceOnlyOnceTheStrokeLeavesItsEnd) {
  RootPlayer p;
  ForcesRoot root;
  ForcesSetup(p, root);
  p.script().Set("a", 0, M_PI / 2).Set("b", 0, M_PI / 2).Set("tp", 0, 100).Set("tp", 2, 200);
  p.script().Set("stroke", 0, 50).Set("stroke", 1, 99).Set("f", 0, 50).Set("f", 3, 99.8)
      .Set("stroke", 5, 97)   // still in the held band, but below 99: the F flag comes on
      .Set("stroke", 7, 99)   // the flag holds itself
      .Set("f", 9, 98.5);     // F leaves its end: back to the held force
  p.Run(11);
  const double f100 = Force(100, 0, 120, 70) * 0.5, f200 = Force(200, 0, 120, 70) * 0.5;
  const double expected[] = {f100, f100, f100, f100, f100, f200, f200, f200, f200, f100, f100};
  for (int row = 0; row < 11; ++row) {
    EXPECT_NEAR(Num(p, "torque", row), expected[row], 0.01) << row << "\n" << p.table().Print();
  }
}

// Each F flag comes on beyond its end (above 99.5, below 0.5) and holds while F stays within 1 % of
// it (at or above 99, at or below 1), not before: the stroke sits in its held band (97 or 3) but off
// its very end, so the current force counts while a flag is on.
TEST(CylinderForces, EachFFlagHoldsWithinItsBandAtBothEnds) {
  struct Case {
    const char* end;
    double stroke_end, stroke_band;
    double f[4];  // cycles 2 to 5: inside the band untriggered, beyond the end, inside the band, outside
  } cases[] = {{"upper", 99, 97, {99.2, 99.8, 99.2, 98.8}}, {"lower", 1, 3, {0.8, 0.3, 0.8, 1.2}}};
  for (const Case& c : cases) {
    RootPlayer p;
    ForcesRoot root;
    ForcesSetup(p, root);
    p.script().Set("a", 0, M_PI / 2).Set("b", 0, M_PI / 2).Set("tp", 0, 100).Set("tp", 1, 200);
    p.script().Set("stroke", 0, 50).Set("f", 0, 50).Set("stroke", 1, c.stroke_end).Set("stroke", 2, c.stroke_band);
    for (int i = 0; i < 4; ++i) p.script().Set("f", 2 + i, c.f[i]);
    p.Run(6);
    const double held = Force(100, 0, 120, 70) * 0.5, now = Force(200, 0, 120, 70) * 0.5;
    const double expected[] = {held, held, held, now, now, held};
    for (int row = 0; row < 6; ++row) {
      EXPECT_NEAR(Num(p, "torque", row), expected[row], 0.01) << c.end << " " << row << "\n" << p.table().Print();
    }
  }
}

TEST(CylinderForces, ZeroAnglesAndZeroMaximaStayFinite) {
  RootPlayer p;
  ForcesRoot root;
  ForcesSetup(p, root, 0);
  p.script().Set("lp", 0, 100).Set("tp", 0, 100).Set("stroke", 0, 50).Set("f", 0, 50);
  p.Run(1);
  // Families other than the Z-bar pass both angles as 0: no torque, no bucket force.
  EXPECT_EQ(Num(p, "torque", 0), 0.0);
  EXPECT_EQ(Num(p, "bucket", 0), 0.0);
  EXPECT_EQ(Num(p, "bucket_pc", 0), 0.0);
  // A maximum of 0 divides by 1e-10.
  const double lift = Force(100, 0, 100, 60);
  EXPECT_NEAR(Num(p, "lift_pc", 0), lift / 1e-10 * 100, 1e-3 * lift / 1e-10 * 100);
}

}  // namespace
}  // namespace we_test
