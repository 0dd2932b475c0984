// Telescopic boom kinematics: the forward and backward transforms on the point model's grid
// (testing/geometry/), the extension and the sign rule of α on a boom of our own.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ctl/parameters.h"
#include "ctl_host/machine_data.h"
#include "we_geometry_checks.h"
#include "we_roots.h"
#include "working_equipment/geoTele.h"

namespace we_test {
namespace {

using geometry_checks::F32;
using geometry_checks::Grid;
using geometry_checks::InCycle;
using geometry_checks::Worst;

// The transforms work in radians. Multiplying by this gives degrees for the error bounds, and
// dividing turns a tolerance in degrees back into radians.
constexpr double kDeg = 180.0 / M_PI;

// A telescopic boom of our own; the correction values follow from its link lengths.
struct Tele {
  double lift_a = 1800, lift_b = 500, gamma0 = 0.4;  // lift-cylinder triangle
  double hadp = 1200, k03 = 300, k04 = 1.2, wha0 = -0.1;
  double tilt_a = 700, tilt_b = 250, k07 = 2.8;      // tilt-cylinder triangle
  double ground = 600, lever = 250, coupler = 300, arm = 700, k10 = 2.0, k15 = 0.3;  // attachment four-bar
  double comp_a = 900, comp_b = 300, k25 = 0.7;      // compensation cylinder

  // Writes the squares and products that the law of cosines needs, so a changed link length
  // reaches every value derived from it. Call it before the cycle runs.
  void Apply(RootPlayer& p) const {
    // K01 and K02 carry a minus sign, unlike the tilt pair K05 and K06. With 1800 and 500 they are
    // -1800000 and -3490000.
    p.SetParameter("CRWEGeo_K01", -2 * lift_a * lift_b);
    p.SetParameter("CRWEGeo_K02", -(lift_a * lift_a + lift_b * lift_b));
    p.SetParameter("CRWEGeo_gamma0", gamma0);
    p.SetParameter("CRWEGeo_HADP", hadp);
    p.SetParameter("CRWEGeo_K03", k03);
    p.SetParameter("CRWEGeo_K04", k04);
    p.SetParameter("CRWEGeo_wHA0", wha0);
    // The tilt length squared lies between K05 - K06 and K05 + K06: 552500 ± 350000, or lengths of
    // 450 to 950.
    p.SetParameter("CRWEGeo_K05", tilt_a * tilt_a + tilt_b * tilt_b);
    p.SetParameter("CRWEGeo_K06", 2 * tilt_a * tilt_b);
    p.SetParameter("CRWEGeo_K07", k07);
    const double g = ground, l1 = lever, c = coupler, l2 = arm;
    // K08 to K14 describe the four-bar seen from the lever: the squared diagonal from ground and
    // lever, then the terms for the angles at its end. K11 is 490000 - 90000 = 400000.
    p.SetParameter("CRWEGeo_K08", g * g + l1 * l1);
    p.SetParameter("CRWEGeo_K09", 2 * g * l1);
    p.SetParameter("CRWEGeo_K10", k10);
    p.SetParameter("CRWEGeo_K11", l2 * l2 - c * c);
    p.SetParameter("CRWEGeo_K12", 2 * l2);
    p.SetParameter("CRWEGeo_K13", g * g - l1 * l1);
    p.SetParameter("CRWEGeo_K14", 2 * g);
    p.SetParameter("CRWEGeo_K15", k15);
    // The same four-bar seen from the arm, with lever and arm exchanged. K18 and K19 repeat K08
    // and K09, so both pairs must change together.
    p.SetParameter("CRWEGeo_K16", g * g + l2 * l2);
    p.SetParameter("CRWEGeo_K17", 2 * g * l2);
    p.SetParameter("CRWEGeo_K18", g * g + l1 * l1);
    p.SetParameter("CRWEGeo_K19", 2 * g * l1);
    p.SetParameter("CRWEGeo_K20", g * g - l2 * l2);
    p.SetParameter("CRWEGeo_K21", l1 * l1 - c * c);
    p.SetParameter("CRWEGeo_K22", 2 * l1);
    p.SetParameter("CRWEGeo_K23", comp_a * comp_a + comp_b * comp_b);
    p.SetParameter("CRWEGeo_K24", 2 * comp_a * comp_b);
    p.SetParameter("CRWEGeo_K25", k25);
  }
};

// Overload for a boom given by its link lengths; the one taking a name serves the grid test.
// Parameters and trigonometry tables go in before the single cycle, and the body may capture
// locals by reference because the run ends before this returns.
void InCycle(const Tele& t, const std::function<void(RootPlayer&)>& body) {
  RootPlayer p;
  t.Apply(p);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  p.SetRoot({[] {}, body});
  p.Run(1);
}

// The grid of the point model's cylinder lengths at five extensions (testing/geometry/tele*.txt).
TEST(TeleKinematics, TransformsGiveThePointModelsLengthsAndAnglesAtEveryExtension) {
  const auto grid = Grid("tele", 21 * 21 * 5);
  const int lhz = grid.Column("LHZ"), lkz = grid.Column("LKZ"), ext = grid.Column("L"), gamma = grid.Column("gamma"),
            alpha = grid.Column("alpha"), sw = grid.Column("SW"), hsdp = grid.Column("HSDP"),
            lagz = grid.Column("LAGZ"), omega = grid.Column("omega");
  // Filled inside the cycle and judged after it, so the bounds apply to the largest error over all
  // grid points.
  Worst worst;
  InCycle("tele", [&](RootPlayer&) {
    outC_Vor_Tele_geoTele all;
    outC_Rueck_LKZ2Omega_geoTele from_lkz;
    outC_Rueck_Gamma_SW2Omega_geoTele from_sw;
    Vor_Tele_init_geoTele(&all);
    Rueck_LKZ2Omega_init_geoTele(&from_lkz);
    Rueck_Gamma_SW2Omega_init_geoTele(&from_sw);
    for (const auto& pt : grid.points) {
      Vor_Tele_geoTele(F32(pt[gamma]), F32(pt[alpha]), F32(pt[ext]), &all);
      worst.Add("LHZ", all.LHZ - pt[lhz], pt);
      worst.Add("LKZ", all.LKZ - pt[lkz], pt);
      worst.Add("LAGZ", all.LAGZ - pt[lagz], pt);
      worst.Add("HSDP", all.HSDP - pt[hsdp], pt);
      worst.Add("SW", (all.SW - pt[sw]) * kDeg, pt);
      // The backward transforms get the grid's own values, not the forward results, so an error in
      // one direction cannot cancel one in the other.
      Rueck_LKZ2Omega_geoTele(F32(pt[lkz]), &from_lkz);
      Rueck_Gamma_SW2Omega_geoTele(F32(pt[gamma]), F32(pt[sw]), &from_sw);
      worst.Add("omega from LKZ", (from_lkz.omega - pt[omega]) * kDeg, pt);
      worst.Add("omega from SW", (from_sw.omega - pt[omega]) * kDeg, pt);
    }
  });
  for (const char* name : {"LHZ", "LKZ", "LAGZ"}) worst.ExpectAtMost(name, 0.5);
  worst.ExpectAtMost("HSDP", 0.5);
  for (const char* name : {"SW", "omega from LKZ", "omega from SW"}) worst.ExpectAtMost(name, 0.05);
}

TEST(TeleKinematics, TheExtensionMovesOnlyTheHeightOfThePivot) {
  Tele t;
  InCycle(t, [&](RootPlayer&) {
    outC_Vor_Tele_geoTele retracted, extended;
    Vor_Tele_init_geoTele(&retracted);
    Vor_Tele_init_geoTele(&extended);
    Vor_Tele_geoTele(0.5f, 0.2f, 0.0f, &retracted);
    Vor_Tele_geoTele(0.5f, 0.2f, 2500.0f, &extended);
    // Exact equality is intended: the extension must not enter these results even as a rounding
    // difference.
    EXPECT_EQ(retracted.LHZ, extended.LHZ);
    EXPECT_EQ(retracted.LHZ_percent, extended.LHZ_percent);
    EXPECT_EQ(retracted.LKZ, extended.LKZ);
    EXPECT_EQ(retracted.LKZ_percent, extended.LKZ_percent);
    EXPECT_EQ(retracted.LAGZ, extended.LAGZ);
    EXPECT_EQ(retracted.LAGZ_percent, extended.LAGZ_percent);
    EXPECT_EQ(retracted.SW, extended.SW);
    // Extending lowers HSDP by the extension times the cosine of gamma plus wha0: 2500 x cos(0.4),
    // about 2302.7.
    EXPECT_NEAR(retracted.HSDP - extended.HSDP, 2500.0 * std::cos(0.5 + t.wha0), 0.05);
  });
}

TEST(TeleKinematics, ANegativeAttachmentAngleTakesTheSecondAngleOnTheOtherSide) {
  Tele t;
  RootPlayer p;
  // Apply sets K01 to K25 only; the chain's K26 to K32 follow here.
  t.Apply(p);
  // A chain whose second angle is wide open at α = 0: q = (600 − 200)², a2 = arccos(400 / 1200).
  p.SetParameter("CRWEGeo_K26", 2 * 600 * 200);
  // At α = 0 the squared diagonal is K27 - K26 = 400000 - 240000 = 160000, hence the 400 in the
  // arccosine.
  p.SetParameter("CRWEGeo_K27", 600 * 600 + 200 * 200);
  p.SetParameter("CRWEGeo_K28", 0);
  p.SetParameter("CRWEGeo_K29", 1200);
  p.SetParameter("CRWEGeo_K30", 100000);
  p.SetParameter("CRWEGeo_K31", 1000);
  p.SetParameter("CRWEGeo_K32", 0.5);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  outC_Vor_Alpha2Omega_geoTele op;
  float at_zero = 0, below_zero = 0;
  p.SetRoot({[&] { Vor_Alpha2Omega_init_geoTele(&op); },
             [&](RootPlayer&) {
               Vor_Alpha2Omega_geoTele(0.0f, &op);
               at_zero = op.out;
               // The angle is so small that its cosine is still 1 in float, so only the change of
               // sign can move the result. Zero itself counts with the positive side.
               Vor_Alpha2Omega_geoTele(-1e-6f, &op);
               below_zero = op.out;
             }});
  p.Run(1);
  // The second angle changes sign, so the step is twice arccos(1/3), about 2.46 rad; whatever is
  // equal on both sides drops out. The tolerance allows 0.025 degrees for each of the two angles.
  EXPECT_NEAR(below_zero - at_zero, 2 * std::acos(1.0 / 3.0), 2 * 0.025 / kDeg);
}

}  // namespace
}  // namespace we_test
