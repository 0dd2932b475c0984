// Telescopic boom kinematics: the forward transforms against a four-bar of points in double
// precision, the backward transforms on the forward results, the sign rule of α and the extension.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ctl/parameters.h"
#include "ctl_host/machine_data.h"
#include "we_roots.h"
#include "working_equipment/geoTele.h"

namespace we_test {
namespace {

constexpr double kDeg = 180.0 / M_PI;

// A telescopic boom of our own; the correction values follow from its link lengths.
struct Tele {
  double lift_a = 1800, lift_b = 500, gamma0 = 0.4;  // lift-cylinder triangle
  double hadp = 1200, k03 = 300, k04 = 1.2, wha0 = -0.1;
  double tilt_a = 700, tilt_b = 250, k07 = 2.8;      // tilt-cylinder triangle
  // The backward transform's side rule (θ ≥ 0: the lever eye between the two pivots' line and the
  // attachment eye, seen from the lever pivot) holds for this assembly over the whole grid.
  double ground = 600, lever = 250, coupler = 300, arm = 700, k10 = 2.0, k15 = 0.3;  // attachment four-bar
  double comp_a = 900, comp_b = 300, k25 = 0.7;      // compensation cylinder

  void Apply(RootPlayer& p) const {
    p.SetParameter("CRWEGeo_K01", -2 * lift_a * lift_b);
    p.SetParameter("CRWEGeo_K02", -(lift_a * lift_a + lift_b * lift_b));
    p.SetParameter("CRWEGeo_gamma0", gamma0);
    p.SetParameter("CRWEGeo_HADP", hadp);
    p.SetParameter("CRWEGeo_K03", k03);
    p.SetParameter("CRWEGeo_K04", k04);
    p.SetParameter("CRWEGeo_wHA0", wha0);
    p.SetParameter("CRWEGeo_K05", tilt_a * tilt_a + tilt_b * tilt_b);
    p.SetParameter("CRWEGeo_K06", 2 * tilt_a * tilt_b);
    p.SetParameter("CRWEGeo_K07", k07);
    const double g = ground, l1 = lever, c = coupler, l2 = arm;
    p.SetParameter("CRWEGeo_K08", g * g + l1 * l1);
    p.SetParameter("CRWEGeo_K09", 2 * g * l1);
    p.SetParameter("CRWEGeo_K10", k10);
    p.SetParameter("CRWEGeo_K11", l2 * l2 - c * c);
    p.SetParameter("CRWEGeo_K12", 2 * l2);
    p.SetParameter("CRWEGeo_K13", g * g - l1 * l1);
    p.SetParameter("CRWEGeo_K14", 2 * g);
    p.SetParameter("CRWEGeo_K15", k15);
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

  static double Side(double a, double b, double angle) {
    return std::hypot(a - b * std::cos(angle), b * std::sin(angle));
  }
  // The attachment angle from circle intersections: lever pivot P at the origin, attachment pivot Q
  // on the x axis, lever eye A at K10 − ω, attachment eye B on both circles, the one that lies
  // counter-clockwise of A seen from Q.
  double Sw(double gamma, double omega) const {
    const double x = k10 - omega;
    const double ax = lever * std::cos(x), ay = lever * std::sin(x);
    const double dx = ax - ground, dy = ay, d = std::hypot(dx, dy);
    const double along = (arm * arm - coupler * coupler + d * d) / (2 * d);
    const double across = std::sqrt(arm * arm - along * along);
    const double ux = dx / d, uy = dy / d;
    const double bx = ground + along * ux - across * uy, by = along * uy + across * ux;
    // Angle from the direction Q → P to Q → B, counter-clockwise positive.
    const double beta = std::atan2(by, bx - ground) - M_PI;
    return gamma + k15 + std::remainder(beta, 2 * M_PI);
  }
};

void InCycle(const Tele& t, const std::function<void(RootPlayer&)>& body) {
  RootPlayer p;
  t.Apply(p);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  p.SetRoot({[] {}, body});
  p.Run(1);
}

template <typename F>
void Grid(F f) {
  for (int i = 0; i <= 20; ++i) {
    for (int j = 0; j <= 20; ++j) f(-0.3 + 1.5 * i / 20.0, -0.3 + 1.6 * j / 20.0);
  }
}

TEST(TeleKinematics, ForwardTransformsMatchTheLinkage) {
  const Tele t;
  InCycle(t, [&](RootPlayer&) {
    outC_Vor_Gamma2LHZ_HSDP_geoTele lhz;
    outC_Vor_Omega2LKZ_geoTele lkz;
    outC_Vor_Gamma2LAGZ_geoTele lagz;
    outC_Vor_Gamma_Omega2SW_geoTele sw;
    Vor_Gamma2LHZ_HSDP_init_geoTele(&lhz);
    Vor_Omega2LKZ_init_geoTele(&lkz);
    Vor_Gamma2LAGZ_init_geoTele(&lagz);
    Vor_Gamma_Omega2SW_init_geoTele(&sw);
    double worst_len = 0, worst_sw = 0;
    Grid([&](double gamma, double omega) {
      for (double extension : {0.0, 1000.0, 2000.0, 3000.0, 4000.0}) {
        Vor_Gamma2LHZ_HSDP_geoTele(static_cast<float>(gamma), static_cast<float>(extension), &lhz);
        const double hsdp = t.hadp - t.k03 * std::cos(gamma + t.k04) - extension * std::cos(gamma + t.wha0);
        worst_len = std::max(worst_len, std::fabs(lhz.HSDP - hsdp));
        worst_len = std::max(worst_len, std::fabs(lhz.LHZ - Tele::Side(t.lift_a, t.lift_b, gamma + t.gamma0)));
      }
      Vor_Omega2LKZ_geoTele(static_cast<float>(omega), &lkz);
      worst_len = std::max(worst_len, std::fabs(lkz.LKZ - Tele::Side(t.tilt_a, t.tilt_b, t.k07 - omega)));
      Vor_Gamma2LAGZ_geoTele(static_cast<float>(gamma), &lagz);
      worst_len = std::max(worst_len, std::fabs(lagz.LAGZ - Tele::Side(t.comp_a, t.comp_b, gamma + t.k25)));
      Vor_Gamma_Omega2SW_geoTele(static_cast<float>(gamma), static_cast<float>(omega), &sw);
      worst_sw = std::max(worst_sw, std::fabs(sw.out - t.Sw(gamma, omega)) * kDeg);
    });
    EXPECT_LE(worst_len, 0.5);
    EXPECT_LE(worst_sw, 0.05);
  });
}

TEST(TeleKinematics, BackwardTransformsReturnTheTiltLeverAngle) {
  const Tele t;
  InCycle(t, [&](RootPlayer&) {
    outC_Rueck_LKZ2Omega_geoTele from_lkz;
    outC_Rueck_Gamma_SW2Omega_geoTele from_sw;
    Rueck_LKZ2Omega_init_geoTele(&from_lkz);
    Rueck_Gamma_SW2Omega_init_geoTele(&from_sw);
    double worst_lkz = 0, worst_sw = 0;
    Grid([&](double gamma, double omega) {
      Rueck_LKZ2Omega_geoTele(static_cast<float>(Tele::Side(t.tilt_a, t.tilt_b, t.k07 - omega)), &from_lkz);
      worst_lkz = std::max(worst_lkz, std::fabs(from_lkz.omega - omega) * kDeg);
      Rueck_Gamma_SW2Omega_geoTele(static_cast<float>(gamma), static_cast<float>(t.Sw(gamma, omega)), &from_sw);
      worst_sw = std::max(worst_sw, std::fabs(from_sw.omega - omega) * kDeg);
    });
    EXPECT_LE(worst_lkz, 0.05);
    EXPECT_LE(worst_sw, 0.05);
  });
}

TEST(TeleKinematics, TheExtensionMovesOnlyTheHeightOfThePivot) {
  Tele t;
  InCycle(t, [&](RootPlayer&) {
    outC_Vor_Tele_geoTele retracted, extended;
    Vor_Tele_init_geoTele(&retracted);
    Vor_Tele_init_geoTele(&extended);
    Vor_Tele_geoTele(0.5f, 0.2f, 0.0f, &retracted);
    Vor_Tele_geoTele(0.5f, 0.2f, 2500.0f, &extended);
    EXPECT_EQ(retracted.LHZ, extended.LHZ);
    EXPECT_EQ(retracted.LHZ_percent, extended.LHZ_percent);
    EXPECT_EQ(retracted.LKZ, extended.LKZ);
    EXPECT_EQ(retracted.LKZ_percent, extended.LKZ_percent);
    EXPECT_EQ(retracted.LAGZ, extended.LAGZ);
    EXPECT_EQ(retracted.LAGZ_percent, extended.LAGZ_percent);
    EXPECT_EQ(retracted.SW, extended.SW);
    EXPECT_NEAR(retracted.HSDP - extended.HSDP, 2500.0 * std::cos(0.5 + t.wha0), 0.05);
  });
}

TEST(TeleKinematics, ANegativeAttachmentAngleTakesTheSecondAngleOnTheOtherSide) {
  Tele t;
  RootPlayer p;
  t.Apply(p);
  // A chain whose second angle is wide open at α = 0: q = (600 − 200)², a2 = arccos(400 / 1200).
  p.SetParameter("CRWEGeo_K26", 2 * 600 * 200);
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
               Vor_Alpha2Omega_geoTele(-1e-6f, &op);
               below_zero = op.out;
             }});
  p.Run(1);
  EXPECT_NEAR(below_zero - at_zero, 2 * std::acos(1.0 / 3.0), 2 * 0.025 / kDeg);
}

}  // namespace
}  // namespace we_test
