// Z-bar kinematics: the forward and backward transforms on the point model's grid (testing/geometry/),
// the variants and percent outputs and the ω adjustment on a linkage of our own in doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "ctl/parameters.h"
#include "ctl_host/machine_data.h"
#include "we_geometry_checks.h"
#include "we_roots.h"
#include "working_equipment/geoF_Z.h"

namespace we_test {
namespace {

using geometry_checks::F32;
using geometry_checks::Grid;
using geometry_checks::InCycle;
using geometry_checks::Worst;

constexpr double kDeg = 180.0 / M_PI;

// A Z-bar of our own, given by its link lengths; the correction values follow from them.
struct ZBar {
  double lift_a = 1500, lift_b = 600, gamma0 = 0.5;           // lift-cylinder triangle
  double hadp = 1500, l3 = 2800, wha0 = -0.5;                  // arm
  double f_p = 700, f_q = 500, k28 = 3.5;                      // triangle of F
  double arm_side = 1400, arm_k12 = 300, k13 = 2.4;            // tilt cylinder base on the arm
  double lever_s = 700, lever_r = 400;                         // tilt lever: to the arm link, to the cylinder
  double zz0 = 0, zzmax = 0, z0 = 0, zmax = 0;

  void Apply(RootPlayer& p) const {
    p.SetParameter("CRWEGeo_K01", 2 * lift_a * lift_b);
    p.SetParameter("CRWEGeo_K02", lift_a * lift_a + lift_b * lift_b);
    p.SetParameter("CRWEGeo_gamma0", gamma0);
    p.SetParameter("CRWEGeo_HADP", hadp);
    p.SetParameter("CRWEGeo_L3", l3);
    p.SetParameter("CRWEGeo_wHA0", wha0);
    p.SetParameter("CRWEGeo_K28", k28);
    p.SetParameter("CRWEGeo_K29", f_p * f_p + f_q * f_q);
    p.SetParameter("CRWEGeo_K30", 2 * f_p * f_q);
    p.SetParameter("CRWEGeo_K12", arm_k12);
    p.SetParameter("CRWEGeo_K13", k13);
    p.SetParameter("CRWEGeo_K17", arm_k12 * arm_k12 + arm_side * arm_side);
    p.SetParameter("CRWEGeo_K18", 2 * arm_k12 * arm_side);
    p.SetParameter("CRWEGeo_K14", lever_r);
    p.SetParameter("CRWEGeo_K15", lever_r * lever_r + lever_s * lever_s);
    p.SetParameter("CRWEGeo_K16", 2 * lever_r * lever_s);
    p.SetParameter("CRWEGeo_K20", lever_s * lever_s);
    p.SetParameter("CRWEGeo_K23", 2 * lever_s);
    p.SetParameter("CRWEGeo_K26", lever_r * lever_r);
    p.SetParameter("CRWEGeo_K27", 2 * lever_r);
    p.SetParameter("CRWEGeo_ZZ0", zz0);
    p.SetParameter("CRWEGeo_ZZMAX", zzmax);
    p.SetParameter("CRWEGeo_Z0", z0);
    p.SetParameter("CRWEGeo_ZMAX", zmax);
  }

  double Lhz(double gamma) const {
    const double a = gamma + gamma0;
    // The cylinder between the two pivots of the triangle.
    const double x = lift_a - lift_b * std::cos(a), y = lift_b * std::sin(a);
    return std::hypot(x, y);
  }
  // The tilt cylinder between its base C (on the arm) and its eye B (on the lever), lever pivot V
  // at the origin, the lever's link point A on the x axis.
  double Lkz(double gamma, double omega) const {
    const double phi1 = 1.5 * M_PI - omega;
    const double bx = lever_r * std::cos(phi1), by = lever_r * std::sin(phi1);
    const double phi2 = k13 - (gamma + wha0);
    // Arm triangle: sides arm_k12 and arm_side around phi2; its far side runs from A to C.
    const double d2 = std::hypot(arm_side - arm_k12 * std::cos(phi2), arm_k12 * std::sin(phi2));
    const double t2 = std::asin(arm_k12 / d2 * std::sin(phi2));
    const double cx = lever_s - d2 * std::sin(t2), cy = d2 * std::cos(t2);
    return std::hypot(bx - cx, by - cy);
  }
};

// Runs the body in one cycle of a root player with the trigonometric tables and the Z-bar.
void InCycle(const ZBar& z, const std::function<void(RootPlayer&)>& body) {
  RootPlayer p;
  z.Apply(p);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  p.SetRoot({[] {}, body});
  p.Run(1);
}

ZBar Fixture() {
  ZBar z;
  z.z0 = z.Lhz(-0.4);
  z.zmax = z.Lhz(1.0);
  // The tilt cylinder is shortest with the bucket tilted up (large ω).
  z.zz0 = z.Lkz(0.3, 3.1);
  z.zzmax = z.Lkz(0.3, 0.8);
  return z;
}

// 21 x 21 grid of the two angles over the working range.
template <typename F>
void Grid(F f) {
  for (int i = 0; i <= 20; ++i) {
    for (int j = 0; j <= 20; ++j) f(-0.4 + 1.4 * i / 20.0, 0.8 + 2.3 * j / 20.0);
  }
}

// The grid of the point model's cylinder lengths (testing/geometry/zbar*.txt).
TEST(ZBarKinematics, ForwardTransformsGiveThePointModelsLengths) {
  const auto grid = Grid("zbar", 21 * 21);
  const int lhz = grid.Column("LHZ"), lkz = grid.Column("LKZ"), gamma = grid.Column("gamma"),
            omega = grid.Column("omega"), sw = grid.Column("SW"), hsdp = grid.Column("HSDP"), f = grid.Column("F");
  Worst worst;
  InCycle("zbar", [&](RootPlayer&) {
    outC_Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z all;
    Vor_Gamma_Omega2LHZ_SW_LK_init_geoF_Z(&all);
    for (const auto& pt : grid.points) {
      Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z(F32(pt[gamma]), F32(pt[omega]), &all);
      worst.Add("LHZ", all.LHZ - pt[lhz], pt);
      worst.Add("LKZ", all.LKZ - pt[lkz], pt);
      worst.Add("HSDP", all.HSDP - pt[hsdp], pt);
      worst.Add("F", all.F - pt[f], pt);
      worst.Add("SW", (all.SW - pt[sw]) * kDeg, pt);
    }
  });
  worst.ExpectAtMost("LHZ", 0.5);
  worst.ExpectAtMost("LKZ", 0.5);
  worst.ExpectAtMost("HSDP", 0.5);
  worst.ExpectAtMost("F", 1.0);
  worst.ExpectAtMost("SW", 0.05);
}

// Also the bucket-angle inversion: its K19 ... K25 come from the same drawing as the forward chain.
TEST(ZBarKinematics, BackwardTransformsGiveThePointModelsAngles) {
  const auto grid = Grid("zbar", 21 * 21);
  const int lhz = grid.Column("LHZ"), lkz = grid.Column("LKZ"), gamma = grid.Column("gamma"),
            omega = grid.Column("omega"), sw = grid.Column("SW"), f = grid.Column("F");
  Worst worst;
  InCycle("zbar", [&](RootPlayer&) {
    outC_Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z both;
    outC_Rueck_F2Omega_geoF_Z from_f;
    outC_Rueck_Gamma_SW2Omega_geoF_Z from_sw;
    Rueck_LHZ_LKZ2Gamma_Ommega_init_geoF_Z(&both);
    Rueck_F2Omega_init_geoF_Z(&from_f);
    Rueck_Gamma_SW2Omega_init_geoF_Z(&from_sw);
    for (const auto& pt : grid.points) {
      Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z(F32(pt[lhz]), F32(pt[lkz]), &both);
      Rueck_F2Omega_geoF_Z(F32(pt[f]), &from_f);
      Rueck_Gamma_SW2Omega_geoF_Z(F32(pt[gamma]), F32(pt[sw]), &from_sw);
      worst.Add("gamma", (both.gamma - pt[gamma]) * kDeg, pt);
      worst.Add("omega from LKZ", (both.omega - pt[omega]) * kDeg, pt);
      worst.Add("omega from F", (from_f.omega - pt[omega]) * kDeg, pt);
      worst.Add("omega from SW", (from_sw.omega - pt[omega]) * kDeg, pt);
    }
  });
  for (const char* name : {"gamma", "omega from LKZ", "omega from F", "omega from SW"}) worst.ExpectAtMost(name, 0.05);
  EXPECT_LT(grid.dropped.size(), 21u * 21u / 10u);
}

TEST(ZBarKinematics, VariantsAgreeAndTheStrokeCopiesAreEqual) {
  const ZBar z = Fixture();
  InCycle(z, [&](RootPlayer&) {
    outC_Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z all;
    outC_Vor_Omega_Gama2LKZ_geoF_Z lkz;
    outC_Vor_Omega_Gamma2SW_geoF_Z sw;
    outC_Vor_Gamma_Omega2SW_LKZPc_geoF_Z pc;
    Vor_Gamma_Omega2LHZ_SW_LK_init_geoF_Z(&all);
    Vor_Omega_Gama2LKZ_init_geoF_Z(&lkz);
    Vor_Omega_Gamma2SW_init_geoF_Z(&sw);
    Vor_Gamma_Omega2SW_LKZPc_init_geoF_Z(&pc);
    Grid([&](double gamma, double omega) {
      const float g = static_cast<float>(gamma), o = static_cast<float>(omega);
      Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z(g, o, &all);
      Vor_Omega_Gama2LKZ_geoF_Z(g, o, &lkz);
      Vor_Omega_Gamma2SW_geoF_Z(g, o, &sw);
      Vor_Gamma_Omega2SW_LKZPc_geoF_Z(g, o, &pc);
      EXPECT_EQ(all.LKZ, lkz.LKZ);
      EXPECT_EQ(all.SW, sw.SW);
      EXPECT_EQ(all.LKZ_percent, all.LKZ_percent_copy);
      EXPECT_EQ(pc.LKZ_percent, all.LKZ_percent);
      EXPECT_FLOAT_EQ(pc.SW_deg, sw.SW * static_cast<float>(kDeg));
    });
  });
}

// The point model's linkage reaches both ends of both strokes at every lift-arm angle: on the grid's
// edges the percentages are 0 and 100, inside they follow the lengths, and angles beyond an end clamp.
TEST(ZBarKinematics, StrokePercentagesClampAtTheCylinderEnds) {
  const auto grid = Grid("zbar", 21 * 21);
  const auto values = we_testing::LoadGeometryValues(geometry_checks::kDir, "zbar");
  const double z0 = we_testing::GeometryValue(values, "CRWEGeo_Z0");
  const double zmax = we_testing::GeometryValue(values, "CRWEGeo_ZMAX");
  const double zz0 = we_testing::GeometryValue(values, "CRWEGeo_ZZ0");
  const double zzmax = we_testing::GeometryValue(values, "CRWEGeo_ZZMAX");
  const int lhz = grid.Column("LHZ"), lkz = grid.Column("LKZ"), gamma = grid.Column("gamma"),
            omega = grid.Column("omega");
  Worst worst;
  int ends = 0;
  InCycle("zbar", [&](RootPlayer&) {
    outC_Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z all;
    Vor_Gamma_Omega2LHZ_SW_LK_init_geoF_Z(&all);
    const auto at = [&](double g, double o) { Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z(F32(g), F32(o), &all); };
    for (const auto& pt : grid.points) {
      at(pt[gamma], pt[omega]);
      worst.Add("lift percent", all.LHZ_percent - 100 * (pt[lhz] - z0) / (zmax - z0), pt);
      worst.Add("tilt percent", all.LKZ_percent - 100 * (pt[lkz] - zz0) / (zzmax - zz0), pt);
      // A longer tilt cylinder is a smaller ω; a longer lift cylinder a larger γ.
      if (pt[lkz] == zz0 || pt[lkz] == zzmax) {
        ++ends;
        const bool shortest = pt[lkz] == zz0;
        at(pt[gamma], pt[omega] + (shortest ? 0.1 : -0.1));
        EXPECT_EQ(all.LKZ_percent, shortest ? 0.0f : 100.0f) << pt[lhz] << " " << pt[lkz];
      }
      if (pt[lhz] == z0 || pt[lhz] == zmax) {
        const bool shortest = pt[lhz] == z0;
        at(pt[gamma] + (shortest ? -0.1 : 0.1), pt[omega]);
        EXPECT_EQ(all.LHZ_percent, shortest ? 0.0f : 100.0f) << pt[lhz] << " " << pt[lkz];
      }
    }
  });
  EXPECT_EQ(ends, 2 * 21);
  worst.ExpectAtMost("lift percent", 0.01);
  worst.ExpectAtMost("tilt percent", 0.05);
}

TEST(ZBarKinematics, TheOmegaAdjustmentWritesBothReferencesOnlyWhileEnabled) {
  const ZBar z = Fixture();
  for (bool enable : {false, true}) {
    RootPlayer p;
    z.Apply(p);
    ctl_host::MachineData data;
    data.AddTrigonometry();
    data.Install(p.rt());
    p.rt().Memory().WriteReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_1, -7.0f);
    p.rt().Memory().WriteReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_2, -7.0f);
    outC_AdjustOmega12_geoF_Z adjust;
    p.SetRoot({[&] { AdjustOmega12_init_geoF_Z(&adjust); },
               [&](RootPlayer&) { AdjustOmega12_geoF_Z(enable, 0.4f, 0.2f, &adjust); }});
    p.Run(1);
    // Angle 2 with the cylinder at its longest, angle 1 at its shortest: the ω of the linkage.
    const double omega_2021 = adjust.omega_2021, omega_2022 = adjust.omega_2022;
    EXPECT_NEAR(z.Lkz(0.2, omega_2021), z.zzmax, 0.5);
    EXPECT_NEAR(z.Lkz(0.4, omega_2022), z.zz0, 0.5);
    const float stored_1 = p.rt().Memory().ReadReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_1);
    const float stored_2 = p.rt().Memory().ReadReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_2);
    if (enable) {
      EXPECT_EQ(stored_1, adjust.omega_2021);
      EXPECT_EQ(stored_2, adjust.omega_2022);
    } else {
      EXPECT_EQ(stored_1, -7.0f);
      EXPECT_EQ(stored_2, -7.0f);
    }
  }
}

// The references the adjustment writes are the point model's ω with the tilt cylinder at its two
// ends, at every lift-arm angle of the grid.
TEST(ZBarKinematics, TheOmegaAdjustmentGivesThePointModelsOmegaAtTheStrokeEnds) {
  const auto grid = Grid("zbar", 21 * 21);
  const auto values = we_testing::LoadGeometryValues(geometry_checks::kDir, "zbar");
  const double zz0 = we_testing::GeometryValue(values, "CRWEGeo_ZZ0");
  const double zzmax = we_testing::GeometryValue(values, "CRWEGeo_ZZMAX");
  const int lkz = grid.Column("LKZ"), gamma = grid.Column("gamma"), omega = grid.Column("omega");
  Worst worst;
  int ends = 0;
  InCycle("zbar", [&](RootPlayer&) {
    outC_AdjustOmega12_geoF_Z adjust;
    AdjustOmega12_init_geoF_Z(&adjust);
    for (const auto& pt : grid.points) {
      if (pt[lkz] != zz0 && pt[lkz] != zzmax) continue;
      ++ends;
      // Angle 1 belongs to the shortest tilt cylinder, angle 2 to the longest.
      AdjustOmega12_geoF_Z(kcg_false, F32(pt[gamma]), F32(pt[gamma]), &adjust);
      const double written = pt[lkz] == zzmax ? adjust.omega_2021 : adjust.omega_2022;
      worst.Add(pt[lkz] == zzmax ? "2021" : "2022", (written - pt[omega]) * kDeg, pt);
    }
  });
  EXPECT_EQ(ends, 2 * 21);
  worst.ExpectAtMost("2021", 0.05);
  worst.ExpectAtMost("2022", 0.05);
}

}  // namespace
}  // namespace we_test
