// The point model's fixtures (testing/geometry/) as the plant uses them: its fine table gives the
// model's pose on the grid of cylinder lengths, and broken fixture files are refused. The grid checks
// of the kinematics themselves stand with each family's tests.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ctl_host/temp_dir.h"
#include "we_geometry_checks.h"

namespace we_test {
namespace {

using namespace geometry_checks;

// The plant's sensors follow its cylinders through the model's fine table.
TEST(GeometryModel, ThePlantsTableGivesTheModelsPoseOnTheGrid) {
  for (const char* family : {"zbar", "pkin", "tele"}) {
    const we_testing::GeometryGrid grid = we_testing::LoadGeometryGrid(kDir, family);
    const we_testing::PlantGeometry plant(kDir, family);
    const bool tele = std::string(family) == "tele";
    const int lhz = grid.Column("LHZ"), lkz = grid.Column("LKZ"), gamma = grid.Column("gamma"),
              second = grid.Column(tele ? "alpha" : "omega"), sw = grid.Column("SW"), hsdp = grid.Column("HSDP"),
              last = grid.Column(tele ? "LAGZ" : "F");
    Worst worst;
    for (const auto& pt : grid.points) {
      const double lift_pc = 100 * (pt[lhz] - plant.Lhz(0)) / (plant.Lhz(100) - plant.Lhz(0));
      const double tilt_pc = 100 * (pt[lkz] - plant.Lkz(0)) / (plant.Lkz(100) - plant.Lkz(0));
      const auto r = plant.Read(lift_pc, tilt_pc, tele ? pt[grid.Column("L")] : 0.0);
      worst.Add("gamma", r.gamma_deg - pt[gamma] * kDeg, pt);
      worst.Add("second angle", r.second_deg - pt[second] * kDeg, pt);
      worst.Add("SW", r.sw_deg - pt[sw] * kDeg, pt);
      worst.Add("HSDP", r.hsdp - pt[hsdp], pt);
      worst.Add("F or LAGZ", r.last - pt[last], pt);
    }
    SCOPED_TRACE(family);
    for (const char* name : {"gamma", "second angle", "SW"}) worst.ExpectAtMost(name, 0.05);
    worst.ExpectAtMost("HSDP", 1.0);
    worst.ExpectAtMost("F or LAGZ", tele ? 0.5 : 1.0);  // LAGZ is a cylinder length
  }
}

// Lifting the plant's arm from its lower end stop raises the angle and the pivot monotonically from
// the model's pose at the lift cylinder's shortest length to the one at its longest.
TEST(GeometryModel, ThePlantsAnglesFollowItsCylinders) {
  const we_testing::GeometryGrid grid = we_testing::LoadGeometryGrid(kDir, "zbar");
  const we_testing::PlantGeometry geometry(kDir, "zbar");
  we_testing::Plant plant;
  plant.lift.position = 0.0f;
  plant.bucket.position = 0.0f;
  const auto& lowest = grid.points.front();  // Z0, ZZ0
  const int gamma = grid.Column("gamma"), hsdp = grid.Column("HSDP"), lkz = grid.Column("LKZ");
  ASSERT_EQ(lowest[lkz], geometry.Lkz(0));
  auto before = geometry.Read(plant);
  EXPECT_NEAR(before.gamma_deg, lowest[gamma] * kDeg, 1e-6);
  EXPECT_NEAR(before.hsdp, lowest[hsdp], 1e-6);
  for (int i = 0; i < 600 && plant.lift.position < 100.0f; ++i) {
    plant.Step(1000.0f, 0.0f, 0.0f, 0.0f, 0.015f);
    const auto now = geometry.Read(plant);
    ASSERT_GE(now.gamma_deg, before.gamma_deg) << i;
    ASSERT_GE(now.hsdp, before.hsdp) << i;
    before = now;
  }
  ASSERT_EQ(plant.lift.position, 100.0f);
  int highest = 0;
  for (const auto& pt : grid.points) {
    if (pt[grid.Column("LHZ")] == geometry.Lhz(100) && pt[lkz] == geometry.Lkz(0)) {
      ++highest;
      EXPECT_NEAR(before.gamma_deg, pt[gamma] * kDeg, 1e-6);
      EXPECT_NEAR(before.hsdp, pt[hsdp], 1e-6);
    }
  }
  EXPECT_EQ(highest, 1);
}

TEST(GeometryModel, BrokenFixturesAreRefusedWithTheirName) {
  ctl_host::TempDir dir;
  const std::string root = dir.path();
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(root + "/" + name) << text;
  };
  write("a.txt", "# nothing derived\n");
  write("b.txt", "CRWEGeo_K01 12x\n");
  write("c_table.txt", "axis LHZ 3 0 1\ncolumns g\n1\n2\n");
  write("d_table.txt", "axis LHZ 3 0 1\naxis LKZ 2 0 1\ncolumns g\n1\n2\n3\n4\n5\n6\n");
  EXPECT_THROW(we_testing::LoadGeometryValues(root, "a"), std::runtime_error);
  EXPECT_THROW(we_testing::LoadGeometryValues(root, "b"), std::runtime_error);
  EXPECT_THROW(we_testing::LoadGeometryValues(root, "missing"), std::runtime_error);
  EXPECT_THROW(we_testing::GeometryTable::Load(root, "c"), std::runtime_error);
  write("e_table.txt", "axis A 2 0 1\naxis B 2 0 1\naxis C 2 0 1\naxis D 2 0 1\ncolumns g\n");
  write("f_table.txt", "axis A 1e9 0 1\ncolumns g\n1\n");
  write("g_table.txt", "axis A 2 1 nan\ncolumns g\n1\n2\n");
  for (const char* broken : {"e", "f", "g"}) {
    EXPECT_THROW(we_testing::GeometryTable::Load(root, broken), std::runtime_error) << broken;
  }
  // Bilinear between the corners, held at the axes' ends.
  const auto t = we_testing::GeometryTable::Load(root, "d");
  const double mid[2] = {0.25, 0.5}, beyond[2] = {7, -3};
  EXPECT_DOUBLE_EQ(t.At(mid)[0], 0.5 * (1 + 2) * 0.5 + 0.5 * (3 + 4) * 0.5);
  EXPECT_DOUBLE_EQ(t.At(beyond)[0], 5);
  const double lost[2] = {NAN, NAN};
  EXPECT_DOUBLE_EQ(t.At(lost)[0], 1);
}

}  // namespace
}  // namespace we_test
