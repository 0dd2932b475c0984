// Geometry operator: the family branches, the outputs during and after an adjustment, the F range
// selection and the reversed scales of the P-kinematics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ctl_host/machine_data.h"
#include "we_roots.h"
#include "working_equipment/opWE_Geo.h"

namespace we_test {
namespace {

using Values = std::vector<std::pair<const char*, double>>;

// Link lengths of a Z-bar, a P-kinematics and a telescopic boom, as correction values.
Values Family(int type) {
  Values common = {{"CDWEGeo_KinematicsType", type}, {"CRWEGeo_Fmin", 500}, {"CRWEGeo_Fmax", 900},
                   {"CRWEGeo_Z0", 1000}, {"CRWEGeo_ZMAX", 2000}, {"CRWEGeo_ZZ0", 700}, {"CRWEGeo_ZZMAX", 2200},
                   {"CRWEGeo_HADP", 1500}, {"CRWEGeo_L3", 2800}, {"CRWEGeo_wHA0", -0.5}, {"CRWEGeo_gamma0", 0.5},
                   {"CRWEGeo_K01", 1.8e6}, {"CRWEGeo_K02", 2.61e6}};
  Values family;
  if (type == 1) {
    family = {{"CRWEGeo_K28", 3.5}, {"CRWEGeo_K29", 740000}, {"CRWEGeo_K30", 700000}, {"CRWEGeo_K12", 300},
              {"CRWEGeo_K13", 2.4}, {"CRWEGeo_K17", 2.05e6}, {"CRWEGeo_K18", 840000}, {"CRWEGeo_K14", 400},
              {"CRWEGeo_K15", 650000}, {"CRWEGeo_K16", 560000}, {"CRWEGeo_K20", 490000}, {"CRWEGeo_K23", 1400},
              {"CRWEGeo_K26", 160000}, {"CRWEGeo_K27", 800}};
  } else if (type == 2) {
    family = {{"CRWEGeo_K07", 1.0}, {"CRWEGeo_K33", 300}, {"CRWEGeo_K34", 900}, {"CRWEGeo_K35", 0},
              {"CRWEGeo_EpsMin", 0.8}, {"CRWEGeo_EpsMax", 2.6}, {"CRWEGeo_gammaMax", 1.2}, {"CRWEGeo_K30", 340000},
              {"CRWEGeo_K31", 300000}, {"CRWEGeo_K32", 0.3}};
  } else {
    family = {{"CRWEGeo_K01", -1.8e6}, {"CRWEGeo_K02", -3.49e6}, {"CRWEGeo_K05", 552500}, {"CRWEGeo_K06", 350000},
              {"CRWEGeo_K07", 2.8}, {"CRWEGeo_K23", 900000}, {"CRWEGeo_K24", 540000}, {"CRWEGeo_K25", 0.7},
              {"CRWEGeo_Z4_0", 700}, {"CRWEGeo_Z4_MAX", 1200}, {"CRWEGeo_K26", 240000}, {"CRWEGeo_K27", 400000},
              {"CRWEGeo_K29", 1200}, {"CRWEGeo_K30", 100000}, {"CRWEGeo_K31", 1000}, {"CRWEGeo_K08", 422500},
              {"CRWEGeo_K09", 300000}, {"CRWEGeo_K10", 2.0}, {"CRWEGeo_K11", 400000}, {"CRWEGeo_K12", 1400},
              {"CRWEGeo_K13", 297500}, {"CRWEGeo_K14", 1200}};
  }
  common.insert(common.end(), family.begin(), family.end());
  return common;
}

struct GeoRoot {
  outC_opWE_Geo op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opWE_Geo_init, opWE_Geo_reset); },
            [this](RootPlayer& p) {
              opWE_Geo(p.InReal("gamma"), p.InReal("omega"), p.InBool("adjust"), 0.3f, 0.6f, 100, 20, 80, 30,
                       p.InReal("tele"), &op);
              const std::pair<const char*, float> outputs[] = {
                  {"LHZ", op.LHZ}, {"LHZpc", op.LHZ_percent}, {"SW", op.SW}, {"LKZ", op.LKZ},
                  {"LKZpc", op.LKZ_percent}, {"LKZwork", op.LKZ_percent_work}, {"HSDP", op.HSDP}, {"F", op.F},
                  {"Fpc", op.F_percent}, {"Fpm", op.F_permille}, {"LAGZ", op.LAGZ}, {"LAGZpc", op.LAGZ_percent}};
              for (const auto& [name, value] : outputs) p.Record(name, value);
            }};
  }
};

void Start(RootPlayer& p, GeoRoot& root, int type, const Values& extra = {}) {
  for (const auto& [name, value] : Family(type)) p.SetParameter(name, value);
  for (const auto& [name, value] : extra) p.SetParameter(name, value);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  p.SetRoot(root.Make());
}

bool AllZero(const RootPlayer& p, int row, std::initializer_list<const char*> columns) {
  for (const char* c : columns) {
    if (std::stod(p.table().Value(c, row)) != 0.0) return false;
  }
  return true;
}

double Num(const RootPlayer& p, const char* column, int row) { return std::stod(p.table().Value(column, row)); }

const std::initializer_list<const char*> kGeometry = {"LHZ", "LHZpc", "SW", "LKZ", "LKZpc", "LKZwork", "HSDP", "F"};

TEST(GeometryOperator, TheZBarBlanksItsOutputsOnlyInTheCyclesOfTheAdjustment) {
  RootPlayer p;
  GeoRoot root;
  Start(p, root, 1);
  p.rt().Memory().WriteReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_1, -7.0f);
  p.script().Set("gamma", 0, 20).Set("omega", 0, 150).Set("adjust", 3, 1).Set("adjust", 5, 0);
  p.Run(7);
  EXPECT_FALSE(AllZero(p, 2, {"LHZ"}));
  EXPECT_TRUE(AllZero(p, 3, kGeometry));
  EXPECT_TRUE(AllZero(p, 4, kGeometry));
  EXPECT_EQ(p.table().Value("LKZ", 5), p.table().Value("LKZ", 2));
  EXPECT_EQ(p.table().Value("LKZpc", 5), p.table().Value("LKZwork", 5));
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_1),
            root.op.z_adjust.omega_2021);
  EXPECT_NE(root.op.z_adjust.omega_2021, -7.0f);
  // The F range of the electro-hydraulics is unset: the geometric one scales F.
  EXPECT_NEAR(Num(p, "Fpc", 5), std::clamp((Num(p, "F", 5) - 500) / 400 * 100, 0.0, 100.0), 1e-3);
  EXPECT_NEAR(Num(p, "Fpm", 5), (Num(p, "F", 5) - 500) / 400 * 1000, 1e-2);
}

TEST(GeometryOperator, TheFRangeOfTheElectroHydraulicsCountsOnlyWhenNotZero) {
  struct Case {
    double fmin, fmax, start, end;
  } cases[] = {{0, 0.0000005, 500, 900}, {0, 0, 500, 900}, {600, 800, 600, 800}};
  for (const Case& c : cases) {
    RootPlayer p;
    GeoRoot root;
    Start(p, root, 1, {{"CREH_Length_Fmin", c.fmin}, {"CREH_Length_Fmax", c.fmax}});
    p.script().Set("gamma", 0, 20).Set("omega", 0, 150);
    p.Run(1);
    const double f = Num(p, "F", 0);
    EXPECT_NEAR(Num(p, "Fpc", 0), std::clamp((f - c.start) / (c.end - c.start) * 100, 0.0, 100.0), 1e-3) << c.fmax;
  }
}

TEST(GeometryOperator, ThePKinematicsHoldsItsOutputsAtZeroForASecondAfterTheAdjustment) {
  RootPlayer p;
  GeoRoot root;
  Start(p, root, 2);
  p.script().Set("gamma", 0, 20).Set("omega", 0, 150).Set("adjust", 5, 1).Set("adjust", 6, 0);
  p.Run(80);
  EXPECT_FALSE(AllZero(p, 4, {"LHZ"}));
  // 1000 ms after the fall at cycle 6: the hold ends in the 67th cycle.
  for (int row = 5; row <= 6 + 65; ++row) ASSERT_TRUE(AllZero(p, row, kGeometry)) << row;
  EXPECT_FALSE(AllZero(p, 6 + 66, {"LHZ"}));
  // The hold lasted beyond 970 ms: the references were written.
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_2), root.op.p_adjust.omega_2022);
  // Reversed strokes: the working-direction stroke and F percent run from 100 at the start.
  const int row = 79;
  EXPECT_NEAR(Num(p, "LKZpc", row) + Num(p, "LKZwork", row), 100.0, 1e-3);
  EXPECT_NEAR(Num(p, "Fpc", row), std::clamp((900 - Num(p, "F", row)) / 400 * 100, 0.0, 100.0), 1e-3);
}

TEST(GeometryOperator, ThePKinematicsWithALengthSensorKeepsComputingDuringTheAdjustment) {
  RootPlayer p;
  GeoRoot root;
  Start(p, root, 2, {{"CXWEBuckCylLengthSens", 1}});
  // The measured length travels through the degree input: 900 mm as 900 · 180/π.
  p.script().Set("gamma", 0, 20).Set("omega", 0, 900 * 180 / M_PI).Set("adjust", 5, 1).Set("adjust", 8, 0);
  p.Run(20);
  for (int row = 5; row < 20; ++row) EXPECT_NEAR(Num(p, "LKZ", row), 900, 0.5) << row;
}

TEST(GeometryOperator, TheTelescopicBoomHasNoFAndIgnoresTheAdjustment) {
  for (int type : {3, 4}) {
    RootPlayer p;
    GeoRoot root;
    Start(p, root, type);
    p.script().Set("gamma", 0, 20).Set("omega", 0, 10).Set("tele", 0, 1000).Set("adjust", 2, 1);
    p.Run(4);
    EXPECT_EQ(Num(p, "F", 3), 0.0);
    EXPECT_EQ(Num(p, "Fpc", 3), 0.0);  // F = 0 lies below the range start of 500
    EXPECT_GT(Num(p, "LAGZ", 3), 0.0);
    EXPECT_EQ(p.table().Value("LHZ", 3), p.table().Value("LHZ", 1));
    EXPECT_EQ(p.table().Value("LKZpc", 3), p.table().Value("LKZwork", 3));
  }
}

}  // namespace
}  // namespace we_test
