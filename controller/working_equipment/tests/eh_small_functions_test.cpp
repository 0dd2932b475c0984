// The small functions of the electro-hydraulic working equipment: end-position-damping reset by the
// load-moment system, release factor, bucket cylinder overload, the telescopic machine's bucket
// band, bucket aggressiveness and the telescopic machine's bucket currents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ctl_host/machine_data.h"
#include "we_roots.h"
#include "working_equipment/EHFunctions_opEH.h"

namespace we_test {
namespace {

TEST(VXREPDReset, OnlyAValidResetCommandSwitchesTheModesOff) {
  struct Case {
    int command;
    bool valid;
    int a, b, c;
    bool reset;
  } cases[] = {{1, true, 0, 0, 0, true}, {1, false, 2, 1, 3, false}, {4000, true, 2, 1, 3, false},
               {0, true, 2, 1, 3, false}};
  for (const Case& k : cases) {
    int a = -1, b = -1, c = -1;
    kcg_bool reset = kcg_true;
    VXREPDReset_VXROption(k.command, k.valid, 2, 1, 3, &a, &b, &c, &reset);
    EXPECT_EQ(reset != 0, k.reset) << k.command << k.valid;
    EXPECT_EQ(a, k.a);
    EXPECT_EQ(b, k.b);
    EXPECT_EQ(c, k.c);
  }
}

TEST(BuckCylOverload, PressureInPercentCappedAt150AndAt100NearTheUpperEnd) {
  struct Case {
    float bar, position;
    int out;
  } cases[] = {
      {-20, 50, 0},    // a negative pressure gives 0
      {0, 50, 0},
      {100, 50, 44},   // 43.48 rounded up
      {345, 50, 150},  // 150 % below 94 %
      {400, 93, 150},
      {345, 97, 100},  // above 96 %: 100
      {345, 95, 100},  // the hysteresis holds down to 94 %
      {345, 93.9f, 150},
      {200, 97, 87},   // below the cap the value itself
  };
  outC_BuckCylOverload_EHFunctions o;
  Load(&o, BuckCylOverload_init_EHFunctions, BuckCylOverload_reset_EHFunctions);
  for (const Case& c : cases) {
    BuckCylOverload_EHFunctions(c.bar, c.position, &o);
    EXPECT_EQ(o.out, c.out) << c.bar << " bar at " << c.position;
  }
}

TEST(TeleFDBuckLim, TheBandOpensWithTheReferenceRequest) {
  struct Case {
    float reference, request, out;
  } cases[] = {
      {0, 50, 0},   {0, -50, 0},                 // reference 0: request 0
      {10, 50, 10}, {10, -50, 0}, {10, 5, 5},    // reference 10: 0 ... 10
      {100, 100, 80}, {55, 100, 45},             // up limit 80 at full reference
      {-100, -100, -60}, {-100, 20, 0}, {-100, -30, -30},  // reference -100: -down ... 0
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(TeleFD_BuckLim_EHFunctions(c.reference, c.request, 60, 80), c.out)
        << c.reference << " " << c.request;
  }
}

TEST(DCTOTIncrease, HundredInsideEveryLimitAndTheLowestBandRules) {
  RootPlayer p;
  const std::pair<const char*, double> limits[] = {
      {"CRWEDC_TOTIncLiftCylPcMax", 80},      {"CRWEDC_TOTIncLiftCylPcMaxD", 10},
      {"CRWEDC_TOTIncSWLPDiffMax", 20},       {"CRWEDC_TOTIncSWLPDiffMaxD", 10},
      {"CRWEDC_TOTIncLiftCylPrsMax", 200},    {"CRWEDC_TOTIncLiftCylPrsMaxD", 50},
      {"CRWEDC_TOTIncVelocityMax", 10},       {"CRWEDC_TOTIncVelocityMaxD", 5},
      {"CRWEDC_TOTIncInclinationMin", -5},    {"CRWEDC_TOTIncInclinationMinD", 5}};
  for (const auto& [name, value] : limits) p.SetParameter(name, value);
  p.Run(1);
  struct Case {
    float lift, angle, press, speed, incl, out;
  } cases[] = {{50, 10, 100, 5, 0, 100},    // all inside
               {85, 10, 100, 5, 0, 50},     // lift half through its band
               {50, 25, 100, 5, 0, 50},     // bucket angle 25 over load position 0
               {50, 10, 250, 5, 0, 0},      // pressure at the end of its band
               {50, 10, 100, -12, 0, 60},   // the speed counts by magnitude
               {50, 10, 100, 5, -7.5f, 50},  // inclination halfway up to its minimum
               {85, 25, 225, 14, -10, 0}};
  outC_DC_TOTIncrease_EHFunctions o;
  Load(&o, DC_TOTIncrease_init_EHFunctions, DC_TOTIncrease_reset_EHFunctions);
  for (const Case& c : cases) {
    DC_TOTIncrease_EHFunctions(c.lift, c.angle, 0, c.press, c.speed, c.incl, &o);
    EXPECT_FLOAT_EQ(o.out, c.out) << c.lift << " " << c.angle << " " << c.press << " " << c.speed << " " << c.incl;
    EXPECT_FLOAT_EQ(o.out_copy, o.out);
  }
}

// Z-bar link set and the aggressiveness parameters: the transmission ratio band 0.5 ... 1.5 degrees
// per percent, reduction to 60 %.
void Aggressiveness(RootPlayer& p, int kinematics) {
  const std::pair<const char*, double> values[] = {
      {"CDWEGeo_KinematicsType", kinematics}, {"CRWEGeo_ZZ0", 700}, {"CRWEGeo_ZZMAX", 2200},
      {"CRWEGeo_HADP", 1500}, {"CRWEGeo_L3", 2800}, {"CRWEGeo_K28", 3.5}, {"CRWEGeo_K29", 740000},
      {"CRWEGeo_K30", 700000}, {"CRWEGeo_K12", 300}, {"CRWEGeo_K13", 2.4}, {"CRWEGeo_K17", 2.05e6},
      {"CRWEGeo_K18", 840000}, {"CRWEGeo_K14", 400}, {"CRWEGeo_K15", 650000}, {"CRWEGeo_K16", 560000},
      {"CRWEGeo_K20", 490000}, {"CRWEGeo_K23", 1400}, {"CRWEGeo_K26", 160000}, {"CRWEGeo_K27", 800},
      {"CXEHBucketAggrCompEna", 1}, {"DREHBuckAggrSWpLKZPrcMin", 0.5}, {"DREHBuckAggrSWpLKZPrcMax", 1.5},
      {"DREHBuckAggrSWpLKZPrcRed", 60}, {"CREHBuckUpCurrMax", 1000}, {"CREHBuckDnCurrMax", 950},
      {"CREHBuckUpCurrMoveBegin", 500}, {"CREHBuckDnCurrMoveBegin", 480}, {"CRWBBuckUpCurrMaxDeltaMB", 100},
      {"CRWBBuckDnCurrMaxDeltaMB", 50}};
  for (const auto& [name, value] : values) p.SetParameter(name, value);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  p.Run(1);
}

TEST(BucketAggrComp, GainsFollowTheFactorsAndTheTransmissionRatio) {
  RootPlayer p;
  Aggressiveness(p, 1);
  outC_BucketAggrComp_EHFunctions o;
  Load(&o, BucketAggrComp_init_EHFunctions, BucketAggrComp_reset_EHFunctions);
  // The linkage's bucket angle s one percent of stroke beyond 40 %: with the bucket angle at 0 and
  // at 1 the angle change is |s| and |s - 1|.
  BucketAggrComp_EHFunctions(1.0f, 1.0f, 40.0f, 30.0f, 0.0f, 0.0f, &o);
  const float a0 = o.angle_per_percent;
  BucketAggrComp_EHFunctions(1.0f, 1.0f, 40.0f, 30.0f, 1.0f, 0.0f, &o);
  const float s = o.angle_per_percent < a0 ? a0 : -a0;
  ASSERT_TRUE(std::isfinite(s));
  ASSERT_GT(a0, 0.0f);
  // Factors 1.2 give gain 100 wherever the linkage is.
  for (float angle : {s - 0.2f, s - 1.0f, s - 3.0f}) {
    BucketAggrComp_EHFunctions(1.2f, 1.2f, 40.0f, 30.0f, angle, 50.0f, &o);
    EXPECT_FLOAT_EQ(o.up_gain, 100.0f);
    EXPECT_FLOAT_EQ(o.down_gain, 100.0f);
    EXPECT_FLOAT_EQ(o.request, 50.0f);
  }
  // Requests beyond 100 are limited first.
  BucketAggrComp_EHFunctions(1.2f, 1.2f, 40.0f, 30.0f, s, 180.0f, &o);
  EXPECT_FLOAT_EQ(o.request, 100.0f);
  BucketAggrComp_EHFunctions(1.2f, 1.2f, 40.0f, 30.0f, s, -180.0f, &o);
  EXPECT_FLOAT_EQ(o.request, -100.0f);
  // Factor 0.8 at the maximum ratio: the reduction limited to [50, 100], minus 20.
  for (float red : {60.0f, 30.0f}) {
    p.SetParameter("DREHBuckAggrSWpLKZPrcRed", red);
    p.Run(1);
    BucketAggrComp_EHFunctions(0.8f, 0.8f, 40.0f, 30.0f, s - 1.5f, -100.0f, &o);
    EXPECT_NEAR(o.angle_per_percent, 1.5f, 1e-3f);
    const float expected = std::max(50.0f, red) - 20.0f;
    EXPECT_NEAR(o.up_gain, expected, 1e-2f) << red;
    EXPECT_NEAR(o.request, -expected, 1e-2f) << red;
  }
  // At the minimum ratio or below the full request passes (factor 1.0).
  BucketAggrComp_EHFunctions(1.0f, 1.0f, 40.0f, 30.0f, s - 0.5f, 70.0f, &o);
  EXPECT_NEAR(o.request, 70.0f, 1e-3f);
}

TEST(BucketAggr, CompensationOnlyWithSoundSensorsOnTheZBarOrTheFourthFamily) {
  struct Case {
    int kinematics, sensor_state, limit_mode;
    bool active;
    float up_max, down_max;
  } cases[] = {
      {1, 0, 0, true, 1000, 950},
      {4, 0, 0, true, 1000, 950},
      {1, 1, 0, false, 900, 850},  // a sensor fault: the factor maxima (factor 1.0: maximum - 100)
      {2, 0, 0, false, 900, 850},
      {3, 0, 0, false, 900, 850},
      {1, 0, 1, true, 600, 530},   // a current-limit mode caps the maxima above move-begin
  };
  for (const Case& c : cases) {
    RootPlayer p;
    Aggressiveness(p, c.kinematics);
    outC_BucketAggr_EHFunctions o;
    Load(&o, BucketAggr_init_EHFunctions, BucketAggr_reset_EHFunctions);
    BucketAggr_EHFunctions(40.0f, 1.0f, 1.0f, 50.0f, 10.0f, 30.0f, 1500.0f, c.sensor_state, c.limit_mode, &o);
    EXPECT_EQ(o.active != 0, c.active) << c.kinematics << " " << c.sensor_state;
    EXPECT_FLOAT_EQ(o.up_max, c.up_max) << c.kinematics << " " << c.sensor_state;
    EXPECT_FLOAT_EQ(o.down_max, c.down_max) << c.kinematics << " " << c.sensor_state;
    if (!c.active) {
      EXPECT_FLOAT_EQ(o.request, 40.0f);
      EXPECT_FLOAT_EQ(o.angle_per_percent, 0.0f);
    }
  }
}

TEST(TeleBuckCurrComp, MoveBeginBySpeedPressureCorrectionAndTheLiftingCurrent) {
  RootPlayer p;
  p.SetParameter("CREHBuckUpCurrMoveBegin", 500);
  p.SetParameter("CREHBuckDnCurrMoveBegin", 480);
  p.SetParameter("DRWETeleBuckUpMBCorFact", 1.0);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  p.Run(1);
  outC_TeleBuckCurrComp_EHFunctions o;
  Load(&o, TeleBuckCurrComp_init_EHFunctions, TeleBuckCurrComp_reset_EHFunctions);
  // Without the pressure correction the base is the speed-compensated move-begin current: at
  // 1500 rpm -75 up, -20 down; request 0 keeps the hysteresis curves at their bases.
  TeleBuckCurrComp_EHFunctions(0, 0, 1500, 1000, 900, 100, kcg_false, &o);
  EXPECT_FLOAT_EQ(o.up_move_begin, 425.0f);
  EXPECT_FLOAT_EQ(o.dn_move_begin, 460.0f);

  p.SetParameter("DXWETeleBuckUpMBPrsCorr", 1);
  p.Run(1);
  struct Case {
    float lift_pct;
    bool hold;
    float corrected;
  } cases[] = {{0, true, 550}, {10, false, 550}, {50, false, 550}, {0, false, 425}, {5, false, 487.5f}};
  for (const Case& c : cases) {
    outC_TeleBuckUpMBPress_EHFunctions m;
    Load(&m, TeleBuckUpMBPress_init_EHFunctions, TeleBuckUpMBPress_reset_EHFunctions);
    TeleBuckUpMBPress_EHFunctions(425, 100, 1500, c.lift_pct, c.hold, &m);
    // Table 5500 is not loaded here: the correction is 0.
    EXPECT_FLOAT_EQ(m.corrected, c.corrected) << c.lift_pct << " " << c.hold;
  }
}

TEST(TeleBuckUpMBPress, TheFilterPassesAtAlphaZeroAndFreezesAtOne) {
  for (float alpha : {0.0f, 1.0f}) {
    RootPlayer p;
    p.SetParameter("DRWETeleBuckUpMBCorPrsF", alpha);
    p.Run(1);
    outC_TeleBuckUpMBPress_EHFunctions m;
    Load(&m, TeleBuckUpMBPress_init_EHFunctions, TeleBuckUpMBPress_reset_EHFunctions);
    TeleBuckUpMBPress_EHFunctions(400, 100, 1500, 0, kcg_false, &m);
    TeleBuckUpMBPress_EHFunctions(400, 180, 1500, 0, kcg_false, &m);
    EXPECT_FLOAT_EQ(m.stages[2], alpha == 0.0f ? 180.0f : 100.0f);
  }
}

}  // namespace
}  // namespace we_test
