// Geometry operator: the family branches, the outputs during and after an adjustment, the F range
// selection and the reversed scales of the P-kinematics, on the point model's linkages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ctl_host/machine_data.h"
#include "we_geometry_checks.h"
#include "we_roots.h"
#include "working_equipment/opWE_Geo.h"

namespace we_test {
namespace {

using Values = we_testing::GeometryValues;

const char* const kFamilies[] = {"", "zbar", "pkin", "tele", "tele"};

// The point model's linkage of the kinematics type, as correction values: its strokes lie within
// what the linkage reaches.
Values Family(int type) {
  Values v = we_testing::LoadGeometryValues(geometry_checks::kDir, kFamilies[type]);
  v.emplace_back("CDWEGeo_KinematicsType", type);
  return v;
}

double FamilyValue(int type, const char* name) {
  return we_testing::GeometryValue(we_testing::LoadGeometryValues(geometry_checks::kDir, kFamilies[type]), name);
}

// A pose inside the family's working range: the lift-arm angle and the second angle (degrees).
constexpr double kGamma = 20;
constexpr double kSecond[] = {0, 120, 120, 80, 80};

struct GeoRoot {
  outC_opWE_Geo op;
  // What the memory held before init and reset; a module load zeroes it.
  int fill = 0;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&op, opWE_Geo_init, opWE_Geo_reset);
              if (fill != 0) {
                std::memset(&op, fill, sizeof op);
                opWE_Geo_init(&op);
                opWE_Geo_reset(&op);
              }
            },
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
  p.script().Set("gamma", 0, kGamma).Set("omega", 0, kSecond[1]).Set("adjust", 3, 1).Set("adjust", 5, 0);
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
  const double fmin = FamilyValue(1, "CRWEGeo_Fmin"), span = FamilyValue(1, "CRWEGeo_Fmax") - fmin;
  EXPECT_NEAR(Num(p, "Fpc", 5), std::clamp((Num(p, "F", 5) - fmin) / span * 100, 0.0, 100.0), 1e-3);
  EXPECT_NEAR(Num(p, "Fpm", 5), (Num(p, "F", 5) - fmin) / span * 1000, 1e-2);
}

TEST(GeometryOperator, TheFRangeOfTheElectroHydraulicsCountsOnlyWhenNotZero) {
  const double fmin = FamilyValue(1, "CRWEGeo_Fmin"), fmax = FamilyValue(1, "CRWEGeo_Fmax");
  struct Case {
    double fmin, fmax, start, end;
  } cases[] = {{0, 0.0000005, fmin, fmax}, {0, 0, fmin, fmax}, {fmin + 100, fmax - 100, fmin + 100, fmax - 100}};
  for (const Case& c : cases) {
    RootPlayer p;
    GeoRoot root;
    Start(p, root, 1, {{"CREH_Length_Fmin", c.fmin}, {"CREH_Length_Fmax", c.fmax}});
    p.script().Set("gamma", 0, kGamma).Set("omega", 0, kSecond[1]);
    p.Run(1);
    const double f = Num(p, "F", 0);
    EXPECT_NEAR(Num(p, "Fpc", 0), std::clamp((f - c.start) / (c.end - c.start) * 100, 0.0, 100.0), 1e-3) << c.fmax;
  }
}

TEST(GeometryOperator, ThePKinematicsHoldsItsOutputsAtZeroForASecondAfterTheAdjustment) {
  RootPlayer p;
  GeoRoot root;
  Start(p, root, 2);
  p.script().Set("gamma", 0, kGamma).Set("omega", 0, kSecond[2]).Set("adjust", 5, 1).Set("adjust", 6, 0);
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
  const double fmin = FamilyValue(2, "CRWEGeo_Fmin"), fmax = FamilyValue(2, "CRWEGeo_Fmax");
  EXPECT_NEAR(Num(p, "Fpc", row), std::clamp((fmax - Num(p, "F", row)) / (fmax - fmin) * 100, 0.0, 100.0), 1e-3);
}

TEST(GeometryOperator, ThePKinematicsWithALengthSensorKeepsComputingDuringTheAdjustment) {
  RootPlayer p;
  GeoRoot root;
  Start(p, root, 2, {{"CXWEBuckCylLengthSens", 1}});
  // The measured length travels through the degree input: 900 mm as 900 · 180/π.
  p.script().Set("gamma", 0, kGamma).Set("omega", 0, 900 * 180 / M_PI).Set("adjust", 5, 1).Set("adjust", 8, 0);
  p.Run(20);
  for (int row = 5; row < 20; ++row) EXPECT_NEAR(Num(p, "LKZ", row), 900, 0.5) << row;
}

// The cylinder forces on the operator's pressures (lift 100/20, tilt 80/30 bar): the Z-bar's tilt
// pressure 1 is the piston side, the other families' the rod side; only the Z-bar's linkage angles
// give a tilt torque.
TEST(GeometryOperator, TheCylinderForcesTakeTheTiltSidesByFamily) {
  const auto force = [](double piston, double rod, double d, double ds) {
    const double area = d * d * M_PI / 4;
    return (piston * area - rod * (area - ds * ds * M_PI / 4)) * 1e-4;
  };
  for (int type : {1, 2, 3}) {
    RootPlayer p;
    GeoRoot root;
    Start(p, root, type,
          {{"CRWEGeo_DK", 100}, {"CRWEGeo_DKS", 60}, {"CRWEGeo_DDK", 120}, {"CRWEGeo_DDKS", 70},
           {"CRWEGeo_K14", 500}, {"CRWEGeo_K22", 1000}});
    p.script().Set("gamma", 0, kGamma).Set("omega", 0, kSecond[type]).Set("tele", 0, 1000);
    p.Run(1);
    const outC_calcForces_pkgeoF& f = root.op.forces;
    EXPECT_NEAR(f.lift_force, force(100, 20, 100, 60), 1e-3) << type;
    EXPECT_NEAR(f.tilt_force, type == 1 ? force(80, 30, 120, 70) : force(30, 80, 120, 70), 1e-3) << type;
    if (type == 1) {
      EXPECT_GT(std::fabs(f.tilt_torque), 1.0f);
    } else {
      EXPECT_EQ(f.tilt_torque, 0.0f) << type;
      EXPECT_EQ(f.bucket_force, 0.0f) << type;
    }
  }
}

TEST(GeometryOperator, TheTelescopicBoomHasNoFAndIgnoresTheAdjustment) {
  for (int type : {3, 4}) {
    RootPlayer p;
    GeoRoot root;
    Start(p, root, type);
    p.script().Set("gamma", 0, kGamma).Set("omega", 0, kSecond[type]).Set("tele", 0, 1000).Set("adjust", 2, 1);
    p.Run(4);
    EXPECT_EQ(Num(p, "F", 3), 0.0);
    EXPECT_EQ(Num(p, "Fpc", 3), 0.0);
    EXPECT_GT(Num(p, "LAGZ", 3), 0.0);
    EXPECT_EQ(p.table().Value("LHZ", 3), p.table().Value("LHZ", 1));
    EXPECT_EQ(p.table().Value("LKZpc", 3), p.table().Value("LKZwork", 3));
  }
}

}  // namespace
}  // namespace we_test

namespace we_test {
namespace {

// Init and reset set every field the cycles read: whatever the memory held before, every family
// gives the outputs of a zeroed record from its first cycle on.
TEST(GeometryOperator, InitAndResetLeaveNothingOfTheMemoryBefore) {
  const char* const columns[] = {"LHZ", "LHZpc", "SW", "LKZ", "LKZpc", "LKZwork",
                                 "HSDP", "F", "Fpc", "Fpm", "LAGZ", "LAGZpc"};
  auto run = [&](int type, int fill, double gamma, double second, int adjust_from) {
    RootPlayer p;
    GeoRoot root;
    root.fill = fill;
    // Types without a family of their own (0, 5) run on the Z-bar's values.
    if (type >= 1 && type <= 4) {
      Start(p, root, type);
    } else {
      Start(p, root, 1, {{"CDWEGeo_KinematicsType", type}});
    }
    p.script().Set("gamma", 0, gamma).Set("omega", 0, second).Set("tele", 0, 300).Set("adjust", adjust_from, 1);
    p.Run(8);
    std::vector<std::string> values;
    for (int row = 0; row < 8; ++row)
      for (const char* c : columns) values.push_back(std::string(c) + " cycle " + std::to_string(row) + ": " + p.table().Value(c, row));
    return values;
  };
  for (int type = 0; type <= 5; ++type) {
    for (double gamma : {0.0, kGamma}) {
      for (int adjust_from : {0, 4}) {
        for (double second : {0.0, kSecond[std::clamp(type, 1, 4)]})
          EXPECT_EQ(run(type, 0x5A, gamma, second, adjust_from), run(type, 0, gamma, second, adjust_from))
              << "type " << type << " gamma " << gamma << " second " << second << " adjust from " << adjust_from;
      }
    }
  }
}

}  // namespace
}  // namespace we_test
