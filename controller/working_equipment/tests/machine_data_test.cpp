// The machine data set of the run-time: grid tables from fixtures, ends held, the not-found
// status of a missing table, and the trigonometric tables through the module's operators.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "ctl_host/machine_data.h"
#include "operators/math_functions.h"
#include "platform/qtx_values.h"
#include "we_roots.h"

namespace we_test {
namespace {

// Small tables that the tests parse, install and look up through the module's operators. A table
// line opens a table, one axis line per dimension follows, and the values may run on over further
// lines. The last axis varies fastest: in 4101 the 10 belongs to 900 and 200, the 20 to 2500 and
// 0. Text after a hash sign is skipped.
constexpr char kFixture[] = R"(# two- to four-dimensional tables
table 4100
axis 0 10 20
values 0 100 50
table 4101   # 3-D: engine speed x pressure
axis 900 2500
axis 0 200
values 0 10
       20 50
table 4102
axis 0 1
axis 0 1
axis 0 1
values 0 1 2 3 4 5 6 7
)";

TEST(MachineData, GridTablesInterpolateAndHoldTheirEnds) {
  RootPlayer p;
  ctl_host::MachineData data;
  data.Parse(kFixture);
  data.Install(p.rt());
  outC_LUT_2D_QTX_Lib lut{};
  struct Case2 {
    float x, y;
  } cases2[] = {{-5, 0}, {5, 50}, {15, 75}, {20, 50}, {99, 50}, {NAN, 0}};
  for (const Case2& c : cases2) {
    // Inputs outside 0 to 20 take the nearest end value, and NaN reads as the first value, 0,
    // still with status 0.
    LUT_2D_QTX_Lib(4100, c.x, &lut);
    EXPECT_EQ(lut.status, 0);
    EXPECT_FLOAT_EQ(lut.y, c.y) << c.x;
  }
  struct Case3 {
    float x, y, v;
  } cases3[] = {{900, 0, 0}, {2500, 200, 50}, {1700, 100, 20}, {500, 100, 5}, {1700, 400, 30}};
  for (const Case3& c : cases3) {
    // The point 1700, 100 is the middle of both axes: (0 + 10 + 20 + 50) / 4 = 20. For 1700, 400
    // the second axis is held at 200: (10 + 50) / 2 = 30.
    LUT_3D_QTX_Lib(4101, c.x, c.y, &lut);
    EXPECT_FLOAT_EQ(lut.y, c.v) << c.x << " " << c.y;
  }
  // The centre of the cube is the mean of 0 to 7.
  LUT_4D_mathFunction(4102, 0.5f, 0.5f, 0.5f, &lut);
  EXPECT_FLOAT_EQ(lut.y, 3.5f);
  // The corner values are 4x + 2y + z, so 1, 0, 1 gives 5; swapped axes would give another number.
  LUT_4D_mathFunction(4102, 1, 0, 1, &lut);
  EXPECT_FLOAT_EQ(lut.y, 5);
  // A table the data set does not hold: the run-time's not-found status.
  LUT_2D_QTX_Lib(4999, 1, &lut);
  EXPECT_NE(lut.status, 0);
}

TEST(MachineData, FixtureFilesAreReadAndAMissingFileIsAnError) {
  RootPlayer p;
  ctl_host::MachineData data;
  // WE_TABLES has to be a string literal, since it is joined to the file name at compile time.
  data.ParseFile(WE_TABLES "/bucket.txt");
  ASSERT_TRUE(data.Has(4500));
  ASSERT_TRUE(data.Has(4600));
  data.Install(p.rt());
  outC_LUT_2D_QTX_Lib lut{};
  LUT_2D_QTX_Lib(4500, 15, &lut);
  EXPECT_FLOAT_EQ(lut.y, 80);
  LUT_4D_mathFunction(4600, 0, 100, 50, &lut);
  EXPECT_FLOAT_EQ(lut.y, 20);
  ctl_host::MachineData none;
  EXPECT_THROW(none.ParseFile(WE_TABLES "/missing.txt"), std::invalid_argument);
}

TEST(MachineData, FaultyFixturesAreRefusedWithTheirLine) {
  // In order: too few values, a falling axis, an axis before any table, a word as axis point, an
  // infinite value, a table without number, and a number that follows neither axis nor values.
  const char* bad[] = {"table 1\naxis 0 1\nvalues 1\n", "table 1\naxis 1 0\nvalues 1 2\n",
                       "axis 0 1\n",                    "table 1\naxis 0 x\nvalues 1 2\n",
                       "table 1\naxis 0 1\nvalues 1 inf\n", "table\n", "table 1\n5\n"};
  for (const char* text : bad) {
    ctl_host::MachineData data;
    EXPECT_THROW(data.Parse(text), std::invalid_argument) << text;
  }
  try {
    ctl_host::MachineData data;
    // Two axis points but three values. The message must name the line where the table begins, not
    // the one with the surplus value.
    data.Parse("table 7\naxis 0 1\n\nvalues 1 2 3\n");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("table 7 (line 1)"), std::string::npos) << e.what();
  }
}

TEST(MachineData, TrigonometricTablesServeTheOperatorsWithinATenthOfTheirStep) {
  RootPlayer p;
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  outC_Sin_Trigonometrie sine;
  outC_ArcSin_Trigonometrie arcsine;
  outC_ArcTan_Trigonometrie arctan;
  Sin_init_Trigonometrie(&sine);
  ArcSin_init_Trigonometrie(&arcsine);
  ArcTan_init_Trigonometrie(&arctan);
  double worst_asin = 0, worst_sin = 0, worst_atan = 0;
  // Steps of 0.01° from −90 to 90, so the points between the table entries are covered as well.
  for (int i = -9000; i <= 9000; ++i) {
    const double deg = i / 100.0, rad = deg * M_PI / 180.0;
    Sin_Trigonometrie(static_cast<float>(deg), kcg_false, &sine);
    worst_sin = std::max(worst_sin, std::fabs(sine.out - std::sin(rad)));
    ArcSin_Trigonometrie(static_cast<float>(std::sin(rad)), kcg_false, &arcsine);
    worst_asin = std::max(worst_asin, std::fabs(arcsine.out - deg));
    // The tangent grows without bound towards 90°, so the arctangent is compared only below 89°,
    // where it reaches about 57.
    if (std::abs(i) < 8900) {
      ArcTan_Trigonometrie(static_cast<float>(std::tan(rad)), kcg_false, &arctan);
      worst_atan = std::max(worst_atan, std::fabs(arctan.out - deg));
    }
  }
  EXPECT_LE(worst_asin, 0.025);
  EXPECT_LE(worst_sin, 2e-6);
  EXPECT_LE(worst_atan, 0.025);
  // An angle beyond the swept range: sin 210° = −0.5.
  Sin_Trigonometrie(210, kcg_false, &sine);
  EXPECT_NEAR(sine.out, -0.5, 1e-6);
}

}  // namespace
}  // namespace we_test
