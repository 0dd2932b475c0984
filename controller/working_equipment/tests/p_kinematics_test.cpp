// P-kinematics: the Newton step (also on flat and non-monotone residuals), the iteration by angle and
// by length on the point model's grid (testing/geometry/), the warm start and the adjustment.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ctl_host/machine_data.h"
#include "we_geometry_checks.h"
#include "we_roots.h"
#include "working_equipment/geoF_P.h"

namespace we_test {
namespace {

using geometry_checks::F32;
using geometry_checks::Grid;
using geometry_checks::InCycle;
using geometry_checks::Worst;

constexpr double kDeg = 180.0 / M_PI;

struct PLinkage {
  double wha0 = -0.3, k07 = 1.0, lever = 300, base = 900, offset = 0;
  double eps_min = 0.8, eps_max = 2.6, gamma_max = 1.2;
  void Apply(RootPlayer& p) const {
    const std::pair<const char*, double> values[] = {
        {"CRWEGeo_wHA0", wha0}, {"CRWEGeo_K07", k07}, {"CRWEGeo_K33", lever}, {"CRWEGeo_K34", base},
        {"CRWEGeo_K35", offset}, {"CRWEGeo_EpsMin", eps_min}, {"CRWEGeo_EpsMax", eps_max},
        {"CRWEGeo_gammaMax", gamma_max}, {"CRWEGeo_K30", 340000}, {"CRWEGeo_K31", 300000}, {"CRWEGeo_K32", 0.3},
        {"CRWEGeo_K01", 1.8e6}, {"CRWEGeo_K02", 2.6e6}, {"CRWEGeo_gamma0", 0.5}, {"CRWEGeo_HADP", 1500},
        {"CRWEGeo_L3", 2800}, {"CRWEGeo_Z0", 1000}, {"CRWEGeo_ZMAX", 1600}, {"CRWEGeo_ZZ0", 700},
        {"CRWEGeo_ZZMAX", 1100}};
    for (const auto& [name, value] : values) p.SetParameter(name, value);
  }
  double Phi(double eps, double gamma) const { return eps - (gamma + wha0) + offset; }
  double Lkz(double eps, double gamma) const {
    // Lever eye on a circle about the pivot, cylinder base on the x axis.
    const double phi = Phi(eps, gamma);
    return std::hypot(lever * std::cos(phi) - base, lever * std::sin(phi));
  }
  double Omega(double eps, double gamma) const {
    const double l = Lkz(eps, gamma);
    return eps - (gamma + wha0) + std::acos((l * l + base * base - lever * lever) / (2 * base * l));
  }
};

void InCycles(const PLinkage& k, int cycles, const std::function<void(RootPlayer&)>& load,
              const std::function<void(RootPlayer&)>& body) {
  RootPlayer p;
  k.Apply(p);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  p.SetRoot({[&] { load(p); }, body});
  p.Run(cycles);
}

TEST(PKinematics, TheNewtonStepKeepsEpsOnAFlatOrBrokenResidualAndStaysInRange) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double eps, g, g_h, expected;
  } cases[] = {
      {1.0, 0.1, 0.2, 0.0 + 0.3},  // slope 0.1 / h: ε − g h / 0.1 = 1 − 0.1745 ... computed below
      {1.0, 0.1, 0.1, 1.0},        // flat over the step: kept
      {1.0, 0.0, 0.0, 1.0},        // flat and on target: kept
      {1.0, nan, 0.1, 1.0},        // broken residual: kept
      {1.0, inf, inf, 1.0},
      {1.0, 1.0, 1.001, 0.3},      // huge step down: the range start
      {1.0, -1.0, -0.999, 3.0},    // huge step up: the range end
      {nan, 0.1, 0.2, 3.0},        // a lost estimate comes back into range
  };
  cases[0].expected = 1.0 - 0.1 / ((0.2 - 0.1) / GEO_P_NEWTON_STEP);
  for (const Case& c : cases) {
    const float eps = we_p_newton_eps(static_cast<float>(c.eps), static_cast<float>(c.g), static_cast<float>(c.g_h),
                                      GEO_P_NEWTON_STEP, 0.3f, 3.0f);
    EXPECT_NEAR(eps, c.expected, 1e-5) << c.eps << " " << c.g << " " << c.g_h;
  }
  // A non-monotone residual (a parabola with its minimum above 0) never leaves the range.
  float eps = 1.0f;
  for (int i = 0; i < 50; ++i) {
    const auto g = [](float e) { return (e - 1.5f) * (e - 1.5f) + 0.05f; };
    eps = we_p_newton_eps(eps, g(eps), g(eps + GEO_P_NEWTON_STEP), GEO_P_NEWTON_STEP, 0.3f, 3.0f);
    ASSERT_TRUE(eps >= 0.3f && eps <= 3.0f) << i;
  }
}

// Each call is one cycle's two steps; the iteration starts from its start value at every point and
// settles within four cycles everywhere on the grid (after two it can still be a degree away).
constexpr int kSettleCalls = 4;

// The grid of the point model's cylinder lengths (testing/geometry/pkin*.txt).
TEST(PKinematics, TheIterationSettlesOnThePointModelsPoseByAngleAndByLength) {
  const auto grid = Grid("pkin", 21 * 21);
  const int lhz = grid.Column("LHZ"), lkz = grid.Column("LKZ"), gamma = grid.Column("gamma"),
            omega = grid.Column("omega"), sw = grid.Column("SW"), hsdp = grid.Column("HSDP"), f = grid.Column("F");
  Worst worst;
  InCycle("pkin", [&](RootPlayer&) {
    outC_CalcPKin2Fby_geoF_P by_angle;
    outC_CalcPKin2Fby_LKZ_geoF_P by_length;
    for (const auto& pt : grid.points) {
      CalcPKin2Fby_init_geoF_P(&by_angle);
      CalcPKin2Fby_LKZ_init_geoF_P(&by_length);
      for (int i = 0; i < kSettleCalls; ++i) {
        CalcPKin2Fby_geoF_P(F32(pt[gamma]), F32(pt[omega]), &by_angle);
        CalcPKin2Fby_LKZ_geoF_P(F32(pt[gamma]), F32(pt[lkz]), &by_length);
      }
      worst.Add("LHZ", by_angle.LHZ - pt[lhz], pt);
      worst.Add("LKZ", by_angle.LKZ - pt[lkz], pt);
      worst.Add("HSDP", by_angle.HSDP - pt[hsdp], pt);
      worst.Add("F", by_angle.F - pt[f], pt);
      worst.Add("SW", (by_angle.SW - pt[sw]) * kDeg, pt);
      worst.Add("omega from LKZ", (by_length.omega - pt[omega]) * kDeg, pt);
      worst.Add("SW from LKZ", (by_length.SW - pt[sw]) * kDeg, pt);
      worst.Add("LKZ from LKZ", by_length.LKZ - pt[lkz], pt);
      worst.Add("F from LKZ", by_length.F - pt[f], pt);
      for (const outC_CalcPKin2Fby_geoF_P* out : {&by_angle, &by_length}) {
        worst.Add("strokes", out->LKZ_percent + out->LKZ_percent_reversed - 100.0, pt);
      }
    }
  });
  worst.ExpectAtMost("LHZ", 0.5);
  worst.ExpectAtMost("LKZ", 0.5);
  worst.ExpectAtMost("HSDP", 1.0);
  worst.ExpectAtMost("F", 0.5);
  worst.ExpectAtMost("LKZ from LKZ", 0.5);
  worst.ExpectAtMost("F from LKZ", 0.5);
  worst.ExpectAtMost("strokes", 1e-3);
  for (const char* name : {"SW", "omega from LKZ", "SW from LKZ"}) worst.ExpectAtMost(name, 0.05);
}

TEST(PKinematics, TheFirstCycleStartsFromTheArmAngleAndReportsOneStepBehind) {
  const PLinkage k;
  outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 it;
  const float gamma = 0.4f;
  InCycles(
      k, 1, [&](RootPlayer&) { CalcPKin_Omega_Iteration2Fby_init_geoF_P_2(&it); },
      [&](RootPlayer&) { CalcPKin_Omega_Iteration2Fby_geoF_P_2(gamma, static_cast<float>(k.Omega(1.4, 0.4)), &it); });
  const float arm = gamma + static_cast<float>(k.wha0);
  const float start = static_cast<float>(k.eps_max - k.gamma_max) + gamma;
  EXPECT_NEAR(it.steps[0].SW, arm + k.k07 - start, 1e-6);
  EXPECT_NEAR(it.SW, arm + k.k07 - it.steps[0].eps_new, 1e-6);
  EXPECT_EQ(it.eps, it.steps[1].eps_new);
}

TEST(PKinematics, AnUnreachableTargetHoldsTheEstimateAtTheRangeEnd) {
  const PLinkage k;
  for (double target : {-10.0, 10.0}) {
    outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 it;
    InCycles(
        k, 10, [&](RootPlayer&) { CalcPKin_Omega_Iteration2Fby_init_geoF_P_2(&it); },
        [&](RootPlayer&) { CalcPKin_Omega_Iteration2Fby_geoF_P_2(0.4f, static_cast<float>(target), &it); });
    EXPECT_FLOAT_EQ(it.eps, static_cast<float>(target < 0 ? k.eps_min : k.eps_max)) << target;
  }
}

TEST(PKinematics, TheAdjustmentWritesTheModelOmegaAfter970msOfHold) {
  const PLinkage k;
  RootPlayer p;
  k.Apply(p);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  outC_CalcPKin_AdjustOmega12_geoF_P adjust;
  p.rt().Memory().WriteReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_1, -7.0f);
  p.SetRoot({[&] { CalcPKin_AdjustOmega12_init_geoF_P(&adjust); },
             [&](RootPlayer& rp) {
               // The angles change after the edge: the captured ones count.
               const bool later = rp.cycle() > 2;
               CalcPKin_AdjustOmega12_geoF_P(kcg_true, rp.cycle() == 2, later ? 0.9f : 0.2f, later ? 0.9f : 0.5f,
                                             &adjust);
               rp.Record("stored", p.rt().Memory().ReadReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_1));
             }});
  p.Run(80);
  const auto written = p.table().RowsWhere("stored", G(adjust.omega_2021));
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.front(), 64);  // the 65th cycle of 15 ms is the first beyond 970 ms
  EXPECT_EQ(p.table().Value("stored", 63), "-7");
  // ω at the captured angle 2 with the cylinder at its shortest.
  double eps = 0.8;
  for (double e = 0.8; e <= 2.6; e += 1e-4) {
    if (std::fabs(k.Lkz(e, 0.5) - 700) < std::fabs(k.Lkz(eps, 0.5) - 700)) eps = e;
  }
  EXPECT_NEAR(adjust.omega_2021, k.Omega(eps, 0.5), 0.05 / kDeg);
  EXPECT_NEAR(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_2), adjust.omega_2022, 1e-6);
}

}  // namespace
}  // namespace we_test
