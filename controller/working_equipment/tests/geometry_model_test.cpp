// The kinematics of the three families against the point model (testing/geometry/): on the model's
// 21 x 21 grid of cylinder lengths the forward transforms on the model's angles give its lengths, the
// backward transforms on its lengths give its angles, and the plant's table gives its pose.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include "ctl_host/machine_data.h"
#include "ctl_host/temp_dir.h"
#include "we_geometry.h"
#include "we_roots.h"
#include "working_equipment/geoF_P.h"
#include "working_equipment/geoF_Z.h"
#include "working_equipment/geoTele.h"

namespace we_test {
namespace {

constexpr double kDeg = 180.0 / M_PI;
const std::string kDir = WE_GEOMETRY;

// The largest deviation per quantity, with the grid point where it occurred.
class Worst {
 public:
  void Add(const std::string& name, double deviation, const std::vector<double>& at) {
    Entry& e = entries_[name];
    if (!(std::fabs(deviation) <= e.value)) {  // a NaN counts as the worst
      e.value = std::isnan(deviation) ? INFINITY : std::fabs(deviation);
      e.at = at;
    }
  }
  void ExpectAtMost(const std::string& name, double bound) const {
    const auto it = entries_.find(name);
    ASSERT_NE(it, entries_.end()) << name;
    std::string at;
    for (double v : it->second.at) at += " " + G(v);
    std::cout << name << ": worst " << it->second.value << " at" << at << "\n";
    EXPECT_LE(it->second.value, bound) << name << " at" << at;
  }

 private:
  struct Entry {
    double value = 0;
    std::vector<double> at;
  };
  std::map<std::string, Entry> entries_;
};

// Runs the body in one cycle with the family's correction values and the trigonometric tables.
void InCycle(const std::string& family, int cycles, const std::function<void(RootPlayer&)>& load,
             const std::function<void(RootPlayer&)>& body) {
  RootPlayer p;
  for (const auto& [name, value] : we_testing::LoadGeometryValues(kDir, family)) p.SetParameter(name, value);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  p.SetRoot({[&] { load(p); }, body});
  p.Run(cycles);
}

we_testing::GeometryGrid Grid(const std::string& family, std::size_t points) {
  we_testing::GeometryGrid grid = we_testing::LoadGeometryGrid(kDir, family);
  EXPECT_EQ(grid.points.size() + grid.dropped.size(), points) << family;
  for (const std::string& d : grid.dropped) std::cout << family << " grid point dropped: " << d << "\n";
  return grid;
}

float F32(double v) { return static_cast<float>(v); }

TEST(GeometryModel, ZBarForwardTransformsGiveTheModelsLengths) {
  const auto grid = Grid("zbar", 21 * 21);
  const int lhz = grid.Column("LHZ"), lkz = grid.Column("LKZ"), gamma = grid.Column("gamma"),
            omega = grid.Column("omega"), sw = grid.Column("SW"), hsdp = grid.Column("HSDP"), f = grid.Column("F");
  Worst worst;
  InCycle("zbar", 1, [](RootPlayer&) {}, [&](RootPlayer&) {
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
  worst.ExpectAtMost("HSDP", 1.0);
  worst.ExpectAtMost("F", 1.0);
  worst.ExpectAtMost("SW", 0.05);
}

// Also the bucket-angle inversion: its K19 ... K25 come from the same drawing as the forward chain.
TEST(GeometryModel, ZBarBackwardTransformsGiveTheModelsAngles) {
  const auto grid = Grid("zbar", 21 * 21);
  const int lhz = grid.Column("LHZ"), lkz = grid.Column("LKZ"), gamma = grid.Column("gamma"),
            omega = grid.Column("omega"), sw = grid.Column("SW"), f = grid.Column("F");
  Worst worst;
  InCycle("zbar", 1, [](RootPlayer&) {}, [&](RootPlayer&) {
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
}

// The iteration from its start value, run until it has settled (each call is one cycle's two steps).
constexpr int kSettleCalls = 20;

TEST(GeometryModel, PKinematicsSettlesOnTheModelsPoseByAngleAndByLength) {
  const auto grid = Grid("pkin", 21 * 21);
  const int lhz = grid.Column("LHZ"), lkz = grid.Column("LKZ"), gamma = grid.Column("gamma"),
            omega = grid.Column("omega"), sw = grid.Column("SW"), hsdp = grid.Column("HSDP"), f = grid.Column("F");
  Worst worst;
  InCycle("pkin", 1, [](RootPlayer&) {}, [&](RootPlayer&) {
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
    }
  });
  worst.ExpectAtMost("LHZ", 0.5);
  worst.ExpectAtMost("LKZ", 0.5);
  worst.ExpectAtMost("HSDP", 1.0);
  worst.ExpectAtMost("F", 1.0);
  for (const char* name : {"SW", "omega from LKZ", "SW from LKZ"}) worst.ExpectAtMost(name, 0.05);
}

TEST(GeometryModel, TelescopeTransformsGiveTheModelsLengthsAndAnglesAtEveryExtension) {
  const auto grid = Grid("tele", 21 * 21 * 5);
  const int lhz = grid.Column("LHZ"), lkz = grid.Column("LKZ"), ext = grid.Column("L"), gamma = grid.Column("gamma"),
            alpha = grid.Column("alpha"), sw = grid.Column("SW"), hsdp = grid.Column("HSDP"),
            lagz = grid.Column("LAGZ"), omega = grid.Column("omega");
  Worst worst;
  InCycle("tele", 1, [](RootPlayer&) {}, [&](RootPlayer&) {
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
      Rueck_LKZ2Omega_geoTele(F32(pt[lkz]), &from_lkz);
      Rueck_Gamma_SW2Omega_geoTele(F32(pt[gamma]), F32(pt[sw]), &from_sw);
      worst.Add("omega from LKZ", (from_lkz.omega - pt[omega]) * kDeg, pt);
      worst.Add("omega from SW", (from_sw.omega - pt[omega]) * kDeg, pt);
    }
  });
  for (const char* name : {"LHZ", "LKZ", "LAGZ"}) worst.ExpectAtMost(name, 0.5);
  worst.ExpectAtMost("HSDP", 1.0);
  for (const char* name : {"SW", "omega from LKZ", "omega from SW"}) worst.ExpectAtMost(name, 0.05);
}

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
  // Bilinear between the corners, held at the axes' ends.
  const auto t = we_testing::GeometryTable::Load(root, "d");
  const double mid[2] = {0.25, 0.5}, beyond[2] = {7, -3};
  EXPECT_DOUBLE_EQ(t.At(mid)[0], 0.5 * (1 + 2) * 0.5 + 0.5 * (3 + 4) * 0.5);
  EXPECT_DOUBLE_EQ(t.At(beyond)[0], 5);
}

}  // namespace
}  // namespace we_test
