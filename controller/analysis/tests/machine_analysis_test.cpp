// Machine analysis: the motor operator in the four quadrants, the pump angle's two branches and
// the reset of its look-ups on a branch switch, regula falsi and the pressure filter against the
// float32 reference, motor 1's angle of the 2+1 drive, and both drive variants through the player.
#include "analysis/pkMachineAnalysis.h"
#include "analysis_roots.h"

namespace analysis_test {
namespace {

class Analysis : public ::testing::Test {
 protected:
  RootPlayer p;
};

TEST_F(Analysis, MotorInTheFourQuadrants) {
  p.rt().LookupTables()[4000] = [](const float*, int) { return 950.0f; };
  p.rt().LookupTables()[4001] = [](const float*, int) { return 900.0f; };
  outC_calcHMTorque_pkMachineAnalysis m;
  Load(&m, calcHMTorque_init_pkMachineAnalysis, calcHMTorque_reset_pkMachineAnalysis);
  // dp 100 bar, half swivel of 100 cm3, 1000 rpm: 5e-5 m3 a turn.
  struct {
    int q;
    double flow, torque;
  } cases[] = {{0, 47.5, 0.005 / 0.9 * 15915.5},
               {1, 50.0 / 0.95, 0.005 * 0.9 * 15915.5},
               {2, -47.5, 0.005 / 0.9 * 15915.5},
               {3, -50.0 / 0.95, 0.005 * 0.9 * 15915.5}};
  for (const auto& c : cases) {
    calcHMTorque_pkMachineAnalysis(100.0f, 50.0f, 1000.0f, c.q, 100.0f, 3000.0f, &m);
    EXPECT_NEAR(m.flow, c.flow, 1e-4 * std::fabs(c.flow)) << c.q;
    EXPECT_NEAR(m.torque, c.torque, 1e-4 * c.torque) << c.q;
    EXPECT_EQ(m.flow_table, 950.0f);
    EXPECT_EQ(m.torque_table, 900.0f);
  }
}

TEST_F(Analysis, PumpAngleBranchesAndLossFreeSolution) {
  FlatTables(p.rt());
  outC_calcPumpAngle_pkMachineAnalysis a;
  Load(&a, calcPumpAngle_init_pkMachineAnalysis, calcPumpAngle_reset_pkMachineAnalysis);
  // Without losses both branches find the theoretical angle.
  const float x = 1000.0f * (100.0f / 2000.0f) / 85.4f;
  for (float dp : {0.0f, 200.0f, -200.0f}) {
    calcPumpAngle_pkMachineAnalysis(2000.0f, dp, 100.0f, 85.4f, 3050.0f, &a);
    EXPECT_EQ(a.branch, dp < 0 ? 1 : 0) << dp;  // dp * x exactly 0: branch 0
    EXPECT_NEAR(a.theoretical_angle, 100.0f * x, 1e-4);
    EXPECT_NEAR(a.angle, 100.0f * x, 1e-3) << dp;
  }
  // With losses the angle solves g within the table's smoothness.
  SmoothTables(p.rt());
  for (float dp : {150.0f, -150.0f}) {
    calcPumpAngle_pkMachineAnalysis(2000.0f, dp, 100.0f, 85.4f, 3050.0f, &a);
    const float alpha = a.angle / 100.0f;
    const float in[3] = {2000.0f / 3050.0f, dp, std::fabs(alpha)};
    const float eta = Smooth(in, 3);
    const float g = a.branch == 1 ? eta * x / 1000.0f - alpha : x - eta * alpha / 1000.0f;
    EXPECT_NEAR(g, 0.0f, 1e-3) << dp;
    EXPECT_GT(dp > 0 ? alpha : x, dp > 0 ? x : alpha) << "losses: motoring needs more swivel, driven less";
  }
  // Zero pump speed: the guarded division gives a large angle and no fault.
  calcPumpAngle_pkMachineAnalysis(0.0f, 100.0f, 10.0f, 85.4f, 3050.0f, &a);
  EXPECT_GT(a.theoretical_angle, 1e9f);
  EXPECT_FALSE(std::isnan(a.theoretical_angle));
}

TEST_F(Analysis, BranchSwitchResetsTheBranchLookUps) {
  SmoothTables(p.rt());
  outC_calcPumpAngle_pkMachineAnalysis a;
  Load(&a, calcPumpAngle_init_pkMachineAnalysis, calcPumpAngle_reset_pkMachineAnalysis);
  calcPumpAngle_pkMachineAnalysis(2000.0f, -150.0f, 100.0f, 85.4f, 3050.0f, &a);  // branch 1
  const float held = a.angle;
  calcPumpAngle_pkMachineAnalysis(2000.0f, 150.0f, 100.0f, 85.4f, 3050.0f, &a);   // branch 0
  // Without a table the look-ups keep what they last gave, unless they were reset (then 0).
  p.rt().LookupTables().erase(4002);
  calcPumpAngle_pkMachineAnalysis(2000.0f, -150.0f, 100.0f, 85.4f, 3050.0f, &a);  // back to 1
  EXPECT_EQ(a.angle, 0.0f);
  // Staying in a branch keeps its look-ups.
  outC_calcPumpAngle_pkMachineAnalysis b;
  Load(&b, calcPumpAngle_init_pkMachineAnalysis, calcPumpAngle_reset_pkMachineAnalysis);
  SmoothTables(p.rt());
  calcPumpAngle_pkMachineAnalysis(2000.0f, -150.0f, 100.0f, 85.4f, 3050.0f, &b);
  calcPumpAngle_pkMachineAnalysis(2000.0f, -150.0f, 100.0f, 85.4f, 3050.0f, &b);
  p.rt().LookupTables().erase(4002);
  calcPumpAngle_pkMachineAnalysis(2000.0f, -150.0f, 100.0f, 85.4f, 3050.0f, &b);
  EXPECT_EQ(b.angle, held);
}

TEST(AnalysisReference, RegulaFalsiAsFloat32) {
  const float cases[][4] = {{1.0f, -2.0f, 0.0f, 1.0f},   {0.3f, 0.3f, 0.1f, 0.9f}, {-0.5f, 0.25f, -1.0f, 0.6f},
                            {1e-8f, -3e-8f, 0.2f, 0.2f}, {2.0f, 1.0f, 5.0f, -3.0f}};
  std::vector<std::string> args{"falsi"};
  for (const auto& c : cases)
    for (float v : c) args.push_back(Bits(v));
  const auto expected = Reference(args);
  ASSERT_EQ(expected.size(), std::size(cases)) << "python3-numpy reference did not run";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const float* c = cases[i];
    EXPECT_EQ(Bits(RegularFalsi_pkMachineAnalysis(c[0], c[1], c[2], c[3])), expected[i]) << i;
  }
}

TEST(AnalysisReference, PressureFilterAsFloat32) {
  std::vector<float> input;
  for (int i = 0; i < 40; ++i) input.push_back(i < 5 ? 0.0f : 250.0f);          // a step
  for (int i = 0; i < 40; ++i) input.push_back(250.0f + 3.7f * static_cast<float>(i));  // a ramp
  for (int i = 0; i < 20; ++i) input.push_back(i % 2 ? 400.0f : -50.0f);        // a shake
  std::vector<std::string> args{"filter"};
  for (float v : input) args.push_back(Bits(v));
  const auto expected = Reference(args);
  ASSERT_EQ(expected.size(), input.size()) << "python3-numpy reference did not run";
  outC_FiltDF2HighPress_pkMachineAnalysis f;
  Load(&f, FiltDF2HighPress_init_pkMachineAnalysis, FiltDF2HighPress_reset_pkMachineAnalysis);
  for (size_t i = 0; i < input.size(); ++i) {
    FiltDF2HighPress_pkMachineAnalysis(input[i], &f);
    EXPECT_EQ(Bits(f.out), expected[i]) << "sample " << i;
  }
}

TEST_F(Analysis, MotorOneAngleOfThe2plus1Drive) {
  outC_calc2plus1HM1Angle_pkMachineAnalysis m;
  Load(&m, calc2plus1HM1Angle_init_pkMachineAnalysis, calc2plus1HM1Angle_reset_pkMachineAnalysis);
  const float v_max = 160.0f, v_min = 40.0f;
  // Full-angle request: 100 % whatever else.
  calc2plus1HM1Angle_pkMachineAnalysis(300.0f, 1, kcg_true, kcg_false, 2000.0f, 0.0f, v_max, v_min, 85.4f, 250.0f, &m);
  EXPECT_EQ(m.angle, 100.0f);
  // Motor speed 0 with the limit request: the flow angle is limited to 1, so the pressure angle
  // decides; driven quadrants (even q) have no pressure share: the minimum share.
  for (int i = 0; i < 200; ++i)
    calc2plus1HM1Angle_pkMachineAnalysis(300.0f, 2, kcg_false, kcg_true, 2000.0f, 0.0f, v_max, v_min, 85.4f, 250.0f,
                                         &m);
  EXPECT_NEAR(m.angle, 25.0f, 1e-3);
  // Motoring (odd q) at high pressure: the pressure angle reaches full swivel 10 bar above the
  // start; configuration 2 (no request) reports it alone.
  outC_calc2plus1HM1Angle_pkMachineAnalysis n;
  Load(&n, calc2plus1HM1Angle_init_pkMachineAnalysis, calc2plus1HM1Angle_reset_pkMachineAnalysis);
  for (int i = 0; i < 400; ++i)
    calc2plus1HM1Angle_pkMachineAnalysis(400.0f, 1, kcg_false, kcg_false, 2000.0f, 0.0f, v_max, v_min, 85.4f, 0.0f, &n);
  const float pf = n.filtered_pressure;
  const float expected = pf >= 10.0f ? 100.0f : pf <= 0.0f ? 25.0f : 100.0f * (0.25f + 0.75f * pf / 10.0f);
  EXPECT_NEAR(n.angle, expected, 1e-3);
  // The limit request against the flow angle: a standing motor 1 gives a flow angle of 1 (no
  // division fault), a fast one the minimum share.
  struct {
    float motor_speed, angle;
  } limits[] = {{0.0f, 100.0f}, {1e6f, 25.0f}};
  for (const auto& c : limits) {
    outC_calc2plus1HM1Angle_pkMachineAnalysis l;
    Load(&l, calc2plus1HM1Angle_init_pkMachineAnalysis, calc2plus1HM1Angle_reset_pkMachineAnalysis);
    for (int i = 0; i < 400; ++i)
      calc2plus1HM1Angle_pkMachineAnalysis(400.0f, 3, kcg_false, kcg_true, 2000.0f, c.motor_speed, v_max, v_min, 85.4f,
                                           0.0f, &l);
    ASSERT_GE(l.filtered_pressure, 10.0f) << "the filter has not risen: pressure angle not full";
    EXPECT_NEAR(l.angle, c.angle, 1e-3) << c.motor_speed;
  }
}

// Both drive variants through the player, with configurations, markers and the gear latch.
TEST_F(Analysis, DriveVariantsThroughThePlayer) {
  struct Root {
    outC_calcTorqueSoF_pkMachineAnalysis sof;
    outC_calcTorque2plus1_pkMachineAnalysis two;
  } root;
  p.OnPowerUp([](ctl_host::HostRuntime& rt) { FlatTables(rt); });
  p.SetRoot({[&] {
               Load(&root.sof, calcTorqueSoF_init_pkMachineAnalysis, calcTorqueSoF_reset_pkMachineAnalysis);
               Load(&root.two, calcTorque2plus1_init_pkMachineAnalysis, calcTorque2plus1_reset_pkMachineAnalysis);
             },
             [&](RootPlayer& pl) {
               const int q = pl.InInt("q");
               calcTorqueSoF_pkMachineAnalysis(q, pl.InReal("hp"), 1000.0f, 50.0f, 2000.0f, 100.0f, 3000.0f, 85.4f,
                                               3050.0f, 2.0f, 5.0f, pl.InBool("g1"), pl.InBool("g2"), 7.0f,
                                               &root.sof);
               pl.Record("dp", root.sof.dp);
               pl.Record("tA", root.sof.torque_a);
               pl.Record("tB", root.sof.torque_b);
               pl.Record("vA", root.sof.value_a);
               pl.Record("n", root.sof.signed_motor_speed);
               calcTorque2plus1_pkMachineAnalysis(pl.InInt("conf"), q, pl.InReal("hp"), 1500.0f, 160.0f, 40.0f,
                                                  250.0f, 3000.0f, 800.0f, 60.0f, 2000.0f, 7.0f, 80.0f, &root.two);
               pl.Record("cfg", std::to_string(root.two.configuration) + "<" +
                                     std::to_string(root.two.previous_configuration));
               pl.Record("t1", root.two.torque_config[0]);
               pl.Record("t2", root.two.torque_config[1]);
               pl.Record("t3", root.two.torque_config[2]);
               pl.Record("a1", root.two.motor1_angle);
             }});
  p.script().Set("q", 0, 1).Set("hp", 0, 232).Set("g1", 0, 1).Set("g2", 0, 0).Set("conf", 0, 1);
  p.script().Set("g1", 3, 0);                   // both false: gear B
  p.script().Set("g1", 5, 1).Set("g2", 5, 1);   // both true: gear A again
  p.script().Set("q", 7, 3).Set("conf", 7, 2);  // reversing and driving, configuration 2
  p.script().Set("conf", 9, 3);
  p.Run(11);
  const auto& t = p.table();
  EXPECT_EQ(t.Column("dp", 0, 1), "200");
  EXPECT_EQ(t.Column("dp", 7, 1), "-200");
  // Gear A while the latch is clear; B from the cycle both flags dropped; A when both are set.
  EXPECT_EQ(t.Column("tB", 0, 3), "30000 30000 30000");
  EXPECT_NE(t.Value("tB", 3), "30000");
  EXPECT_EQ(t.Value("tA", 3), "30000");
  EXPECT_EQ(t.Value("tB", 5), "30000");
  EXPECT_EQ(t.Value("vA", 0), "-7");  // not reversing: negated
  EXPECT_EQ(t.Value("n", 7), "1000");
  // The gear torque: 1000 rpm, 50 % of 100 cm3 at 200 bar, ratio 2 (A) and 5 (B), x 0.98 motoring.
  const double motor = 200.0 * 5e-5 * 15915.5;
  EXPECT_NEAR(std::stod(t.Value("tA", 0)), motor * 2 * 0.98, 1e-2);
  EXPECT_NEAR(std::stod(t.Value("tB", 3)), motor * 5 * 0.98, 1e-2);
  // Configurations of the 2+1 drive with their markers and the previous one.
  EXPECT_EQ(t.Value("cfg", 0), "1<0");
  EXPECT_EQ(t.Value("cfg", 7), "2<1");
  EXPECT_EQ(t.Value("cfg", 9), "3<2");
  EXPECT_EQ(t.Value("t2", 0) + " " + t.Value("t3", 0), "30000 30000");
  EXPECT_NE(t.Value("t1", 0), "30000");
  EXPECT_EQ(t.Value("t1", 7) + " " + t.Value("t3", 7), "30000 30000");
  EXPECT_EQ(t.Value("a1", 0), "100");  // configuration 1: full swivel
}

// Extreme readings that are still numbers (a pressure or a speed at the ends of the float range, a
// pump speed just off zero) give a pump angle that is a number, in both branches and both drives.
TEST_F(Analysis, ThePumpAngleStaysANumberAtExtremeReadings) {
  SmoothTables(p.rt());
  constexpr float kBig = 3.0e38f;
  const struct {
    float hp, motor_speed, pump_speed;
  } cases[] = {{kBig, 1000.0f, 2000.0f},  {-kBig, 1000.0f, 2000.0f}, {232.0f, kBig, 2000.0f},
               {232.0f, -kBig, 2000.0f},  {232.0f, 1000.0f, 1e-30f}, {232.0f, 1000.0f, -1e-30f},
               {-kBig, kBig, 1e-30f},     {kBig, -kBig, 0.0f},       {232.0f, 1000.0f, kBig},
               {0.0f, 1e-30f, 1e-30f},    {kBig, kBig, kBig},        {-kBig, -kBig, -kBig}};
  for (int q = 0; q < 4; ++q) {
    for (const auto& c : cases) {
      outC_calcTorqueSoF_pkMachineAnalysis sof;
      Load(&sof, calcTorqueSoF_init_pkMachineAnalysis, calcTorqueSoF_reset_pkMachineAnalysis);
      outC_calcTorque2plus1_pkMachineAnalysis two;
      Load(&two, calcTorque2plus1_init_pkMachineAnalysis, calcTorque2plus1_reset_pkMachineAnalysis);
      for (int cycle = 0; cycle < 2; ++cycle) {
        calcTorqueSoF_pkMachineAnalysis(q, c.hp, c.motor_speed, 50.0f, c.pump_speed, 100.0f, 3000.0f, 85.4f, 3050.0f,
                                        2.0f, 5.0f, kcg_true, kcg_false, 7.0f, &sof);
        calcTorque2plus1_pkMachineAnalysis(2, q, c.hp, c.motor_speed, 160.0f, 40.0f, 250.0f, 3000.0f,
                                           c.motor_speed, 60.0f, c.pump_speed, 7.0f, 80.0f, &two);
        EXPECT_TRUE(std::isfinite(sof.pump_angle))
            << "q " << q << " hp " << c.hp << " motor " << c.motor_speed << " pump " << c.pump_speed << ": "
            << sof.pump_angle;
        EXPECT_TRUE(std::isfinite(two.pump_angle))
            << "q " << q << " hp " << c.hp << " motor " << c.motor_speed << " pump " << c.pump_speed << ": "
            << two.pump_angle;
      }
    }
  }
}

}  // namespace
}  // namespace analysis_test
