// Load torque of the telescopic boom: the torque from the cylinder pressures, the lowering factor,
// the fork angle used and the utilisation, an overload whenever the allowed torque is unusable.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ctl_host/machine_data.h"
#include "we_roots.h"
#include "working_equipment/geoTele.h"

namespace we_test {
namespace {

// Plays the load torque operator cycle by cycle and records its outputs as table columns, which
// the tests compare with levers and angles worked out in doubles. A test fills a player through
// TorqueSetup, scripts the inputs, runs, and reads rows back with Num. The closures from Make
// capture this, so the root must stay in place until the run is over. The operator's state in op
// carries over between cycles, which the lowering test relies on.
struct TorqueRoot {
  outC_LoadTorque_geoTele op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, LoadTorque_init_geoTele, LoadTorque_reset_geoTele); },
            [this](RootPlayer& p) {
              LoadTorque_geoTele(1100, 800, p.InReal("L"), p.InReal("lp"), p.InReal("lr"), p.InReal("cp"),
                                 p.InReal("cr"), p.InReal("boom"), p.InReal("fork"), p.InInt("status"),
                                 p.InReal("stroke"), p.InReal("move"), &op);
              p.Record("torque", op.torque);
              p.Record("allowed", op.allowed_torque);
              p.Record("util", op.utilisation);
              p.Record("factor", op.factor);
              p.Record("load", op.allowed.load);
              p.Record("allowed_load", op.allowed.allowed_load);
              p.Record("allowed_safe", op.allowed.allowed_load_safety);
            }};
  }
};

// Writes the whole parameter list, so a test that wants other values must set them after this call
// and before Run. The trigonometric tables go in here because the operator's angles are worked out
// through them.
void TorqueSetup(RootPlayer& p, TorqueRoot& root) {
  // K38 and K40 are the constant parts of the law of cosines: 400² − 1000² = −840000 and 300² −
  // 700² = −400000. They share the lengths 400 and 300 with K39 and K41, so a new geometry has to
  // change both of a pair.
  const std::pair<const char*, double> values[] = {
      {"CRWEGeo_K38", 400.0 * 400 - 1000.0 * 1000}, {"CRWEGeo_K39", 400}, {"CRWEGeo_K40", 300.0 * 300 - 700.0 * 700},
      {"CRWEGeo_K41", 300}, {"CRWEGeo_DK", 100}, {"CRWEGeo_DKS", 60}, {"CRWEGeo_D4K", 80}, {"CRWEGeo_D4KS", 50},
      {"CRWEGeo_K42", 50}, {"CRWEGeo_K43", 10}, {"CRWEGeo_K44", 1}, {"CRWEGeo_K45", 0}, {"CRWEGeo_K46", 0},
      {"CRWEGeo_K47", 5}, {"CRWEGeo_K48", 1}, {"CRWEGeo_K49", 0.2}, {"CRWEGeo_K50", 0}, {"CRWEGeo_K51", 2},
      {"CRWEGeo_K52", 0.5}, {"CRWEGeo_K53", 0}, {"CRWEGeo_K54", 2}, {"CRWEGeo_K55", 0.3}, {"CRWEGeo_K56", 1},
      {"CRWEGeo_K57", 0}, {"CRWETeleLLMCSafetyFactor", 1.25}, {"CRWEGeo_SW_Fork_parallel", 0.2}};
  for (const auto& [name, value] : values) p.SetParameter(name, value);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  p.SetRoot(root.Make());
}

// The table holds text. std::stod throws on a cell that does not start with a number but accepts
// nan, so a NaN output reaches the comparison and fails there.
double Num(const RootPlayer& p, const char* column, int row) { return std::stod(p.table().Value(column, row)); }

TEST(LoadTorque, TheTorqueSumsBothCylindersAboutThePivot) {
  RootPlayer p;
  TorqueRoot root;
  TorqueSetup(p, root);
  p.script().Set("lp", 0, 150).Set("lr", 0, 30).Set("cp", 0, 80).Set("cr", 0, 80).Set("boom", 0, 30)
      .Set("stroke", 0, 50);
  p.Run(1);
  // (−840000 + 1210000) / 880000 = 0.4205, which gives about 65.1° and a sine of 0.907.
  const double theta1 = std::acos((400.0 * 400 - 1e6 + 1100.0 * 1100) / (1100.0 * 400 * 2));
  const double theta2 = M_PI / 3;  // (300² − 700² + 800²) / (2 · 800 · 300) = 0.5
  // Equal pressures on the compensation cylinder push with the rod area only.
  const double expected = M_PI / 4 * 1e-7 *
                          (std::sin(theta1) * 400 * (150 * 100.0 * 100 - 30 * (100.0 * 100 - 60 * 60)) +
                           std::sin(theta2) * 300 * 80 * 50.0 * 50);
  // First cylinder: 150 · 10000 − 30 · 6400 = 1308000, times 0.907 · 400. Second: 80 · 2500 =
  // 200000, times 0.866 · 300. Scaled by π/4 · 1e-7 the sum is about 41.36.
  EXPECT_NEAR(Num(p, "torque", 0), expected, 2e-4 * expected);
  // The stroke stays constant, so no lowering factor scales the torque compared above.
  EXPECT_NEAR(Num(p, "factor", 0), 1.0, 1e-6);
  EXPECT_NEAR(Num(p, "util", 0), Num(p, "torque", 0) / Num(p, "allowed", 0) * 100, 1e-3);
}

// The allowed values over boom angle, extension and fork angle against the boom's levers worked out
// in doubles: the boom's own weight, the telescope, the attachment and the load about the pivot.
TEST(LoadTorque, TheAllowedTorqueAndTheLoadFollowTheBoomsLevers) {
  // TorqueSetup leaves these offsets at zero, where a dropped or wrongly signed term would not
  // show.
  const std::pair<const char*, double> offsets[] = {
      {"CRWEGeo_K45", 0.1}, {"CRWEGeo_K46", 0.1}, {"CRWEGeo_K50", 0.05}, {"CRWEGeo_K53", 0.3}, {"CRWEGeo_K57", -0.2}};
  struct Case {
    double boom_deg, extension, fork_deg;
  } cases[] = {{30, 0, 0}, {10, 1.5, 20}, {55, 3, -30}, {-5, 0.5, 10}};
  for (const Case& c : cases) {
    RootPlayer p;
    TorqueRoot root;
    TorqueSetup(p, root);
    // Has to follow TorqueSetup, which would otherwise write the zeros back.
    for (const auto& [name, value] : offsets) p.SetParameter(name, value);
    p.script().Set("lp", 0, 150).Set("lr", 0, 30).Set("boom", 0, c.boom_deg).Set("L", 0, c.extension)
        .Set("fork", 0, c.fork_deg).Set("stroke", 0, 50);
    p.Run(1);
    const double beta = c.boom_deg * M_PI / 180, phi = c.fork_deg * M_PI / 180, L = c.extension;
    const double a1 = 1 * std::sin(beta + 0.1), t1 = 10 * a1;
    // A point u along the boom and 0.2 across it lies hypot(u, 0.2) from the pivot, turned back by
    // atan(0.2 / u). At 30° without extension, u = 1 and a2 = sin(0.376) · 1.020 ≈ 0.375.
    const double u = L + 1, a2 = std::sin(beta + 0.05 - std::atan(0.2 / u)) * std::hypot(u, 0.2), t2 = 5 * a2;
    const double v = L + 2, r = std::sin(beta + 0.05 - std::atan(0.3 / v)) * std::hypot(v, 0.3);
    const double a3 = r + 0.5 * std::cos(0.3 + phi), t3 = 2 * a3;
    const double lever = r + 1 * std::cos(phi - 0.2);
    const double torque = Num(p, "torque", 0);
    const double load = (torque - t1 - t2 - t3) / lever * 101936.799;
    // The limit is taken with levers shortened by 0.1, unlike t1 to t3. For the first case: 1000 ·
    // (50 − 4.84 − 1.37 − 2.42) / 1.713 ≈ 24140.
    const double allowed_load = 1000 * (50 - 10 * (a1 - 0.1) - 5 * (a2 - 0.1) - 2 * (a3 - 0.1)) / (lever - 0.1);
    const double allowed_safe = allowed_load / 1.25;
    // Back to the full levers: in the first case 10.34 + 19313 · 1.813 · 0.001 ≈ 45.4.
    const double allowed_torque = t1 + t2 + t3 + allowed_safe * lever * 0.001;
    SCOPED_TRACE(::testing::Message() << "boom " << c.boom_deg << " extension " << L << " fork " << c.fork_deg);
    // The added 1 keeps the tolerance usable when the load comes out near zero.
    EXPECT_NEAR(Num(p, "load", 0), load, 2e-3 * std::fabs(load) + 1);
    EXPECT_NEAR(Num(p, "allowed_load", 0), allowed_load, 2e-3 * std::fabs(allowed_load));
    EXPECT_NEAR(Num(p, "allowed_safe", 0), allowed_safe, 2e-3 * std::fabs(allowed_safe));
    EXPECT_NEAR(Num(p, "allowed", 0), allowed_torque, 2e-3 * std::fabs(allowed_torque));
    EXPECT_NEAR(Num(p, "util", 0), torque / allowed_torque * 100, 2e-3 * std::fabs(torque / allowed_torque * 100));
  }
}

TEST(LoadTorque, LoweringFromThePeakRaisesTheFactorWithin250msAndARestartReleasesItOver1500ms) {
  RootPlayer p;
  TorqueRoot root;
  TorqueSetup(p, root);
  // The drop from 50 to 45 in cycle 2 starts the lowering; the step of move in cycle 40 is the
  // restart.
  p.script().Set("lp", 0, 150).Set("boom", 0, 30).Set("stroke", 0, 50).Set("stroke", 2, 45).Set("move", 0, 0);
  p.script().Set("move", 40, 20);
  p.Run(150);
  EXPECT_NEAR(Num(p, "factor", 1), 1.0, 1e-6);
  // The rise is 0.05 / 16.7 = 0.003 per cycle, so some eight cycles after the drop the factor is
  // near 1.025.
  EXPECT_GT(Num(p, "factor", 10), 1.01);
  EXPECT_LT(Num(p, "factor", 10), 1.04);
  EXPECT_NEAR(Num(p, "factor", 2 + 17), 1.05, 1e-5);  // 250 ms = 16.7 cycles
  EXPECT_NEAR(Num(p, "factor", 39), 1.05, 1e-5);
  // The restart takes the present stroke as the new peak: down at 0.05 per 1500 ms.
  EXPECT_NEAR(Num(p, "factor", 40 + 50), 1.025, 2e-3);
  // 1500 ms are 100 cycles of 15 ms; one more leaves room for the cycle in which the ramp starts.
  EXPECT_NEAR(Num(p, "factor", 40 + 101), 1.0, 1e-5);
  // The pressures are the same in both rows, so the ratio of the torques is the factor itself.
  EXPECT_NEAR(Num(p, "torque", 39) / Num(p, "torque", 1), 1.05, 1e-5);
}

TEST(LoadTorque, AnAngleFaultUsesTheParallelForkAngle) {
  double allowed[2] = {};
  for (int status : {0, 1}) {
    RootPlayer p;
    TorqueRoot root;
    TorqueSetup(p, root);
    // With status 0 the measured fork angle equals the parallel one; with 1 the measured one is wrong.
    p.script().Set("lp", 0, 150).Set("boom", 0, 30).Set("stroke", 0, 50).Set("status", 0, status)
        .Set("fork", 0, status == 0 ? 0.2 * 180 / M_PI : 40);
    p.Run(1);
    allowed[status] = Num(p, "allowed", 0);
  }
  // Equal results show that the 40° given with status 1 had no influence.
  EXPECT_NEAR(allowed[0], allowed[1], 1e-4 * std::fabs(allowed[0]));
}

TEST(LoadTorque, AnUnusableAllowedTorqueReadsAsOverload) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double value;
  } cases[] = {{"CRWETeleLLMCSafetyFactor", nan}, {"CRWEGeo_K42", -1e6}, {"CRWEGeo_K43", nan}};
  for (const Case& c : cases) {
    // A fresh player per case keeps one faulty parameter from reaching the next case.
    RootPlayer p;
    TorqueRoot root;
    TorqueSetup(p, root);
    p.SetParameter(c.name, c.value);
    p.script().Set("lp", 0, 150).Set("boom", 0, 30).Set("stroke", 0, 50);
    p.Run(1);
    // Exactly 1000 is expected, not a quotient: a negative allowed torque would give a negative
    // percentage, and NaN would compare false against a limit.
    EXPECT_EQ(Num(p, "util", 0), 1000.0) << c.name << " allowed " << p.table().Value("allowed", 0);
  }
  // Zero lengths, a zero safety factor and a zero lever stay finite.
  RootPlayer p;
  TorqueRoot root;
  TorqueSetup(p, root);
  // The safety factor, K39 and K41 stand in denominators of the formulas used above, and K56
  // scales the load's own share of the lever.
  for (const char* name : {"CRWETeleLLMCSafetyFactor", "CRWEGeo_K39", "CRWEGeo_K41", "CRWEGeo_K56"}) p.SetParameter(name, 0);
  p.SetParameter("CRWEGeo_K54", -2);
  p.SetParameter("CRWEGeo_K55", 0);
  p.script().Set("lp", 0, 150).Set("boom", 0, 90).Set("stroke", 0, 50);
  p.Run(1);
  for (const char* column : {"torque", "allowed", "util", "load"}) {
    EXPECT_TRUE(std::isfinite(Num(p, column, 0))) << column << " " << p.table().Value(column, 0);
  }
}

}  // namespace
}  // namespace we_test
